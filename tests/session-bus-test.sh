#!/bin/sh
# tests/session-bus.sh: a service its bus starts on demand sees the command's throw-away home,
# and ends with the command even when it ignores SIGTERM, never finishes its start and keeps
# the command's output open (ctest waits for the end of that output: a service left behind
# shows here as this test's timeout); the command's exit status comes through, and the home is
# gone afterwards.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v gdbus >/dev/null || { echo "session-bus-test: gdbus is not installed" >&2; exit 77; }
mkdir -p "$work/data/dbus-1/services"
mkfifo "$work/seen"
cat >"$work/stubborn.sh" <<'SERVICE'
#!/bin/sh
trap '' TERM HUP INT
echo "$HOME $XDG_RUNTIME_DIR" >"$STUBBORN_SEEN"
# It never takes its name: it hangs in its start, as a portal waiting on a store does.
exec sleep infinity
SERVICE
chmod +x "$work/stubborn.sh"
printf '[D-BUS Service]\nName=org.vantrel.test.Stubborn\nExec=%s\n' "$work/stubborn.sh" \
  >"$work/data/dbus-1/services/org.vantrel.test.Stubborn.service"
export STUBBORN_SEEN="$work/seen" XDG_DATA_DIRS="$work/data:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
# The command asks for the service without waiting for its answer, reads what the service saw,
# and ends with status 7.
{
  sh "$here/session-bus.sh" sh -c '
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.StartServiceByName org.vantrel.test.Stubborn 0 >/dev/null 2>&1 &
    read -r seen_home seen_runtime <"$STUBBORN_SEEN"
    echo "service: $seen_home $seen_runtime" >"$STUBBORN_SEEN.result"
    echo "command: $HOME $XDG_RUNTIME_DIR" >>"$STUBBORN_SEEN.result"
    exit 7'
  echo "$?" >"$work/status"
} 2>&1 | cat >"$work/output"
fail=0
status=$(cat "$work/status")
[ "$status" = 7 ] || { echo "the command's status 7 came out as $status"; fail=1; }
service=$(sed -n 's/^service: //p' "$work/seen.result")
command=$(sed -n 's/^command: //p' "$work/seen.result")
case "$command" in
  /*" "/*/runtime) ;;
  *) echo "the command had no home and runtime folder of its own: \"$command\""; fail=1 ;;
esac
[ "$service" = "$command" ] || { echo "the service saw \"$service\", the command \"$command\""; fail=1; }
case "$command" in "$HOME "*) echo "the command's home is the caller's"; fail=1 ;; esac
[ -e "${command%% *}" ] && { echo "the session's home ${command%% *} is still there"; fail=1; }
[ "$fail" = 0 ] || { echo "output:"; cat "$work/output"; }
exit "$fail"
