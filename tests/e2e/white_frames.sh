#!/usr/bin/env bash
# In a window, without the intro: the game opens the video device at 800x600 and the main menu is
# current from the first frame; it fades in and stays up while frames run, and the game still
# ends in order.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
wait_for_window
wait_due "$py" "$e2e_lib/main_menu.py" "$window" || fail "the window does not show the main menu: $wait_why"
for _ in 1 2; do
  wait_frames 3
  "$py" "$e2e_lib/main_menu.py" "$window" || fail "the window does not show the main menu"
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
done

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
grep -q 'D3D9Video: Created renderer\.' Console.RTF || fail "the video device was not created"
echo "PASS"
