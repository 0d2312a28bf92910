#!/usr/bin/env bash
# A single-player game with real keys and mouse: without the intro the main menu comes up; Enter
# on "Single Player" opens the pilot choice; a click on the left pilot starts the load screen and
# the game's world appears; Esc brings the main menu back over the game; "Exit" ends the program
# (through the exit screen when there is one: it takes Esc after five seconds) with exit code 0
# and the settings file written.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

settings="$work/Textures/crete07.ZVT"
rm -f "$settings"

need_game_port
open_pilot_choice
wait_due bash -c "! '$py' '$e2e_lib/main_menu.py' '$window'" || fail "the main menu is still shown: $wait_why"

fly_left_pilot
[ -f "$settings" ] || fail "entering the game did not write the settings file"
# Shutdown must write it again.
rm -f "$settings"

act 'hold_key Escape' current Main || fail "Esc did not open the main menu over the game: $wait_why"
wait_due "$py" "$e2e_lib/main_menu.py" "$window" || fail "Esc did not bring the main menu back: $wait_why"

# Up from the first item wraps round to "Exit", the last; Return on it opens the exit screen, which
# takes Esc once it has been up for five seconds (a build without the screen ends at once).
exit_screen_or_gone() {
  game_gone || current Demo
}
key Up
act 'xdotool key Return' exit_screen_or_gone || fail "Return on the main menu's last item did not open the exit screen: $wait_why"
if kill -0 "$game_pid" 2>/dev/null; then
  wait_current_for Demo 5.1 "the exit screen did not stay up for five seconds"
  act 'xdotool key Escape' game_gone || fail "Esc did not end the game on the exit screen: $wait_why"
fi
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
[ -f "$settings" ] || fail "the settings file was not written at shutdown"
check_console_rtf
echo "PASS"
