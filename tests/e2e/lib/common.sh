# Shared by the whole-program tests: a network namespace and a display of their own, a private
# working folder holding links to the data set, the game started in it, one way of waiting for the
# game's states (wait_until), one reader of the game's log (frames, the current screen, switches),
# inputs sent once and checked against the frames the game needs to take them, and checks on
# "Console.RTF". Every script sources this with the game and the data folder as $1 and $2.
#
# Every verdict is judged by the game's frames and its own time, never by the machine's clock: a
# loaded machine may run a frame a second and take minutes to start the game. A wait ends when the
# state is there, when the game has ended, when the game ran the frames (and, for a state its own
# timing brings, the seconds of its own time) that the state must come within, or when nothing has
# moved for a minute. The one limit on the machine's clock is the script's deadline, a last resort
# well below ctest's 30 minutes: a game that keeps using the processor without ever beginning a
# frame (a start-up, movie or shutdown that hangs, a main loop with nothing current) ends no other
# rule. Once it has passed, the script fails saying so, what it was waiting for, and where.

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
log_reader_pid=""

cleanup() {
  local status=$?
  # A script that stopped on an error of its own (not through fail) still shows how the game ended.
  if [ "$status" -ne 0 ] && [ -z "${failed:-}" ] && [ -f "$work/game.out" ]; then
    echo "--- game output ---" >&2
    tail -n 60 "$work/game.out" >&2
  fi
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$log_reader_pid" ]; then kill "$log_reader_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE: ends the script with the message, where the script was when it failed
# (script_place), how the game ended, or that it is still running or never started (game_end),
# and the ends of the game's output and of its log.
fail() {
  failed=yes
  echo "FAIL: $*" >&2
  echo "  at $(script_place)" >&2
  echo -n "  the game: " >&2
  game_end >&2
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

# script_place: the script's line that the failure (or the wait that failed) was called from, and
# the functions it went through there, leaving out those that only wait and fail.
script_place() {
  local i last=$((${#FUNCNAME[@]} - 1)) through=""
  for ((i = last - 1; i >= 1; i--)); do
    case ${FUNCNAME[i]} in
      fail | wait_over | wait_until | deadline_* | within_deadline) ;;
      *) through+="${through:+, }${FUNCNAME[i]}" ;;
    esac
  done
  echo "${BASH_SOURCE[last]##*/} line ${BASH_LINENO[last - 1]}${through:+ (in $through)}"
}

# game_end: prints how the script's last game ended ("exit status N", "killed by signal N
# (SIGNAME)"), or that it is still running or was never started. A game that has ended is waited
# for here unless wait_for_exit did it already, so it must run in the script's own shell, not in a
# $(...). Bash gives a game killed by signal N the status 128 + N, which the game never ends with
# itself.
game_end() {
  local status=${game_status:-} state=""
  if [ -n "$game_pid" ]; then
    # A game that has ended but was not yet reaped still has its entry, in state Z.
    { read -r state <"/proc/$game_pid/stat"; } 2>/dev/null || true
    state=${state##*) }
    if [ -n "$state" ] && [ "${state%% *}" != Z ]; then
      echo "still running (process $game_pid)"
      return
    fi
    if [ "$BASHPID" != "$$" ]; then
      echo "ended (its status is known to the script's own shell only)"
      return
    fi
    status=0
    wait "$game_pid" 2>/dev/null || status=$?
    game_status=$status
    game_pid=""
  fi
  if [ -z "$status" ]; then
    echo "never started"
  elif [ "$status" -gt 128 ]; then
    echo "killed by signal $((status - 128)) (SIG$(kill -l $((status - 128)) 2>/dev/null || echo '?'))"
  else
    echo "exit status $status"
  fi
}

# The games draw with one software-rendering thread (llvmpipe; other drivers ignore the variable).
# They render as fast as they can, and with a thread per core they would take every core for the
# whole run; one thread is plenty for what the tests look at, and leaves time to the build that
# test.sh runs beside them.
export LP_NUM_THREADS=${LP_NUM_THREADS:-1}

# ---- The game's log ----------------------------------------------------------------------------
# One reader (game_log.py) follows "Console.RTF" in the working folder for the whole script, across
# games started one after the other, and reads only what was added. log_poll asks it and sets:
#   log_lines     the log's lines so far (any line: start-up, console, frames);
#   log_frames    the frames the game has begun; at warning level 3 each frame starts with its
#                 information line "zvEngine: Using NAME for SECONDS seconds" (NAME the current
#                 main-loop process, SECONDS how long it had been current), then reads its input;
#   log_switches  how often the current main-loop process has changed (also from one menu page to
#                 the other: both are named "Main", and the newer one's time starts again); changes
#                 made in one frame count as one, as only the last of them shows in a frame line;
#   log_name      the current main-loop process ("-" before the first frame);
#   log_ms        how long it had been current at the newest frame, in milliseconds;
#   log_clock     the game's own time that its frame lines have shown passing, in milliseconds:
#                 each frame adds the frame time it measured, at most half a second (the most the
#                 flight takes from one frame); it stands still without frames.
coproc GAME_LOG { exec "$py" "$e2e_lib/game_log.py" "$work/Console.RTF"; }
log_reader_pid=$GAME_LOG_PID
log_ask=${GAME_LOG[1]}
log_answer=${GAME_LOG[0]}
log_poll() {
  echo >&"$log_ask"
  read -r log_lines log_frames log_switches log_name log_ms log_clock <&"$log_answer" ||
    fail "the reader of the game's log stopped answering"
}

# frames: prints how many frames the game has begun.
frames() {
  log_poll
  echo "$log_frames"
}
# current NAME: NAME is the current main-loop process.
current() {
  log_poll
  [ "$log_name" = "$1" ]
}
# current_name: prints the current main-loop process.
current_name() {
  log_poll
  echo "$log_name"
}
# current_for NAME SECONDS: NAME is current and has been for SECONDS or more of its own time.
current_for() {
  milliseconds "$2"
  log_poll
  [ "$log_name" = "$1" ] && [ "$log_ms" -ge "$ms" ]
}
# switches: prints how often the current main-loop process has changed so far.
switches() {
  log_poll
  echo "$log_switches"
}
# switched_since N: the current main-loop process has changed since switches printed N.
switched_since() {
  log_poll
  [ "$log_switches" -gt "$1" ]
}
# frames_reached N: the game has begun N frames or more in all.
frames_reached() {
  log_poll
  [ "$log_frames" -ge "$1" ]
}
# has_line TEXT: a line of Console.RTF ends with TEXT.
has_line() {
  grep -aqF "$1\\par" "$work/Console.RTF" 2>/dev/null
}
# microseconds SECONDS: sets us to the decimal number of seconds (a time of day from
# $EPOCHREALTIME, or a length) in microseconds; milliseconds SECONDS sets ms likewise.
microseconds() {
  local whole=${1%%.*} part=""
  [ "$whole" = "$1" ] || part=${1#*.}
  part=${part}000000
  us=$((10#${whole:-0} * 1000000 + 10#${part:0:6}))
}
milliseconds() {
  microseconds "$1"
  ms=$((us / 1000))
}

# ---- The one way of waiting --------------------------------------------------------------------
# nap: a tenth of a second, without starting a program (a poll on a busy machine should cost little).
mkfifo "$work/.nap"
exec {nap_fd}<>"$work/.nap"
rm -f "$work/.nap"
nap() {
  read -r -t 0.1 -u "$nap_fd" _ || true
}

# main_thread_ticks PID: sets ticks to the processor time used so far by the process's main thread
# (the one that runs the game's frames, its start-up and its movie). Status 1 once it is gone.
main_thread_ticks() {
  local stat
  { read -r stat <"/proc/$1/task/$1/stat"; } 2>/dev/null || return 1
  # Past the name in parentheses: the state is field 3, user and system time fields 14 and 15.
  set -- ${stat##*) }
  ticks=$((${12} + ${13}))
}

# wait_until -f FRAMES [-t MILLISECONDS] CHECK...: runs the command CHECK until it succeeds. Status
# 1 when, first, one of the stop rules (wait_over) ends the wait; the script fails at its deadline.
# A state that comes with frames (an input taken, a line logged in the frame that makes it) needs
# -f alone; one that the game's own time brings (a fade, a screen's timer) needs -t too, as a busy
# machine runs fewer frames in a second of the game's time and a fast one more.
# A game that keeps drawing adds a log line every frame, so that only the frames end a wait that
# it never satisfies: a wait on the game without -f is a fault of the script. The frames and the
# clock are read from the frame lines, which the game logs at warning level 3.
# wait_until -p PID CHECK...: the same for another process (the display server, a program holding
# a port), which runs no frames: it ends with the process or when nothing moves.
# $wait_end and $wait_why then say what ended the wait; wait_why ends with the last lines the
# check printed (kept in a file: a check runs in this shell, as it may set variables). CHECK runs
# once more after the process ended, so a check for the game's end succeeds, and the frames and the
# clock are read before CHECK runs, so a state that came with the last frame counted is seen.
idle_limit=60
still_frames=100
# The script's deadline in seconds on the machine's clock since it started ($SECONDS): past the
# longest run seen (the new player's whole path, beside 16 busy loops, took more than ten minutes)
# and below ctest's 1,800, leaving time for the failure's output and the clean-up.
deadline=1500
check_out="$work/.check.out"
wait_until() {
  local frame_limit="" time_limit="" watched=$game_pid first_frames first_clock last_lines
  local last_ticks=-1 idle_since=$SECONDS seen clock clock_seen clock_moved
  while :; do
    case $1 in
      -f) frame_limit=$2; shift 2 ;;
      -t) time_limit=$2; shift 2 ;;
      -p) watched=$2; shift 2 ;;
      *) break ;;
    esac
  done
  [ -n "$frame_limit" ] || [ "$watched" != "$game_pid" ] || fail "a wait on the game without a frame limit: $*"
  log_poll
  first_frames=$log_frames
  first_clock=$log_clock
  clock_seen=$log_clock
  clock_moved=$log_frames
  last_lines=$log_lines
  while :; do
    log_poll
    seen=$log_frames
    clock=$log_clock
    "$@" >"$check_out" 2>&1 && return 0
    if wait_over "$@"; then
      [ "$wait_end" = ended ] && "$@" >"$check_out" 2>&1 && return 0
      wait_why+=$(check_said)
      return 1
    fi
    nap
  done
}

# wait_over CHECK...: the stop rules of wait_until, which calls it after each failed check, with
# its own variables. Status 0, with wait_end and wait_why set, when the wait must end:
#   - the process ended: wait_end=ended;
#   - the game began FRAMES frames since the wait began and, with -t, its own clock ($log_clock)
#     ran MILLISECONDS since then too: wait_end=frames;
#   - with -t, the game's clock stood still for still_frames of the FRAMES or more frames it began
#     (a time scale of 0): wait_end=still;
#   - nothing moved for idle_limit seconds, no line added to the game's log and no processor time
#     used by the process's main thread (it hangs, or it starts up or plays its movie without
#     frames and never gets to them): wait_end=stalled.
# Past the script's deadline the script fails instead.
wait_over() {
  if ! main_thread_ticks "$watched"; then
    wait_end=ended
    wait_why="the game ended"
    [ "$watched" = "$game_pid" ] || wait_why="process $watched ended"
    return 0
  fi
  if [ "$clock" != "$clock_seen" ]; then
    clock_seen=$clock
    clock_moved=$seen
  fi
  if [ -n "$frame_limit" ] && [ "$seen" -ge $((first_frames + frame_limit)) ]; then
    if [ -z "$time_limit" ] || [ $((clock - first_clock)) -ge "$time_limit" ]; then
      wait_end=frames
      wait_why="$(wait_ran) without it"
      return 0
    fi
    if [ $((seen - clock_moved)) -ge "$still_frames" ]; then
      wait_end=still
      wait_why="$(wait_ran) without it: its clock stood still for the last $((seen - clock_moved)) frames"
      return 0
    fi
  fi
  if [ "$log_lines" != "$last_lines" ] || [ "$ticks" != "$last_ticks" ]; then
    last_lines=$log_lines
    last_ticks=$ticks
    idle_since=$SECONDS
  elif [ $((SECONDS - idle_since)) -ge "$idle_limit" ]; then
    wait_end=stalled
    wait_why="nothing moved for $idle_limit seconds: no line in the log, no processor time used"
    return 0
  fi
  [ "$SECONDS" -lt "$deadline" ] || deadline_passed "$*; in the wait $(wait_ran)$(check_said)"
  return 1
}

# wait_ran: what the game ran since the wait began (in wait_over).
wait_ran() {
  echo -n "the game began $((seen - first_frames)) frames"
  [ -z "$time_limit" ] || echo -n " and ran $(seconds_text $((clock - first_clock))) s of its own time"
}

# check_said: the last lines the check printed, as the end of a reason ("" when it printed none).
check_said() {
  local said
  said=$(tail -n 3 "$check_out" 2>/dev/null | tr -s '\n' ' ') || true
  said=${said% }
  [ -z "$said" ] || echo "; the check said: ${said:0:400}"
}

# deadline_passed WHAT: fails saying that the script's deadline passed while it waited for WHAT
# (fail adds where it waited).
deadline_passed() {
  fail "the script's deadline passed: $SECONDS s on the machine's clock since it started (its limit" \
    "$deadline s), still waiting for: $*"
}

# deadline_left WHAT: sets left to the whole seconds left before the script's deadline, or fails as
# deadline_passed WHAT when none are.
deadline_left() {
  left=$((deadline - SECONDS))
  [ "$left" -gt 0 ] || deadline_passed "$1"
}

# within_deadline WHAT COMMAND...: runs COMMAND, a program that waits by itself (the movie
# watcher), until the script's deadline at most, and returns its status; fails as deadline_passed
# WHAT when the deadline ended it.
within_deadline() {
  local what=$1 status=0
  shift
  deadline_left "$what"
  timeout -k 5 "$left" "$@" || status=$?
  [ "$status" != 124 ] && [ "$status" != 137 ] || deadline_passed "$what"
  return "$status"
}

# seconds_text MILLISECONDS: prints them as seconds with one decimal.
seconds_text() {
  echo "$(($1 / 1000)).$(($1 / 100 % 10))"
}

# The frames and the milliseconds of the game's own time within which the game's own timing brings
# a state that a script waits for: a fade of a second or two, the load screen's counted frames, a
# login over the loopback device, a window mapped before the first frame. Ample: a wait whose state
# comes ends as soon as it is there, and one whose state never comes ends after this.
due_frames=30
due_ms=10000
# wait_due CHECK...: waits for such a state.
wait_due() {
  wait_until -f "$due_frames" -t "$due_ms" "$@"
}

# wait_frames N [or_exit]: waits until the game has begun N more frames, so that it has read what
# was sent before; fails when it ends first (unless or_exit is given: then its end ends the wait
# too) or when nothing moves.
wait_frames() {
  log_poll
  wait_until -f "$1" frames_reached $((log_frames + $1)) && return 0
  [ "${2:-}" = or_exit ] && [ "$wait_end" = ended ] && return 0
  fail "$1 frames did not come: $wait_why"
}

# play_for SECONDS: lets the game run SECONDS of its own time ($log_clock) in one frame or more, as
# a player holds a key or waits between two moves: what the game does in that time (a climb, a
# turn, a slider's rise) is the same however many frames a busy or an idle machine runs in it.
# Fails when the game ends, stalls or its clock stands still.
play_for() {
  milliseconds "$1"
  wait_until -f 1 -t "$ms" false || [ "$wait_end" = frames ] ||
    fail "the game did not run $1 s of its own time: $wait_why"
}

# wait_current_for NAME SECONDS: waits until NAME has been current for SECONDS of its own time;
# fails (with WHAT, when given, as what did not happen) once the game has run that much of its time
# and a second more without it.
wait_current_for() {
  milliseconds "$2"
  wait_until -f "$taken_frames" -t $((ms + 1000)) current_for "$1" "$2" ||
    fail "${3:-$1 was not current for $2 s}: $wait_why"
}

# ---- Display and working folder ----------------------------------------------------------------
# Each script gets a virtual display of its own, so several can run side by side without sharing
# the keyboard focus, the pointer or what lies over their windows. Xvfb picks a free display
# number and writes it once it accepts connections. Without Xvfb the given display is used.
# -noreset: by default the server resets when its last client leaves (the probe below), and a
# game connecting during that reset finds no display. A busy machine can take many seconds to
# start it. -r: no key auto-repeat, so a key the script holds (or one whose
# release comes late on a busy machine) reaches the game as one press, never as several.
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 5>"$work/display" >/dev/null 2>&1 {log_ask}>&- {log_answer}<&- &
  xvfb_pid=$!
  wait_until -p "$xvfb_pid" test -s "$work/display" || { echo "FAIL: Xvfb did not start: $wait_why" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  rm -f "$work/display"
  wait_until -p "$xvfb_pid" xdotool getdisplaygeometry ||
    { echo "FAIL: the display $DISPLAY does not answer: $wait_why" >&2; exit 1; }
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

# ---- The game ----------------------------------------------------------------------------------
# start_game ARGS...: runs the game in the background (without the script's own pipes); the waits
# and the clean-up make sure it never outlives the script. Each game writes a log of its own: the
# last one's is removed first, and the reader starts again from nothing. A script that sets
# game_launcher (a command and its arguments, such as a limit on the process) starts the game
# through it; the launcher must exec the game, so that the game keeps its process.
game_launcher=()
start_game() {
  rm -f "$work/Console.RTF"
  log_poll
  "${game_launcher[@]}" "$game" "$@" >"$work/game.out" 2>&1 {log_ask}>&- {log_answer}<&- {nap_fd}<&- &
  game_pid=$!
}

# wait_for_window: sets window to the id of the game's window once it is mapped.
window=""
game_window() {
  window=$(xdotool search --onlyvisible --pid "$game_pid" --name '^Rotorwatch$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ]
}
wait_for_window() {
  wait_due game_window || fail "no window named Rotorwatch appeared: $wait_why"
}

# game_gone: the game has ended.
game_gone() {
  ! kill -0 "$game_pid" 2>/dev/null
}

# wait_for_exit: waits until the game has ended and sets game_status. The game's main loop has
# ended (or never began): no more than the frames of an input may begin before it is gone; its
# shut-down runs no frames and may take long on a busy machine.
game_status=""
wait_for_exit() {
  wait_until -f "$taken_frames" game_gone || fail "the game did not end: $wait_why"
  game_status=0
  wait "$game_pid" || game_status=$?
  game_pid=""
}

# shutting_down: the game's main loop has ended ("Shutting down..." is logged right after it), or
# the game is gone.
shutting_down() {
  has_line "Shutting down..." || game_gone
}

# close_game: the window manager's close request, judged as an input: sent once, the game must
# take it (its main loop ends) within the frames an input needs, and then end.
close_game() {
  act '"$py" "$e2e_lib/close_window.py" "$window"' shutting_down ||
    fail "the game did not take the close request: $wait_why"
  wait_for_exit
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

# ---- Input -------------------------------------------------------------------------------------
# The frames a running game needs to take an input that xdotool sent (and the X server holds) by
# the time of a look at the log: the game fetches its window's events at the end of each frame and
# reads them in the input step of the next, so the frame begun after the look has fetched it and
# the one after that has read it; a screen it switched to logs its own line within that frame, so
# the frame after shows it. One frame more is kept in hand.
taken_frames=4

# focus: gives the game's window ($window) the keyboard focus.
focus() {
  wait_due focused || fail "the window never got the keyboard focus: $wait_why"
}
focused() {
  xdotool windowfocus "$window" 2>/dev/null || true
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}

# act [-t MILLISECONDS] ACTION CHECK...: runs the command line ACTION once and waits until CHECK
# succeeds; status 1 (the reason in $wait_why) when ACTION failed, or when the game has begun
# taken_frames frames since (and, with -t, run MILLISECONDS of its own time) without it, or ended or
# stalled first. For inputs that a test is about: an input the game did not take is a failure.
# CHECK must come true in the frame that takes the input (a change of the current screen, a log
# line, a file written) or, for the game's end, in its shut-down; -t for an input whose effect the
# game shows only after a time of its own (a fade before the next screen).
act() {
  local bound=(-f "$taken_frames")
  if [ "$1" = -t ]; then
    bound+=(-t "$2")
    shift 2
  fi
  local action=$1
  shift
  if ! eval "$action"; then
    wait_end=action
    wait_why="'$action' failed"
    return 1
  fi
  wait_until "${bound[@]}" "$@"
}

# act_until [-t MILLISECONDS] ACTION CHECK...: as act, but an input the game did not take is sent
# again, four times more at most, and each time a line says so. For inputs a test needs on its way
# and is not about, such as a key that may come before the screen that takes it. Status 1 when
# CHECK never came true ($wait_why says why the last try ended).
act_until() {
  local bound=() try
  if [ "$1" = -t ]; then
    bound=(-t "$2")
    shift 2
  fi
  local action=$1
  shift
  for try in 1 2 3 4 5; do
    act "${bound[@]}" "$action" "$@" && return 0
    [ "$wait_end" = frames ] && [ "$try" != 5 ] || return 1
    echo "act_until: '$action' was not taken ($wait_why); sending it again" >&2
  done
}

# hold_key KEY: presses the key, holds it while the game begins the frames to see it down, and
# releases it.
hold_key() {
  xdotool keydown "$1"
  wait_frames "$taken_frames"
  xdotool keyup "$1"
}

# key KEY: one press and release of the key, then the frames to take it, so that the next key comes
# in a frame of its own (a screen takes one press of a key per frame).
key() {
  xdotool key "$1"
  wait_frames "$taken_frames"
}

# ---- The graphical console ---------------------------------------------------------------------
# console_echoes TEXT: how many lines of Console.RTF are the console's echo of the typed TEXT (which
# it upper-cases).
console_echoes() {
  local count
  count=$(grep -acF "\\cf0 ${1^^}\\par" "$work/Console.RTF" 2>/dev/null) || true
  echo "${count:-0}"
}
# at_least COUNT N WHAT: a check on a count: prints "COUNT WHAT", what the check saw, for a wait's
# reason, and succeeds when COUNT (none counts as 0) is N or more.
at_least() {
  echo "${1:-0} $3"
  [ "${1:-0}" -ge "$2" ]
}
# echoed_more TEXT N: the console has echoed TEXT more than N times (it prints how often it has).
echoed_more() {
  at_least "$(console_echoes "$1")" $(($2 + 1)) "echoes of ${1^^} in the console"
}

# console_type TEXT: types the line into the console and, once the game has taken the characters,
# presses Enter.
console_type() {
  xdotool type --delay 60 "$1"
  wait_frames "$taken_frames"
  xdotool key Return
}

# console_line TEXT: types the line into the open console, presses Enter and waits until the
# console has echoed it into Console.RTF.
console_line() {
  local before
  before=$(console_echoes "$1")
  console_type "$1"
  wait_until -f "$taken_frames" echoed_more "$1" "$before" || fail "the console did not take the line '$1': $wait_why"
}

# wait_for_line TEXT: waits until Console.RTF holds the line, which comes in the frame that takes
# what makes it (a console line, a key).
wait_for_line() {
  wait_until -f "$taken_frames" has_line "$1" || fail "no line '$1' in Console.RTF: $wait_why"
}

# Opens the console and types MEMREPORT, which does nothing but is echoed; repeated until the
# echo reaches Console.RTF, so the lines after it go to a console that is open. (The first text
# xdotool types also remaps the X keyboard, and what arrives with that change can be lost.) In the
# menus each round starts with Esc, so that a console left open closes and opens again and a
# Return that reached the menu instead is taken back; in a game (argument "game") Esc would open
# the main menu, so a round without its echo is followed by one grave more. Each round after the
# first is announced.
console_ready() {
  local in_game=${1:-} before round
  for round in $(seq 10); do
    [ "$round" = 1 ] || echo "console_ready: the console did not echo MEMREPORT; round $round" >&2
    if [ -z "$in_game" ]; then
      key Escape
    fi
    key grave
    before=$(console_echoes memreport)
    console_type "memreport"
    wait_until -f "$taken_frames" echoed_more memreport "$before" && return 0
  done
  fail "the console never ran a typed line: the last round's echo of MEMREPORT did not come: $wait_why"
}

# ---- The port and the way into a game ----------------------------------------------------------
# need_game_port: for a script whose game listens on port 1413. In a namespace of its own the port
# is the script's. Otherwise the scripts that need it take turns, through a lock file that every
# test run on the machine shares (held until the script ends), and a port still taken then belongs
# to another program: the test fails saying so, instead of failing later in the game's place.
need_game_port() {
  [ -n "${ZV_E2E_OWN_NETNS:-}" ] && return 0
  local lock=/tmp/zv-e2e-port-1413.lock
  [ -e "$lock" ] || (umask 0 && : >>"$lock") 2>/dev/null || true
  exec 9<"$lock" || fail "cannot open $lock"
  deadline_left "the lock $lock (another test's game uses port 1413)"
  flock -w "$left" 9 || deadline_passed "the lock $lock (another test's game uses port 1413)"
  "$py" -c '
import socket
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 1413))
s.listen(1)
' 2>/dev/null || fail "port 1413 is taken by another program (a game already running?); this test needs it free"
}

# open_pilot_choice: the game started windowed without the intro at log level 3, its main menu on
# the screen, and Enter on "Single Player" (the selected item) opens the pilot choice. Sets $window.
open_pilot_choice() {
  start_game -F -M -W3
  wait_for_window
  focus
  wait_due "$py" "$e2e_lib/main_menu.py" "$window" || fail "the main menu did not appear: $wait_why"
  act 'xdotool key Return' current SP || fail "Enter on Single Player did not open the pilot choice: $wait_why"
}

# click_left_pilot: on the pilot choice, the cursor over the left pilot's panel of the screen
# mask and a click, which confirms the pilot under the cursor; the screen fades to black for a
# second of its own time and then starts the load screen. A click not taken leaves the screen as
# it is: when the game has run two seconds of its time without the load screen, the click is made
# again (one during the fade does nothing), and a line says so.
click_left_pilot() {
  xdotool mousemove --window "$window" 250 300
  wait_frames 2
  xdotool mousemove --window "$window" 252 302
  wait_frames "$taken_frames"
  act_until -t 2000 'xdotool click 1' loading || fail "choosing a pilot did not start the load screen: $wait_why"
}
loading() {
  grep -aq 'Using LoadScreen for' "$work/Console.RTF"
}

# fly_left_pilot: the left pilot chosen with a click; then the load screen, the hand-over to the
# client application and the world on the screen.
fly_left_pilot() {
  click_left_pilot
  wait_due handed_over || fail "the game was never handed over to the client application: $wait_why"
  ! port_refused || fail "port 1413 is taken by another program: the game's server could not listen on it"
  wait_due "$py" "$e2e_lib/game_view.py" "$window" || fail "the world did not appear: $wait_why"
}
handed_over() {
  current ClientApp || port_refused
}
port_refused() {
  grep -aq 'its server cannot listen on port 1413' "$work/Console.RTF"
}
