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

open_pilot_choice
waits 10 bash -c "! '$py' '$e2e_lib/main_menu.py' '$window'" || fail "the main menu is still shown"

fly_left_pilot
[ -f "$settings" ] || fail "entering the game did not write the settings file"
# Shutdown must write it again.
rm -f "$settings"

for _ in 1 2 3; do
  hold_key Escape
  waits 5 current Main && break
done
waits 20 "$py" "$e2e_lib/main_menu.py" "$window" || fail "Esc did not bring the main menu back"

# Up from the first item wraps round to "Exit", the last.
sleep 1
hold_key Up
sleep 0.5
hold_key Return
# The exit screen, when this build has one, takes Esc only after five seconds.
for _ in $(seq 40); do
  kill -0 "$game_pid" 2>/dev/null || break
  if grep -q 'Using Demo for' Console.RTF; then
    sleep 6
    hold_key Escape
    break
  fi
  sleep 0.2
done
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
[ -f "$settings" ] || fail "the settings file was not written at shutdown"
check_console_rtf
echo "PASS"
