#!/usr/bin/env bash
# The operator console at rest: CPU and context switches of the Release
# application over a quiet minute with no input, in demo mode, each run in a
# fresh profile under its own Xvfb and D-Bus session, pinned to the same
# cores, with ALSA's null device as the default sound device, states taken in
# turn round after round (the medians and the ratios of the same round are
# printed).
# As a user meets it, the simulated PBX moving as it does in the demo:
#   opening  the panel as it opens, the welcome tips over it and calls ringing
#   notips   the same once the tips are closed ("Entendido")
#   chats    the "Conversaciones" section
# On a PBX that stands still (tips closed; the second line):
#   still-panel, still-ringing (one call: the incoming tray's card and bell;
#   its line's card is below the fold), still-hidden (the call history in
#   front), still-minimised, and a bare Qt window whose one label changes
#   every second (clock: the least a visible clock costs on this X server).
# Peers at rest on their main window, when installed: Debian's `twinkle` and
# `linphone-desktop`.
#   bench/scripts/console-idle.sh [build dir] [seconds] [rounds] [states...]
# CORVALTO_BENCH_CPUS: the cores every run is pinned to (default 0,1).
# Targets per minute: opening at most 400 ms of CPU, and at most 1.1 times
# notips; hidden or minimised at most 30 ms (0.05 % of a core).
# Without a build dir, a Release build is made in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"

# Prints one line per thread of a process: "<tid> <cpu ns by the scheduler>
# <voluntary> <involuntary>", then "ticks <utime + stime of the process>".
sample() {
  local pid="$1" t n v i
  for t in /proc/"$pid"/task/*; do
    read -r n _ <"$t/schedstat" 2>/dev/null || continue
    v="$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null)" || continue
    i="$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null)" || continue
    echo "${t##*/} $n ${v:-0} ${i:-0}"
  done
  echo "ticks $(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")"
}

# Inside Xvfb + D-Bus: measures one program over the quiet time and prints
# "<cpu ms by ticks> <cpu ms by the scheduler> <context switches> <voluntary>
# <main thread voluntary>" scaled to one minute.
if [ "${1:-}" = "--one" ]; then
  WHAT="$2"; BIN="$3"; IDLE="$4"
  home="$(mktemp -d)"
  pid=""; KEYRING=""
  trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$KEYRING" ] && kill "$KEYRING" 2>/dev/null; rm -rf "$home"' EXIT
  mkdir -p "$home/.config/Corvalto" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
         XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb
  printf 'pcm.!default { type null }\n' >"$home/.asoundrc"
  out="$home/out"
  case "$WHAT" in
    twinkle | linphone)
      if [ "$WHAT" = twinkle ]; then
        mkdir -p "$home/.twinkle"
        printf 'user_name=201\nuser_domain=127.0.0.1\nauth_name=201\nregister_at_startup=no\n' >"$home/.twinkle/bench.cfg"
        twinkle -f bench >"$out" 2>&1 &
      else
        linphone >"$out" 2>&1 &
      fi
      pid=$!
      # Its window up and its start's work done.
      sleep 15 ;;
    *)
      "$(dirname "$BIN")/corvalto-settings" "$home/.config/Corvalto/Corvalto.conf" corvalto.demoModeActive true
      # An unlocked keyring, as on a desktop after login (no prompt can show
      # here). Not a product secret: it only unlocks this throwaway keyring.
      printf 'bench-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
      KEYRING=$!
      for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
        sleep 0.05
      done
      "$BIN" "$WHAT" $((IDLE + 120)) >"$out" 2>"$home/err" &
      pid=$!
      for _ in $(seq 600); do
        grep -q '^ready$' "$out" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      grep -q '^ready$' "$out" || { echo "the probe did not get ready" >&2; cat "$home/err" >&2; exit 1; } ;;
  esac
  sample "$pid" >"$home/s0"
  sleep "$IDLE"
  sample "$pid" >"$home/s1"
  kill "$pid" 2>/dev/null || true
  # Twinkle does not end on SIGTERM.
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  main="$pid"
  pid=""
  # Threads alive at the end: what they did since the first sample (all of
  # it for a thread started meanwhile); one that ended in between is lost.
  awk -v s="$IDLE" -v hz="$(getconf CLK_TCK)" -v main="$main" '
    NR == FNR { n0[$1] = $2; v0[$1] = $3; i0[$1] = $4; next }
    $1 == "ticks" { t = ($2 - n0["ticks"]) * 1000 / hz; next }
    { n += $2 - n0[$1]; v += $3 - v0[$1]; i += $4 - i0[$1]; if ($1 == main) m = $3 - v0[$1] }
    END { f = 60 / s; printf "%d %.1f %d %d %d\n", t * f, n / 1e6 * f, (v + i) * f, v * f, m * f }
  ' "$home/s0" "$home/s1"
  exit
