#!/usr/bin/env bash
# The whole application registered and idle: a linked computer (operator mode
# off, as twinkle is a softphone; CORVALTO_IDLE_OPERATOR=1 keeps the operator
# console, its panel polled every 1.5 s and shown) whose line is registered on
# a private Kamailio and whose backend, the stand-in, answers and has nothing
# new, left alone with its window shown; beside it Debian's `twinkle` registered on the same Kamailio, when
# installed. CPU (the scheduler's count, every thread) and context switches
# over a quiet time, per minute, each run in a fresh profile under its own
# Xvfb and D-Bus session, pinned to the same cores, rounds interleaved.
#   bench/scripts/registered-idle.sh [build dir] [seconds] [rounds]
# CORVALTO_BENCH_CPUS: the cores every run is pinned to (default 0,1).
# CORVALTO_IDLE_STRACE=1: also the system calls of the quiet time, by thread
# and call (strace -c -f), for finding what wakes a program.
# The stand-in hands out this Kamailio's port as the line's, so the line it
# provisions is the one that registers. Target: Corvalto at most 1.5 times
# twinkle's CPU.
# Needs root (the stand-in's throwaway CA joins the system store in a private
# mount namespace), kamailio, gnome-keyring and secret-tool. Without a build
# dir, a Release build is made in build-bench/. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"

sample() {
  local pid="$1" t n v i
  for t in /proc/"$pid"/task/*; do
    read -r n _ <"$t/schedstat" 2>/dev/null || continue
    v="$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null)" || continue
    i="$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null)" || continue
    echo "${t##*/} $n ${v:-0} ${i:-0} $(cat "$t/comm" 2>/dev/null | tr ' ' '_')"
  done
}

