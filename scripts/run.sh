#!/usr/bin/env bash
# Starts the app against a gateway, with all of its state in a run-only folder under the
# build folder (never the user's own configuration).
#
# Usage: scripts/run.sh BUILD_DIR [GATEWAY_URL]
#   Without a URL: starts the development gateway on loopback (port VANTREL_GATEWAY_PORT, or a
#   free one) with a fresh token, and the app in local mode attached to it.
#   With a URL (wss://host:port, or ws:// to this machine only): the app in remote mode with the
#   direct transport, written to the run folder's configuration file. Credentials come from
#   VANTREL_GATEWAY_TOKEN / VANTREL_GATEWAY_PASSWORD, never from the command line.
#   With VANTREL_RUN_REMOTE=ssh (make run REMOTE=ssh): the development gateway behind a
#   throw-away sshd on loopback, run as you (no root), and the app in remote mode over SSH. The
#   server's host key, port and client key are kept in the build folder, and so are the known
#   hosts ssh pins that key in (an ssh client configuration there, never your ~/.ssh).
# Extra arguments for the app go in VANTREL_APP_ARGS (e.g. "--chat").
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
gateway=${2:-}
# A port given by hand is checked here, where the message can name the variable.
if [ -n "${VANTREL_GATEWAY_PORT:-}" ]; then
  case "$VANTREL_GATEWAY_PORT" in
    *[!0-9]*|??????*) bad=1 ;;
    *) bad=$(( 10#$VANTREL_GATEWAY_PORT < 1 || 10#$VANTREL_GATEWAY_PORT > 65535 )) ;;
  esac
  if [ "$bad" = 1 ]; then
    echo "run: VANTREL_GATEWAY_PORT must be a port number from 1 to 65535, not \"$VANTREL_GATEWAY_PORT\"" >&2
    exit 2
  fi
fi
# Without a session bus (a bare server, a container) the app finds no keyring and keeps the
# account's tokens for one session only: the run then gets a session bus and a keyring of its
# own (below), whose files stay in the run folder, so the next run starts signed in. A
# desktop session keeps its own bus and keyring.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ] \
  && [ -z "${VANTREL_RUN_OWN_BUS:-}" ] && command -v dbus-run-session >/dev/null \
  && command -v gnome-keyring-daemon >/dev/null && command -v gdbus >/dev/null; then
  export VANTREL_RUN_OWN_BUS=1
  # The bus and the services it starts on demand (portals, the accessibility bus) report their
  # routine warnings to the bus's log; this script keeps the terminal (passed on as 3 and 4).
  mkdir -p "$build/run/logs"
  exec 3>&1 4>&2
  exec dbus-run-session -- "$0" "$@" >>"$build/run/logs/bus.log" 2>&1
fi
if [ "${VANTREL_RUN_OWN_BUS:-}" = 1 ] && { true >&3 && true >&4; } 2>/dev/null; then
  exec 1>&3 2>&4 3>&- 4>&-
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

run="$build/run"
# Keep the X authority of the real home before HOME moves into the run folder.
if [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-/nonexistent}/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
mkdir -p "$run/home/.config" "$run/home/.local/share" "$run/home/.local/state" "$run/home/.cache" "$run/state" "$run/logs"
chmod 700 "$run/state"
# One run at a time per run folder: a second one would rewrite the configuration of the first
# and print a port that nobody listens on. The lock goes with the last process of the run.
exec 9>>"$run/run.lock"
if ! flock -n 9; then
  echo "run: another run is using $run (pid $(cat "$run/run.pid" 2>/dev/null || echo unknown)); stop it first, or give this one" >&2
  echo "     another build folder (make run BUILD_DIR=...)" >&2
  exit 1
fi
echo $$ > "$run/run.pid"
export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share"
export XDG_STATE_HOME="$run/home/.local/state" XDG_CACHE_HOME="$run/home/.cache"
export VANTREL_STATE_DIR="$run/state" VANTREL_CONFIG_PATH="$run/state/vantrel.json" VANTREL_LOG_DIR="$run/logs"
if [ "${VANTREL_RUN_OWN_BUS:-}" = 1 ]; then
  # What the run's bus starts on demand (the portals and their stores, the accessibility bus)
  # keeps its files in the run folder's home as well, not in the user's.
  gvariant_string() { printf "'%s'" "$(printf '%s' "$1" | sed "s/[\\\\']/\\\\&/g")"; }
  activation="{"
  for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME; do
    activation="$activation'$name': $(gvariant_string "$(printenv "$name")"), "
  done
  activation="${activation%, }}"
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment "$activation" >/dev/null \
    || echo "run: the run's bus keeps the home it started with for the services it starts" >&2
fi
# Onboarding seen, so the main window opens on the development gateway once the development
# account is signed in (kept when the run folder already has its own choices). With
# VANTREL_RUN_FRESH=1 (make run FRESH=1): signed out and onboarding not seen, so the browser
# sign-in runs live against the development account service.
python3 - "$XDG_CONFIG_HOME/Vantrel/com.zelcor.vantrel.json" "${VANTREL_RUN_FRESH:-}" <<'PY'
import json, os, sys
path = sys.argv[1]
fresh = sys.argv[2] == "1"
os.makedirs(os.path.dirname(path), exist_ok=True)
try:
    with open(path) as f:
        values = json.load(f)
except (OSError, ValueError):
    values = {}
if fresh:
    values["vantrel.onboardingSeen"] = False
    values.pop("vantrel.auth.email", None)
    values.pop("vantrel.auth.uid", None)
values.setdefault("vantrel.onboardingSeen", True)
with open(path, "w") as f:
    json.dump(values, f, indent=2)
PY
# Should the app ever install a gateway service here, the development tool runs it directly,
# without touching the user's service manager.
export PATH="$build/tools/devgateway:$PATH" VANTREL_SERVICE_MANAGER=direct

devgateway_pid=""
sshd_pid=""
keyring_pid=""
keyring_runtime=""
app_args=""
cleanup() {
  if [ -n "$keyring_pid" ]; then kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true; fi
  if [ -n "$keyring_runtime" ]; then rm -rf "$keyring_runtime"; fi
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; wait "$sshd_pid" 2>/dev/null || true; fi
  if [ -n "$devgateway_pid" ]; then kill "$devgateway_pid" 2>/dev/null || true; wait "$devgateway_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# The run's helpers (keyring, gateway, sshd) get sessions of their own, out of Ctrl+C's reach:
# they stay up while the app ends in order, and cleanup ends them after it.

if [ "${VANTREL_RUN_OWN_BUS:-}" = 1 ]; then
  # The run's own keyring on the bus it made: a login keyring in the run folder's home, with a
  # fixed password (it holds the development account's tokens only).
  keyring_runtime=$(mktemp -d)
  printf '%s' vantrel-run | XDG_RUNTIME_DIR="$keyring_runtime" setsid gnome-keyring-daemon --foreground --unlock \
    --components=secrets >"$run/keyring.log" 2>&1 &
  keyring_pid=$!
  if gdbus wait --session --timeout 20 org.freedesktop.secrets; then
    echo "run: no session bus here: the run has its own, with a keyring in $run/home"
  else
    echo "run: the run's keyring did not start ($run/keyring.log): the account lasts for this session only" >&2
  fi
fi

if [ -z "$gateway" ]; then
  # A fresh shared token per run, handed over in the environment, never on a command line.
  export VANTREL_GATEWAY_TOKEN=${VANTREL_GATEWAY_TOKEN:-$(head -c 24 /dev/urandom | base64 | tr -d '/+=')}
  announce=()
  if [ "${VANTREL_RUN_ANNOUNCE:-}" = "1" ]; then announce=(--announce); fi
  setsid "$build/tools/devgateway/vantrel-devgateway" --port "${VANTREL_GATEWAY_PORT:-0}" --account-service --config-file "$VANTREL_CONFIG_PATH" "${announce[@]}" > "$run/devgateway.out" 2>&1 &
  devgateway_pid=$!
  gateway=""
  for _ in $(seq 1 100); do
    gateway=$(sed -n 's/^listening on //p' "$run/devgateway.out" | head -n 1)
    [ -n "$gateway" ] && break
    kill -0 "$devgateway_pid" 2>/dev/null || { cat "$run/devgateway.out" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$gateway" ] || { echo "run: the development gateway did not start" >&2; exit 1; }
  # The account's addresses point at the development account service beside it.
  accounts=$(sed -n 's/^account service on //p' "$run/devgateway.out" | head -n 1)
  if [ -n "$accounts" ]; then
    python3 - "$XDG_CONFIG_HOME/Vantrel/com.zelcor.vantrel.json" "$accounts" <<'PY'
import json, sys
path, base = sys.argv[1], sys.argv[2]
with open(path) as f:
    values = json.load(f)
for key in ("vantrel.account.serviceURL", "vantrel.account.siteURL", "vantrel.account.secureTokenURL"):
    values[key] = base
values["vantrel.account.secureTokenAPIKey"] = "dev-secure-token-key"
with open(path, "w") as f:
    json.dump(values, f, indent=2)
PY
    echo "run: development account service $accounts"
    # Where no browser is installed, xdg-open falls back to $BROWSER: the stand-in there presses
    # the sign-in page's "Continue" as a user would (scripts/run-browser.sh).
    export VANTREL_RUN_ACCOUNTS="$accounts" BROWSER="$scripts/run-browser.sh${BROWSER:+:$BROWSER}"
  fi
  port=${gateway##*:}
  port=${port%%/*}
  export VANTREL_GATEWAY_PORT=$port
  # Local mode, attached to the development gateway. The remote URL names the same gateway: an
  # empty one would make the app switch to the hosted gateway at launch.
  printf '{\n  "gateway": {\n    "mode": "local",\n    "port": %s,\n    "remote": { "url": "ws://127.0.0.1:%s" }\n  }\n}\n' \
    "$port" "$port" > "$VANTREL_CONFIG_PATH"
  # The script owns this gateway: the app attaches to it and never installs a service.
  app_args="--attach-only"
  echo "run: development gateway $gateway (local mode)"
  browser=$(sed -n 's/^browser control on //p' "$run/devgateway.out" | head -n 1)
  if [ -n "$browser" ]; then
    echo "run: browser-control stand-in $browser; with the same VANTREL_GATEWAY_TOKEN set, try"
    echo "     $build/tools/devgateway/vantrel nodes invoke browser.proxy '{\"method\":\"POST\",\"path\":\"/screenshot\"}' --port $port"
  fi
  if [ "${VANTREL_RUN_REMOTE:-}" = "ssh" ]; then
    sshd_dir="$build/run-sshd"
    mkdir -p "$sshd_dir"
    chmod 700 "$sshd_dir"
    [ -f "$sshd_dir/host_ed25519" ] || ssh-keygen -q -t ed25519 -N "" -C vantrel-run-host -f "$sshd_dir/host_ed25519"
    [ -f "$sshd_dir/client_ed25519" ] || ssh-keygen -q -t ed25519 -N "" -C vantrel-run-client -f "$sshd_dir/client_ed25519"
    cp "$sshd_dir/client_ed25519.pub" "$sshd_dir/authorized_keys"
    chmod 600 "$sshd_dir/authorized_keys"
    free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
    [ -s "$sshd_dir/port" ] || free_port > "$sshd_dir/port"
    sshd_port=$(cat "$sshd_dir/port")
    printf 'Port %s\nListenAddress 127.0.0.1\nHostKey %s\nPidFile %s\nAuthorizedKeysFile %s\nUsePAM no\nStrictModes no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nAllowTcpForwarding yes\n' \
      "$sshd_port" "$sshd_dir/host_ed25519" "$sshd_dir/sshd.pid" "$sshd_dir/authorized_keys" > "$sshd_dir/sshd_config"
    if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi
    setsid /usr/sbin/sshd -D -e -f "$sshd_dir/sshd_config" > "$run/sshd.out" 2>&1 &
    sshd_pid=$!
    for _ in $(seq 1 100); do
      grep -q "Server listening" "$run/sshd.out" && break
      kill -0 "$sshd_pid" 2>/dev/null || { cat "$run/sshd.out" >&2; exit 1; }
      sleep 0.1
    done
    # The app's end of the tunnel is a free local port; the remote URL names the gateway's own
    # port on the same host, so the tunnel forwards there.
    local_port=$(free_port)
    export VANTREL_GATEWAY_PORT=$local_port
    printf '{\n  "gateway": {\n    "mode": "remote",\n    "remote": { "transport": "ssh", "url": "ws://127.0.0.1:%s", "token": "%s" }\n  }\n}\n' \
      "$port" "$VANTREL_GATEWAY_TOKEN" > "$VANTREL_CONFIG_PATH"
    mkdir -p "$XDG_CONFIG_HOME/Vantrel"
    chmod 700 "$XDG_CONFIG_HOME/Vantrel"
    # Added to the settings written above (onboarding, the development account), not instead.
    python3 - "$XDG_CONFIG_HOME/Vantrel/com.zelcor.vantrel.json" "$(id -un)@127.0.0.1:$sshd_port" "$sshd_dir/client_ed25519" <<'PY'
import json, sys
path, target, identity = sys.argv[1], sys.argv[2], sys.argv[3]
with open(path) as f:
    values = json.load(f)
values["vantrel.remoteTarget"] = target
values["vantrel.remoteIdentity"] = identity
with open(path, "w") as f:
    json.dump(values, f, indent=2)
PY
    # ssh reads its configuration and known hosts from the passwd home whatever HOME says: the
    # app hands it this file instead, so the run's host key stays in the build folder.
    printf 'UserKnownHostsFile "%s"\nGlobalKnownHostsFile /dev/null\n' "$sshd_dir/known_hosts" > "$sshd_dir/ssh_config"
    export VANTREL_SSH_CONFIG="$sshd_dir/ssh_config"
    app_args=""
    echo "run: sshd on 127.0.0.1:$sshd_port; the app reaches the gateway through an SSH tunnel on port $local_port"
  fi
else
  case "$gateway" in
    wss://*) ;;
    ws://127.0.0.1*|ws://localhost*|ws://\[::1\]*) ;;
    ws://*) echo "run: plain ws:// is for this machine only; use wss:// for $gateway" >&2; exit 2 ;;
    *) echo "run: not a gateway URL: $gateway" >&2; exit 2 ;;
  esac
  case "$gateway" in *\"*|*\\*) echo "run: not a gateway URL: $gateway" >&2; exit 2 ;; esac
  printf '{\n  "gateway": {\n    "mode": "remote",\n    "remote": { "transport": "direct", "url": "%s" }\n  }\n}\n' \
    "$gateway" > "$VANTREL_CONFIG_PATH"
  echo "run: gateway $gateway (remote mode, direct)"
fi
chmod 600 "$VANTREL_CONFIG_PATH"
# Exec approvals: commands on the allowlist run, any other asks, so both roads to the approval
# dialog can be tried by hand (kept when the run folder already has its own choices).
python3 - "$VANTREL_STATE_DIR/exec-approvals.json" <<'PY'
import json, os, sys
path = sys.argv[1]
try:
    with open(path) as f:
        approvals = json.load(f)
except (OSError, ValueError):
    approvals = {}
if not isinstance(approvals, dict):
    approvals = {}
approvals.setdefault("version", 1)
defaults = approvals.setdefault("defaults", {})
defaults.setdefault("security", "allowlist")
defaults.setdefault("ask", "on-miss")
fd = os.open(path + ".run", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with os.fdopen(fd, "w") as f:
    json.dump(approvals, f, indent=2)
os.replace(path + ".run", path)
PY
echo "run: state in $run"
app_log="$run/logs/app.log"
# Each run adds to it; a long one is kept once as app.log.1.
if [ -f "$app_log" ] && [ "$(stat -c %s "$app_log")" -gt 5000000 ]; then mv -f "$app_log" "$app_log.1"; fi
if [ -S /run/systemd/journal/socket ]; then
  # The app logs to the journal where one runs (its other output still comes here).
  echo "run: the app logs to the systemd journal (journalctl -t vantrel -f), its other output goes to"
  echo "     $app_log, the development gateway's to $run/devgateway.out. Ctrl+C ends the run."
else
  echo "run: the app's messages go to $app_log (its errors show here too), the development"
  echo "     gateway's to $run/devgateway.out. Ctrl+C ends the run."
fi
# As root (a container, a CI box) the canvas's web engine only starts without its sandbox; a
# development run allows that, the app on its own does not.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "run: running as root: the canvas's web engine runs without its sandbox"
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# The app's output goes whole to its log; the terminal gets the lines it logs as errors.
show_errors() {
  # Ctrl+C reaches this filter with the app: it keeps reading until the app has said its last.
  trap '' INT TERM
  local line
  exec 5>>"$app_log"
  printf '=== run started %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >&5
  while IFS= read -r line; do
    printf '%s\n' "$line" >&5
    case "$line" in
      [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T*Z\ error\ * | [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T*Z\ critical\ *)
        printf '%s\n' "$line" ;;
    esac
  done
}
set +e
# shellcheck disable=SC2086
"$build/src/Vantrel/Vantrel" $app_args ${VANTREL_APP_ARGS:-} 2>&1 | show_errors
status=${PIPESTATUS[0]}
set -e
# An end the app did not choose (a crash, a start that failed) is told with the log's last lines.
if [ "$status" -ne 0 ] && [ "$status" -ne 130 ]; then
  echo "run: the app ended with status $status; the end of $app_log:" >&2
  tail -n 15 "$app_log" >&2
  exit "$status"
fi
