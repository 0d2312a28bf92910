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

# A still click on a menu item once the page's items have slid in: the cursor is moved onto the
# item's text and rests there, so the press and the release come with no movement at all; a click
# the page did not take is made again. Item i of a menu page has its text's top-left corner at
# (60 + 10 i, 203 + 40 i); the point is well inside the shortest label.
click_item() {
  local item=$1 target=$2 before
  waits 60 current_for Main 2 || fail "no menu page stayed up for its items to slide in"
  xdotool mousemove --window "$window" $((80 + 10 * item)) $((218 + 40 * item))
  wait_frames 2
  before=$(switches)
  act_until 'xdotool click 1' switched_since "$before" || fail "the click on item $item was never taken"
  current "$target" || fail "the click on item $item opened $(current_name), not $target"
}

# press KEY TARGET: Esc, Backspace or Enter, pressed until the screen changes to TARGET.
press() {
  local before
  before=$(switches)
  act_until "xdotool key $1" switched_since "$before" || fail "$1 never left the $(current_name) screen"
  current "$2" || fail "$1 opened $(current_name), not $2"
}

[ -f "$settings" ] || fail "the data set has no first-run settings file"
read -r volume_before key_before < <(read_settings)

start_game -F -M -W3
window=$(wait_for_window)
focus
waits 120 current Main || fail "the main menu never became current"

click_item 2 Main     # "Options" (the menu pages are both named Main: the Video screen tells)
click_item 0 Video    # "Video"
press Escape Main     # back to the options menu
click_item 1 Audio    # "Audio"
key Down
key Down              # the effects-volume slider
# The slider rises by the frame time of every frame that sees the key down: held for half a
# second and then four frames more, it rises by half a second's worth however long the frames are.
xdotool keydown Right
sleep 0.5
wait_frames 4
xdotool keyup Right
wait_frames 2
press BackSpace Main  # back to the options menu
key Down
key Down
press Return Controls # Controls, focus on the first action
key Return            # capture the next key
key k
press Escape Main     # back to the options menu
press Escape Main     # the main menu
kill -0 "$game_pid" 2>/dev/null || fail "the game ended in the menus"

"$py" "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
read -r volume_after key_after < <(read_settings)
"$py" -c "import sys; sys.exit(0 if $volume_after > $volume_before + 0.1 else 1)" ||
  fail "the effects volume went from $volume_before to $volume_after"
# K is scan code 0x25.
[ "$key_after" = 37 ] || fail "the first action is bound to $key_after, not K (was $key_before)"
cp "$settings" "$work/first-run.settings"

# The second run reads the file and writes the same values back at shutdown. It is left through
# a click on the main menu's last item and the exit screen, which takes keys only after it has been
# up for five seconds: a Return pressed early is ignored, one pressed after that ends the game.
rm -f Console.RTF
start_game -F -M -W3
window=$(wait_for_window)
focus
waits 120 current Main || fail "the main menu never became current"
click_item 5 Demo     # "Exit"
# The early key comes in the screen's fourth second, late in the time it ignores keys.
waits 120 current_for Demo 3 || fail "the exit screen did not stay up for three seconds"
if current_for Demo 4; then
  echo "the exit screen's frames passed its fourth second before it could be given an early key"
else
  xdotool key Return
  wait_frames 3 or_exit
  if ! kill -0 "$game_pid" 2>/dev/null; then
    # The frames after the key may have been long: the time logged by the screen's last frame,
    # the one that took the key, tells whether it took it within its first five seconds.
    shown=$(grep -ao 'Using Demo for [0-9.]*' Console.RTF | tail -n 1 | awk '{print $4}')
    "$py" -c "import sys; sys.exit(0 if float('${shown:-0}') >= 4.5 else 1)" ||
      fail "the exit screen took a key within its first five seconds (shown ${shown:-0} s)"
    echo "the exit screen had been up ${shown} s when the key arrived"
  fi
fi
if kill -0 "$game_pid" 2>/dev/null; then
  waits 120 current_for Demo 5.1 || fail "the exit screen did not stay up for five seconds"
  act_until 'xdotool key Return' game_gone || fail "Return did not end the game on the exit screen"
fi
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status on the second run"
read -r volume_again key_again < <(read_settings)
[ "$volume_again $key_again" = "$volume_after $key_after" ] ||
  fail "after a restart: $volume_again $key_again instead of $volume_after $key_after"
cmp -s "$settings" "$work/first-run.settings" || fail "the second run changed the settings file"
check_console_rtf
echo "PASS"
