#!/usr/bin/env bash
# Flying the player's chopper with real key presses and mouse moves. The game (started without the
# front end by tests/e2e/game, on the demo data) runs a server and a client on 127.0.0.1 and prints
# the chopper's and the camera's state every frame or quarter second, with the first-run controls.
# Holding the climb key (Space) raises the chopper; the camera keeps its look point by the chopper
# and itself behind it; moving the mouse to the right turns the nose to the right; one press of the
# rocket key (T) fires exactly one rocket and Q fires none; after F12 the mouse wheel moves the
# camera away from its look point and nearer again.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

game="$(dirname "$game")/tests/zv_e2e_game"
[ -x "$game" ] || fail "no $game"
state_file="$work/game.out"

states() {
  grep -c '^STATE ' "$state_file" 2>/dev/null || true
}
# wait_states N: until the game has printed N more states. One comes every quarter second of the
# game's time, in a frame of its own, once the chopper is there (which the game's own timing brings
# within wait_due's bounds).
states_reached() {
  at_least "$(states)" "$1" "states printed"
}
wait_states() {
  wait_until -f $(($1 + due_frames)) -t $((($1 / 4 + 1) * 1000 + due_ms)) states_reached $(($(states) + $1)) ||
    fail "the game stopped printing its state: $wait_why"
}
# newest_state: prints the newest state the game has printed whole. The game is still writing the
# file, so the line it is in the middle of is left out, and a check takes every field it compares
# from one line: values read one by one could come from consecutive states.
newest_state() {
  local out
  # The dot keeps a final newline, which $(...) would strip.
  out=$(cat "$state_file" && echo .) || fail "cannot read $state_file"
  out=${out%.}
  case $out in
    *$'\n') ;;
    *$'\n'*) out=${out%$'\n'*}$'\n' ;;
    *) out="" ;;
  esac
  grep '^STATE ' <<<"$out" | tail -n 1 || true
}
# field STATE NAME: the value of NAME in the state line.
field() {
  local part
  for part in $1; do
    [ "${part%%=*}" != "$2" ] || { echo "${part#*=}"; return 0; }
  done
  fail "no $2 in the state '$1'"
}
# component "x,y,z" N: the Nth number (1-based).
component() {
  echo "$1" | cut -d, -f"$2"
}
# holds EXPRESSION: the awk expression is true.
holds() {
  awk "BEGIN { exit !($1) }"
}
distance() {
  echo "sqrt(($(component "$1" 1) - ($(component "$2" 1)))^2 + ($(component "$1" 2) - ($(component "$2" 2)))^2 + ($(component "$1" 3) - ($(component "$2" 3)))^2)"
}
# heading "x,y,z": the nose's angle about the vertical, from +z toward +x.
heading() {
  echo "atan2($(component "$1" 1), $(component "$1" 3))"
}

start_game 600
wait_for_window
wait_states 1
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true
# The mouse starts near the window's left edge, so the moves to the right stay inside it.
xdotool mousemove --window "$window" 100 300
wait_states 6

pos0=$(field "$(newest_state)" pos)
xdotool keydown space
wait_states 8
xdotool keyup space
wait_states 8
pos1=$(field "$(newest_state)" pos)
echo "climb: $pos0 -> $pos1"
holds "$(component "$pos1" 2) > $(component "$pos0" 2) + 10" || fail "the chopper did not climb: $pos0 -> $pos1"

state=$(newest_state)
pos=$(field "$state" pos)
look=$(field "$state" look)
cam=$(field "$state" cam)
echo "camera: chopper $pos, look point $look, camera $cam"
holds "$(distance "$look" "$pos") < 6" || fail "the camera's look point $look is not by the chopper at $pos"
holds "$(distance "$cam" "$look") > 10" || fail "the camera at $cam is not behind its look point $look"
holds "$(component "$cam" 2) > $(component "$pos0" 2) + 10" || fail "the camera at $cam did not rise with the chopper"

fwd0=$(field "$(newest_state)" fwd)
for _ in $(seq 10); do
  xdotool mousemove_relative -- 10 0
  play_for 0.1
done
wait_states 6
fwd1=$(field "$(newest_state)" fwd)
echo "turn: $fwd0 -> $fwd1"
holds "atan2(sin($(heading "$fwd1") - $(heading "$fwd0")), cos($(heading "$fwd1") - $(heading "$fwd0"))) > 0.1" ||
  fail "the chopper did not turn to the right: $fwd0 -> $fwd1"

[ "$(field "$(newest_state)" rockets)" = 0 ] || fail "rockets in flight before the fire key"
# rockets_after KEY: the most rockets in flight at once in the states after one press of the key
# (a rocket can hit a hill ahead or an enemy within the states waited for, so the newest state
# alone may show none left).
rockets_after() {
  local pressed_at
  pressed_at=$(states)
  xdotool key "$1"
  wait_states 4
  grep '^STATE ' "$state_file" | tail -n +$((pressed_at + 1)) | sed -n 's/.* rockets=\([0-9]*\).*/\1/p' |
    sort -n | tail -n 1
}
rockets=$(rockets_after q)
echo "rockets after a press of Q: $rockets"
[ "$rockets" = 0 ] || fail "Q fired $rockets rockets"
rockets=$(rockets_after t)
echo "rockets after one press: $rockets"
[ "$rockets" = 1 ] || fail "one press of the fire key gave $rockets rockets"

# F12: the camera's own chase preset, 10 from its look point; the wheel turned toward the player
# takes it farther (at most 30), turned away nearer (at least 4).
chase() {
  local state
  state=$(newest_state)
  distance "$(field "$state" cam)" "$(field "$state" look)"
}
# The camera keys are read while held: the key stays down for a few frames.
xdotool keydown F12
wait_states 2
xdotool keyup F12
wait_states 2
near=$(chase)
xdotool click --repeat 10 --delay 50 5
wait_states 4
far=$(chase)
xdotool click --repeat 30 --delay 50 4
wait_states 4
back=$(chase)
echo "chase distance after F12: $(awk "BEGIN { print $near }") -> $(awk "BEGIN { print $far }") -> $(awk "BEGIN { print $back }")"
holds "$near > 9.9 && $near < 10.1" || fail "F12 did not put the camera 10 from its look point"
holds "$far > $near + 3 && $far < 30.01" || fail "the wheel did not take the camera farther"
holds "$back > 3.99 && $back < $far - 3" || fail "the wheel did not bring the camera nearer"

close_game
[ "$game_status" = 0 ] || fail "exit status $game_status"
echo "PASS"
