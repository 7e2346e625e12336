#!/usr/bin/env bash
# Counts the D-Bus messages a linked start exchanges with the keyring, on a
# private session bus with gnome-keyring holding a linked computer's entries.
# Usage: bench/session/keyring-start-dbus.sh path/to/corvalto [seconds]
# With KEYRING_START_DEMO=1 the computer starts in demo mode on a keyring
# that was never created (a fresh account), holding nothing.
# Prints the messages to and from the keyring in the first seconds of the
# start, by method, and the time from the first to the last of them.
set -euo pipefail

APP="$(realpath "${1:?path to the corvalto executable}")"
SECONDS_TO_WATCH="${2:-4}"

if [[ -z "${KEYRING_START_INNER:-}" ]]; then
    ROOT="$(mktemp -d)"
    [[ -n "${KEYRING_START_KEEP:-}" ]] || trap 'rm -rf "$ROOT"' EXIT
    mkdir -p "$ROOT"/{home,data,config,cache,runtime}
    chmod 700 "$ROOT/runtime"
    export HOME="$ROOT/home" XDG_DATA_HOME="$ROOT/data" XDG_CONFIG_HOME="$ROOT/config" \
        XDG_CACHE_HOME="$ROOT/cache" XDG_RUNTIME_DIR="$ROOT/runtime" KEYRING_START_INNER=1 ROOT
    exec dbus-run-session -- "$0" "$APP" "$SECONDS_TO_WATCH"
fi

if [[ -n "${KEYRING_START_DEMO:-}" ]]; then
    gnome-keyring-daemon --foreground --components=secrets >"$ROOT/keyring.log" 2>&1 </dev/null &
else
    # Not a product secret: it only unlocks this throwaway keyring.
    printf 'bench-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$ROOT/keyring.log" 2>&1 &
fi
KEYRING_PID=$!
for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
    fi
    sleep 0.05
done
KEYRING_NAME="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets | awk -F'"' '/string/ {print $2}')"

mkdir -p "$XDG_CONFIG_HOME/Corvalto"
store() {
    printf '%s' "$2" | secret-tool store --label="bench $1" xdg:schema com.corvalto.Secret \
        service com.corvalto.tarvessa.macos account "$1"
}
if [[ -n "${KEYRING_START_DEMO:-}" ]]; then
    printf '[General]\ncorvalto.demoModeActive=true\n' >"$XDG_CONFIG_HOME/Corvalto/Corvalto.conf"
else
    store auth_token bench-auth-token
    store refresh_token bench-refresh-token
    store provisioned_server 127.0.0.1:9
    store sip_username 3*201
    store sip_password bench-sip-password
    store sip_domain 127.0.0.1
    store sip_port 5060
    store sip_transport UDP
    store is_provisioned true
    store token_refreshed_at "$(date +%s)"
    printf 'BENCH-DEVICE-ID' | secret-tool store --label='bench device' xdg:schema com.corvalto.Secret \
        service com.corvalto.deviceid account mac_device_id
    # A computer that ran before: the one-time keychain move is done.
    printf '[General]\nkeychain_this_device_only_v1=true\n' >"$XDG_CONFIG_HOME/Corvalto/Corvalto.conf"
fi

dbus-monitor --session >"$ROOT/monitor.log" 2>/dev/null &
MONITOR_PID=$!
sleep 0.3
QT_QPA_PLATFORM=offscreen timeout "$SECONDS_TO_WATCH" "$APP" >"$ROOT/app.log" 2>&1 || true
sleep 0.2
kill "$MONITOR_PID" "$KEYRING_PID" 2>/dev/null || true
wait 2>/dev/null || true

awk -v k="$KEYRING_NAME" '
    /^(method call|method return|error|signal) / {
        sender = ""; dest = ""; member = "";
        for (i = 1; i <= NF; i++) {
            if ($i ~ /^sender=/) sender = substr($i, 8);
            if ($i ~ /^destination=/) dest = substr($i, 13);
            if ($i ~ /^member=/) member = substr($i, 8);
            if ($i ~ /^time=/) t = substr($i, 6);
        }
        if (sender != k && dest != k && dest != "org.freedesktop.secrets") next;
        if (sender == "org.freedesktop.DBus") next;
        total++;
        if ($1 == "method" && $2 == "call") calls[member]++;
        if (first == "") first = t;
        last = t;
    }
    END {
        printf "keyring messages: %d (calls by method:", total;
        for (m in calls) printf " %s=%d", m, calls[m];
        printf ")\nfirst to last: %.1f ms\n", (last - first) * 1000;
    }' "$ROOT/monitor.log"
