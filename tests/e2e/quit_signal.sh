#!/usr/bin/env bash
# Fullscreen (the default), without the intro: a termination request (SIGTERM, as from Ctrl+C or
# a session end) closes the window, so the game shuts down in order with exit status 0.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -M -W3
wait_for_window
# The request comes while the main loop runs.
wait_frames 1
act 'kill -TERM "$game_pid"' shutting_down || fail "the game did not take the termination request: $wait_why"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
