#!/usr/bin/env bash
# Soak test: a running game fed random input for a long time under the sanitizer build.
#
#   scripts/soak.sh [minutes]        (default 30)
#
# Builds the test configuration (build-test: AddressSanitizer and UndefinedBehaviorSanitizer),
# starts a private Xvfb (or uses ZV_SOAK_DISPLAY, e.g. :64) and runs the game started without
# the front end (zv_e2e_game: server and client over TCP, the score mission, god mode) on the
# demo data. It then sends random input until the time is up: keys of the game's bindings
# (W S A D E C R F), camera keys F1-F12 and X, Scroll Lock, now and then the console (grave, a few
# typed characters, Enter, grave), mouse moves, clicks and wheel turns. Esc and PrintScreen are
# left out (Esc has no menu to open in this program; screenshots would fill the disk).
# The game's resident memory (VmRSS) is sampled every minute, and with it the live entities: the
# game's own console command ENTITYDUMP, which the server and then the client answer with a census
# of their entities by type in Console.RTF. The score mission keeps spawning enemies, and while god
# mode keeps the player alive only those the random fire shoots down are removed, so the counts
# tell memory that follows the entities from any other growth. The soak fails when
#   - the game ends early or does not shut down cleanly when its window is closed,
#   - its output holds a sanitizer report, or
#   - memory is not flat: once the first 5 minutes are over (half the run when it is shorter),
#     a sample exceeds the first sample after that point by more than 10 % or 64 MB, whichever
#     is larger.
# The game's output, Console.RTF, the memory samples (rss.txt) and the censuses (entities.txt: the
# minute, then each side's total and its count of each type) are kept in build-test/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=${1:-30}
case $minutes in ''|*[!0-9]*|0) echo "soak.sh: minutes must be a positive whole number, not '$minutes'" >&2; exit 2 ;; esac

if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
build=$root/build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_TESTS=ON -DZV_SANITIZE=ON -DZV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zv_e2e_game demo_data >/dev/null

export SDL_AUDIODRIVER=dummy
# A small quarantine, so that the sanitizer's own hold on freed memory stops growing early.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

out=$build/soak
rm -rf "$out"
mkdir -p "$out"
xvfb_pid=""
game_pid=""
work=$(mktemp -d /tmp/zv-soak.XXXXXX)
finish() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  cp "$work/game.out" "$work/Console.RTF" "$out/" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "SOAK FAILED: $*" >&2
  [ -f "$work/game.out" ] && tail -n 30 "$work/game.out" >&2
  echo "(output kept in $out)" >&2
  exit 1
}

if [ -n "${ZV_SOAK_DISPLAY:-}" ]; then
  export DISPLAY=$ZV_SOAK_DISPLAY
else
  export DISPLAY=:$((90 + RANDOM % 100))
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
fi
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "no X display $DISPLAY"

