#!/usr/bin/env bash
# The desktop matrix: every window, pane, dialog, menu and overlay the screenshot tools shoot,
# on each desktop a user may have, each desktop a row of the table below: a palette (a bare X
# session's own, with no platform theme, or one of the colour schemes qt6ct ships), a laptop or a
# large screen, the display scale a desktop sets (125 % and 150 % as GNOME and Plasma write them,
# Xft.dpi 120 and 144, which Qt takes as a scale of the whole interface; 200 % as Qt's own
# factor on a 2560x1440 screen) and a larger desktop font (qt6ct's, or Qt's font DPI). Each
# desktop is a virtual X server with a window manager (openbox), a tray host (trayer, keeping its
# strip of the screen) and a session bus whose accessibility bus the view tool switches on as a
# screen reader does, so that a reader's walk runs over every window as it is built, in the tool
# and from a screen reader's client in a process of its own (tests/helpers/atspi_reader.cpp).
#
#   scripts/check-desktop.sh [build folder]      (JOBS desktops at once, by default one a core
#                                                 up to 8; `make check-desktop`)
#   VANTREL_DESKTOP_CHECK_ONLY=light-1366x768-125 scripts/check-desktop.sh   (some desktops)
#   VANTREL_DESKTOP_CHECK_SHOTS="debug-settings menu" scripts/check-desktop.sh  (some shots;
#     "menu" is the status menu and the tray icon)
#
# Fails on any finding: a text under 4.5:1 (3:1 large text and glyphs; text dimmed on purpose is
# excepted by name in tests/Vantrel/Support/TextContrast.cpp, each with its reason; text a list's
# rows or an empty field's placeholder paint is measured run by run from the picture), a Tab stop
# of a window that does not show, lies outside the window, acts on nothing or whose focus does
# not change its pixels at 3:1 around it (tests/Vantrel/Support/TabWalk.h), a node the outside
# reader finds SHOWING under one that is hidden (a list's rows on a page not shown; it looks
# into hidden nodes every other walk), a window or
# its buttons outside the screen's available area, a text cut by the height it gets, a text drawn
# that a screen reader cannot read (tests/Vantrel/Support/ReadableTexts.h), the status
# menu's width changing between openings or a command out of reach, the tray icon not standing
# out from light and dark panels or two of its looks alike, and a window the window manager
# never placed as asked or a page that never loaded (waited for in vain). Findings, figures and the
# screenshots are left in <build>/desktop-check/<desktop>/. Faults found and not mended yet are
# listed with their reason in tools/viewshots/main.cpp (knownOpen) and counted as "known open".
set -uo pipefail
BUILD="${1:-build}"
# One desktop a core: each runs a web engine drawing in software and a screen reader reading
# without pause, and two a core starved the web pages of two cores past a minute.
JOBS="${JOBS:-$(( $(nproc) > 8 ? 8 : $(nproc) ))}"
OUT="${VANTREL_DESKTOP_CHECK_OUT:-$BUILD/desktop-check}"
VIEW="$BUILD/tools/viewshots/vantrel-viewshots"
MENU="$BUILD/tools/menushots/vantrel-menushots"
READER="$BUILD/tests/atspi-reader"
COLORS=/usr/share/qt6ct/colors
# Each desktop's session bus, in a home of its own, ends with everything it started.
SESSION_BUS="$(dirname "$(realpath "$0")")/../tests/session-bus.sh"
for tool in "$VIEW" "$MENU" "$READER"; do
  [ -x "$tool" ] || { echo "check-desktop: $tool missing (build the shots target)" >&2; exit 2; }
done
for program in Xvfb openbox trayer dbus-run-session gdbus xprop; do
  command -v "$program" >/dev/null || { echo "check-desktop: $program missing (scripts/install-deps.sh)" >&2; exit 2; }
done
[ -f "$COLORS/darker.conf" ] || { echo "check-desktop: $COLORS missing (qt6ct)" >&2; exit 2; }
rm -rf "$OUT"
mkdir -p "$OUT"

# The desktops. palette: light is a bare session (no platform theme: Qt's own palette), dark
# qt6ct's "darker" scheme, any other name the qt6ct scheme of that name (every one qt6ct ships is
# a row somewhere). scale: 100, 125 and 150 set Xft.dpi (96, 120, 144), 200 sets QT_SCALE_FACTOR=2.
# font: default, or a desktop font of that many points (qt6ct's setting; Qt's font DPI on a bare
# session). How a view fits does not depend on its palette, so each palette shows once, and the
# rows go where room is short: the laptop at every scale and with the larger font, the large
# screen at 150 % (light and dark) and at 200 %. The large screen unscaled, at 125 % or with the
# larger font has more room than the laptop in the same case, so it has no row of its own (the
# matrix keeps to the time it took on two cores with eight rows). shots: all, or "windows": the
# laptop at 16 pt on a bare palette shoots only the windows below (the main window's three views,
# its Settings signed in with the development gateway's data, the settings window, the chat
# panel with the development gateway's conversation, each
# onboarding page, the approval dialog), where a large font cuts text,
# so that the row costs a fraction of another.
windows=(main-window-home main-window-conversation main-window-settings main-window-settings-signed-in settings-window
  chat-panel-gateway onboarding-welcome
  onboarding-connection onboarding-wizard onboarding-permissions onboarding-connect-tools onboarding-voice-input
  onboarding-chat onboarding-cli onboarding-ready exec-approval-dialog)
