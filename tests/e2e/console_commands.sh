#!/usr/bin/env bash
# The engine's console commands typed into the graphical console with real key presses: the
# listing of the MLP stack (the main menu, current from start-up), an overlay switch, a refused
# time scale, an unknown command, a PrintScreen screenshot while the console is open, and "EXIT",
# which ends the game in order.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

start_game -F -M -W3
window=$(wait_for_window)
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true
sleep 0.5

# One typed line: the console upper-cases it.
console_line() {
  xdotool type --delay 60 "$1"
  sleep 0.3
  xdotool key --delay 50 Return
  sleep 0.5
}

# wait_for_line TEXT: waits until Console.RTF holds the line (10 seconds at most).
wait_for_line() {
  for _ in $(seq 50); do
    grep -qF "$1\\par" Console.RTF 2>/dev/null && return 0
    sleep 0.2
  done
  fail "no line '$1' in Console.RTF"
}

# Opens the console (Esc first, so that a console already open closes and opens again) and types
# MEMREPORT, which does nothing but is echoed; repeated until the echo reaches Console.RTF, so the
# lines below go to a running game whose console is open. (The first text xdotool types also
# remaps the X keyboard, and what arrives with that change can be lost.)
console_ready() {
  for _ in $(seq 10); do
    xdotool key Escape
    sleep 0.3
    xdotool key grave
    sleep 0.5
    console_line "memreport"
    grep -q 'MEMREPORT\\par' Console.RTF 2>/dev/null && return 0
  done
  fail "the console never ran a typed line"
}
console_ready
console_line "printmlpstack"
console_line "fps 1"
console_line "t -5"
console_line "nosuchcommand"
wait_for_line "Command not recognized"
xdotool key Print
for _ in $(seq 50); do [ -f Shot0001.TGA ] && break; sleep 0.2; done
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
