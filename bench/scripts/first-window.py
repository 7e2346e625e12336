#!/usr/bin/python3
"""Launches a program on the current X display and reports when its first
top-level window is mapped and first drawn into, and how much memory it holds
later.

Prints one line: "<ms from exec to the first drawing into its first mapped
window> <ms to that window's map> <resident kB after --settle seconds>
<cpu % of one core over --idle seconds>".
The same measure serves any X program, so Corvalto and other softphones are
timed alike. Needs python3-xlib.

  first-window.py [--settle S] [--idle S] -- COMMAND [ARG...]
"""
import argparse
import os
import signal
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import damage


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime of the process and its waited-for children.
    return sum(int(v) for v in fields[11:15])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--settle", type=float, default=10.0)
    ap.add_argument("--idle", type=float, default=0.0)
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("cmd", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    cmd = args.cmd[1:] if args.cmd and args.cmd[0] == "--" else args.cmd
    if not cmd:
        ap.error("no command")

    d = display.Display()
    if not d.has_extension("DAMAGE"):
        print("the X server has no DAMAGE extension", file=sys.stderr)
        return 1
    d.damage_query_version()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()

    start = time.monotonic_ns()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    mapped = painted = None
    deadline = time.monotonic() + args.timeout
    while painted is None and time.monotonic() < deadline:
        if proc.poll() is not None:
            break
        if d.pending_events() == 0:
            time.sleep(0.001)
            continue
        ev = d.next_event()
        if mapped is None and ev.type == X.MapNotify and not ev.override:
            mapped = time.monotonic_ns()
            # The server fills nothing for windows without a background, so
            # the first damage is the program's own first paint.
            ev.window.damage_create(damage.DamageReportNonEmpty)
            d.flush()
        elif mapped is not None and ev.type == d.extension_event.DamageNotify:
            painted = time.monotonic_ns()

    try:
        if painted is None:
            print("no window drawn", file=sys.stderr)
            return 1
        time.sleep(max(0.0, args.settle - (time.monotonic_ns() - start) / 1e9))
        rss = rss_kb(proc.pid)
        cpu = 0.0
        if args.idle > 0:
            hz = os.sysconf("SC_CLK_TCK")
            t0, c0 = time.monotonic(), cpu_ticks(proc.pid)
            time.sleep(args.idle)
            t1, c1 = time.monotonic(), cpu_ticks(proc.pid)
            cpu = 100.0 * (c1 - c0) / hz / (t1 - t0)
        print(f"{(painted - start) // 1_000_000} {(mapped - start) // 1_000_000} {rss} {cpu:.3f}")
        return 0
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except Exception:
            os.killpg(proc.pid, signal.SIGKILL)


if __name__ == "__main__":
    sys.exit(main())
