#!/usr/bin/env bash
# Starts what exists: the development gateway on loopback and the app attached to it.
# Usage: scripts/run.sh BUILD_DIR [ws://host:port]
set -euo pipefail
build=${1:-build}
gateway=${2:-}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/src/Vantrel/Vantrel"
