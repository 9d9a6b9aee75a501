#!/usr/bin/env bash
# Checks the app as a user gets it: installs it into a temporary root (DESTDIR), validates the
# desktop entry and the AppStream metainfo, starts the installed app from there offscreen
# against the development gateway until it reports "app ready", then builds the .deb and has
# lintian check it. Run by CI after the tests: `make check-package`.
#
# Usage: scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
app_id=ai.vantrel.Vantrel
work=$(mktemp -d)
root="$work/root"
gateway_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$gateway_pid" ]; then kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# Polls (at most $1 tenths of a second) until the command in the remaining arguments succeeds.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

echo "check-package: installing into $root"
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
usr="$root/usr"
plugins=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vantrel
for path in bin/Vantrel $plugins/libvantrel-webview.so $plugins/libvantrel-scriptengine.so $plugins/libvantrel-speech.so \
  $plugins/vantrel-keyring \
  share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml share/icons/hicolor/scalable/apps/$app_id.svg \
  share/man/man1/Vantrel.1.gz share/doc/vantrel/copyright share/doc/vantrel/changelog.gz; do
  [ -f "$usr/$path" ] || fail "the install lacks $path"
done
for size in 16 22 24 32 48 64 128 256 512; do
  [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" ] || fail "the install lacks the ${size}px icon"
done
# Nothing of the development tools or tests is installed.
if find "$root" -name 'vantrel-devgateway' -o -name 'vantrel' -type f -o -name '*Tests' | grep -q .; then
  fail "development tools or tests were installed"
fi
grep -q "^Exec=/usr/bin/Vantrel %u$" "$usr/share/applications/$app_id.desktop" || fail "the desktop entry does not start /usr/bin/Vantrel"

desktop-file-validate "$usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml"
# The manual page renders without a warning from groff.
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/share/man/man1/Vantrel.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
# The installed app answers --version and --help and ends, without a display or any state.
version=$(env -i PATH=/usr/bin:/bin "$usr/bin/Vantrel" --version) || fail "Vantrel --version failed"
[ "$version" = "Vantrel $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] \
  || fail "Vantrel --version printed: $version"
env -i PATH=/usr/bin:/bin "$usr/bin/Vantrel" --help | grep -q "^Usage: Vantrel " || fail "Vantrel --help printed no usage"
# The keyring helper the app runs from its plugin folder starts there, and answers a call
# without an operation with its usage status.
helper_status=0
env -i PATH=/usr/bin:/bin "$usr/$plugins/vantrel-keyring" >/dev/null 2>&1 || helper_status=$?
[ "$helper_status" -eq 64 ] || fail "the installed keyring helper did not start (status $helper_status)"
# The speech engine the app loads from there when a recognizer is made finds its libraries
# (pocketsphinx and what it pulls in), which the package depends on.
if ldd "$usr/$plugins/libvantrel-speech.so" | grep -q "not found"; then
  fail "the installed speech engine lacks libraries: $(ldd "$usr/$plugins/libvantrel-speech.so" | grep "not found")"
fi

# The installed app, started from the temporary root with all of its state in a private folder,
# local mode on the development gateway's port; it attaches and never installs a service.
state="$work/state"
mkdir -p "$state/home" "$state/state" "$state/logs" "$state/runtime"
chmod 700 "$state/state" "$state/runtime"
export VANTREL_GATEWAY_TOKEN
VANTREL_GATEWAY_TOKEN=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
"$build/tools/devgateway/vantrel-devgateway" --port 0 > "$work/gateway.out" 2>&1 &
gateway_pid=$!
wait_for 300 grep -q "^listening on " "$work/gateway.out" || { cat "$work/gateway.out" >&2; fail "the development gateway did not start"; }
port=$(sed -n 's/^listening on ws:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/gateway.out" | head -n 1)
[ -n "$port" ] || fail "no port in: $(cat "$work/gateway.out")"
printf '{"gateway":{"mode":"local","port":%s,"remote":{"url":"ws://127.0.0.1:%s"}}}\n' "$port" "$port" > "$state/state/vantrel.json"
(
  cd "$work"
  export HOME="$state/home" XDG_CONFIG_HOME="$state/home/.config" XDG_DATA_HOME="$state/home/.local/share"
  export XDG_STATE_HOME="$state/home/.local/state" XDG_CACHE_HOME="$state/home/.cache" XDG_RUNTIME_DIR="$state/runtime"
  export VANTREL_STATE_DIR="$state/state" VANTREL_CONFIG_PATH="$state/state/vantrel.json" VANTREL_LOG_DIR="$state/logs"
  export VANTREL_GATEWAY_PORT="$port" QT_QPA_PLATFORM=offscreen VANTREL_SERVICE_MANAGER=direct
  # Any gateway tool the app runs is the development one, which never reaches systemd.
  export PATH="$build/tools/devgateway:$PATH"
  exec "$usr/bin/Vantrel" --attach-only
) > "$work/app.out" 2>&1 &
app_pid=$!
if ! wait_for 900 grep -q "app ready" "$work/app.out"; then
  cat "$work/app.out" >&2
  fail "the installed app did not report \"app ready\""
fi
# It runs from the temporary root and maps nothing from the build or source folder.
[ "$(readlink "/proc/$app_pid/exe")" = "$usr/bin/Vantrel" ] || fail "the app running is $(readlink "/proc/$app_pid/exe")"
if grep -F -e "$build/" -e "$source_dir/src/" "/proc/$app_pid/maps"; then
  fail "the installed app maps files of the build or source folder"
fi
echo "check-package: the installed app reached \"app ready\""
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

cmake --build "$build" --target package > "$work/package.log" || { cat "$work/package.log" >&2; exit 1; }
deb=$(ls -t "$build"/package/vantrel_*.deb | head -n 1)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
# Only what the package needs runs at install: no maintainer scripts (the plugins are private,
# so there is nothing for ldconfig to do).
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(^|/)(pre|post)(inst|rm)$'; then
  fail "the package has maintainer scripts"
fi
# lintian warns about running as root (CI does) and carries on; it fails on errors only. The
# warnings this package once had stay away: a missing manual page and ldconfig in maintainer scripts.
lintian --fail-on error "$deb" | tee "$work/lintian.out"
if grep -E 'no-manual-page|maintscript-calls-ldconfig|ldconfig' "$work/lintian.out"; then
  fail "lintian warns about the manual page or ldconfig again"
fi
echo "check-package: $deb passes"