desktops=(
  # name                    palette  screen     scale font    shots
  "airy-1366x768             airy     1366x768   100   default all"
  "waves-1366x768-14pt       waves    1366x768   100   14      all"
  "light-1366x768-16pt       light    1366x768   100   16      windows"
  "light-1366x768-125        light    1366x768   125   default all"
  "dusk-1366x768-125         dusk     1366x768   125   default all"
  "simple-1366x768-150       simple   1366x768   150   default all"
  "dark-1920x1080-150        dark     1920x1080  150   default all"
  "sand-1920x1080-150        sand     1920x1080  150   default all"
  "ia_ora-2560x1440-200      ia_ora   2560x1440  200   default all"
)

# One desktop: its X server (with the scale's Xft.dpi), window manager and tray host, then both
# tools on it.
desktop() {
  local name="$1" palette="$2" size="$3" scale="$4" font="$5" row_shots="$6" dir
  local views="$all_views" menus="$all_menus"
  # A row that takes some shots takes those the run asked for among them.
  if [ "$row_shots" = windows ]; then
    local shot wanted=" ${VANTREL_DESKTOP_CHECK_SHOTS:-${windows[*]}} "
    views="" menus=no
    for shot in "${windows[@]}"; do
      case "$wanted" in *" $shot "*) views="$views $shot" ;; esac
    done
    [ -n "$views" ] || views=none
  fi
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
  local theme=() scaling=() xftdpi=""
  case "$palette" in
    light) ;;
    dark) theme=(--qt6ct-colors "$COLORS/darker.conf") ;;
    *) theme=(--qt6ct-colors "$COLORS/$palette.conf") ;;
  esac
  if [ "$font" != default ]; then
    # qt6ct's desktop font; a bare session has no font setting but Qt's font DPI.
    if [ "$palette" = light ]; then scaling+=(QT_FONT_DPI=$(( 96 * font / 9 ))); else theme+=(--qt6ct-font "$font"); fi
  fi
  case "$scale" in
    125) xftdpi=120 ;;
    150) xftdpi=144 ;;
    200) scaling+=(QT_SCALE_FACTOR=2) ;;
  esac
  # The resources a desktop writes for its scale (what xrdb would), read by Qt at its start.
  [ -n "$xftdpi" ] && DISPLAY=":$number" xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$xftdpi
"
  DISPLAY=":$number" VANTREL_CHECK_VIEWS="$views" VANTREL_CHECK_MENUS="$menus" \
    VANTREL_CHECK_READER="$(realpath "$READER")" env "${scaling[@]}" sh "$SESSION_BUS" bash -c '
    dir="$1"; view="$2"; menu="$3"; palette="$4"; shift 4
    views="$VANTREL_CHECK_VIEWS"; menus="$VANTREL_CHECK_MENUS"
    # A screen reader in a process of its own reads the tool'"'"'s windows over the accessibility
    # bus all the while they are built and shown; its figures go to reader-<tool>.log.
    read_along() { "$VANTREL_CHECK_READER" --pid "$1" >"$dir/reader-$2.log" 2>&1; }
    unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
    export QT_QPA_PLATFORM=xcb
    # The web views draw their Qt Quick layer in software: the virtual server has no GPU, and
    # Mesa'"'"'s software GL costs more for the same pixels.
    export QT_QUICK_BACKEND=software
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    # The window manager is up once it names itself on the root window.
    for _ in $(seq 1 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
    trayer --edge top --align right --widthtype pixel --width 96 --height 24 --SetDockType true \
      --SetPartialStrut true >"$dir/trayer.log" 2>&1 &
    for _ in $(seq 1 200); do xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
    # A screen reader is on on this desktop before any tool starts, as a user'"'"'s is: the desktop
    # keeps the accessibility setting, and the session (a home of its own) starts without it.
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
      --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null
    start=$(date +%s)
    view_rc=0
    menu_rc=0
    if [ "$views" != none ]; then
      # shellcheck disable=SC2086
      "$view" --check --theme-name "$palette" "$@" --out "$dir" $views >"$dir/viewshots.log" 2>&1 &
      tool=$!
      read_along "$tool" viewshots &
      reader=$!
      wait "$tool"
      view_rc=$?
      wait "$reader"
    fi
    viewed=$(date +%s)
    if [ "$menus" = yes ]; then
      "$menu" --check --theme-name "$palette" "$@" "$dir" >"$dir/menushots.log" 2>&1 &
      tool=$!
      read_along "$tool" menushots &
      reader=$!
      wait "$tool"
      menu_rc=$?
      wait "$reader"
    fi
    echo "$view_rc $menu_rc $(( viewed - start )) $(( $(date +%s) - viewed ))" >"$dir/rc"
    kill %1 %2 2>/dev/null
  ' _ "$dir" "$(realpath "$VIEW")" "$(realpath "$MENU")" "$palette" "${theme[@]}" >"$dir/session.log" 2>&1
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
}

