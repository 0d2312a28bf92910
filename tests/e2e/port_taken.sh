#!/usr/bin/env bash
# A game whose port is taken: another program listens on 127.0.0.1:1413 for the whole run. The
# player opens the pilot choice and clicks a pilot; the load screen cannot start the game's
# server, and the main menu comes back on the screen with the reason in the log, its resume item
# off (Esc leaves the menu where it is). The game then ends normally.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# The other program holds the port until the script ends, however it ends: it asks the kernel
# to kill it when its parent, the script's shell, is gone (PR_SET_PDEATHSIG), and a script already
# gone by then leaves it nothing to hold. Where need_game_port takes a lock, the program holds it
# with the script, so the next script that needs the port gets it only once the port is free. It
# may bind while connections of an earlier game on the port are still closing; no second
# listener can.
need_game_port
"$py" - "$$" >"$work/holder.out" 2>&1 <<'PY' &
import ctypes, os, signal, socket, sys
PR_SET_PDEATHSIG = 1
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL) != 0:
    sys.exit("prctl: " + os.strerror(ctypes.get_errno()))
if os.getppid() != int(sys.argv[1]):
    sys.exit("the script has ended")
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 1413))
s.listen(1)
print("held", flush=True)
while True:
    signal.pause()
PY
holder_pid=$!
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
