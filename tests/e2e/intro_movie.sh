#!/usr/bin/env bash
# With the intro on, the movie plays in the window before anything else: its pictures change over
# time; Enter stops it and the main menu comes up. A close request during the movie lets the movie
# play on to its end; then the program ends in order without running a frame.
# Each run plays a copy of the data set's movie whose pictures come several times slower, so that
# the movie cannot end by itself before a known time however slow the machine is (its length after
# the game opened the file): a main menu before that time shows that Enter stopped it, and a
# program that ends after a close request no sooner than that time let the movie play on.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
[ -f "$data/Intro.AVI" ] || fail "the data set has no Intro.AVI"

# slow_movie FACTOR: "Intro.AVI" in the working folder is the data set's movie with each picture's
# time FACTOR times as long (the video stream's time scale in its header); prints the seconds its
# pictures take.
slow_movie() {
  rm -f "$work/Intro.AVI"
  "$py" - "$data/Intro.AVI" "$work/Intro.AVI" "$1" <<'PY'
import struct, sys
movie = bytearray(open(sys.argv[1], 'rb').read())
factor = int(sys.argv[3])
at = movie.find(b'strh')
while at >= 0 and movie[at + 8:at + 12] != b'vids':
    at = movie.find(b'strh', at + 4)
if at < 0:
    sys.exit('no video stream header')
# The stream header's fields after the chunk's name and size: type, handler, flags, priority and
# language, initial frames, scale, rate, start, length (in frames).
scale, rate, _, length = struct.unpack_from('<IIII', movie, at + 28)
struct.pack_into('<I', movie, at + 28, scale * factor)
open(sys.argv[2], 'wb').write(movie)
print(length * scale * factor / rate)
PY
}

# after TIME START: prints the seconds from START to TIME, to a tenth.
after() {
  local start
  microseconds "$2"
  start=$us
  microseconds "$1"
  echo "$(((us - start) / 1000000)).$(((us - start) / 100000 % 10))"
}

# One run of the game with the movie and one action on it; status 1 when the movie may have been
# over before the action could be taken, so that the run is tried again.
run_with() {
  local action=$1 launched seconds status=0 end taken ended
  seconds=$(slow_movie "$2")
  launched=$EPOCHREALTIME
  start_game -F -W3
  wait_for_window
  within_deadline "the watcher of the movie with '$action'" \
    "$py" "$e2e_lib/watch_movie.py" "$window" "$game_pid" "$work/Intro.AVI" "$seconds" "$launched" "$action" \
    >"$work/watch.out" || status=$?
  if [ "$status" = 3 ]; then
    echo "the movie may have been over before '$action' could be taken; the run starts again" >&2
    "$py" "$e2e_lib/close_window.py" "$window" || true
    wait_for_exit
    return 1
  fi
  [ "$status" = 0 ] || fail "the movie run with '$action' failed"
  read -r end taken <"$work/watch.out"
  echo "'$action' $(after "$taken" "$launched") s after the launch; the movie could end by itself" \
    "$(after "$end" "$launched") s after it at the earliest"
  if [ "$action" = enter ]; then
    ! game_gone || fail "the game ended after the movie"
    close_game
  else
    wait_for_exit
  fi
  ended=$EPOCHREALTIME
  [ "$game_status" = 0 ] || fail "exit status $game_status after '$action'"
  check_console_rtf
  [ "$action" = close ] || return 0
  [ "$(frames)" = 0 ] || fail "a frame ran after the movie although the window was closed during it"
  microseconds "$end"
  end=$us
  microseconds "$ended"
  [ "$us" -ge "$end" ] || fail "the program ended before the movie could have: the close request stopped it"
  return 0
}

# Enter: a movie of two minutes. Close: one of 30 seconds, which the game plays to its end (beside
# 8 and 16 busy loops its second picture, after which the request goes, came up to 10 s after the
# game opened the file). Both count from when the game opened the movie, however long its start-up
# took.
for run in "enter 20" "close 5"; do
  read -r action factor <<<"$run"
  done_ok=""
  for _ in 1 2 3; do
    if run_with "$action" "$factor"; then done_ok=yes; break; fi
  done
  [ -n "$done_ok" ] || fail "the movie was always over before '$action' could be checked"
done
echo "PASS"
