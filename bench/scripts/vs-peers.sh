#!/usr/bin/env bash
# Corvalto against other desktop softphones, with one instrument for all:
# exec -> the first drawing into the program's main window as the X server
# sees it (bench/scripts/first-window.py, which keeps a picture of that
# moment and one at 10 s), and resident memory after 10 s. Each launch runs in
# a fresh profile and keyring under its own Xvfb and D-Bus session, with a
# null ALSA device as the default sound device (no program stops at a
# "cannot open the sound device" box); the second launch of each profile is
# measured, rounds interleaved so the machine's drift hits every program
# alike, every run pinned to the same cores.
# Corvalto runs twice: in demo mode, and linked (keyring entries of a linked
# computer whose backend and registrar do not answer).
#   bench/scripts/vs-peers.sh [rounds] [build dir]
# CORVALTO_BENCH_CPUS: the cores every run is pinned to (default 0,1).
# CORVALTO_BENCH_SHOTS: where the pictures go (default build dir/vs-peers).
# Peers (installed by hand, not needed by the project): Debian's `twinkle`
# (on a prepared profile) and `linphone-desktop`; a peer that is not
# installed is skipped. Needs python3-xlib. Without a build dir, a Release
# build is made in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
WATCH="$ROOT/bench/scripts/first-window.py"

if [ "${1:-}" = "--one" ]; then
  # Inside Xvfb + D-Bus: prepare a profile for $2, launch once, measure the
  # second launch. Prints "<first drawing ms> <map ms> <rss kB> <cpu>
  # <window size> <smaller windows before it> <window title>".
  who="$2"; BUILD="$3"; shot="$4"
  BIN="$BUILD/src/corvalto"
  home="$(mktemp -d)"
  KEYRING=""
  trap '[ -n "$KEYRING" ] && kill "$KEYRING" 2>/dev/null; rm -rf "$home"' EXIT
  mkdir -p "$home/runtime" "$home/.config/Corvalto"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" \
         XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=xcb
  # No sound card here: every program gets ALSA's null device as its default.
  printf 'pcm.!default { type null }\n' >"$home/.asoundrc"
  # An unlocked keyring, as on a desktop after login (no prompt can show here).
  # Not a product secret: it only unlocks this throwaway keyring.
  printf 'bench-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  KEYRING=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.05
  done
  case "$who" in
    corvalto)
      "$BUILD/tools/corvalto-settings" "$home/.config/Corvalto/Corvalto.conf" corvalto.demoModeActive true
      cmd=("$BIN") ;;
    corvalto-linked)
      # A linked computer that ran before, whose backend and registrar do not
      # answer (nothing leaves the machine).
      store() {
        printf '%s' "$2" | secret-tool store --label="bench $1" xdg:schema com.corvalto.Secret \
          service "${3:-com.corvalto.tarvessa.macos}" account "$1"
      }
      store auth_token bench-auth-token
      store refresh_token bench-refresh-token
      store provisioned_server 127.0.0.1:9
      store sip_username 201
      store sip_password bench-sip-password
      store sip_domain 127.0.0.1
      store sip_port 9
      store sip_transport UDP
      store is_provisioned true
      store token_refreshed_at "$(date +%s)"
      store mac_device_id BENCH-DEVICE-ID com.corvalto.deviceid
      printf '[General]\nkeychain_this_device_only_v1=true\n' >"$home/.config/Corvalto/Corvalto.conf"
      cmd=("$BIN") ;;
    twinkle)
      mkdir -p "$home/.twinkle"
      printf 'user_name=201\nuser_domain=127.0.0.1\nauth_name=201\nregister_at_startup=no\n' \
        >"$home/.twinkle/bench.cfg"
      # Ports of its own: a twinkle another script runs on this machine holds
      # the default ones, and a twinkle that cannot bind them draws no window.
      read -r sip rtp < <(/usr/bin/python3 -c 'import socket
def free():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close(); return p
rtp = free() & ~1
print(free(), rtp)')
      cmd=(twinkle -f bench --sip-port "$sip" --rtp-port "$rtp") ;;
    linphone)
      cmd=(linphone) ;;
    *) exit 2 ;;
  esac
  # The first launch of a profile does one-time work; time the second.
  "$WATCH" --settle 3 -- "${cmd[@]}" >/dev/null
  exec "$WATCH" --settle 10 --shot "$shot.png" --late-shot "$shot-10s.png" -- "${cmd[@]}"
