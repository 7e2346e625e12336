#!/usr/bin/env bash
# The operator console through a working day, measured from outside the
# process: the Release application, linked in a fresh profile to the backend
# stand-in's large tenant (2,000 extensions in 25 departments, 300 live calls,
# queues and parked calls, 20 changes between two polls), shows the operator
# panel for a while and then another section, under Xvfb with its own D-Bus
# session and keyring. Prints CPU (utime + stime from /proc), resident memory
# (RSS and PSS from smaps_rollup) at minute 2 and at the end of the panel,
# wake-ups (voluntary context switches of every thread: each is a wait that
# ended) and the requests the stand-in saw.
#   bench/scripts/console-soak.sh [--faults] [--minutes N] [--hidden-minutes N] [--seed S] [build dir]
# --faults turns on the stand-in's two-minute fault cycle (10 s of 500s, of
# late, cut and malformed answers, a 30 s outage, an expired token) and adds
# the fault counts, a check that the failures left no panel line in the
# activity log and a check that nothing was lost.
# Defaults: 10 minutes shown, 3 hidden; a working day by hand: --minutes 60.
# Needs root (the stand-in's throwaway CA is added to the system store in a
# private mount namespace, seen by this run only), Xvfb, xdotool,
# gnome-keyring and secret-tool. Without a build dir, a Release build is made
# in build-bench/. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"

FAULTS=0; MINUTES=10; HIDDEN=3; SEED=1; BUILD=""; INNER=""
while [ $# -gt 0 ]; do
  case "$1" in
    --faults) FAULTS=1 ;;
    --minutes) MINUTES="$2"; shift ;;
    --hidden-minutes) HIDDEN="$2"; shift ;;
    --seed) SEED="$2"; shift ;;
    --inner) INNER="$2"; shift ;;
    -*) echo "usage: $0 [--faults] [--minutes N] [--hidden-minutes N] [--seed S] [build dir]" >&2; exit 2 ;;
    *) BUILD="$1" ;;
  esac
  shift
done

if [ -z "$INNER" ]; then
  if [ -z "$BUILD" ]; then
    BUILD="$ROOT/build-bench"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j2 --target corvalto corvalto-backend-sim >/dev/null
  fi
  BUILD="$(cd "$BUILD" && pwd)"
  for tool in Xvfb xvfb-run xdotool gnome-keyring-daemon secret-tool dbus-run-session unshare openssl curl python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
  WORK="$(mktemp -d)"
  trap 'umount "$WORK/certs" 2>/dev/null || true; rm -rf "$WORK"' EXIT
  args=(--minutes "$MINUTES" --hidden-minutes "$HIDDEN" --seed "$SEED")
  [ "$FAULTS" -eq 1 ] && args+=(--faults)
  # A mount namespace of its own: the CA goes into /etc/ssl/certs for this
  # run alone; then Xvfb and a D-Bus session inside it.
  unshare -m --propagation private -- bash -c '
    set -eu
    mkdir -p "$1/certs"
    cp -a /etc/ssl/certs/. "$1/certs/"
    mount --bind "$1/certs" /etc/ssl/certs
    shift
    exec xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- "$@"' \
    soak "$WORK" "$0" --inner "$WORK" "${args[@]}" "$BUILD"
  exit
fi

# ---- inside: Xvfb, D-Bus session, private /etc/ssl/certs ----
WORK="$INNER"
BIN="$BUILD/src/corvalto"
SIM="$BUILD/tools/backend-sim/corvalto-backend-sim"
home="$WORK/home"
mkdir -p "$home/runtime" "$home/.config/Corvalto" "$home/.local/share"
chmod 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" \
       XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb
SIM_PID=""; APP_PID=""; KEYRING_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  [ -n "$KEYRING_PID" ] && kill "$KEYRING_PID" 2>/dev/null || true
}
trap cleanup EXIT

