#!/bin/sh
# Runs a command on a session bus of its own, in a throw-away home, and ends with it every
# program that bus started.
#
# dbus-run-session alone starts what it activates on demand (the desktop portal with its
# document and permission stores, the accessibility bus) in the environment the bus itself was
# given: their files, and the document store's FUSE mount, land in the caller's home, which
# sessions run side by side share (a document store that finds another's mount on its mount
# point takes it away) and which on a desktop is the user's own. They also keep the output the
# command was given, and one that loses its bus in the middle of its start may stay on after
# the command, keeping ctest waiting for the end of that output until its timeout.
#
# Here the bus and all it starts see the command's home (HOME, the XDG folders and a runtime
# folder of its own, in one temporary folder, named in VANTREL_SESSION_HOME), and run in a
# process session of their own, which ends, whatever is left of it, once the command has
# ended; then the home goes. The command's exit status is this script's.
#
# Usage: sh tests/session-bus.sh COMMAND [ARGUMENT...]
set -u
for tool in dbus-run-session setsid pkill; do
  command -v "$tool" >/dev/null || { echo "session-bus: $tool is not installed" >&2; exit 2; }
done
home=$(mktemp -d) || exit 2
session=""
finish() {
  # Mounts in the home first (the document store's), lazily: their servers may be the ones
  # that hang, and nothing below then walks into them.
  awk -v home="$home/" 'index($2, home) == 1 { print $2 }' /proc/mounts 2>/dev/null |
    while read -r mount; do
      fusermount3 -u -z "$mount" 2>/dev/null || fusermount -u -z "$mount" 2>/dev/null \
        || umount -l "$mount" 2>/dev/null || true
    done
  [ -s "$home/.session" ] && session=$(cat "$home/.session")
  [ -n "$session" ] && pkill -KILL -s "$session" 2>/dev/null
  rm -rf --one-file-system "$home" 2>/dev/null || true
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
export VANTREL_SESSION_HOME="$home" HOME="$home" XDG_CONFIG_HOME="$home/.config"
export XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The session's leader names itself (setsid forks when it cannot lead where it stands).
# Standard input stays the command's.
setsid -w sh -c 'echo $$ >"$VANTREL_SESSION_HOME/.session"; exec dbus-run-session -- "$@"' session-bus "$@" 0<&0 &
wait $!
status=$?
exit "$status"
