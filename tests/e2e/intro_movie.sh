#!/usr/bin/env bash
# With the intro on, the movie plays in the window before anything else: its pictures change over
# time; Enter stops it at once and the frames that follow (white, with nothing on the stack) come
# up. A close request during the movie ends the program once the movie is over, in order.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
[ -f "$data/Intro.AVI" ] || fail "the data set has no Intro.AVI"

picture() { "$py" "$e2e_lib/window_hash.py" "$1" || fail "cannot read the window"; }

# wait_for_movie WINDOW: until the window shows a many-coloured picture (20 seconds at most).
wait_for_movie() {
  for _ in $(seq 200); do
    read -r _ white colours < <(picture "$1")
    [ "$white" -lt 50 ] && [ "$colours" -gt 50 ] && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended during the movie"
    sleep 0.1
  done
  fail "no movie picture appeared"
}

# One run: the movie's pictures change, then Enter ends it. A machine so loaded that the movie is
# over before the second look gets another try.
try_enter() {
  start_game -F -W3
  window=$(wait_for_window)
  wait_for_movie "$window"
  read -r first _ < <(picture "$window")
  sleep 0.3
  read -r second white colours < <(picture "$window")
  [ "$first" != "$second" ] || fail "the movie's picture does not change"
  if [ "$white" -ge 50 ] || [ "$colours" -le 50 ]; then
    "$py" "$e2e_lib/close_window.py" "$window" || true
    wait_for_exit
    return 1
  fi
  xdotool windowfocus --sync "$window" key Return
  for _ in $(seq 30); do
    sleep 0.1
    read -r _ white _ < <(picture "$window")
    [ "$white" -ge 99 ] && return 0
  done
  fail "Enter did not stop the movie"
}
entered=""
for _ in 1 2 3; do
  if try_enter; then entered=yes; break; fi
done
[ -n "$entered" ] || fail "the movie was always over before Enter could be pressed"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended after the movie"
"$py" "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
wait_for_exit
[ "$game_status" = 0 ] || fail "exit status $game_status"
check_console_rtf

# A close request during the movie: the movie plays on, then the program ends in order.
try_close() {
  rm -f Console.RTF
  start_game -F -W3
  window=$(wait_for_window)
  wait_for_movie "$window"
  "$py" "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
  sleep 0.3
  local playing=""
  if read -r _ white colours < <("$py" "$e2e_lib/window_hash.py" "$window" 2>/dev/null); then
    [ "$white" -lt 50 ] && [ "$colours" -gt 50 ] && playing=yes
  fi
  wait_for_exit
  [ "$game_status" = 0 ] || fail "exit status $game_status after a close during the movie"
  check_console_rtf
  [ -n "$playing" ]
}
closed=""
for _ in 1 2 3; do
  if try_close; then closed=yes; break; fi
done
[ -n "$closed" ] || fail "the movie did not go on after the close request"
echo "PASS"
