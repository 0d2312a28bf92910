#!/usr/bin/env bash
# The graphical console in the game: the grave key opens it, typed text reaches its command line,
# Enter echoes the upper-cased line into the log and answers an unknown command with "Command not
# recognized"; a typed format such as "%s%n" is echoed as it is, and the game keeps running.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
wait_for_window
focus

console_ready
console_line 'xyzzy now'
console_line '%s%n'
answers() {
  at_least "$(grep -c 'Command not recognized' Console.RTF)" 2 "answers 'Command not recognized' in Console.RTF"
}
wait_until -f "$taken_frames" answers || fail "no answer to each of the two unknown commands: $wait_why"
key Escape
wait_frames 3
kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the console was used"

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
