#!/usr/bin/env bash
# A new player's whole path through the game with real keys and mouse, from the data set's
# first-run settings: the intro skipped with Enter, the main menu, single player, a pilot, the
# load screen, the world; god mode from the console ("GOD"); flying (climb, forward, turning by
# mouse) and firing the chain gun and missiles until an enemy is destroyed and the score panel's
# points grow; the run ended with "NEXTMISSION" twice; a name typed on the high-score screen, its
# row in red and in the settings file with the run's level and score; the exit screen; the end of
# the program with exit code 0.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# The player's settings: the data set's first-run file, copied so the run may write it.
first_run=$(find -L "$data/Textures" -maxdepth 1 -iname crete07.zvt | head -n 1)
[ -n "$first_run" ] || fail "the data set has no first-run settings file"
settings="$work/Textures/crete07.ZVT"
cp "$first_run" "$settings"

screens() { "$py" "$e2e_lib/game_screens.py" "$window" "$@"; }
# The high-score rows of the settings file: "name|chopper|level|time|score" each.
high_scores() {
  "$py" - "$settings" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
p = 3 + 4
def text():
    global p
    n = struct.unpack_from('<i', b, p)[0]
    p += 4
    s = b[p:p + n].decode('latin-1')
    p += n
    return s
def number():
    global p
    v = struct.unpack_from('<i', b, p)[0]
    p += 4
    return v
text(); text()
p += 8 * 4 + 2 * 4 + 18 * 4 + 5 * 4
for _ in range(number()):
    name, chopper, level, time, score = text(), text(), number(), text(), number()
    print('%s|%s|%d|%s|%d' % (name, chopper, level, time, score))
PY
}

start_game -F -W3
window=$(wait_for_window)
focus

# The intro plays first; Enter ends it and the main menu comes up. No frame runs during the
# movie, so the first information line of a frame says that it is over. An Enter that reached the
# menu as the movie ended by itself opens the pilot choice: Esc goes back.
for _ in $(seq 60); do
  grep -aq 'Using [A-Za-z]* for' Console.RTF 2>/dev/null && break
  xdotool key Return
  sleep 1
done
waits 20 grep -aq 'Using [A-Za-z]* for' Console.RTF || fail "the intro never ended"
sleep 1
current SP && xdotool key Escape
waits 20 current Main || fail "the main menu did not come up after the intro"
waits 30 "$py" "$e2e_lib/main_menu.py" "$window" || fail "the main menu is not on the screen"

# "Single Player" is the selected item (a late Enter may have chosen it already).
for _ in 1 2 3; do
  current SP && break
  xdotool key Return
  waits 5 current SP && break
done
current SP || fail "Enter on Single Player did not open the pilot choice"
waits 10 screens picture || fail "the pilot choice shows no picture"

fly_left_pilot

console_ready game
console_line "god"
wait_for_line "GOD"
xdotool key grave
sleep 1
current ClientApp || fail "closing the console left the game"
score0=$(screens score)
echo "score panel before the fight: $score0 white pixels"

# Climb and fly forward a little, turning with the mouse, then hold the gun (E) and fire missiles
# (G) at whatever comes near until the points on the score panel grow. The chopper keeps turning
# slowly, right and then left again, so that its aim sweeps: fighters that circle out of the aim
# still cross it (the pointer stays within the window).
xdotool keydown space
sleep 3
xdotool keyup space
xdotool keydown w
for _ in $(seq 10); do
  xdotool mousemove_relative -- 8 0
  sleep 0.1
done
sleep 1
xdotool keyup w
xdotool keydown e
scored=""
# Up to five and a half minutes: how soon a fighter crosses the aim varies from run to run.
fight_end=$((SECONDS + 330))
round=0
while [ "$SECONDS" -lt "$fight_end" ]; do
  round=$((round + 1))
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended during the fight"
  xdotool key g
  step=$(( (round - 1) / 20 % 2 == 0 ? 8 : -8 ))
  xdotool mousemove_relative -- "$step" 0
  sleep 0.75
  xdotool mousemove_relative -- "$step" 0
  sleep 0.75
  score=$(screens score)
  if [ "$score" -gt $((score0 + score0 / 2 + 20)) ]; then
    echo "an enemy was destroyed in round $round"
    scored=yes
    break
  fi
done
xdotool keyup e
[ -n "$scored" ] || fail "no enemy was destroyed: the score panel's points never grew ($score0 white pixels)"
echo "score panel after a kill: $score white pixels"
xdotool key Print

# The run ends after the second level's quota; the cheat skips there and past it.
console_ready game
console_line "nextmission"
sleep 2
console_line "nextmission"
xdotool key grave
waits 60 current HighScores || fail "the end of the run did not open the high-score screen"
sleep 1.5
xdotool type --delay 80 "Ace"
sleep 0.5
waits 10 screens highscore 0 || fail "the new row is not the first, drawn in red"
# Shots of the game and of the high-score screen, named by their number.
xdotool key Print
rm -f "$settings"
xdotool key Return
waits 20 test -s "$settings" || fail "ending the name entry did not save the settings"
sleep 0.5
row=$(high_scores | head -n 1)
echo "first high score: $row"
IFS='|' read -r name chopper level time points <<<"$row"
[ "$name" = "Ace" ] || fail "the first high score's name is '$name'"
[ -n "$chopper" ] || fail "the first high score names no chopper"
[ "$level" = 2 ] || fail "the first high score's level is $level"
[[ "$time" =~ ^[0-9]+:[0-9][0-9]$ ]] || fail "the first high score's time is '$time'"
[ "$points" -gt 0 ] || fail "the first high score's score is $points"

# Confirm leads to the exit screen, which takes keys after five seconds; Esc then ends the game.
xdotool key Return
waits 20 current Demo || fail "confirming the high scores did not open the exit screen"
waits 10 screens picture || fail "the exit screen shows no picture"
sleep 6
for _ in 1 2 3; do
  kill -0 "$game_pid" 2>/dev/null || break
  xdotool key Escape
  sleep 2
done
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
[ "$(high_scores | head -n 1)" = "$row" ] || fail "the settings written at shutdown lost the high score"
for shot in Shot0001.TGA Shot0002.TGA; do
  [ "$(stat -c %s "$shot" 2>/dev/null || echo 0)" -gt 18 ] || fail "PrintScreen wrote no $shot"
done
echo "PASS"
