#!/bin/sh
# The development run's stand-in browser (scripts/run.sh puts it first in $BROWSER, which
# xdg-open falls back to where no browser is installed). A sign-in page of the development
# account service ($VANTREL_RUN_ACCOUNTS) is answered as a user would: its "Continue as" link is
# followed, which hands the session to the app's own callback. Any other link is left to the
# browsers named after it in $BROWSER (the exit status tells xdg-open to try the next one).
set -eu
url=${1:-}
accounts=${VANTREL_RUN_ACCOUNTS:-}
[ -n "$accounts" ] || exit 1
case "$url" in
  "$accounts"/auth/login\?*|"$accounts"/auth/signup\?*) ;;
  *) exit 1 ;;
esac
page=$(curl -fsS --max-time 30 "$url") || exit 1
href=$(printf '%s\n' "$page" | sed -n 's/.*id="continue" href="\([^"]*\)".*/\1/p' | head -n 1 | sed 's/&amp;/\&/g')
[ -n "$href" ] || { echo "run-browser: no \"Continue\" link on $url" >&2; exit 1; }
curl -fsS --max-time 30 -L -o /dev/null "$accounts$href" || exit 1
echo "run-browser: signed in to the development account (Continue on its sign-in page)" >&2
