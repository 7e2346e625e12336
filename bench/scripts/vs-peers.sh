#!/usr/bin/env bash
# Corvalto against other desktop softphones, measured alike from outside:
# exec -> first mapped top-level window, resident memory after 10 s, each in
# a fresh profile under its own Xvfb and D-Bus session, rounds interleaved so
# that the machine's drift hits every program the same.
#   bench/scripts/vs-peers.sh [rounds] [path/to/corvalto]
# Peers (installed by hand, not needed by the project): Debian's `twinkle`
# (started on a prepared profile, straight into its main window) and
# `linphone-desktop`. A peer that is not installed is skipped.
# Without a binary, a Release build is made in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
ROUNDS="${1:-7}"
BIN="${2:-}"
WATCH="$ROOT/bench/scripts/first-window.py"

if [ "${1:-}" = "--one" ]; then
  # Inside Xvfb + D-Bus: prepare a profile for $2 and measure one launch.
  who="$2"; BIN="$3"
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/runtime" "$home/.config/Corvalto"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config" \
         XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
  case "$who" in
    corvalto)
      "$(dirname "$(dirname "$BIN")")/tools/corvalto-settings" \
        "$home/.config/Corvalto/Corvalto.conf" corvalto.demoModeActive true
      # An unlocked keyring, as on a desktop after login.
      gnome-keyring-daemon --daemonize --unlock --components=secrets <<<"bench-keyring" >/dev/null 2>&1
      # The first launch of a profile does one-time work; time the second.
      "$WATCH" --settle 0 -- "$BIN" >/dev/null
      exec "$WATCH" --settle 10 -- "$BIN" ;;
    twinkle)
      mkdir -p "$home/.twinkle"
      printf 'user_name=201\nuser_domain=127.0.0.1\nauth_name=201\nregister_at_startup=no\n' \
        >"$home/.twinkle/bench.cfg"
      "$WATCH" --settle 0 -- twinkle -f bench >/dev/null
      exec "$WATCH" --settle 10 -- twinkle -f bench ;;
    linphone)
      "$WATCH" --settle 0 -- linphone >/dev/null
      exec "$WATCH" --settle 10 -- linphone ;;
  esac
  exit 2
fi

if [ -z "$BIN" ]; then
  cmake -S "$ROOT" -B "$ROOT/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$ROOT/build-bench" -j2 --target corvalto corvalto-settings >/dev/null
  BIN="$ROOT/build-bench/src/corvalto"
fi

PROGRAMS=(corvalto)
command -v twinkle >/dev/null && PROGRAMS+=(twinkle)
command -v linphone >/dev/null && PROGRAMS+=(linphone)

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for _ in $(seq "$ROUNDS"); do
  for p in "${PROGRAMS[@]}"; do
    line="$(xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- "$0" --one "$p" "$BIN" 2>/dev/null || true)"
    [ -n "$line" ] && echo "$p $line" >>"$out"
  done
done

awk '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { n[$1]++; ms[$1, n[$1]] = $2; kb[$1, n[$1]] = $4; order[$1] = 1 }
  END {
    for (p in order) {
      delete a; delete b
      for (i = 1; i <= n[p]; i++) { a[i] = ms[p, i]; b[i] = kb[p, i] }
      wm[p] = median(a, n[p]); rm[p] = median(b, n[p]) / 1024
      printf "%-9s first painted window median %5d ms, resident after 10 s %6.1f MB (%d runs)\n", p, wm[p], rm[p], n[p]
    }
    for (p in order) if (p != "corvalto" && wm[p] > 0)
      printf "corvalto / %-9s first window %.2f, memory %.2f\n", p, wm["corvalto"] / wm[p], rm["corvalto"] / rm[p]
  }' "$out"
