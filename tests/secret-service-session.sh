#!/bin/sh
# Runs a command beside a Secret Service of its own: gnome-keyring on the session bus this runs
# on (ctest starts it under dbus-run-session), in a throw-away home whose login keyring is
# really created and unlocked. An empty password creates no login keyring (the service then
# has no default collection and every store needs a prompt nobody answers), so a throw-away
# password goes in on standard input. The daemon runs in the foreground as this script's
# child and ends with it. Exits 77 (a skip to ctest) when gnome-keyring or gdbus is missing, and
# fails instead in CI (CI=true), whose set-up installs them.
#
# Usage: dbus-run-session -- sh tests/secret-service-session.sh COMMAND [ARGUMENT...]
set -eu
for tool in gnome-keyring-daemon gdbus; do
  command -v "$tool" >/dev/null || {
    echo "secret-service-session: $tool is not installed" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
  }
done
home=$(mktemp -d)
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '%s' "throw-away-login" | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$home/keyring.log" 2>&1 &
daemon=$!
# The daemon unlocks the login keyring before it takes its name on the bus.
if ! gdbus wait --session --timeout 20 org.freedesktop.secrets; then
  echo "secret-service-session: gnome-keyring-daemon did not take its name on the bus" >&2
  cat "$home/keyring.log" >&2
  exit 1
fi
"$@"
