#!/usr/bin/env bash
# Fullscreen (the default): a borderless 800x600 window at the top left. A termination request
# (SIGTERM, as from Ctrl+C or a session end) closes the window, so the game shuts down in order
# with exit status 0.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game
window=$(wait_for_window)
geometry=$(xwininfo -id "$window")
for field in "Absolute upper-left X: *0" "Absolute upper-left Y: *0" "Width: *800" "Height: *600"; do
  grep -q "^ *$field\$" <<<"$geometry" || fail "the fullscreen window is not at 0,0 with 800x600: $geometry"
done

sleep 1
kill -TERM "$game_pid"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
