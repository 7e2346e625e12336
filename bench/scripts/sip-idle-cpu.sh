#!/bin/sh
# CPU of a registered, idle SIP engine over 60 s (target: at most 0.04 % of
# one core) and the system calls it makes in 20 s of that idle time (target:
# at most 300). Starts its own Kamailio on 127.0.0.1; not run by CI.
#   bench/scripts/sip-idle-cpu.sh [build dir] [seconds]
# Use a Release build without sanitizers for a meaningful figure. System
# calls are counted with perf (raw_syscalls tracepoint) or, without it, with
# strace -c -f; both need the right to trace the process (root or
# kernel.yama.ptrace_scope=0 / perf_event_paranoid <= 1).
set -eu
BUILD=${1:-build}
IDLE=${2:-60}
# Registration and the quiet time before the engine slows down (the CPU
# window of the benchmark starts there too).
SETTLE=8
COUNT_SECONDS=20
WORK=$(mktemp -d)
KAM=""
trap '[ -n "$KAM" ] && kill "$KAM" 2>/dev/null; rm -rf "$WORK"' EXIT INT TERM
# Kamailio's modules where the installed package put them (multiarch on Debian).
MODULES=$(dpkg -L kamailio 2>/dev/null | sed -n 's|/tm\.so$||p' | head -n 1)
[ -n "$MODULES" ] || MODULES=$(dirname "$(ls /usr/lib/*/kamailio/modules/tm.so /usr/lib*/kamailio/modules/tm.so 2>/dev/null | head -n 1)")
PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$WORK/kamailio.cfg" <<CFG
#!KAMAILIO
debug=1
log_stderror=yes
children=1
auto_aliases=no
listen=udp:127.0.0.1:$PORT
mpath="$MODULES/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "pv.so"
loadmodule "textops.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
modparam("usrloc", "db_mode", 0)
modparam("registrar", "gruu_enabled", 0)
request_route {
  if (is_method("REGISTER")) { save("location"); exit; }
  sl_send_reply("404", "Not Found");
}
CFG
kamailio -f "$WORK/kamailio.cfg" -DD -E -m 16 -M 4 -Y "$WORK" 2>"$WORK/kamailio.log" &
KAM=$!
sleep 1
CORVALTO_IDLE_REGISTRAR_PORT=$PORT CORVALTO_IDLE_SECONDS=$IDLE \
    "$BUILD/bench/bench_sip" --benchmark_filter=BM_SIPIdleCpu >"$WORK/bench.out" 2>&1 &
BENCH=$!

# System calls of the whole process (every thread) in a window of idle time.
SYSCALLS="?"
if [ "$IDLE" -ge $((SETTLE + COUNT_SECONDS)) ]; then
  sleep "$SETTLE"
  if [ -n "${CORVALTO_IDLE_STRACE:-}" ]; then
    # The breakdown by call, for finding what wakes the engine.
    timeout -s INT "$COUNT_SECONDS" strace -c -f -p "$BENCH" -o "$WORK/strace.out" 2>/dev/null || true
    cat "$WORK/strace.out"
    SYSCALLS=$(awk '/ total$/ { print $4 }' "$WORK/strace.out")
  elif command -v perf >/dev/null 2>&1 \
      && perf stat -x, -e raw_syscalls:sys_enter -p "$BENCH" -o "$WORK/perf.out" -- sleep "$COUNT_SECONDS" 2>/dev/null; then
    SYSCALLS=$(awk -F, '/raw_syscalls:sys_enter/ { print $1 }' "$WORK/perf.out")
  elif command -v strace >/dev/null 2>&1; then
    timeout -s INT "$COUNT_SECONDS" strace -c -f -p "$BENCH" -o "$WORK/strace.out" 2>/dev/null || true
    SYSCALLS=$(awk '/ total$/ { print $4 }' "$WORK/strace.out")
  fi
fi
wait "$BENCH" || true
cat "$WORK/bench.out"
echo "system calls in ${COUNT_SECONDS} s idle: ${SYSCALLS} (target: <= 300)"
