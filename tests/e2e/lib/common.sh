# Shared by the whole-program tests: a private working folder holding links to the data set, the
# game started in it with a time limit, bounded waits, and checks on "Console.RTF".
# Every script sources this with the game and the data folder as $1 and $2.

game=$(realpath "$1")
data=$2
e2e_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The system's Python: a version manager's shim on PATH can take seconds to start, too slow for
# sampling a moving picture.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
work=$(mktemp -d /tmp/zv-e2e.XXXXXX)
game_pid=""

xvfb_pid=""

cleanup() {
  local status=$?
  # A script that stopped on an error of its own (not through fail) still shows how the game ended.
  if [ "$status" -ne 0 ] && [ -z "${failed:-}" ] && [ -f "$work/game.out" ]; then
    echo "--- game output ---" >&2
    tail -n 60 "$work/game.out" >&2
  fi
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  failed=yes
  echo "FAIL: $*" >&2
  if [ -f "$work/game.out" ]; then
    echo "--- game output ---" >&2
    tail -n 40 "$work/game.out" >&2
  fi
  if [ -f "$work/Console.RTF" ]; then
    echo "--- Console.RTF ---" >&2
    tail -n 40 "$work/Console.RTF" >&2
  fi
  exit 1
}

# The games draw with one software-rendering thread (llvmpipe; other drivers ignore the variable).
# They render as fast as they can, and with a thread per core they would take every core for the
# whole run; one thread is plenty for what the tests look at, and leaves time to the build that
# test.sh runs beside them.
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}

# Each script gets a virtual display of its own, so several can run side by side without sharing
# the keyboard focus, the pointer or what lies over their windows. Xvfb picks a free display
# number and writes it once it accepts connections. Without Xvfb the given display is used.
# -noreset: by default the server resets when its last client leaves (the probe below), and a
# game connecting during that reset finds no display. A busy machine can take many seconds to
# start it (30 at most here). -r: no key auto-repeat, so a key the script holds (or one whose
# release comes late on a busy machine) reaches the game as one press, never as several.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 5>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  rm -f "$work/display"
  for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: the display $DISPLAY does not answer" >&2; exit 1; }
fi
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no display"; exit 0; }
if [ -d "$data" ]; then
  # What the game writes in its folder (the log, screenshots) stays out: a game played in the data
  # folder leaves them there, and runs side by side must not write into one shared file.
  for entry in "$data"/*; do
    entry_name=${entry##*/}
    case "${entry_name,,}" in
      console.rtf | shot*.tga) ;;
      *) [ -e "$entry" ] && ln -s "$entry" "$work/" ;;
    esac
  done
fi
# The game reads and writes its settings file in "Textures": each run gets a Textures folder of
# its own, with links to the textures but without the data set's settings file, so runs start
# from the game's defaults, never share the file and never change the data set's.
if [ -L "$work/Textures" ]; then
  rm "$work/Textures"
  mkdir "$work/Textures"
  for entry in "$data"/Textures/*; do
    entry_name=${entry##*/}
    case "${entry_name,,}" in
      crete07.zvt | crete07.zvt.*) ;;
      *) ln -s "$entry" "$work/Textures/" ;;
    esac
  done
fi
cd "$work"

# start_game ARGS...: runs the game in the background; the bounded waits below and the clean-up
# make sure it never outlives the script.
start_game() {
  "$game" "$@" >"$work/game.out" 2>&1 &
  game_pid=$!
}

