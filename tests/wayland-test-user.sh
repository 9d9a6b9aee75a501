#!/bin/sh
# The unprivileged user the headless Wayland desktop of the tests runs as when the tests run as
# root (CI): sway refuses to start as root. Made once, as a system user without a home or a
# login; as any other user nothing is needed and nothing is done.
set -eu
user=vantrel-test
[ "$(id -u)" -eq 0 ] || exit 0
getent passwd "$user" >/dev/null && exit 0
useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
