#!/bin/sh
# CPU of a registered, idle SIP engine over 60 s (target: under 0.5 % of one
# core). Starts its own Kamailio on 127.0.0.1; not run by CI.
#   bench/scripts/sip-idle-cpu.sh [build dir] [seconds]
# Use a build without sanitizers for a meaningful figure.
set -eu
BUILD=${1:-build}
IDLE=${2:-60}
WORK=$(mktemp -d)
trap 'kill "$KAM" 2>/dev/null || true; rm -rf "$WORK"' EXIT INT TERM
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
    "$BUILD/bench/bench_sip" --benchmark_filter=BM_SIPIdleCpu
