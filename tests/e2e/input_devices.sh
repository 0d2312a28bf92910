#!/usr/bin/env bash
# The game reads its keyboard and mouse: start-up brings both devices up ("ENGINE: Keyboard
# inited", "ENGINE: Mouse inited" in Console.RTF), keys typed and mouse moves and clicks made
# with xdotool while frames run leave the game running, and it still ends in order.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
wait_for_window
focus
wait_frames 3
xdotool key --delay 50 grave a b c BackSpace Return grave Escape space
xdotool mousemove --window "$window" 200 150 mousemove_relative -- 30 -20 click 1 click 3 click 4 click 5
# The game has read all of it once it has begun a few frames more.
wait_frames "$taken_frames"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended while keys were typed"

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
grep -q 'ENGINE: Keyboard inited' Console.RTF || fail "no keyboard start-up line in Console.RTF"
grep -q 'ENGINE: Mouse inited' Console.RTF || fail "no mouse start-up line in Console.RTF"
if grep -q 'NullInput' Console.RTF; then fail "the placeholder input device is still in use"; fi
echo "PASS"
