#!/usr/bin/env bash
# The menus with real keys and still mouse clicks: the main menu leads to the options menu and
# from there to the Video, Audio and Controls screens and back (Esc or Backspace); on the Audio screen the effects volume
# is raised, on the Controls screen the first action is bound to K. Both are in the settings file
# written at shutdown, and a second run reads them back and writes them unchanged; it ends through
# the exit screen.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# The settings file lives under Textures: a private copy, so the shared data set stays untouched.
rm -rf "$work/Textures"
cp -rL "$data/Textures" "$work/Textures"
settings="$work/Textures/crete07.ZVT"

# Prints the effects volume and the first key code of the settings file.
read_settings() {
  "$py" - "$settings" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
p = 3 + 4
for _ in range(2):
    n = struct.unpack_from('<i', b, p)[0]
    p += 4 + n
p += 8 * 4
effects, music = struct.unpack_from('<ff', b, p)
key = struct.unpack_from('<i', b, p + 8)[0]
print('%.3f %d' % (effects, key))
PY
}

# Taps the key, then waits (default 0.5 s). Press and release go out together from one xdotool:
# a key held past a quarter of a second repeats in the menus (Up and Down move again), and on a
# loaded machine a release sent by a second xdotool can come that late.
key() {
  xdotool key "$1"
  sleep "${2:-0.5}"
}

# A still click on a menu item: the cursor is moved onto the item's text and rests there, so the
# press and the release come with no movement at all. Item i of a menu page has its text's
# top-left corner at (60 + 10 i, 203 + 40 i); the point is well inside the shortest label.
click_item() {
  local item=$1
  xdotool mousemove --window "$window" $((80 + 10 * item)) $((218 + 40 * item))
  sleep 0.5
  xdotool click 1
  sleep "${2:-1.5}"
}

# The frame's information line names the current screen (the two menu pages are both "Main").
current() {
  [ "$(grep -o 'Using [A-Za-z]* for' Console.RTF | tail -n 1)" = "Using $1 for" ]
}
reached() {
  eventually current "$1" || fail "the $1 screen was never current"
}

# Keys reach the game only once its window has the keyboard focus; the menu's items slide in
# first, and under load start-up is slow.
focus_main_menu() {
  for _ in $(seq 50); do
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
    sleep 0.1
  done
  eventually grep -q 'Using Main for' Console.RTF || fail "the main menu never became current"
  sleep 2
}

[ -f "$settings" ] || fail "the data set has no first-run settings file"
read -r volume_before key_before < <(read_settings)

start_game -F -M -W3
window=$(wait_for_window)
focus_main_menu

click_item 2        # "Options" (the menu pages are both named Main: the Video screen tells)
click_item 0        # "Video"
reached Video
key Escape 2        # back to the options menu
reached Main
click_item 1        # "Audio"
reached Audio
key Down
key Down            # the effects-volume slider
# The slider rises while the key is seen down; a frame that stalls under load swallows part of
# the hold, so it is long.
xdotool keydown Right sleep 1.5 keyup Right
sleep 0.3
key BackSpace 2     # back to the options menu
reached Main
key Down
key Down
key Return 1.5      # Controls, focus on the first action
reached Controls
key Return          # capture the next key
key k
key Escape 2        # back to the options menu
reached Main
key Escape 2        # the main menu
kill -0 "$game_pid" 2>/dev/null || fail "the game ended in the menus"

python3 "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
read -r volume_after key_after < <(read_settings)
"$py" -c "import sys; sys.exit(0 if $volume_after > $volume_before + 0.1 else 1)" ||
  fail "the effects volume went from $volume_before to $volume_after"
# K is scan code 0x25.
[ "$key_after" = 37 ] || fail "the first action is bound to $key_after, not K (was $key_before)"
cp "$settings" "$work/first-run.settings"

# The second run reads the file and writes the same values back at shutdown. It is left through
# a click on the main menu's last item and the exit screen, which takes keys only after five seconds.
start_game -F -M -W3
window=$(wait_for_window)
focus_main_menu
click_item 5        # "Exit"
reached Demo
key Return 1
if kill -0 "$game_pid" 2>/dev/null; then
  sleep 4.5
  key Return
else
  # Under heavy load the screen may have been up for five seconds before the log showed it and the
  # key arrived: the screen's last logged time tells whether the key came too early.
  shown=$(grep -ao 'Using Demo for [0-9.]*' Console.RTF | tail -n 1 | awk '{print $4}')
  "$py" -c "import sys; sys.exit(0 if float('${shown:-0}') >= 4.5 else 1)" ||
    fail "the exit screen took a key within its first five seconds (shown ${shown:-0} s)"
  echo "the exit screen had been up ${shown} s when the key arrived"
fi
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status on the second run"
read -r volume_again key_again < <(read_settings)
[ "$volume_again $key_again" = "$volume_after $key_after" ] ||
  fail "after a restart: $volume_again $key_again instead of $volume_after $key_after"
cmp -s "$settings" "$work/first-run.settings" || fail "the second run changed the settings file"
check_console_rtf
echo "PASS"
