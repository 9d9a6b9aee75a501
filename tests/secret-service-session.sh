#!/bin/sh
# Runs a command beside a Secret Service of its own: gnome-keyring on a session bus of its own
# in a throw-away home (tests/session-bus.sh, which this script goes through first), whose
# login keyring is really created and unlocked. An empty password creates no login keyring (the
# service then has no default collection and every store needs a prompt nobody answers), so a
# throw-away password goes in on standard input. The daemon runs in the foreground as this
# script's child and ends with it. Exits 77 (a skip to ctest) when gnome-keyring or gdbus is
# missing, and fails instead in CI (CI=true), whose set-up installs them.
#
# Usage: sh tests/secret-service-session.sh COMMAND [ARGUMENT...]
set -eu
for tool in gnome-keyring-daemon gdbus; do
  command -v "$tool" >/dev/null || {
    echo "secret-service-session: $tool is not installed" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
  }
done
# The keyring's files go in the session's home, never in the caller's.
if [ -z "${VANTREL_SESSION_HOME:-}" ] || [ "$VANTREL_SESSION_HOME" != "${HOME:-}" ]; then
  exec sh "$(dirname "$0")/session-bus.sh" sh "$0" "$@"
fi
home=$HOME
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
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
