#!/usr/bin/env bash
# A game whose port is taken: another program listens on 127.0.0.1:1413 for the whole run. The
# player opens the pilot choice and clicks a pilot; the load screen cannot start the game's
# server, and the main menu comes back on the screen with the reason in the log, its resume item
# off (Esc leaves the menu where it is). The game then ends normally.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# The other program; it ends with the script (or after ten minutes at most). It may bind while
# connections of an earlier game on the port are still closing; no second listener can.
need_game_port
"$py" -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 1413))
s.listen(1)
print("held", flush=True)
time.sleep(600)
' >"$work/holder.out" 2>&1 &
holder_pid=$!
# The shared clean-up runs after it with the script's exit status (and without -e, which would
# stop the trap at that status).
trap 'status=$?; kill "$holder_pid" 2>/dev/null || true; set +e; (exit $status); cleanup' EXIT
wait_until -p "$holder_pid" grep -q held "$work/holder.out" || fail "cannot hold port 1413: $(cat "$work/holder.out")"

open_pilot_choice
click_left_pilot

wait_due current Main || fail "the main menu did not come back after the load screen: $wait_why"
wait_due "$py" "$e2e_lib/main_menu.py" "$window" || fail "the main menu is not on the screen: $wait_why"
grep -aq 'The game could not start: its server cannot listen on port 1413; back to the main menu' Console.RTF ||
  fail "the log does not say why the game did not start"
# Resume is off: Esc does not go back to a game.
hold_key Escape
wait_frames 6
current Main || fail "Esc in the main menu left it"

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
