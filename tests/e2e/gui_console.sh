#!/usr/bin/env bash
# The graphical console in the game: the grave key opens it, typed text reaches its command line,
# Enter echoes the upper-cased line into the log and answers an unknown command with "Command not
# recognized"; a typed format such as "%s%n" is echoed as it is, and the game keeps running.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
window=$(wait_for_window)
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true
sleep 1

# The main menu is current behind the console and a slow frame can miss a short key press, so the
# console is opened (Esc first closes one already open) and the line typed again until the echo
# shows the console took it.
typed=""
for _ in $(seq 5); do
  xdotool key Escape
  sleep 0.3
  xdotool key grave
  sleep 0.5
  xdotool type --delay 40 'xyzzy now'
  xdotool key Return
  for _ in $(seq 15); do
    grep -q 'XYZZY NOW' Console.RTF 2>/dev/null && typed=yes && break
    sleep 0.2
  done
  [ -n "$typed" ] && break
done
xdotool type --delay 40 '%s%n'
xdotool key Return
eventually grep -q 'XYZZY NOW' Console.RTF || fail "the typed line was not echoed"
eventually grep -q '%S%N' Console.RTF || fail "the typed format was not echoed as text"
[ "$(grep -c 'Command not recognized' Console.RTF)" -ge 2 ] || fail "no answer to the unknown commands"
xdotool key Escape
sleep 0.3
kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the console was used"

python3 "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
