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

# Every key and click below is what the test is about: each is sent once, and the game must take
# it within the frames it needs (taken_frames); one sent again would hide a game that loses input.
# A screen change is checked for its target and for being one change: an input taken twice would
# go on to a second screen. The two menu pages are both named "Main" in the log, and when one
# input takes the game through both in one frame (Esc on the Video screen: the options menu, and
# Esc there: the main menu) the log shows one change to "Main": their pictures tell them apart.

# settled BEFORE TARGET WHAT: one change of screen since switches printed BEFORE, to TARGET, and no
# other once the game has had the frames to take the input again. TARGET "main" or "options" is a
# menu page, whose picture is checked once its items have slid in.
settled() {
  wait_frames "$taken_frames"
  local changes page
  changes=$(($(switches) - $1))
  [ "$changes" = 1 ] || fail "$3 changed the screen $changes times, now to $(current_name)"
  case $2 in
    main | options)
      current Main || fail "$3 opened $(current_name), not the $2 menu page"
      wait_current_for Main 2 "the menu page did not stay up for its items to slide in"
      page=$("$py" "$e2e_lib/main_menu.py" "$window" page) || fail "$3 opened a page that is neither menu page: $page"
      [ "$page" = "$2" ] || fail "$3 opened the $page menu page, not the $2 menu page"
      ;;
    *) current "$2" || fail "$3 opened $(current_name), not $2" ;;
  esac
}

# A still click on a menu item once the page's items have slid in: the cursor is moved onto the
# item's text and rests there, so the press and the release come with no movement at all. Item i
# of a menu page has its text's top-left corner at (60 + 10 i, 203 + 40 i); the point is well
# inside the shortest label.
click_item() {
  local item=$1 target=$2 before
  wait_current_for Main 2 "no menu page stayed up for its items to slide in"
  xdotool mousemove --window "$window" $((80 + 10 * item)) $((218 + 40 * item))
  wait_frames "$taken_frames"
  before=$(switches)
  act 'xdotool click 1' switched_since "$before" || fail "the click on item $item was not taken: $wait_why"
  settled "$before" "$target" "the click on item $item"
}

# press KEY TARGET: Esc, Backspace or Enter, which changes the screen to TARGET.
press() {
  local before
  before=$(switches)
  act "xdotool key $1" switched_since "$before" || fail "$1 on the $(current_name) screen was not taken: $wait_why"
  settled "$before" "$2" "$1"
}

[ -f "$settings" ] || fail "the data set has no first-run settings file"
read -r volume_before key_before < <(read_settings)

start_game -F -M -W3
wait_for_window
focus
wait_due current Main || fail "the main menu never became current: $wait_why"
# The game has taken the focus before the first input.
wait_frames "$taken_frames"

click_item 2 options  # "Options"
click_item 0 Video    # "Video"
press Escape options  # back to the options menu
click_item 1 Audio    # "Audio"
key Down
key Down              # the effects-volume slider
# The slider rises by the frame time of every frame that sees the key down: held for half a
# second of the game's time and then four frames more, it rises by half a second's worth however
# long the frames are.
xdotool keydown Right
play_for 0.5
wait_frames 4
xdotool keyup Right
wait_frames "$taken_frames"
press BackSpace options # back to the options menu
key Down
key Down
press Return Controls # Controls, focus on the first action
key Return            # capture the next key
key k
press Escape options  # back to the options menu
press Escape main     # the main menu
! game_gone || fail "the game ended in the menus"

close_game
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
start_game -F -M -W3
wait_for_window
focus
wait_due current Main || fail "the main menu never became current: $wait_why"
wait_frames "$taken_frames"
click_item 5 Demo     # "Exit"
# The early key comes in the screen's fourth second, late in the time it ignores keys.
wait_current_for Demo 3 "the exit screen did not stay up for three seconds"
if current_for Demo 4; then
  echo "the exit screen's frames passed its fourth second before it could be given an early key"
else
  xdotool key Return
  wait_frames "$taken_frames" or_exit
  if game_gone; then
    # The frames after the key may have been long: the time logged by the screen's last frame,
    # the one that took the key, tells whether it took it within its first five seconds.
    log_poll
    [ "$log_ms" -ge 4500 ] || fail "the exit screen took a key within its first five seconds (shown $log_ms ms)"
    echo "the exit screen had been up $log_ms ms when the key arrived"
  fi
fi
if ! game_gone; then
  wait_current_for Demo 5.1 "the exit screen did not stay up for five seconds"
  act 'xdotool key Return' game_gone || fail "Return did not end the game on the exit screen: $wait_why"
fi
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status on the second run"
read -r volume_again key_again < <(read_settings)
[ "$volume_again $key_again" = "$volume_after $key_after" ] ||
  fail "after a restart: $volume_again $key_again instead of $volume_after $key_after"
cmp -s "$settings" "$work/first-run.settings" || fail "the second run changed the settings file"
check_console_rtf
echo "PASS"
