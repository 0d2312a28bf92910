#!/usr/bin/env bash
# Started where there is no display (no DISPLAY, no Wayland, as over ssh): the game says so on the
# terminal and in its log, stops in order and ends with status 1 instead of running unseen.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" -M -W3 >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
wait_for_exit
[ "$game_status" = 1 ] || fail "exit status $game_status, expected 1"
grep -q 'No display: .*set DISPLAY or start from a desktop session' "$work/game.err" ||
  fail "no 'No display' message on stderr: $(cat "$work/game.err")"
grep -q 'No display: ' Console.RTF || fail "no 'No display' line in Console.RTF"
check_console_rtf
echo "PASS"
