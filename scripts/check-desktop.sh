#!/usr/bin/env bash
# The desktop matrix: every window, pane, dialog, menu and overlay the screenshot tools shoot,
# on each desktop a user may have: a light palette (a bare X session's default) and a dark one
# (qt6ct's "darker" scheme), on 1366x768 and 1920x1080 screens, at font DPI 96 and 120. Each
# desktop is a virtual X server with a window manager (openbox), a tray host (trayer, keeping
# its strip of the screen) and a session bus with the accessibility bridge forced on, so that
# a screen reader's walk runs over every window as it is built.
#
#   scripts/check-desktop.sh [build folder]      (JOBS desktops at once; `make check-desktop`)
#   VANTREL_DESKTOP_CHECK_ONLY=dark-1366x768-dpi120 scripts/check-desktop.sh   (some desktops)
#
# Fails when a text measures under 4.5:1 (3:1 large text and glyphs), a window or its buttons
# lie outside the screen's available area, a text is cut by the height it gets, the status
# menu's width changes between openings or a command is out of reach, or the tray icon does not
# stand out from light and dark panels. Findings, figures and the screenshots are left in
# <build>/desktop-check/<desktop>/.
#
# Findings already known (scripts/desktop-check-known.txt, one "shot | kind | widget" a line,
# without the figures that vary) are listed and counted but do not fail the check: the list only
# shrinks as they are fixed. A finding not on it fails. VANTREL_DESKTOP_CHECK_STRICT=1 fails on
# every finding; VANTREL_DESKTOP_CHECK_WRITE_KNOWN=1 writes the list from this run.
set -uo pipefail
BUILD="${1:-build}"
JOBS="${JOBS:-2}"
OUT="${VANTREL_DESKTOP_CHECK_OUT:-$BUILD/desktop-check}"
VIEW="$BUILD/tools/viewshots/vantrel-viewshots"
MENU="$BUILD/tools/menushots/vantrel-menushots"
DARK_COLORS=/usr/share/qt6ct/colors/darker.conf
for tool in "$VIEW" "$MENU"; do
  [ -x "$tool" ] || { echo "check-desktop: $tool missing (build the shots target)" >&2; exit 2; }
done
for program in Xvfb openbox trayer dbus-run-session xprop; do
  command -v "$program" >/dev/null || { echo "check-desktop: $program missing (scripts/install-deps.sh)" >&2; exit 2; }
done
[ -f "$DARK_COLORS" ] || { echo "check-desktop: $DARK_COLORS missing (qt6ct)" >&2; exit 2; }
rm -rf "$OUT"
mkdir -p "$OUT"

# One desktop: its X server, window manager and tray host, then both tools on it.
desktop() {
  local palette="$1" size="$2" dpi="$3"
  local name="$palette-$size-dpi$dpi" dir
  dir="$(realpath -m "$OUT/$name")"
  mkdir -p "$dir"
  local fifo="$dir/.display"
  mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -ac -noreset 5>"$fifo" 2>"$dir/xvfb.log" &
  local server=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "$name: the X server did not start" >"$dir/result"
    return
  fi
  local theme=()
  [ "$palette" = dark ] && theme=(--qt6ct-colors "$DARK_COLORS")
  DISPLAY=":$number" QT_FONT_DPI="$dpi" dbus-run-session -- bash -c '
    dir="$1"; view="$2"; menu="$3"; palette="$4"; shift 4
    unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
    export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    # The window manager is up once it names itself on the root window.
    for _ in $(seq 1 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
    trayer --edge top --align right --widthtype pixel --width 96 --height 24 --SetDockType true \
      --SetPartialStrut true >"$dir/trayer.log" 2>&1 &
    for _ in $(seq 1 200); do xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
    start=$(date +%s)
    "$view" --check --theme-name "$palette" "$@" --out "$dir" >"$dir/viewshots.log" 2>&1
    view_rc=$?
    "$menu" --check --theme-name "$palette" "$@" "$dir" >"$dir/menushots.log" 2>&1
    menu_rc=$?
    echo "$view_rc $menu_rc $(( $(date +%s) - start ))" >"$dir/rc"
    kill %1 %2 2>/dev/null
  ' _ "$dir" "$(realpath "$VIEW")" "$(realpath "$MENU")" "$palette" "${theme[@]}" 2>"$dir/session.log"
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
}

configs=()
for palette in light dark; do
  for size in 1366x768 1920x1080; do
    for dpi in 96 120; do
      case " ${VANTREL_DESKTOP_CHECK_ONLY:-$palette-$size-dpi$dpi} " in
        *" $palette-$size-dpi$dpi "*) configs+=("$palette $size $dpi") ;;
      esac
    done
  done
