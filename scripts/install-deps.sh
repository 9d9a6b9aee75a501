#!/usr/bin/env bash
# Installs every Debian package the build, the tests and `make run` need.
# Idempotent and quick when everything is present; uses sudo only when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev
  qt6-websockets-dev qt6-declarative-dev qt6-svg-dev qt6-speech-dev
  qt6-webengine-dev qt6-multimedia-dev qt6-positioning-dev qt6-charts-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  libsodium-dev libsystemd-dev
  libavahi-compat-libdnssd-dev
  libxkbcommon-dev libx11-dev libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxtst-dev libxss-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14 clang-format clazy
  xvfb xauth trayer openbox xcompmgr dbus-daemon perl lsof procps psmisc openssl curl maim
  strace
  ffmpeg
  qt6-wayland libwayland-dev
  sway xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim pipewire wireplumber
  libpipewire-0.3-dev libpulse-dev
  gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad
  openssh-client openssh-server
  avahi-daemon avahi-utils bind9-dnsutils
  pocketsphinx pocketsphinx-en-us libpocketsphinx-dev libsphinxbase-dev espeak-ng sox
  pulseaudio pulseaudio-utils
  qt6-speech-flite-plugin xdg-utils
  gnome-keyring libglib2.0-bin
  libqrencode-dev
  desktop-file-utils appstream lintian
  qt6ct x11-utils
  locales
  at-spi2-core
)

# The tests run under a Turkish locale (comma decimals, a dotless lower-case i) and some under a
# German one; glibc only knows the locales generated on the machine.
LOCALES=(tr_TR.UTF-8 de_DE.UTF-8)

generate_locales() {
  local wanted=() l known spelled
  # One listing for all of them; `locale -a` spells them in lower case without the dash:
  # tr_TR.utf8.
  known=$'\n'$(locale -a 2>/dev/null)$'\n'
  for l in "${LOCALES[@]}"; do
    spelled=${l/UTF-8/utf8}
    case "${known,,}" in *$'\n'"${spelled,,}"$'\n'*) ;; *) wanted+=("$l") ;; esac
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  echo "install-deps: generating the locales ${wanted[*]}"
  for l in "${wanted[@]}"; do
    $SUDO sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
    grep -qx "${l} UTF-8" /etc/locale.gen || echo "${l} UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
}

# One dpkg query for every package (one per package took ten seconds before each `make run`).
# A package dpkg has never heard of is left out of its answer (and named on its standard error),
# so whatever the answer does not list as installed is missing.
declare -A installed=()
while read -r status name; do
  if [ "$status" = installed ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
  generate_locales
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
generate_locales
