# Shared by the whole-program tests: a network namespace and a display of their own, a private
# working folder holding links to the data set, the game started in it, waits for the game's states
# (never for fixed times: a loaded machine may run a frame a second), inputs sent again when the game
# has had the frames to take them and did not, and checks on "Console.RTF".
# Every script sources this with the game and the data folder as $1 and $2.

# Each script runs in a network namespace of its own with only a loopback device: the game listens
# on 127.0.0.1 port 1413 there, out of the way of a game already running on the machine (a player's,
# another test run's) and of the other scripts. Root makes one with "unshare -n", another user with
# "unshare -rn" (in a user namespace of its own). Where neither is allowed the script runs in the
# machine's namespace, and need_game_port makes the scripts that need the port take turns and
# check that it is free. ZV_E2E_NETNS=0 turns the namespace off.
if [ -z "${ZV_E2E_OWN_NETNS:-}" ] && [ "${ZV_E2E_NETNS:-1}" != 0 ]; then
  for how in -n -rn; do
    if unshare "$how" ip link set lo up >/dev/null 2>&1; then
      export ZV_E2E_OWN_NETNS=1
      exec unshare "$how" bash -c 'ip link set lo up && exec bash "$@"' bash "$0" "$@"
    fi
  done
fi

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
# start it. -r: no key auto-repeat, so a key the script holds (or one whose
# release comes late on a busy machine) reaches the game as one press, never as several.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 5>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  rm -f "$work/display"
  for _ in $(seq 600); do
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