done

running=0
for config in "${configs[@]}"; do
  # shellcheck disable=SC2086
  desktop $config &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# Each finding as "shot | kind | widget", without the figures that vary between runs.
normalise() {
  awk '
    /^figures:/ { next }
    /^[^ ].*:$/ { shot = substr($0, 1, length($0) - 1); next }
    /^  contrast:$/ { kind = "contrast"; next }
    /^  outside the screen:$/ { kind = "outside"; next }
    /^  clipped:$/ { kind = "clipped"; next }
    { line = $0; sub(/: [^:]*$/, "", line); gsub(/[0-9]+x[0-9]+ at -?[0-9]+,-?[0-9]+/, "", line); print shot " | " kind " | " line }
  ' "$1" 2>/dev/null
  # The menu and the icon: widths and places vary, what is found does not.
  grep -v '^figures:' "$2" 2>/dev/null | sed -E 's/[0-9]+(x[0-9]+)?( at -?[0-9]+,-?[0-9]+)?( px)?//g; s/^/menu | menu | /'
}
KNOWN="$(dirname "$0")/desktop-check-known.txt"
all_findings="$OUT/findings.txt"
: >"$all_findings"
for config in "${configs[@]}"; do
  read -r palette size dpi <<<"$config"
  normalise "$OUT/$palette-$size-dpi$dpi/check-$palette.txt" "$OUT/$palette-$size-dpi$dpi/check-menu-$palette.txt" >>"$all_findings"
done
sort -u -o "$all_findings" "$all_findings"
if [ "${VANTREL_DESKTOP_CHECK_WRITE_KNOWN:-0}" = 1 ]; then
  { echo "# Findings of the desktop check still to fix (scripts/check-desktop.sh); only ever shrinks."; cat "$all_findings"; } >"$KNOWN"
fi
new_findings="$OUT/new-findings.txt"
if [ "${VANTREL_DESKTOP_CHECK_STRICT:-0}" = 1 ] || [ ! -f "$KNOWN" ]; then
  cp "$all_findings" "$new_findings"
else
  grep -vxF -f <(grep -v '^#' "$KNOWN") "$all_findings" >"$new_findings" || true
fi

# The figures of each desktop, and the verdict.
failed=0
printf '%-26s %-6s %-6s %s\n' desktop views menu figures
for config in "${configs[@]}"; do
  read -r palette size dpi <<<"$config"
  name="$palette-$size-dpi$dpi"
  dir="$OUT/$name"
  read -r view_rc menu_rc seconds <"$dir/rc" 2>/dev/null || { view_rc=9; menu_rc=9; seconds=0; }
  verdict() { case "$1" in 0) echo pass ;; 3) echo FAIL ;; *) echo "ERR$1" ;; esac; }
  figures="$(grep -h '^figures:' "$dir/check-$palette.txt" 2>/dev/null | sed 's/^figures: //')"
  menu_figures="$(grep -h '^figures:' "$dir/check-menu-$palette.txt" 2>/dev/null | sed 's/^figures: //')"
  printf '%-26s %-6s %-6s %ss; %s | %s\n' "$name" "$(verdict "$view_rc")" "$(verdict "$menu_rc")" "$seconds" \
    "$figures" "$menu_figures"
  # A tool that did not finish (crashed, timed out) fails whatever it found.
  if { [ "$view_rc" != 0 ] && [ "$view_rc" != 3 ]; } || { [ "$menu_rc" != 0 ] && [ "$menu_rc" != 3 ]; }; then
    failed=1
    tail -5 "$dir/viewshots.log" | sed "s/^/  $name viewshots: /"
    tail -5 "$dir/menushots.log" | sed "s/^/  $name menushots: /"
  fi
done
known_left=$(grep -cvxF -f "$new_findings" "$all_findings" || true)
new_count=$(grep -c '' "$new_findings" || true)
echo "findings: $(grep -c '' "$all_findings") distinct, of them known $known_left (scripts/desktop-check-known.txt), new $new_count"
if [ "$new_count" != 0 ]; then
  failed=1
  head -60 "$new_findings" | sed 's/^/  new: /'
fi
[ "$failed" = 0 ] && echo "desktop check: all ${#configs[@]} desktops pass" || echo "desktop check: failed (see $OUT)"
exit "$failed"
