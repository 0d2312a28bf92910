#!/usr/bin/env bash
# In a window, at warning level 3 and without the intro: the game opens its centred, framed
# window, runs frames, and the window manager's close request (WM_DELETE_WINDOW) ends it in order
# with exit status 0.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
wait_for_window
geometry=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
[ "$width" = 800 ] && [ "$height" = 600 ] || fail "client area ${width}x${height}, not 800x600"

# The main loop keeps pumping the window's messages while frames run.
wait_frames 3
kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
grep -q 'NullVideo\|Video' Console.RTF || fail "no line of the video start in Console.RTF"
echo "PASS"