# Throwaway values of this run only, never a product secret.
TOKEN="soak-$(openssl rand -hex 12)"
REFRESH="soak-$(openssl rand -hex 12)"
sim_args=(--port 0 --ca-out "$WORK/ca.pem" --token "$TOKEN" --refresh-token "$REFRESH" --load-profile --seed "$SEED")
[ "$FAULTS" -eq 1 ] && sim_args+=(--faults)
"$SIM" "${sim_args[@]}" >"$WORK/sim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do grep -q "listening on" "$WORK/sim.out" 2>/dev/null && break; sleep 0.05; done
HOST="$(sed -n 's|^backend-sim listening on https://||p' "$WORK/sim.out")"
[ -n "$HOST" ] || { echo "the stand-in did not start" >&2; exit 1; }
# The application trusts the stand-in through the system store.
cp "$WORK/ca.pem" /etc/ssl/certs/corvalto-soak.pem
ln -sf corvalto-soak.pem "/etc/ssl/certs/$(openssl x509 -hash -noout -in "$WORK/ca.pem").0"
stats() { curl -s --cacert "$WORK/ca.pem" "https://$HOST/sim/stats"; }
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1]).get(sys.argv[2], 0))' "$1" "$2"; }

# A linked computer with operator mode, as pairing leaves it.
printf 'soak-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
KEYRING_PID=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done
store() {
  printf '%s' "$2" | secret-tool store --label="soak $1" xdg:schema com.corvalto.Secret \
    service "${3:-com.corvalto.tarvessa.macos}" account "$1"
}
store auth_token "$TOKEN"
store refresh_token "$REFRESH"
store provisioned_server "$HOST"
store sip_username 201
store sip_password soak-sip-password
store sip_domain 127.0.0.1
store sip_port 9
store sip_transport UDP
store is_provisioned true
store operator_enabled true
store tenant_subdomain soak
store token_refreshed_at "$(date +%s)"
store mac_device_id SOAK-DEVICE-ID com.corvalto.deviceid
printf '[General]\nkeychain_this_device_only_v1=true\n' >"$home/.config/Corvalto/Corvalto.conf"
# What an operator keeps and must find again after any fault: a layout with
# favourites and a note (tips already seen), and a call in the local history.
mkdir -p "$XDG_DATA_HOME/Corvalto"
cat >"$XDG_DATA_HOME/Corvalto/operator_layout-soak.json" <<'JSON'
{"favorites": ["1001", "1002"], "notes": {"1001": "Pasar las llamadas de facturación"}, "tipsSeen": true}
JSON
cat >"$XDG_DATA_HOME/Corvalto/call_history.json" <<'JSON'
[{"id": -1, "direction": "inbound", "status": "answered", "tenant_id": 3, "caller_number": "600111222",
  "callee_number": "201", "start_time": "2026-01-05T09:00:00Z", "duration": 60}]
JSON

# The console trace (a line per request) is not kept.
"$BIN" >/dev/null 2>"$WORK/app.err" &
APP_PID=$!
for _ in $(seq 600); do
  [ "$(field "$(stats)" panel 2>/dev/null || echo 0)" -ge 2 ] && break
  kill -0 "$APP_PID" 2>/dev/null || { echo "the application ended early" >&2; cat "$WORK/app.err" >&2; exit 1; }
  sleep 0.1
done

ticks() { awk '{ print $14 + $15 }' "/proc/$APP_PID/stat"; }
# "<thread> <voluntary switches>" for every thread alive now.
switches() {
  for t in /proc/"$APP_PID"/task/*; do
    awk -v t="${t##*/}" '/^voluntary_ctxt_switches/ { print t, $2 }' "$t/status" 2>/dev/null || true
  done
}
# Switches between two samples, thread by thread (a thread born meanwhile from 0).
switch_delta() {
  awk 'NR == FNR { a[$1] = $2; next } { n += $2 - ($1 in a ? a[$1] : 0) } END { print n + 0 }' "$1" "$2"
}
memory() { awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r, p }' "/proc/$APP_PID/smaps_rollup"; }
now() { date +%s.%N; }
HZ="$(getconf CLK_TCK)"
# One measured stretch: prints "<cpu % of one core> <wake-ups per s> <panel requests per min>".
measure() {
  local secs="$1" t0 c0 p0 t1 c1 p1 s
  t0="$(now)"; c0="$(ticks)"; switches >"$WORK/switches0"; p0="$(field "$(stats)" panel)"
  sleep "$secs"
  kill -0 "$APP_PID" 2>/dev/null || { echo "the application ended during the run" >&2; exit 1; }
  t1="$(now)"; c1="$(ticks)"; switches >"$WORK/switches1"; p1="$(field "$(stats)" panel)"
  s="$(switch_delta "$WORK/switches0" "$WORK/switches1")"
  awk -v t0="$t0" -v t1="$t1" -v c=$((c1 - c0)) -v s="$s" -v p=$((p1 - p0)) -v hz="$HZ" \
    'BEGIN { t = t1 - t0; printf "%.3f %.1f %.1f\n", 100 * c / hz / t, s / t, 60 * p / t }'
}

