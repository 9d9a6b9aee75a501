#!/usr/bin/env bash
# Installs the app's desktop entry for this user and makes it the handler of "vantrel:" links.
# Usage: scripts/install-desktop-entry.sh [PATH_TO_VANTREL_BINARY]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$here/build/src/Vantrel/Vantrel}")
[ -x "$binary" ] || { echo "install-desktop-entry: $binary is not an executable" >&2; exit 1; }
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
entry="$apps/ai.vantrel.Vantrel.desktop"
# The path is quoted as desktop entries require; a path with a double quote is refused.
case "$binary" in *'"'*|*'`'*|*'$'*|*'\'*) echo "install-desktop-entry: unsupported characters in $binary" >&2; exit 1;; esac
sed "s|@EXEC@|\"$binary\"|" "$here/packaging/ai.vantrel.Vantrel.desktop.in" > "$entry.tmp"
mv "$entry.tmp" "$entry"
if command -v update-desktop-database >/dev/null; then update-desktop-database "$apps" || true; fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default ai.vantrel.Vantrel.desktop x-scheme-handler/vantrel
else
  # Without xdg-utils, write the default into the user's mimeapps.list directly.
  list="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"
  mkdir -p "$(dirname "$list")"
  touch "$list"
  grep -q '^\[Default Applications\]' "$list" || printf '[Default Applications]\n' >> "$list"
  sed -i '/^x-scheme-handler\/vantrel=/d' "$list"
  sed -i '/^\[Default Applications\]/a x-scheme-handler/vantrel=ai.vantrel.Vantrel.desktop' "$list"
fi
echo "install-desktop-entry: $entry handles vantrel: links"