# wait_for_window: prints the id of the game's window once it is mapped (10 seconds at most).
wait_for_window() {
  local id=""
  for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared"
    id=$(xdotool search --onlyvisible --pid "$game_pid" --name '^Rotorwatch$' 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  fail "no window named Rotorwatch appeared"
}

# wait_for_exit: waits until the game has ended (30 seconds at most) and sets game_status.
# Call it directly, not in a command substitution: only this shell can wait for the game.
game_status=""
wait_for_exit() {
  for _ in $(seq 300); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      game_status=0
      wait "$game_pid" || game_status=$?
      game_pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "the game did not end"
}

# check_console_rtf: a complete RTF document with lines, "Shutting down..." the last of them.
check_console_rtf() {
  local rtf="$work/Console.RTF"
  [ -f "$rtf" ] || fail "no Console.RTF"
  head -c 6 "$rtf" | grep -q '{\\rtf1' || fail "Console.RTF does not start with the RTF header"
  grep -q '{\\colortbl;\\red255\\green0\\blue0;' "$rtf" || fail "Console.RTF has no colour table"
  local last
  last=$(tr -d '\r' <"$rtf" | grep '\\par$' | tail -n 1)
  [ "$last" = '\cf0 Shutting down...\par' ] || fail "the last line is '$last'"
  [ "$(tr -d '\r' <"$rtf" | tail -n 1)" = "}" ] || fail "Console.RTF does not end with its closing brace"
  [ "$(tr -d '\r' <"$rtf" | grep -c '\\par$')" -ge 2 ] || fail "Console.RTF holds no start-up lines"
}

# eventually COMMAND...: runs the command until it succeeds (10 seconds at most); a loaded machine
# may take a while before the first frames reach the window.
eventually() {
  for _ in $(seq 50); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  "$@"
}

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

# Opens the console and types MEMREPORT, which does nothing but is echoed; repeated until the
# echo reaches Console.RTF, so the lines after it go to a console that is open. (The first text
# xdotool types also remaps the X keyboard, and what arrives with that change can be lost.) In the
# menus each round starts with Esc, so that a console left open closes and opens again and a
# Return that reached the menu instead is taken back; in a game (argument "game") Esc would open
# the main menu, so a round without its echo is followed by one grave more.
console_ready() {
  local in_game=${1:-}
  for _ in $(seq 10); do
    if [ -z "$in_game" ]; then
      xdotool key Escape
      sleep 0.3
    fi
    xdotool key grave
    sleep 0.5
    console_line "memreport"
    grep -q 'MEMREPORT\\par' Console.RTF 2>/dev/null && return 0
  done
  fail "the console never ran a typed line"
}

# current NAME: the newest frame information line (warning level 3) names NAME as the current
# main-loop process.
current() {
  [ "$(grep -ao 'Using [A-Za-z]* for' Console.RTF 2>/dev/null | tail -n 1)" = "Using $1 for" ]
}

# waits SECONDS COMMAND...: runs the command until it succeeds, for the seconds at most; fails at
# once when the game has ended.
waits() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 5))); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  "$@"
}

# focus: gives the game's window ($window) the keyboard focus.
focus() {
  for _ in $(seq 50); do
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
    sleep 0.1
  done
  fail "the window never got the keyboard focus"
}

# hold_key KEY: presses and releases the key across a few frames.
hold_key() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# open_pilot_choice: the game started windowed without the intro at log level 3, its main menu on
# the screen, and Enter on "Single Player" (the selected item) opens the pilot choice; a key lost
# on a loaded machine is pressed again. Sets $window.
open_pilot_choice() {
  start_game -F -M -W3
  window=$(wait_for_window)
  focus
  waits 30 "$py" "$e2e_lib/main_menu.py" "$window" || fail "the main menu did not appear"
  for _ in 1 2 3; do
    hold_key Return
    waits 5 current SP && break
  done
  current SP || fail "Enter on Single Player did not open the pilot choice"
}

# click_left_pilot: on the pilot choice, the cursor over the left pilot's panel of the screen
# mask and a click, which confirms the pilot under the cursor and starts the load screen.
click_left_pilot() {
  xdotool mousemove --window "$window" 250 300
  sleep 0.3
  xdotool mousemove --window "$window" 252 302
  sleep 0.3
  for _ in 1 2 3; do
    xdotool click 1
    waits 5 grep -q 'Using LoadScreen for' Console.RTF && break
  done
  grep -q 'Using LoadScreen for' Console.RTF || fail "choosing a pilot did not start the load screen"
}

# fly_left_pilot: the left pilot chosen with a click; then the load screen, the hand-over to the
# client application and the world on the screen.
fly_left_pilot() {
  click_left_pilot
  waits 90 current ClientApp || fail "the game was never handed over to the client application"
  waits 60 "$py" "$e2e_lib/game_view.py" "$window" || fail "the world did not appear"
}
