#!/usr/bin/env bash
# The default start is fullscreen: the window covers the whole screen and shows the 800x600
# picture (the main menu) scaled to fit with its aspect kept and centred,
# with black bars where the screen's shape differs.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

read -r screen_w screen_h < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
start_game -M -W3
wait_for_window
screen_sized() { [ "$(xwininfo -id "$window" | sed -n 's/^ *Width: //p')" = "$screen_w" ]; }
wait_until -f 100 screen_sized || true
geometry=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
[ "$width" = "$screen_w" ] && [ "$height" = "$screen_h" ] ||
  fail "the window is ${width}x${height}, the screen ${screen_w}x${screen_h}"

# The picture's place: the largest 4:3 rectangle in the screen, centred.
if [ $((screen_w * 600)) -gt $((screen_h * 800)) ]; then
  pic_h=$screen_h; pic_w=$((screen_h * 800 / 600))
else
  pic_w=$screen_w; pic_h=$((screen_w * 600 / 800))
fi
pic_x=$(((screen_w - pic_w) / 2))
pic_y=$(((screen_h - pic_h) / 2))
wait_due "$py" "$e2e_lib/main_menu.py" "$window" "$pic_x" "$pic_y" "$pic_w" "$pic_h" ||
  fail "the picture does not fill its centred rectangle: $wait_why"
if [ "$pic_y" -gt 0 ]; then
  "$py" "$e2e_lib/window_pixels.py" "$window" 000000 0 0 "$screen_w" "$pic_y" || fail "no black bar at the top"
  "$py" "$e2e_lib/window_pixels.py" "$window" 000000 0 $((pic_y + pic_h)) "$screen_w" $((screen_h - pic_y - pic_h)) ||
    fail "no black bar at the bottom"
fi
if [ "$pic_x" -gt 0 ]; then
  "$py" "$e2e_lib/window_pixels.py" "$window" 000000 0 0 "$pic_x" "$screen_h" || fail "no black bar at the left"
fi

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
