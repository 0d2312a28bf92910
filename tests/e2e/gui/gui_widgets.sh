#!/usr/bin/env bash
# The GUI with real key presses: the probe program shows one screen (a key-binding row, a slider,
# a selector on the hotkey F1 and a back button) and logs every change as a "PROBE:" line. The
# console runs a command; the screen takes the arrows and the hotkey; the binding row captures a
# key and a mouse button; the slider moves with the arrows.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"

# probed PATTERN: a line of the log matches the extended regular expression; else prints the
# newest PROBE line.
probed() {
  grep -aEq "$1" Console.RTF && return 0
  echo "the newest probe line: $(grep -ao 'PROBE: [^\\]*' Console.RTF | tail -n 1)"
  return 1
}

start_game
wait_for_window
focus
wait_due probed 'PROBE: focus 0' || fail "the screen did not focus its first widget: $wait_why"

# The console runs a registered command and answers an unknown one.
console_ready game
console_line 'probe hello'
console_line 'nothing'
wait_until -f "$taken_frames" probed "PROBE: ran with 'HELLO'" || fail "the typed command did not run: $wait_why"
wait_for_line 'Command not recognized'
key grave

# Down focuses the slider; Right held moves it up from 0.50 (by the frame time of each frame that
# sees it down: half a second of the game's time and four frames more).
key Down
wait_until -f "$taken_frames" probed 'PROBE: focus 1' || fail "Down did not move the focus: $wait_why"
xdotool keydown Right
play_for 0.5
wait_frames 4
xdotool keyup Right
wait_until -f "$taken_frames" probed 'PROBE: slider 0\.(5[1-9]|[6-9][0-9])|PROBE: slider 1\.00' ||
  fail "the slider did not move with the arrow: $wait_why"

# The hotkey F1 focuses and steps the selector.
key F1
wait_until -f "$taken_frames" probed 'PROBE: focus 2' || fail "the hotkey did not focus the selector: $wait_why"
wait_until -f "$taken_frames" probed 'PROBE: selector 1' || fail "the hotkey did not step the selector: $wait_why"

# Back to the binding row: Enter, then K is captured in the first column; Right, Enter and the
# right mouse button in the second.
# The first widget was focused at the start too: the line must come again.
focus_lines() { grep -ac 'PROBE: focus 0' Console.RTF || true; }
more_focus_lines() {
  at_least "$(focus_lines)" $(($1 + 1)) "lines 'PROBE: focus 0'"
}
focused_before=$(focus_lines)
key Up
key Up
wait_until -f "$taken_frames" more_focus_lines "$focused_before" || fail "Up did not return to the binding row: $wait_why"
key Return
key k
wait_until -f "$taken_frames" probed 'PROBE: binding 37 -1' || fail "the row did not capture the key K: $wait_why"
key Right
key Return
xdotool mousemove --window "$window" 400 500 click 3
wait_until -f "$taken_frames" probed 'PROBE: binding 37 256' || fail "the row did not capture the right mouse button: $wait_why"
kill -0 "$game_pid" 2>/dev/null || fail "the probe ended early"

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
echo "PASS"