fi

BUILD="${1:-}"
IDLE="${2:-60}"
ROUNDS="${3:-3}"
shift $(( $# > 3 ? 3 : $# ))
CPUS="${CORVALTO_BENCH_CPUS:-0,1}"
if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build-bench"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target corvalto-idle-probe corvalto-settings >/dev/null
fi
PROBE="$(cd "$BUILD" && pwd)/tools/corvalto-idle-probe"
[ -x "$PROBE" ] || { echo "no $PROBE: build the target corvalto-idle-probe" >&2; exit 1; }

if [ $# -gt 0 ]; then
  STATES=("$@")
else
  STATES=(opening notips chats still-panel still-ringing still-hidden still-minimised clock)
  command -v twinkle >/dev/null && STATES+=(twinkle)
  command -v linphone >/dev/null && STATES+=(linphone)
fi

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); runs pinned to cores $CPUS; ${IDLE} s each, $ROUNDS rounds"
for round in $(seq "$ROUNDS"); do
  for state in "${STATES[@]}"; do
    line="$(taskset -c "$CPUS" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
              "$0" --one "$state" "$PROBE" "$IDLE" 2>/dev/null || true)"
    if [ -n "$line" ]; then
      echo "$state $round $line" >>"$out"
    else
      echo "$state round $round: the run failed" >&2
    fi
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function lo(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
  function hi(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
  function ratio(p, q,   r, k, a) {
    k = 0; delete a
    for (r in rounds) if ((p, r) in ms && (q, r) in ms && ms[q, r] > 0) a[++k] = ms[p, r] / ms[q, r]
    if (k == 0) return ""
    return sprintf("%.2f (%.2f-%.2f, %d rounds)", median(a, k), lo(a, k), hi(a, k), k)
  }
  { s = $1; r = $2; rounds[r] = 1; if (!(s in seen)) { seen[s] = 1; order[++ns] = s }
    ms[s, r] = $4; sw[s, r] = $5; main[s, r] = $7 }
  END {
    printf "%-16s %10s %9s %10s %10s  %s\n", "state", "CPU ms", "of a core", "switches", "main wake", "(per minute; median, range over rounds)"
    for (i = 1; i <= ns; i++) {
      s = order[i]; n = 0; delete a; delete b; delete c
      for (r in rounds) if ((s, r) in ms) { a[++n] = ms[s, r]; b[n] = sw[s, r]; c[n] = main[s, r] }
      m = median(a, n)
      printf "%-16s %10.1f %8.3f%% %10d %10d  CPU %.0f-%.0f ms\n", s, m, m / 600, median(b, n), median(c, n), lo(a, n), hi(a, n)
    }
    if ((t = ratio("opening", "notips")) != "") print "opening / notips (the tips card'"'"'s cost), per round: " t
    if ((t = ratio("opening", "twinkle")) != "") print "opening / twinkle, per round: " t
    if ((t = ratio("notips", "twinkle")) != "") print "notips / twinkle, per round: " t
  }' "$out"
echo "CPU ms: the scheduler's count (/proc/PID/task/*/schedstat), every thread summed. Switches: voluntary +"
echo "involuntary context switches of every thread; main wake: voluntary switches of the main (GUI) thread."
