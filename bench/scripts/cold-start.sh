#!/usr/bin/env bash
# Cold start in demo mode: launch → first painted main window, and resident
# memory one second later. Each run uses a fresh private HOME under Xvfb and
# its own D-Bus session, and launches twice: the very first launch of a
# profile also does one-time work (moving keyring entries, storing the demo
# account), so it is reported apart; the second launch is the cold start of
# an installed application that is not running.
#   bench/scripts/cold-start.sh [runs] [path/to/corvalto-coldstart-probe]
# Without a binary, a Release build is made in build-bench/.
# Targets: median cold start under 400 ms; resident memory under 120 MB.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
if [ "${1:-}" = "--one-run" ]; then
  MODE=one; BIN="$2"
else
  MODE=all; RUNS="${1:-7}"; BIN="${2:-}"
fi

if [ "$MODE" = all ] && [ -z "$BIN" ]; then
  cmake -S "$ROOT" -B "$ROOT/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$ROOT/build-bench" -j2 --target corvalto-coldstart-probe corvalto-settings >/dev/null
  BIN="$ROOT/build-bench/tools/corvalto-coldstart-probe"
fi
SETTINGS_TOOL="$(dirname "$(dirname "$BIN")")/tools/corvalto-settings"

# Prints "<ms to first paint> <resident kB>".
launch() {
  local home="$1" start out paint rss
  start="$(date +%s%N)"
  out="$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
         XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
         timeout 60 "$BIN" 2>/dev/null || true)"
  paint="$(sed -n 's/^first-paint-ns=//p' <<<"$out")"
  rss="$(sed -n 's/^rss-kb=//p' <<<"$out")"
  if [ -z "$paint" ] || [ -z "$rss" ]; then
    echo "run failed" >&2
    return 1
  fi
  echo "$(( (paint - start) / 1000000 )) $rss"
}

# Prints "<cold start ms> <resident kB> <first launch ms>".
one_run() {
  local home
  home="$(mktemp -d)"
  mkdir -p "$home/.config/Corvalto" "$home/runtime"
  chmod 700 "$home/runtime"
  "$SETTINGS_TOOL" "$home/.config/Corvalto/Corvalto.conf" corvalto.demoModeActive true
  # An unlocked keyring, as on a desktop after login (no prompt can show here).
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime" \
    gnome-keyring-daemon --daemonize --unlock --components=secrets <<<"bench-keyring" >/dev/null 2>&1
  local first second
  first="$(launch "$home")" || { rm -rf "$home"; return 1; }
  second="$(launch "$home")" || { rm -rf "$home"; return 1; }
  rm -rf "$home"
  echo "$second ${first%% *}"
}

if [ "$MODE" = one ]; then
  one_run
  exit
fi

results=()
for _ in $(seq "$RUNS"); do
  results+=("$(xvfb-run -a dbus-run-session -- "$0" --one-run "$BIN" 2>/dev/null)")
done

printf '%s\n' "${results[@]}" | awk -v runs="$RUNS" '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
    return a[int((n + 1) / 2)]
  }
  { ms[NR] = $1; kb[NR] = $2; first[NR] = $3 }
  END {
    maxkb = 0
    for (i = 1; i <= NR; i++) if (kb[i] > maxkb) maxkb = kb[i]
    printf "cold start to first paint (demo): median %d ms over %d runs\n", median(ms, NR), runs
    printf "first launch of a new profile: median %d ms\n", median(first, NR)
    printf "resident memory one second after start: max %.1f MB\n", maxkb / 1024
  }'