START="$(now)"
# Minute 0 to 2: the panel settles (first poll, layout, caches).
sleep 120
MEM2="$(memory)"
SHOWN="$(measure $(( MINUTES * 60 - 120 )))"
MEM_END="$(memory)"

# The panel hidden: another section of the same window (Ctrl+2).
WID="$(xdotool search --pid "$APP_PID" --onlyvisible 2>/dev/null | head -n 1)"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+2
sleep 30
HIDDEN_FIG="$(measure $(( HIDDEN * 60 - 30 )))"
MEM_HIDDEN="$(memory)"
END_STATS="$(stats)"
ALIVE=yes; kill -0 "$APP_PID" 2>/dev/null || ALIVE=no

read -r SHOWN_CPU SHOWN_WAKE SHOWN_POLLS <<<"$SHOWN"
read -r HIDDEN_CPU HIDDEN_WAKE HIDDEN_POLLS <<<"$HIDDEN_FIG"
read -r RSS2 PSS2 <<<"$MEM2"
read -r RSS_END PSS_END <<<"$MEM_END"
read -r RSS_H PSS_H <<<"$MEM_HIDDEN"
mode="load"; [ "$FAULTS" -eq 1 ] && mode="load + fault cycle"
echo "console soak ($mode): ${MINUTES} min panel shown, ${HIDDEN} min hidden, seed ${SEED}"
printf 'panel shown (min 2-%d): CPU %s %% of one core (target 2 %%), wake-ups %s/s, panel requests %s/min\n' \
  "$MINUTES" "$SHOWN_CPU" "$SHOWN_WAKE" "$SHOWN_POLLS"
printf 'panel hidden (last %d s): CPU %s %% of one core (target 0.3 %%), wake-ups %s/s, panel requests %s/min\n' \
  $(( HIDDEN * 60 - 30 )) "$HIDDEN_CPU" "$HIDDEN_WAKE" "$HIDDEN_POLLS"
awk -v r2="$RSS2" -v p2="$PSS2" -v re="$RSS_END" -v pe="$PSS_END" -v rh="$RSS_H" -v m="$MINUTES" 'BEGIN {
  printf "memory: RSS %.1f MB at minute 2, %.1f MB at minute %d (target 120 MB), ", r2 / 1024, re / 1024, m
  printf "growth %.2f MB (target < 1 MB); ", (re - r2) / 1024
  printf "PSS %.1f -> %.1f MB; RSS %.1f MB after the hidden stretch\n", p2/1024, pe/1024, rh/1024 }'
echo "stand-in: $(field "$END_STATS" requests) requests, $(field "$END_STATS" panel) of the panel," \
  "$(field "$END_STATS" changes) changes, $(field "$END_STATS" live_calls) live calls at the end"
if [ "$FAULTS" -eq 1 ]; then
  LOG="$XDG_DATA_HOME/CorvaltoOperadora/registros.log"
  # Failed polls are shown, not logged: the panel's lines ("[OP]") stay out.
  LINES="$(grep -c '\] \[OP\] ' "$LOG" 2>/dev/null || true)"
  echo "faults injected (requests per kind; expired tokens once each): $(field "$END_STATS" faults)"
  echo "token refreshes: $(field "$END_STATS" refresh); panel lines in the activity log: ${LINES:-0} (none expected)"
  grep '\] \[OP\] ' "$LOG" 2>/dev/null | sed 's/^/  /' | head -n 40 || true
fi
# The layout's favourites and note and the local call are still there.
KEPT="$(python3 - "$XDG_DATA_HOME/Corvalto" <<'PY'
import json, sys
folder = sys.argv[1]
try:
    layout = json.load(open(folder + "/operator_layout-soak.json"))
    history = json.load(open(folder + "/call_history.json"))
    ok = (set(layout.get("favorites", [])) >= {"1001", "1002"} and "1001" in layout.get("notes", {})
          and any(r.get("id") == -1 for r in history))
    print("yes" if ok else "no (changed)")
except Exception as e:
    print("no (%s)" % e)
PY
)"
echo "layout, note and history kept: $KEPT"
ELAPSED="$(awk -v a="$START" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }')"
echo "application still running at the end: $ALIVE; elapsed $ELAPSED s"
