#!/usr/bin/env bash
# The engine's console commands typed into the graphical console with real key presses: the
# listing of the MLP stack (the main menu under the open console), an overlay switch, a refused
# time scale, an unknown command, a PrintScreen screenshot while the console is open, and "EXIT",
# which ends the game in order.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
wait_for_window
focus

console_ready
# A Return that reached the main menu before the console opened is taken back by an Esc, whose
# fade back to the main menu ends after a second; the stack is listed once it has.
wait_current_for Main 1.5 "the main menu did not stay current"
console_line "printmlpstack"
console_line "fps 1"
console_line "t -5"
console_line "nosuchcommand"
wait_for_line "Command not recognized"
act 'xdotool key Print' test -s Shot0001.TGA || fail "PrintScreen wrote no Shot0001.TGA: $wait_why"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended before EXIT"
console_line "exit"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf

rtf=$(tr -d '\r' <Console.RTF)
for line in 'PRINTMLPSTACK' 'MLPStack has 1 entries' '0. Main' 'FPS 1' 'T -5' \
            'T: the time scale must lie between 0 and 100' 'NOSUCHCOMMAND' 'Command not recognized' 'EXIT'; do
  grep -qF "$line\\par" <<<"$rtf" || fail "no line '$line' in Console.RTF"
done
[ -f Shot0001.TGA ] || fail "PrintScreen wrote no Shot0001.TGA"
size=$(stat -c %s Shot0001.TGA)
[ "$size" = 1920018 ] || fail "Shot0001.TGA holds $size bytes, not 1920018"
header=$(head -c 18 Shot0001.TGA | od -An -tu1 -w18 | tr -s ' ' | sed 's/^ //;s/ $//')
[ "$header" = "0 0 2 0 0 0 0 0 0 0 0 0 32 3 88 2 32 0" ] || fail "TGA header '$header'"
echo "PASS"
