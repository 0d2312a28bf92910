#!/usr/bin/env bash
# With the intro on, the movie plays in the window before anything else: its pictures change over
# time; Enter stops it at once and the main menu comes up. A close request during the movie lets the movie play on; then the program ends in order.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
[ -f "$data/Intro.AVI" ] || fail "the data set has no Intro.AVI"

# One run of the game with the movie and one action on it. Status 3 from the watcher: the movie
# was over before the action (a very loaded machine), so the run is tried again.
run_with() {
  rm -f Console.RTF
  start_game -F -W3
  local window status=0
  window=$(wait_for_window)
  "$py" "$e2e_lib/watch_movie.py" "$window" "$1" || status=$?
  if [ "$status" = 3 ]; then
    "$py" "$e2e_lib/close_window.py" "$window" || true
    wait_for_exit
    return 1
  fi
  [ "$status" = 0 ] || fail "the movie run with '$1' failed"
  if [ "$1" = enter ]; then
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended after the movie"
    "$py" "$e2e_lib/close_window.py" "$window" || fail "cannot send the close request"
  fi
  wait_for_exit
  [ "$game_status" = 0 ] || fail "exit status $game_status after '$1'"
  check_console_rtf
}

for action in enter close; do
  done_ok=""
  for _ in 1 2 3; do
    if run_with "$action"; then done_ok=yes; break; fi
  done
  [ -n "$done_ok" ] || fail "the movie was always over before '$action' could be tried"
done
echo "PASS"
