#!/usr/bin/env bash
# Starts the development gateway on loopback and the app attached to it.
# Usage: scripts/run.sh BUILD_DIR [ws://host:port]
#   With a gateway URL, no development gateway is started and the app connects there
#   (VANTREL_GATEWAY_TOKEN / VANTREL_GATEWAY_PASSWORD give its credentials).
set -euo pipefail
build=${1:-build}
gateway=${2:-}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

devgateway_pid=""
cleanup() {
  if [ -n "$devgateway_pid" ]; then kill "$devgateway_pid" 2>/dev/null || true; wait "$devgateway_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

if [ -z "$gateway" ]; then
  port=${VANTREL_GATEWAY_PORT:-18789}
  # A fresh shared token per run, handed over in the environment, never on a command line.
  export VANTREL_GATEWAY_TOKEN=${VANTREL_GATEWAY_TOKEN:-$(head -c 24 /dev/urandom | base64 | tr -d '/+=')}
  export VANTREL_GATEWAY_PORT=$port
  "$build/tools/devgateway/vantrel-devgateway" --port "$port" &
  devgateway_pid=$!
  gateway="ws://127.0.0.1:$port"
  # Wait until it listens.
  for _ in $(seq 1 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    sleep 0.1
  done
fi
export VANTREL_GATEWAY_URL="$gateway"
echo "run: gateway $gateway"
"$build/src/Vantrel/Vantrel"
