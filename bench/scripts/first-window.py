#!/usr/bin/python3
"""Launches a program on the current X display and reports, as the X server
sees it, when its main window is first drawn into, and how much memory the
program holds later. One instrument for every program measured, so Corvalto
and other softphones are timed alike.

The main window is the first top-level window the program maps that is at
least --min-size large (an error box or a splash is smaller and is not
counted: its title is reported so a run can be checked). Its first drawing is
the first moment its picture on the server shows a screen: at least 2 % of
the picture away from its most common colour. The server's own fill of a new
window (one colour) is not the program's drawing, nor is a bare background
with only a menu bar on it (well under 1 %: a window drawn before the program
knows which screen to show); every program's screen measured here is 18 % or
more. That picture is kept (--shot), and another is taken when the settle
time is up (--late-shot), so what was timed can be looked at.

Prints one line: "<ms from exec to the first drawing into the main window>
<ms to that window's map> <resident kB after --settle seconds> <cpu % of one
core over --idle seconds> <window width>x<height> <small windows mapped
before it> <the main window's title, its spaces as underscores>", so a run
can be checked for having timed the program's main window and not a box. With
--verbose, the titles of the windows mapped go to stderr.
Needs python3-xlib.

  first-window.py [--settle S] [--idle S] [--shot PNG] [--late-shot PNG] -- COMMAND [ARG...]
"""
import argparse
import os
import signal
import struct
import subprocess
import sys
import time
import zlib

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


def window_title(win):
    try:
        name = win.get_wm_name()
        return name if isinstance(name, str) else (name or b"").decode("utf-8", "replace")
    except Exception:
        return ""


def save_png(path, width, height, bgrx):
    """The server's 32-bit ZPixmap (B, G, R, pad per pixel) as an RGB PNG."""
    rows = bytearray()
    stride = width * 4
    for y in range(height):
        line = bgrx[y * stride:(y + 1) * stride]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows += b"\x00" + rgb

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
        f.write(chunk(b"IEND", b""))


def drawn(bgrx):
    """Whether a picture shows a screen: at least 2 % of it (sampled) away
    from its most common colour."""
    step = 4 * 97
    counts = {}
    total = 0
    for i in range(0, len(bgrx) - 3, step):
        pixel = bytes(bgrx[i:i + 3])
        counts[pixel] = counts.get(pixel, 0) + 1
        total += 1
    return total > 0 and total - max(counts.values()) >= 0.02 * total


def grab(win):
    """The window's picture as the server holds it: (width, height, bytes)."""
    geo = win.get_geometry()
    image = win.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF)
    return geo.width, geo.height, image.data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--settle", type=float, default=10.0)
    ap.add_argument("--idle", type=float, default=0.0)
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--min-size", default="500x300",
                    help="the smallest window counted as the main one, WIDTHxHEIGHT")
    ap.add_argument("--shot", help="PNG of the main window at its first drawing")
    ap.add_argument("--late-shot", help="PNG of the main window when the settle time is up")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("cmd", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    cmd = args.cmd[1:] if args.cmd and args.cmd[0] == "--" else args.cmd
    if not cmd:
        ap.error("no command")
    min_w, min_h = (int(v) for v in args.min_size.split("x"))

    d = display.Display()
    if not d.has_extension("DAMAGE"):
        print("the X server has no DAMAGE extension", file=sys.stderr)
        return 1
    d.damage_query_version()
    root = d.screen().root
    # The server's clock (in ms, on its events) against ours: a drawing is
    # timed by the server's stamp on its damage, not by when it was read.
    root.change_attributes(event_mask=X.SubstructureNotifyMask | X.PropertyChangeMask)
    probe = d.intern_atom("_FIRST_WINDOW_CLOCK")
    root.change_property(probe, d.intern_atom("STRING"), 8, b"1")
    d.sync()
    offset_ns = None
    while offset_ns is None:
        ev = d.next_event()
        if ev.type == X.PropertyNotify and ev.atom == probe:
            offset_ns = time.monotonic_ns() - ev.time * 1_000_000
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    root.delete_property(probe)
    d.sync()

    def server_ns(stamp):
        # The stamp is 32 bits of milliseconds: unwrap it near our clock.
        wrap = (1 << 32) * 1_000_000
        t = stamp * 1_000_000 + offset_ns
        while t < time.monotonic_ns() - wrap // 2:
            t += wrap
        return t

    start = time.monotonic_ns()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    main_win = None
    mapped = painted = None
    small = 0
    shot = None
    deadline = time.monotonic() + args.timeout
    # The first damage of the latest burst whose picture showed no screen yet,
    # and when to look at the picture again: a look taken while the burst's
    # drawing was still reaching the server sees only part of it, and no
    # further damage may come.
    unseen_stamp = None
    look_again = 0.0
    while painted is None and time.monotonic() < deadline:
        if proc.poll() is not None:
            break
        if d.pending_events() == 0:
            if unseen_stamp is not None and time.monotonic() >= look_again:
                picture = grab(main_win)
                if drawn(picture[2]):
                    painted = server_ns(unseen_stamp)
                    shot = picture
                    continue
                look_again = time.monotonic() + 0.02
            time.sleep(0.0005)
            continue
        ev = d.next_event()
        if main_win is None and ev.type == X.MapNotify and not ev.override:
            geo = ev.window.get_geometry()
            if geo.width < min_w or geo.height < min_h:
                small += 1
                if args.verbose:
                    print(f"small window {geo.width}x{geo.height} '{window_title(ev.window)}'",
                          file=sys.stderr)
                continue
            mapped = time.monotonic_ns()
            main_win = ev.window
            main_win.damage_create(damage.DamageReportRawRectangles)
            d.flush()
        elif main_win is not None and ev.type == d.extension_event.DamageNotify \
                and ev.drawable.id == main_win.id:
            # The first damage since the picture last showed nothing drawn;
            # one look at the picture for a burst of them.
            first_stamp = ev.timestamp
            while d.pending_events():
                d.next_event()
            picture = grab(main_win)
            if drawn(picture[2]):
                painted = server_ns(first_stamp)
                shot = picture
            else:
                unseen_stamp = first_stamp
                look_again = time.monotonic() + 0.02

    try:
        if painted is None:
            print("no main window drawn", file=sys.stderr)
            return 1
        width, height = main_win.get_geometry().width, main_win.get_geometry().height
        if args.verbose:
            print(f"main window {width}x{height} '{window_title(main_win)}'", file=sys.stderr)
        if args.shot:
            save_png(args.shot, *shot)
        time.sleep(max(0.0, args.settle - (time.monotonic_ns() - start) / 1e9))
        rss = rss_kb(proc.pid)
        if args.late_shot:
            save_png(args.late_shot, *grab(main_win))
        cpu = 0.0
        if args.idle > 0:
            hz = os.sysconf("SC_CLK_TCK")
            t0, c0 = time.monotonic(), cpu_ticks(proc.pid)
            time.sleep(args.idle)
            t1, c1 = time.monotonic(), cpu_ticks(proc.pid)
            cpu = 100.0 * (c1 - c0) / hz / (t1 - t0)
        title = "_".join(window_title(main_win).split()) or "-"
        print(f"{(painted - start) // 1_000_000} {(mapped - start) // 1_000_000} {rss} {cpu:.3f} "
              f"{width}x{height} {small} {title}")
        return 0
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except Exception:
            os.killpg(proc.pid, signal.SIGKILL)


if __name__ == "__main__":
    sys.exit(main())
