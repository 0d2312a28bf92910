#!/usr/bin/env bash
# A new player's whole path through the game with real keys and mouse, from the data set's
# first-run settings: the intro skipped with Enter, the main menu, single player, a pilot, the
# load screen, the world; god mode from the console ("GOD"); flying (climb, forward, turning by
# mouse toward an enemy on the radar) and firing the chain gun, rockets and missiles until an
# enemy is destroyed and the score panel's points grow; the run ended with "NEXTMISSION" twice; a
# name typed on the high-score screen, its row in red and in the settings file with the run's
# level and score; the exit screen; the end of the program with exit code 0, and no file of the
# data set reported missing in the log.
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

need_game_port
start_game -F -W3
wait_for_window
focus

# The intro plays first; Enter ends it and the main menu comes up. No frame runs during the
# movie, so the first information line of a frame says that it is over (the wait's one frame).
# Enter is pressed once a second until then (the movie may not have started yet, and it runs by
# the clock).
pressed_at=-1
enter_until_frames() {
  [ "$(frames)" = 0 ] || return 0
  [ "$SECONDS" != "$pressed_at" ] || return 1
  pressed_at=$SECONDS
  xdotool key Return
  return 1
}
wait_until -f 1 enter_until_frames || fail "the intro never ended: $wait_why"
# An Enter that reached the main menu after the movie had ended opened the pilot choice: once the
# game has had the frames to take every Enter sent, Esc goes back from it (Esc on the main menu
# does nothing while no game runs).
wait_frames "$taken_frames"
if current SP; then
  act_until 'xdotool key Escape' current Main || fail "Esc on the pilot choice did not go back to the main menu: $wait_why"
fi
current Main || fail "the main menu did not come up after the intro"
wait_due "$py" "$e2e_lib/main_menu.py" "$window" || fail "the main menu is not on the screen: $wait_why"

# "Single Player" is the selected item.
act 'xdotool key Return' current SP || fail "Enter on Single Player did not open the pilot choice: $wait_why"
wait_due screens picture || fail "the pilot choice shows no picture: $wait_why"

fly_left_pilot

console_ready game
console_line "god"
wait_for_line "GOD"
key grave
wait_frames 3
current ClientApp || fail "closing the console left the game"
# The points text's width: a kill adds digits ("0" to "150"). The panel shows one digit now. The
# check runs in the script's shell and keeps the width it judged, so the fight is measured against
# that picture, not against another read that could fail or come from a later frame.
one_digit() {
  score0=$(screens score) || score0=""
  echo "points ${score0:-unreadable} pixels wide"
  [ -n "$score0" ] && [ "$score0" -ge 5 ] && [ "$score0" -le 40 ]
}
wait_due one_digit || fail "the score panel does not show one digit before the fight: $wait_why"
echo "score panel before the fight: points $score0 pixels wide"

# Climb and fly forward a little, turning with the mouse, then hold the gun (E) and hunt as a
# player does: the radar in the corner shows where the enemies are (the view's heading up). The
# mouse turns the chopper toward the enemy nearest to straight ahead, and once it is ahead the
# rocket (T) and missile (G) keys fire at it until the points on the score panel grow. A fighter
# flies straight at the chopper on its runs and away again on the same line, so one that is ahead
# stays ahead, and rockets and the gun aim at the target that is ahead.
# Keys are held and moves spaced by the game's own time as its frames tell it (log_clock), so the
# climb is three seconds of flight however slowly the frames come.
xdotool keydown space
play_for 3
xdotool keyup space
xdotool keydown w
for _ in $(seq 10); do
  xdotool mousemove_relative -- 8 0
  play_for 0.1