# A working folder of links to the data set, with a Textures folder of its own so the game's
# settings file is never written into the data set.
data=$build/data
for entry in "$data"/*; do ln -s "$entry" "$work/"; done
rm "$work/Textures"
mkdir "$work/Textures"
for entry in "$data"/Textures/*; do
  case "$(basename "$entry" | tr '[:upper:]' '[:lower:]')" in crete07.zvt*) ;; *) ln -s "$entry" "$work/Textures/" ;; esac
done
cd "$work"

seconds=$((minutes * 60))
# The game's own limit lies well past the soak's end: it is closed through its window.
"$build/tests/zv_e2e_game" $((seconds + 600)) >"$work/game.out" 2>&1 &
game_pid=$!
window=""
for _ in $(seq 600); do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared"
  window=$(xdotool search --onlyvisible --pid "$game_pid" --name '^Rotorwatch$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window named Rotorwatch appeared"
for _ in $(seq 1200); do grep -q '^STATE ' "$work/game.out" && break; sleep 0.1; done
grep -q '^STATE ' "$work/game.out" || fail "the game never reached the mission"

keys=(w s a d e c r f F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 x Scroll_Lock)
typed=(a b c d 1 2 3 4 space minus)
rss() { awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$game_pid/status" 2>/dev/null || echo 0; }
Pick() { local -n list=$1; echo "${list[RANDOM % ${#list[@]}]}"; }

RandomInput() {
  xdotool windowfocus "$window" 2>/dev/null || true
  case $((RANDOM % 10)) in
    0 | 1 | 2 | 3)
      local key; key=$(Pick keys)
      xdotool keydown "$key"; sleep "0.$((RANDOM % 9 + 1))"; xdotool keyup "$key" ;;
    4 | 5)
      xdotool mousemove --window "$window" $((RANDOM % 800)) $((RANDOM % 600)) ;;
    6)
      xdotool mousemove_relative -- $((RANDOM % 81 - 40)) $((RANDOM % 61 - 30)) ;;
    7)
      xdotool click "$(Pick buttons)" ;;
    8)
      xdotool mousedown 1; sleep "0.$((RANDOM % 9 + 1))"; xdotool mouseup 1 ;;
    9)
      if [ $((RANDOM % 6)) = 0 ]; then
        xdotool key grave
        for _ in $(seq $((RANDOM % 6 + 1))); do xdotool key "$(Pick typed)"; done
        xdotool key Return grave
      else
        xdotool key "$(Pick keys)" "$(Pick keys)"
      fi ;;
  esac
}
buttons=(1 1 3 4 5)

# Lines of Console.RTF that hold TEXT.
rtf_count() { grep -acF "$1" "$work/Console.RTF" 2>/dev/null || true; }
# The game's frames so far: at warning level 3 it logs one line each frame.
frames() { rtf_count 'zvEngine: Using ClientApp for'; }
# wait_frames N [TEXT COUNT]: waits until N more frames have come; with TEXT, until Console.RTF
# holds more than COUNT lines of it, for at most N frames (false when it did not come). A game
# that runs no frame in 600 polls ends the wait as well (false).
wait_frames() {
  local start now last idle=0
  start=$(frames)
  last=$start
  while :; do
    [ -n "${2:-}" ] && [ "$(rtf_count "$2")" -gt "$3" ] && return 0
    now=$(frames)
    if [ "$now" -ge $((start + $1)) ]; then
      [ -z "${2:-}" ]
      return
    fi
    if [ "$now" = "$last" ]; then idle=$((idle + 1)); else idle=0; last=$now; fi
    [ "$idle" -lt 600 ] || return 1
    sleep 0.1
  done
}
# census MINUTE: types ENTITYDUMP into the console and appends both answers to entities.txt.
# Each round starts with Esc, which closes the console when it is open and does nothing else in
# this program, so that a key lost on the way leaves nothing open. False after five rounds
# without both answers.
census() {
  local before round
  before=$(rtf_count 'EntityDump complete')
  for round in 1 2 3 4 5; do
    xdotool windowfocus "$window" 2>/dev/null || true
    xdotool key Escape
    wait_frames 2 || true
    xdotool key grave
    wait_frames 4 || true
    xdotool key --delay 40 e n t i t y d u m p
    wait_frames 4 || true
    xdotool key Return
    wait_frames 200 'EntityDump complete' $((before + 1)) && break
  done
  xdotool key Escape
  [ "$(rtf_count 'EntityDump complete')" -ge $((before + 2)) ] || return 1
  # The last two censuses: the server's, then the client's.
  tr -d '\r' <"$work/Console.RTF" | awk -v minute="$1" '
    /EntityDump list \(/ { n++; line[n] = ""; total[n] = $0; sub(/.*list \(/, "", total[n]); sub(/ .*/, "", total[n]) }
    /EntityType: Name = / { name = $0; sub(/.*Name = /, "", name); sub(/\\par$/, "", name) }
    /EntityType: Count = / { count = $0; sub(/.*Count = /, "", count); sub(/\\par$/, "", count); line[n] = line[n] " " name "=" count }
    END { print minute " server=" total[n - 1] line[n - 1] " | client=" total[n] line[n] }' >>"$out/entities.txt"
}
# The total and the enemy aircraft of one side (server or client) in the last census.
census_figures() {
  tail -n 1 "$out/entities.txt" | tr ' ' '\n' | awk -F= -v side="$1" '
    $1 == side { total = $2 } $1 == "zvEnemyFighter_" (side == "server" ? "S" : "C") { enemies = $2 }
    END { printf "%s %d (%d enemies)", side, total, enemies }'
}

settle=$((minutes >= 10 ? 300 : seconds / 2))
start=$(date +%s)
next_sample=$start
baseline=""
echo "minute rss_mb" >"$out/rss.txt"
: >"$out/entities.txt"
echo "soak: $minutes minutes on $DISPLAY (game pid $game_pid); memory samples in $out/rss.txt"
while :; do
  now=$(date +%s)
  elapsed=$((now - start))
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended after $elapsed s"
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$work/game.out"; then
    fail "sanitizer report after $elapsed s"
  fi
  if [ "$now" -ge "$next_sample" ]; then
    mb=$(rss)
    echo "$((elapsed / 60)) $mb" >>"$out/rss.txt"
    if census "$((elapsed / 60))"; then
      echo "  $((elapsed / 60)) min: ${mb} MB resident; entities: $(census_figures server), $(census_figures client)"
    else
      echo "  $((elapsed / 60)) min: ${mb} MB resident; no census (the console gave no ENTITYDUMP answer)"
    fi
    if [ "$elapsed" -ge "$settle" ]; then
      if [ -z "$baseline" ]; then
        baseline=$mb
      else
        limit=$((baseline + (baseline / 10 > 64 ? baseline / 10 : 64)))
        [ "$mb" -le "$limit" ] || fail "memory grew from $baseline MB to $mb MB (limit $limit MB)"
      fi
    fi
    next_sample=$((next_sample + 60))
  fi
  [ "$elapsed" -ge "$seconds" ] && break
  RandomInput
  sleep "0.$((RANDOM % 3))5"
done

# Release anything held, close the window and expect a clean shut-down.
for key in "${keys[@]}"; do xdotool keyup "$key" 2>/dev/null || true; done
xdotool mouseup 1 2>/dev/null || true
/usr/bin/python3 "$root/tests/e2e/lib/close_window.py" "$window" || fail "cannot close the window"
status=""
for _ in $(seq 600); do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    status=0
    wait "$game_pid" || status=$?
    game_pid=""
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the game did not end after its window was closed"
[ "$status" = 0 ] || fail "the game ended with status $status"
grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$work/game.out" &&
  fail "sanitizer report at shut-down"
grep -q 'Shutting down' "$work/Console.RTF" || fail "Console.RTF does not end with the shut-down line"
states=$(grep -c '^STATE ' "$work/game.out")
echo "soak passed: $minutes minutes, $states state lines, resident memory $(awk 'NR > 1 {print $2}' "$out/rss.txt" | paste -sd' ') MB"
echo "entities at the start: $(head -n 1 "$out/entities.txt")"
echo "entities at the end: $(tail -n 1 "$out/entities.txt")"