# wait_for_window: prints the id of the game's window once it is mapped (two minutes at most: a
# sanitized game on a loaded machine takes long to start).
wait_for_window() {
  local id=""
  for _ in $(seq 1200); do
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

# wait_for_exit: waits until the game has ended (two minutes at most) and sets game_status.
# Call it directly, not in a command substitution: only this shell can wait for the game.
game_status=""
wait_for_exit() {
  for _ in $(seq 1200); do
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

# eventually COMMAND...: runs the command until it succeeds (a minute at most); a loaded machine
# may take a while before the first frames reach the window.
eventually() {
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  "$@"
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

# game_gone: the game has ended.
game_gone() {
  ! kill -0 "$game_pid" 2>/dev/null
}

# frames: how many frames the game has begun. At warning level 3 each frame starts with its
# information line, "zvEngine: Using NAME for SECONDS seconds" (NAME the current main-loop process,
# SECONDS how long it has been current), and then reads its input.
frames() {
  local count
  count=$(grep -ac 'zvEngine: Using [A-Za-z]* for' Console.RTF 2>/dev/null) || true
  echo "${count:-0}"
}

# wait_frames N [or_exit]: waits until the game has begun N more frames, so that it has read what
# was sent before; fails when it runs no frame for a minute, or when it ends first (unless or_exit
# is given: then its end ends the wait too).
wait_frames() {
  local seen last idle=0 target
  last=$(frames)
  target=$((last + $1))
  while :; do
    seen=$(frames)
    [ "$seen" -ge "$target" ] && return 0
    if ! kill -0 "$game_pid" 2>/dev/null; then
      [ "${2:-}" = or_exit ] && return 0
      fail "the game ended while frames were awaited"
    fi
    if [ "$seen" != "$last" ]; then
      last=$seen
      idle=0
    fi
    idle=$((idle + 1))
    [ "$idle" -le 600 ] || fail "the game ran no frame for a minute"
    sleep 0.1
  done
}

# current_name: the name of the current main-loop process, from the newest frame information line.
current_name() {
  grep -ao 'Using [A-Za-z]* for' Console.RTF 2>/dev/null | tail -n 1 | cut -d ' ' -f 2
}

# current NAME: NAME is the current main-loop process.
current() {
  [ "$(current_name)" = "$1" ]
}

# current_for NAME SECONDS: NAME is current and has been for SECONDS or more.
current_for() {
  grep -ao 'Using [A-Za-z]* for [0-9.]*' Console.RTF 2>/dev/null | tail -n 1 |
    awk -v name="$1" -v least="$2" '{ n = $2; t = $4 } END { exit !(n == name && t + 0 >= least + 0) }'
}

# switches: how often the current main-loop process has changed so far: its name changed, or the
# time it has been current started again (the main menu and the options menu are both "Main").
switches() {
  grep -ao 'Using [A-Za-z]* for [0-9.]*' Console.RTF 2>/dev/null |
    awk '{ if ($2 != name || $4 + 0 < t) n++; name = $2; t = $4 + 0 } END { print n + 0 }'
}

# switched_since N: the current main-loop process has changed since switches printed N.
switched_since() {
  [ "$(switches)" -gt "$1" ]
}

# act_until ACTION CHECK...: runs ACTION (a command line) and waits until CHECK succeeds. When the
# game has begun six frames since without it, the input is taken as lost (sent while the window's
# focus was still on its way, or while another screen was current) and ACTION runs again, five
# times at most. CHECK must come true in the frame that takes the input (a change of the current
# screen, a log line), or a repeated input must do no harm; then nothing is done twice. Status 1
# when CHECK never came true, the game ended first or ran no frame for a minute.
act_until() {
  local action=$1 start seen last idle
  shift
  for _ in 1 2 3 4 5; do
    start=$(frames)
    eval "$action"
    last=$start
    idle=0
    while :; do
      "$@" >/dev/null 2>&1 && return 0
      kill -0 "$game_pid" 2>/dev/null || return 1
      seen=$(frames)
      [ "$seen" -ge $((start + 6)) ] && break
      if [ "$seen" != "$last" ]; then
        last=$seen
        idle=0
      fi
      idle=$((idle + 1))
      [ "$idle" -le 600 ] || return 1
      sleep 0.1
    done
  done
  "$@" >/dev/null 2>&1
}

# focus: gives the game's window ($window) the keyboard focus.
focus() {
  for _ in $(seq 600); do
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
    sleep 0.1
  done
  fail "the window never got the keyboard focus"
}

# hold_key KEY: presses and releases the key across a few frames.
hold_key() {
  xdotool keydown "$1"
  wait_frames 2
  xdotool keyup "$1"
}

# key KEY: one press and release of the key, then two frames, so that the next key comes in a frame
# of its own (a screen takes one press of a key per frame).
key() {
  xdotool key "$1"
  wait_frames 2
}

# console_echoes TEXT: how many lines of Console.RTF are the console's echo of the typed TEXT (which
# it upper-cases).
console_echoes() {
  local count
  count=$(grep -acF "\\cf0 ${1^^}\\par" Console.RTF 2>/dev/null) || true
  echo "${count:-0}"
}

# console_type TEXT: types the line into the console and, a frame later, presses Enter.
console_type() {
  xdotool type --delay 60 "$1"
  wait_frames 2
  xdotool key Return
}

# console_line TEXT: types the line into the open console, presses Enter and waits until the
# console has echoed it into Console.RTF.
console_line() {
  local before
  before=$(console_echoes "$1")
  console_type "$1"
  for _ in $(seq 600); do
    [ "$(console_echoes "$1")" -gt "$before" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(console_echoes "$1")" -gt "$before" ] || fail "the console did not take the line '$1'"
}

# wait_for_line TEXT: waits until Console.RTF holds the line (a minute at most).
wait_for_line() {
  for _ in $(seq 300); do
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
  local in_game=${1:-} before
  for _ in $(seq 10); do
    if [ -z "$in_game" ]; then
      key Escape
    fi
    key grave
    before=$(console_echoes memreport)
    console_type "memreport"
    wait_frames 6
    [ "$(console_echoes memreport)" -gt "$before" ] && return 0
  done
  fail "the console never ran a typed line"
}

# need_game_port: for a script whose game listens on port 1413. In a namespace of its own the port
# is the script's. Otherwise the scripts that need it take turns, through a lock file that every
# test run on the machine shares (held until the script ends), and a port still taken then belongs
# to another program: the test fails saying so, instead of failing later in the game's place.
need_game_port() {
  [ -n "${ZV_E2E_OWN_NETNS:-}" ] && return 0
  local lock=/tmp/zv-e2e-port-1413.lock
  [ -e "$lock" ] || (umask 0 && : >>"$lock") 2>/dev/null || true
  exec 9<"$lock" || fail "cannot open $lock"
  flock 9
  "$py" -c '
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 1413))
s.listen(1)
' 2>/dev/null || fail "port 1413 is taken by another program (a game already running?); this test needs it free"
}

# open_pilot_choice: the game started windowed without the intro at log level 3, its main menu on
# the screen, and Enter on "Single Player" (the selected item) opens the pilot choice; a key lost
# on a loaded machine is pressed again (a late one does nothing on the pilot choice). Sets $window.
open_pilot_choice() {
  start_game -F -M -W3
  window=$(wait_for_window)
  focus
  waits 120 "$py" "$e2e_lib/main_menu.py" "$window" || fail "the main menu did not appear"
  act_until 'xdotool key Return' current SP || fail "Enter on Single Player did not open the pilot choice"
}

# click_left_pilot: on the pilot choice, the cursor over the left pilot's panel of the screen
# mask and a click, which confirms the pilot under the cursor; the screen fades to black for a
# second of its own time and then starts the load screen. A click not taken leaves the screen as
# it is: when two seconds of the screen's time have gone by without the load screen, it is made
# again (one during the fade does nothing).
click_left_pilot() {
  local later
  xdotool mousemove --window "$window" 250 300
  wait_frames 2
  xdotool mousemove --window "$window" 252 302
  wait_frames 2
  for _ in 1 2 3 4 5; do
    later=$(grep -ao 'Using SP for [0-9.]*' Console.RTF | tail -n 1 | awk '{ print $4 + 2 }')
    xdotool click 1
    waits 120 loading_or_later "$later" || true
    loading && return 0
  done
  fail "choosing a pilot did not start the load screen"
}
loading() {
  grep -aq 'Using LoadScreen for' Console.RTF
}
loading_or_later() {
  loading || current_for SP "$1"
}

# fly_left_pilot: the left pilot chosen with a click; then the load screen, the hand-over to the
# client application and the world on the screen.
fly_left_pilot() {
  click_left_pilot
  waits 300 handed_over || fail "the game was never handed over to the client application"
  ! port_refused || fail "port 1413 is taken by another program: the game's server could not listen on it"
  waits 120 "$py" "$e2e_lib/game_view.py" "$window" || fail "the world did not appear"
}
handed_over() {
  current ClientApp || port_refused
}
port_refused() {
  grep -aq 'its server cannot listen on port 1413' Console.RTF
}