# The shots to take: all, or those named (the view shots' names and "menu").
all_views=""
all_menus=yes
if [ -n "${VANTREL_DESKTOP_CHECK_SHOTS:-}" ]; then
  all_menus=no
  for shot in $VANTREL_DESKTOP_CHECK_SHOTS; do
    if [ "$shot" = menu ]; then all_menus=yes; else all_views="$all_views $shot"; fi
  done
  [ -n "$all_views" ] || all_views=none
fi

configs=()
for row in "${desktops[@]}"; do
  read -r name _ <<<"$row"
  case " ${VANTREL_DESKTOP_CHECK_ONLY:-$name} " in
    *" $name "*) configs+=("$row") ;;
  esac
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

# Each finding as "desktop | shot | kind | widget", for the summary.
normalise() {
  awk -v desktop="$3" '
    /^figures:/ { next }
    /^[^ ].*:$/ { shot = substr($0, 1, length($0) - 1); next }
    /^  contrast:$/ { kind = "contrast"; next }
    /^  outside the screen:$/ { kind = "outside"; next }
    /^  clipped:$/ { kind = "clipped"; next }
    /^  unreadable:$/ { kind = "unreadable"; next }
    /^  unsettled:$/ { kind = "unsettled"; next }
    /^  focus:$/ { kind = "focus"; next }
    { print desktop " | " shot " | " kind " | " $0 }
  ' "$1" 2>/dev/null
  grep -v '^figures:' "$2" 2>/dev/null | sed "s/^/$3 | menu | menu | /"
  # What the outside reader found showing though its view is hidden.
  local tool
  for tool in viewshots menushots; do
    sed -n "s/^showing while hidden: /$3 | reader-$tool | hidden showing | /p" "$4/reader-$tool.log" 2>/dev/null
  done
}
all_findings="$OUT/findings.txt"
: >"$all_findings"
for config in "${configs[@]}"; do
  read -r name palette _ <<<"$config"
  normalise "$OUT/$name/check-$palette.txt" "$OUT/$name/check-menu-$palette.txt" "$name" "$OUT/$name" >>"$all_findings"
done

# The figures of each desktop, and the verdict.
failed=0
printf '%-26s %-6s %-6s %s\n' desktop views menu "seconds (views+menu); figures"
for config in "${configs[@]}"; do
  read -r name palette _ <<<"$config"
  dir="$OUT/$name"
  read -r view_rc menu_rc view_seconds menu_seconds <"$dir/rc" 2>/dev/null || { view_rc=9; menu_rc=9; view_seconds=0; menu_seconds=0; }
  verdict() { case "$1" in 0) echo pass ;; 3) echo FAIL ;; *) echo "ERR$1" ;; esac; }
  figures="$(grep -h '^figures:' "$dir/check-$palette.txt" 2>/dev/null | sed 's/^figures: //')"
  menu_figures="$(grep -h '^figures:' "$dir/check-menu-$palette.txt" 2>/dev/null | sed 's/^figures: //')"
  printf '%-26s %-6s %-6s %s+%ss; %s | %s\n' "$name" "$(verdict "$view_rc")" "$(verdict "$menu_rc")" \
    "$view_seconds" "$menu_seconds" \
    "$figures" "$menu_figures"
  # A tool that did not finish (crashed, timed out) fails whatever it found.
  if { [ "$view_rc" != 0 ] && [ "$view_rc" != 3 ]; } || { [ "$menu_rc" != 0 ] && [ "$menu_rc" != 3 ]; }; then
    failed=1
    tail -5 "$dir/viewshots.log" | sed "s/^/  $name viewshots: /"
    tail -5 "$dir/menushots.log" | sed "s/^/  $name menushots: /"
  fi
  # The outside reader read each tool it was run beside (it says how much on its last line).
  for tool in viewshots menushots; do
    log="$dir/reader-$tool.log"
    if [ -f "$log" ] && ! grep -q '^read [1-9]' "$log"; then
      failed=1
      echo "  $name: the outside screen reader read nothing of $tool: $(tail -1 "$log")"
    fi
  done
done
count=$(grep -c '' "$all_findings" || true)
echo "findings: $count"
if [ "$count" != 0 ]; then
  failed=1
  head -80 "$all_findings" | sed 's/^/  /'
  [ "$count" -le 80 ] || echo "  ... (all of them in $all_findings)"
fi
[ "$failed" = 0 ] && echo "desktop check: all ${#configs[@]} desktops pass" || echo "desktop check: failed (see $OUT)"
exit "$failed"