fi

ROUNDS="${1:-7}"
BUILD="${2:-}"
CPUS="${CORVALTO_BENCH_CPUS:-0,1}"
if [ -z "$BUILD" ]; then
  BUILD="$ROOT/build-bench"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target corvalto corvalto-settings >/dev/null
fi
BUILD="$(cd "$BUILD" && pwd)"
SHOTS="${CORVALTO_BENCH_SHOTS:-$BUILD/vs-peers}"
mkdir -p "$SHOTS"
for tool in xvfb-run dbus-run-session gnome-keyring-daemon secret-tool taskset; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "missing: python3-xlib" >&2; exit 1; }

PROGRAMS=(corvalto corvalto-linked)
command -v twinkle >/dev/null && PROGRAMS+=(twinkle)
command -v linphone >/dev/null && PROGRAMS+=(linphone)

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); runs pinned to cores $CPUS"
for round in $(seq "$ROUNDS"); do
  for p in "${PROGRAMS[@]}"; do
    line="$(taskset -c "$CPUS" xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- \
              "$0" --one "$p" "$BUILD" "$SHOTS/$p-$round" 2>/dev/null || true)"
    if [ -n "$line" ]; then
      echo "$p $round $line" >>"$out"
    else
      echo "$p round $round: no main window drawn" >&2
    fi
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -v shots="$SHOTS" '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function lo(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
  function hi(a, n,   i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
  # Ratios of the same round: p against the peer q.
  function ratios(p, q, field,   r, k, a) {
    k = 0; delete a
    for (r in rounds) if ((p, r) in v && (q, r) in v && v[q, r, field] > 0) a[++k] = v[p, r, field] / v[q, r, field]
    if (k == 0) return "-"
    return sprintf("%.2f (%.2f-%.2f, %d rounds)", median(a, k), lo(a, k), hi(a, k), k)
  }
  {
    p = $1; r = $2; rounds[r] = 1; order[p] = 1; v[p, r] = 1
    v[p, r, "ms"] = $3; v[p, r, "kb"] = $5; v[p, r, "size"] = $7; v[p, r, "small"] = $8
    # The titles of the windows timed, each once: a box timed instead of the
    # main window shows here.
    if (!((p, $9) in titled)) { titled[p, $9] = 1; titles[p] = titles[p] (titles[p] == "" ? "" : ", ") "\"" $9 "\"" }
  }
  END {
    for (p in order) {
      n = 0; delete a; delete b; small = 0; size = ""
      for (r in rounds) if ((p, r) in v) { a[++n] = v[p, r, "ms"]; b[n] = v[p, r, "kb"]; small += v[p, r, "small"]; size = v[p, r, "size"] }
      wm[p] = median(a, n); rm[p] = median(b, n) / 1024
      printf "%-15s main window %s: first drawing median %5d ms (%d-%d), resident after 10 s %6.1f MB (%d runs", \
        p, size, wm[p], lo(a, n), hi(a, n), rm[p], n
      if (small) printf "; %d smaller windows came first", small
      printf ")\n%-15s timed window titled %s\n", "", titles[p]
    }
    for (q in order) if (q !~ /^corvalto/) {
      printf "per round, corvalto (demo) / %s: first drawing %s, memory %s\n", q, ratios("corvalto", q, "ms"), ratios("corvalto", q, "kb")
      printf "per round, corvalto (linked) / %s: first drawing %s, memory %s\n", q, ratios("corvalto-linked", q, "ms"), ratios("corvalto-linked", q, "kb")
    }
    printf "pictures of each timed drawing and of the window at 10 s: %s/<program>-<round>.png, -10s.png\n", shots
  }' "$out"
