#!/usr/bin/env bash
# The operator console at rest: CPU, context switches and wake-ups of the
# Release application over a quiet time with no input, in demo mode on a
# simulated PBX that stands still, in four states: the panel shown with
# nothing ringing, the panel shown with one card ringing, the panel hidden
# behind another section, and the window minimised. Each state runs in a
# fresh profile under its own Xvfb and D-Bus session. For comparison: a bare
# Qt window whose one label changes every second ("clock": the least a
# visible clock costs here), and Debian's `twinkle` on a prepared profile
# when it is installed.
#   bench/scripts/console-idle.sh [build dir] [seconds]
# Without a build dir, a Release build is made in build-bench/.
# Targets per minute: panel shown at most 120 ms of CPU (0.2 % of one core)
# and 300 context switches; one card ringing at most 1 %; hidden or
# minimised at most 0.05 %.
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
# "<cpu ms> <cpu ms by the scheduler> <context switches> <voluntary>
# <main thread voluntary>" scaled to one minute.
if [ "${1:-}" = "--one" ]; then
  WHAT="$2"; BIN="$3"; IDLE="$4"
  home="$(mktemp -d)"
  pid=""
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
  mkdir -p "$home/.config/Corvalto" "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
         XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb
  out="$home/out"
  if [ "$WHAT" = twinkle ]; then
    mkdir -p "$home/.twinkle"
    printf 'user_name=201\nuser_domain=127.0.0.1\nauth_name=201\nregister_at_startup=no\n' >"$home/.twinkle/bench.cfg"
    twinkle -f bench >"$out" 2>&1 &
    pid=$!
    # Its window up and its start's work done.
    sleep 10
  else
    "$(dirname "$BIN")/corvalto-settings" "$home/.config/Corvalto/Corvalto.conf" corvalto.demoModeActive true
    # An unlocked keyring, as on a desktop after login (no prompt can show here).
    gnome-keyring-daemon --daemonize --unlock --components=secrets <<<"bench-keyring" >/dev/null 2>&1
    "$BIN" "$WHAT" $((IDLE + 120)) >"$out" 2>"$home/err" &
    pid=$!
    for _ in $(seq 600); do
      grep -q '^ready$' "$out" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    grep -q '^ready$' "$out" || { echo "the probe did not get ready" >&2; cat "$home/err" >&2; exit 1; }
  fi
  sample "$pid" >"$home/s0"
  sleep "$IDLE"
  sample "$pid" >"$home/s1"
  # Twinkle does not end on SIGTERM.
  kill "$pid" 2>/dev/null || true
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
if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build-bench"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target corvalto-idle-probe corvalto-settings >/dev/null
fi
PROBE="$(cd "$BUILD" && pwd)/tools/corvalto-idle-probe"
[ -x "$PROBE" ] || { echo "no $PROBE: build the target corvalto-idle-probe" >&2; exit 1; }

STATES=(panel ringing hidden minimised clock)
command -v twinkle >/dev/null && STATES+=(twinkle)
printf '%-10s %8s %10s %9s %9s %10s  %s\n' state "CPU ms" "of a core" switches wake-ups "main wake" target
for state in "${STATES[@]}"; do
  case "$state" in
    panel) target="<= 120 ms, <= 300 switches" ;;
    ringing) target="<= 600 ms (1 %)" ;;
    hidden | minimised) target="<= 30 ms (0.05 %)" ;;
    *) target="-" ;;
  esac
  line="$(xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" --one "$state" "$PROBE" "$IDLE" \
          2>/dev/null || true)"
  if [ -z "$line" ]; then
    echo "$state: the run failed"
    continue
  fi
  read -r ticks ms switches vol main <<<"$line"
  awk -v st="$state" -v ms="$ms" -v tk="$ticks" -v sw="$switches" -v vo="$vol" -v ma="$main" -v tg="$target" \
    'BEGIN { printf "%-10s %8.1f %9.3f%% %9d %9d %10d  %s  (ticks: %d ms)\n", st, ms, ms / 600, sw, vo, ma, tg, tk }'
done
echo "Per minute of quiet, every thread summed. CPU ms: the scheduler's count (/proc/PID/task/*/schedstat);"
echo "ticks: utime + stime from /proc/PID/stat, in 10 ms steps. Switches: voluntary + involuntary context"
echo "switches (/proc/PID/task/*/status). Wake-ups: approximated by voluntary switches (each sleep ends in"
echo "one wake-up); main wake: those of the main (GUI) thread alone."