if [ "${1:-}" = "--one" ]; then
  # Inside a mount namespace, Xvfb and D-Bus: prints "<cpu ms> <switches>
  # <registered yes|no>" per minute.
  WHAT="$2"; BUILD="$3"; IDLE="$4"; WORK="$5"
  home="$WORK/home"
  rm -rf "$home"
  mkdir -p "$home/runtime" "$home/.config/Corvalto" "$home/.local/share"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" \
         XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb
  printf 'pcm.!default { type null }\n' >"$home/.asoundrc"
  KAM=""; SIM=""; APP=""; KEYRING=""
  cleanup() {
    for p in "$APP" "$SIM" "$KEYRING"; do [ -n "$p" ] && kill -9 "$p" 2>/dev/null; done
    # Kamailio ends its own children on SIGTERM (not on SIGKILL).
    if [ -n "$KAM" ]; then
      kill "$KAM" 2>/dev/null
      for _ in $(seq 50); do kill -0 "$KAM" 2>/dev/null || break; sleep 0.1; done
    fi
    return 0
  }
  trap cleanup EXIT
  # The registrar.
  MODULES=$(dpkg -L kamailio 2>/dev/null | sed -n 's|/tm\.so$||p' | head -n 1)
  PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$WORK/kamailio.cfg" <<CFG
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
loadmodule "ctl.so"
modparam("usrloc", "db_mode", 0)
modparam("registrar", "gruu_enabled", 0)
modparam("ctl", "binrpc", "unix:$WORK/kamailio.ctl")
request_route {
  if (is_method("REGISTER")) { save("location"); exit; }
  if (is_method("SUBSCRIBE|PUBLISH|OPTIONS")) { sl_send_reply("200", "OK"); exit; }
  sl_send_reply("404", "Not Found");
}
CFG
  kamailio -f "$WORK/kamailio.cfg" -DD -E -m 16 -M 4 -Y "$WORK" >"$WORK/kamailio.log" 2>&1 &
  KAM=$!
  for _ in $(seq 100); do [ -S "$WORK/kamailio.ctl" ] && break; sleep 0.05; done

  if [ "$WHAT" = twinkle ]; then
    mkdir -p "$home/.twinkle"
    printf '%s\n' user_name=201 "user_domain=127.0.0.1:$PORT" auth_name=201 auth_pass=bench-sip-password \
      "registrar=127.0.0.1:$PORT" register_at_startup=yes >"$home/.twinkle/bench.cfg"
    twinkle -f bench >"$WORK/app.out" 2>&1 &
    APP=$!
  else
    # The backend stand-in, trusted through the system store of this namespace.
    SIMBIN="$BUILD/tools/backend-sim/corvalto-backend-sim"
    TOKEN="idle-$(openssl rand -hex 12)"
    REFRESH="idle-$(openssl rand -hex 12)"
    # As twinkle is, a softphone: the account without the operator console
    # (CORVALTO_IDLE_OPERATOR=1: with it, its panel polled and shown).
    SIMARGS=(--no-operator)
    [ -n "${CORVALTO_IDLE_OPERATOR:-}" ] && SIMARGS=()
    "$SIMBIN" --port 0 --sip-port "$PORT" "${SIMARGS[@]}" --ca-out "$WORK/ca.pem" --token "$TOKEN" --refresh-token "$REFRESH" \
      >"$WORK/sim.out" 2>&1 &
    SIM=$!
    for _ in $(seq 100); do grep -q "listening on" "$WORK/sim.out" 2>/dev/null && break; sleep 0.05; done
    HOST="$(sed -n 's|^backend-sim listening on https://||p' "$WORK/sim.out")"
    [ -n "$HOST" ] || { echo "the stand-in did not start" >&2; exit 1; }
    cp "$WORK/ca.pem" /etc/ssl/certs/corvalto-idle.pem
    ln -sf corvalto-idle.pem "/etc/ssl/certs/$(openssl x509 -hash -noout -in "$WORK/ca.pem").0"
    # Not a product secret: it only unlocks this throwaway keyring.
    printf 'bench-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    KEYRING=$!
    for _ in $(seq 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
      sleep 0.05
    done
    store() {
      printf '%s' "$2" | secret-tool store --label="bench $1" xdg:schema com.corvalto.Secret \
        service "${3:-com.corvalto.tarvessa.macos}" account "$1"
    }
    store auth_token "$TOKEN"
    store refresh_token "$REFRESH"
    store provisioned_server "$HOST"
    store sip_username "3*201"
    store sip_password bench-sip-password
    store sip_domain 127.0.0.1
    store sip_port "$PORT"
    store sip_transport UDP
    store is_provisioned true
    [ -z "${CORVALTO_IDLE_OPERATOR:-}" ] && store operator_enabled false
    store token_refreshed_at "$(date +%s)"
    store mac_device_id BENCH-DEVICE-ID com.corvalto.deviceid
    printf '[General]\nkeychain_this_device_only_v1=true\n' >"$home/.config/Corvalto/Corvalto.conf"
    "$BUILD/src/corvalto" >"$WORK/app.out" 2>&1 &
    APP=$!
  fi
  # Registered, and the start's work done.
  registered=no
  for _ in $(seq 200); do
    if kamcmd -s "unix:$WORK/kamailio.ctl" ul.dump 2>/dev/null | grep -q 'AoR.*201'; then registered=yes; break; fi
    sleep 0.1
  done
  sleep 20
  sample "$APP" >"$WORK/s0"
  if [ -n "${CORVALTO_IDLE_STRACE:-}" ]; then
    timeout -s INT "$IDLE" strace -c -f -S calls -p "$APP" -o "$WORK/strace.out" 2>/dev/null || true
    sed 's/^/  /' "$WORK/strace.out" | head -n 25 >&2
  else
    sleep "$IDLE"
  fi
  sample "$APP" >"$WORK/s1"
  kamcmd -s "unix:$WORK/kamailio.ctl" ul.dump 2>/dev/null | grep -q 'AoR.*201' || registered=no
  awk -v s="$IDLE" -v reg="$registered" '
    NR == FNR { n0[$1] = $2; v0[$1] = $3; i0[$1] = $4; next }
    { dn = $2 - n0[$1]; dv = $3 + $4 - v0[$1] - i0[$1]; n += dn; v += dv
      if (dv > 0) by[$5] += dv }
    END { f = 60 / s; printf "%.1f %d %s", n / 1e6 * f, v * f, reg
          for (t in by) printf " %s:%d", t, by[t] * f; printf "\n" }
  ' "$WORK/s0" "$WORK/s1"
  exit
fi

BUILD="${1:-}"
IDLE="${2:-60}"
ROUNDS="${3:-3}"
CPUS="${CORVALTO_BENCH_CPUS:-0,1}"
if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build-bench"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target corvalto corvalto-backend-sim >/dev/null
fi
BUILD="$(cd "$BUILD" && pwd)"
for tool in kamailio kamcmd xvfb-run dbus-run-session gnome-keyring-daemon secret-tool unshare openssl taskset; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
PROGRAMS=(corvalto)
command -v twinkle >/dev/null && PROGRAMS+=(twinkle)

out="$(mktemp)"
WORK="$(mktemp -d)"
trap 'umount "$WORK/certs" 2>/dev/null || true; rm -rf "$WORK" "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); runs pinned to cores $CPUS; ${IDLE} s each, $ROUNDS rounds"
for round in $(seq "$ROUNDS"); do
  for p in "${PROGRAMS[@]}"; do
    line="$(taskset -c "$CPUS" unshare -m --propagation private -- bash -c '
      set -eu
      mkdir -p "$1/certs"
      cp -a /etc/ssl/certs/. "$1/certs/"
      mount --bind "$1/certs" /etc/ssl/certs
      shift
      exec xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- "$@"' \
      idle "$WORK" "$0" --one "$p" "$BUILD" "$IDLE" "$WORK" 2>/dev/null || true)"
    umount "$WORK/certs" 2>/dev/null || true
    if [ -n "$line" ]; then
      echo "$p $round $line" | tee -a "$out" | awk '{ printf "  %s round %s: %s ms, %s switches, registered %s;", $1, $2, $3, $4, $5; for (i = 6; i <= NF; i++) printf " %s", $i; printf "\n" }'
    else
      echo "$p round $round: the run failed" >&2
    fi
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { p = $1; r = $2; rounds[r] = 1; seen[p] = 1; ms[p, r] = $3; sw[p, r] = $4 }
  END {
    for (p in seen) {
      n = 0; delete a; delete b
      for (r in rounds) if ((p, r) in ms) { a[++n] = ms[p, r]; b[n] = sw[p, r] }
      printf "%-9s registered idle: %.1f ms of CPU and %d context switches a minute (median of %d)\n", p, median(a, n), median(b, n), n
    }
    k = 0
    for (r in rounds) if (("corvalto", r) in ms && ("twinkle", r) in ms && ms["twinkle", r] > 0) c[++k] = ms["corvalto", r] / ms["twinkle", r]
    if (k) printf "corvalto / twinkle, per round: median %.2f over %d rounds\n", median(c, k), k
  }' "$out"