done
play_for 1
xdotool keyup w
xdotool keydown e
scored=""
# The fight lasts at least five minutes of the game's time and 4,000 of its frames: a machine too
# busy to run the game at a few frames a second gives it more time, not fewer chances (and one too
# slow to end it before the script's deadline fails there, saying so). Each round
# looks at the picture and moves once, then lets the game run 0.3 s of its time; the missiles go
# at most once a second of it.
log_poll
fight_start=$log_clock
fight_end=$((log_clock + 300000))
fight_frames_end=$((log_frames + 4000))
round=0
fired=$((log_clock - 1000))
# The pointer's place across the window: the turns stay within it, where the game sees them, by
# turning the long way round when the short way would leave it (and keeping to that way).
read -r pointer_x < <(xdotool getmouselocation --shell | sed -n 's/^X=//p')
eval "$(xdotool getwindowgeometry --shell "$window")"
pointer_min=$((X + 60))
pointer_max=$((X + WIDTH - 60))
way=0
while log_poll && { [ "$log_clock" -lt "$fight_end" ] || [ "$log_frames" -lt "$fight_frames_end" ]; }; do
  round=$((round + 1))
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended during the fight"
  # No picture (a failed read of the window) reads as no points and no enemy.
  { read -r score || score=0; read -r bearing distance || bearing=""; } < <(screens hunt "$work/radar.state")
  if [ "$score" -gt $((score0 + 20)) ]; then
    echo "an enemy was destroyed in round $round, $(seconds_text $((log_clock - fight_start))) s of the game's time into the fight"
    scored=yes
    break
  fi
  [ -n "$bearing" ] || { play_for 0.3; continue; }
  size=${bearing#-}
  if [ "$size" -le 20 ]; then
    way=0
    if [ "$distance" -le 4500 ] && [ $((log_clock - fired)) -ge 1000 ]; then
      xdotool key t g
      fired=$log_clock
    fi
    play_for 0.3
    continue
  fi
  side=$((bearing > 0 ? 1 : -1))
  [ "$way" != 0 ] && [ "$size" -le 60 ] && way=0
  [ "$way" = 0 ] && way=$side
  [ "$way" = 1 ] && [ $((pointer_x + 40)) -gt "$pointer_max" ] && way=-1
  [ "$way" = -1 ] && [ $((pointer_x - 40)) -lt "$pointer_min" ] && way=1
  [ "$way" != "$side" ] && size=$((360 - size))
  # About 0.6 degree of turn per pixel; less than the whole turn, as the view follows late.
  step=$((size * 3 / 4))
  [ "$step" -gt 40 ] && step=40
  step=$((step * way))
  xdotool mousemove_relative -- "$step" 0
  pointer_x=$((pointer_x + step))
  play_for 0.3
done
xdotool keyup e
[ -n "$scored" ] || fail "no enemy was destroyed: the score panel's points never grew ($score0 pixels wide)"
echo "score panel after a kill: points $score pixels wide"
act 'xdotool key Print' test -s Shot0001.TGA || fail "PrintScreen wrote no Shot0001.TGA: $wait_why"

# The run ends after the second level's quota; the cheat skips there and past it.
console_ready game
console_line "nextmission"
console_line "nextmission"
key grave
wait_due current HighScores || fail "the end of the run did not open the high-score screen: $wait_why"
# The screen takes typed text from the frame it becomes current.
wait_frames 3
xdotool type --delay 80 "Ace"
wait_frames "$taken_frames"
wait_due screens highscore 0 || fail "the new row is not the first, drawn in red: $wait_why"
# Shots of the game and of the high-score screen, named by their number.
act 'xdotool key Print' test -s Shot0002.TGA || fail "PrintScreen wrote no Shot0002.TGA: $wait_why"
rm -f "$settings"
# The settings file is written to a new file and renamed: once it is there, it is whole.
act 'xdotool key Return' test -s "$settings" || fail "ending the name entry did not save the settings: $wait_why"
row=$(high_scores | head -n 1)
echo "first high score: $row"
IFS='|' read -r name chopper level time points <<<"$row"
[ "$name" = "Ace" ] || fail "the first high score's name is '$name'"
[ -n "$chopper" ] || fail "the first high score names no chopper"
[ "$level" = 2 ] || fail "the first high score's level is $level"
[[ "$time" =~ ^[0-9]+:[0-9][0-9]$ ]] || fail "the first high score's time is '$time'"
[ "$points" -gt 0 ] || fail "the first high score's score is $points"

# Confirm leads to the exit screen, which takes keys after five seconds; Esc then ends the game.
act 'xdotool key Return' current Demo || fail "confirming the high scores did not open the exit screen: $wait_why"
wait_due screens picture || fail "the exit screen shows no picture: $wait_why"
wait_current_for Demo 5.1 "the exit screen did not stay up for five seconds"
act 'xdotool key Escape' game_gone || fail "Esc did not end the game on the exit screen: $wait_why"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf
# Every file the game looked for in the whole run (menus, both chopper bodies, the world, the fight,
# the high scores) is in the data set: no "not found" line.
if grep -a 'not found' Console.RTF; then fail "Console.RTF reports files not found"; fi
[ "$(high_scores | head -n 1)" = "$row" ] || fail "the settings written at shutdown lost the high score"
for shot in Shot0001.TGA Shot0002.TGA; do
  [ "$(stat -c %s "$shot" 2>/dev/null || echo 0)" -gt 18 ] || fail "PrintScreen wrote no $shot"
done
echo "PASS"
