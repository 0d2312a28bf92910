#!/usr/bin/env bash
# The GUI with real key presses: the probe program shows one screen (a key-binding row, a slider,
# a selector on the hotkey F1 and a back button) and logs every change as a "PROBE:" line. The
# console runs a command; the screen takes the arrows and the hotkey; the binding row captures a
# key and a mouse button; the slider moves with the arrows.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

start_game
window=$(wait_for_window)
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true
eventually grep -q 'PROBE: focus 0' Console.RTF || fail "the screen did not focus its first widget"
# The first frames of a loaded machine are slow: let the window settle before typing.
sleep 2
xdotool windowfocus --sync "$window" 2>/dev/null || true

# The console runs a registered command and answers an unknown one.
xdotool key grave
sleep 1
xdotool type --delay 40 'probe hello'
xdotool key Return
sleep 0.3
xdotool type --delay 40 'nothing'
xdotool key Return
eventually grep -q "PROBE: ran with 'HELLO'" Console.RTF || fail "the typed command did not run"
eventually grep -q 'Command not recognized' Console.RTF || fail "no answer to the unknown command"
xdotool key grave
sleep 0.5

# Down focuses the slider; Right held moves it up from 0.50.
xdotool key Down
eventually grep -q 'PROBE: focus 1' Console.RTF || fail "Down did not move the focus"
xdotool keydown Right
sleep 0.4
xdotool keyup Right
eventually grep -Eq 'PROBE: slider 0\.(5[1-9]|[6-9][0-9])|PROBE: slider 1\.00' Console.RTF ||
  fail "the slider did not move with the arrow"

# The hotkey F1 focuses and steps the selector.
xdotool key F1
eventually grep -q 'PROBE: focus 2' Console.RTF || fail "the hotkey did not focus the selector"
eventually grep -q 'PROBE: selector 1' Console.RTF || fail "the hotkey did not step the selector"

# Back to the binding row: Enter, then K is captured in the first column; Right, Enter and the
# right mouse button in the second.
xdotool key Up
sleep 0.2
xdotool key Up
eventually grep -q 'PROBE: focus 0' Console.RTF || fail "Up did not return to the binding row"
xdotool key Return
sleep 0.3
xdotool key k
eventually grep -q 'PROBE: binding 37 -1' Console.RTF || fail "the row did not capture the key K"
xdotool key Right
sleep 0.2
xdotool key Return
sleep 0.3
xdotool mousemove --window "$window" 400 500 click 3
eventually grep -q 'PROBE: binding 37 256' Console.RTF || fail "the row did not capture the right mouse button"
kill -0 "$game_pid" 2>/dev/null || fail "the probe ended early"

python3 "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
