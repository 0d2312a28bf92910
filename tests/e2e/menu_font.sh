#!/usr/bin/env bash
# The menus ask for a face the machine lacks ("Impact" bold). With a font configuration that sends
# the face's generic family ("fantasy") first to another installed font, as a symbol font does on
# many desktops, the main menu's items are still drawn in the default face: the game's log names
# the file each font is made from, and fontconfig answers which file the default face is.
set -euo pipefail
base_config=$(realpath "${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}")
source "$(dirname "$0")/lib/common.sh"

# The machine's own configuration, with an installed Impact hidden so that the face is missing on
# every machine, and DejaVu Serif (fonts-dejavu-core) preferred for "fantasy".
cat >"$work/menu-font.conf" <<EOF
<?xml version="1.0"?>
<fontconfig>
  <include ignore_missing="no">$base_config</include>
  <selectfont><rejectfont><pattern><patelt name="family"><string>Impact</string></patelt></pattern></rejectfont></selectfont>
  <alias><family>fantasy</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>
EOF
export FONTCONFIG_FILE="$work/menu-font.conf"
{
  read -r routed
  read -r default_face
} < <("$py" "$e2e_lib/font_match.py" "Impact:bold" "zv no such face:bold")
[ -n "$default_face" ] || fail "fontconfig offers no default face"
[ "$routed" != "$default_face" ] || fail "the configuration does not send Impact to a font other than the default face"

start_game -F -M -W3
wait_for_window
wait_due "$py" "$e2e_lib/main_menu.py" "$window" || fail "the window does not show the main menu: $wait_why"
# Both menu fonts (the items and their glow) are made before the main menu shows.
menu_files=$(grep -ao 'Font: "Impact" 32 bold from [^\\]*' Console.RTF | sed 's/.* from //' | sort -u)
[ -n "$menu_files" ] || fail "no line of the menu font in Console.RTF"
[ "$menu_files" = "$default_face" ] || fail "the menu font is made from $menu_files, not the default face $default_face"

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
