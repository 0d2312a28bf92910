#!/usr/bin/env python3
"""Watches the intro movie in an X window from one process, so that a loaded machine does not
pay a program start per look.

Usage: watch_movie.py WINDOW_ID GAME_PID MOVIE SECONDS LAUNCHED enter|close
  MOVIE: the movie file the game plays; SECONDS: how long its pictures take; LAUNCHED: when the
  game was started (seconds since the epoch).
  The movie cannot have started before the game opened MOVIE: each look is preceded by a look at
  the game's open files, and the last time MOVIE was not among them (the launch when it always
  was) plus SECONDS is the earliest time at which the movie could end by itself, END.
  Waits for a movie picture (many colours, mostly not white), then for a different movie picture.
  enter: presses Enter in the window and waits until the window shows the main menu, which follows
         the movie; exit 0 when that happens before END, so Enter stopped the movie.
  close: asks the window to close, a second or more before END (exit 0 once the request is sent).
  Prints END and the time the action was taken. The waits for the first picture end when the
  game ends or nothing moves (no processor time used by its main thread for a minute); the later
  ones end at END.
Exit status: 0 as above, 1 on a failure (message on stderr), 3 when the movie may have been over
before the action could be taken (the caller may try again).
"""
import array
import collections
import hashlib
import os
import subprocess
import sys
import time

from close_window import close_window
from main_menu import shows_main_menu
from window_pixels import read_window

IDLE_LIMIT = 60


def look(window):
    """(digest, white percent, colour count, main menu shown) of the window's picture, or None."""
    picture = read_window(window)
    if picture is None:
        return None
    data = b"".join(picture[2])
    pixels = array.array("I")
    pixels.frombytes(data)
    # Every fifth pixel is plenty for the colour count and the share of white, and keeps a look
    # short on a loaded machine.
    colours = collections.Counter()
    for value, count in collections.Counter(pixels[::5]).items():
        colours[value & 0xFFFFFF] += count
    # White as the screen shows it: the gamma ramp at the default brightness maps 255 to 253.
    white = sum(count for value, count in colours.items() if min(value & 0xFF, (value >> 8) & 0xFF, value >> 16) >= 0xFB)
    menu = shows_main_menu(picture)[0]
    return hashlib.sha1(data).hexdigest(), 100 * white // sum(colours.values()), len(colours), menu


def is_movie(seen):
    return seen is not None and seen[1] < 50 and seen[2] > 50 and not seen[3]


def has_open(pid, path):
    """True when the process holds the file open, None when the process is gone."""
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return None
    for descriptor in descriptors:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, descriptor)) == path:
                return True
        except OSError:
            pass
    return False


def main_thread_ticks(pid):
    """Processor time used by the process's main thread, in clock ticks; None when it is gone."""
    try:
        with open("/proc/%d/task/%d/stat" % (pid, pid)) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return int(fields[11]) + int(fields[12])


class Watch:
    def __init__(self, window, pid, movie, seconds, launched):
        self.window = window
        self.pid = pid
        self.movie = os.path.realpath(movie)
        self.seconds = seconds
        self.unopened = launched  # the last time the movie was seen not yet opened

    def first_movie_picture(self):
        """The first look that shows a movie picture or the main menu; None when the game ended
        or nothing moved first."""
        ticks, moved = None, time.time()
        while True:
            now = time.time()
            opened = has_open(self.pid, self.movie)
            if opened is None:
                print("the game ended before a movie picture appeared", file=sys.stderr)
                return None
            if not opened:
                self.unopened = now
            seen = look(self.window)
            if is_movie(seen) or (seen is not None and seen[3]):
                return seen
            used = main_thread_ticks(self.pid)
            if used != ticks:
                ticks, moved = used, time.time()
            elif time.time() - moved >= IDLE_LIMIT:
                print("no movie picture appeared, and the game's main thread has not run for %d s" % IDLE_LIMIT,
                      file=sys.stderr)
                return None
            time.sleep(0.05)

    def end(self):
        return self.unopened + self.seconds

    def wait_for(self, test):
        """(True, the first look that passes the test) before the movie could end by itself,
        else (False, None). A look is None once the window is gone."""
        while time.time() < self.end():
            seen = look(self.window)
            if test(seen):
                return True, seen
            time.sleep(0.05)
        return False, None


def main():
    if len(sys.argv) != 7 or sys.argv[6] not in ("enter", "close"):
        print(__doc__, file=sys.stderr)
        return 2
    watch = Watch(int(sys.argv[1], 0), int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), float(sys.argv[5]))
    action = sys.argv[6]
    first = watch.first_movie_picture()
    if first is None:
        return 1
    if not is_movie(first) or time.time() >= watch.end():
        return 3
    found, changed = watch.wait_for(lambda seen: not is_movie(seen) or seen[0] != first[0])
    if not found:
        print("the movie's picture does not change", file=sys.stderr)
        return 1
    if not is_movie(changed):
        return 3
    taken = time.time()
    if action == "enter":
        subprocess.run(["xdotool", "windowfocus", "--sync", str(watch.window), "key", "Return"], check=True)
        found, _ = watch.wait_for(lambda seen: seen is not None and seen[3])
        if not found:
            print("Enter did not stop the movie: no main menu before the movie could end by itself", file=sys.stderr)
            return 1
    else:
        # A request sent in the movie's last second may come after its end.
        if taken >= watch.end() - 1:
            return 3
        if not close_window(watch.window):
            print("cannot send the close request", file=sys.stderr)
            return 1
    print("%.3f %.3f" % (watch.end(), taken))
    return 0


if __name__ == "__main__":
    sys.exit(main())
