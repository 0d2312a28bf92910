#!/usr/bin/env python3
"""Watches the intro movie in an X window from one process, so that a loaded machine does not
pay a program start per look.

Usage: watch_movie.py WINDOW_ID enter|close END
  END: the earliest time (seconds since the epoch) at which the movie could end by itself.
  Waits for a movie picture (many colours, mostly not white), then for a different movie picture.
  enter: presses Enter in the window and waits until the window shows the main menu, which follows
         the movie; exit 0 when that happens before END, so Enter stopped the movie.
  close: asks the window to close (exit 0 once the request is sent).
Exit status: 0 as above, 1 on a failure (message on stderr), 3 when the movie was over before the
action could be taken (the caller may try again).
"""
import array
import collections
import hashlib
import subprocess
import sys
import time

from close_window import close_window
from main_menu import shows_main_menu
from window_pixels import read_window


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


def wait_for(window, test, until):
    """(True, the first look that passes the test) before the time until, else (False, None). A
    look is None once the window is gone."""
    while time.time() < until:
        seen = look(window)
        if test(seen):
            return True, seen
        time.sleep(0.05)
    return False, None


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("enter", "close"):
        print(__doc__, file=sys.stderr)
        return 2
    window = int(sys.argv[1], 0)
    end = float(sys.argv[3])
    found, first = wait_for(window, lambda seen: is_movie(seen) or (seen is not None and seen[3]), end)
    if not found:
        print("no movie picture appeared", file=sys.stderr)
        return 1
    if not is_movie(first):
        return 3
    found, changed = wait_for(window, lambda seen: not is_movie(seen) or seen[0] != first[0], end)
    if not found:
        print("the movie's picture does not change", file=sys.stderr)
        return 1
    if not is_movie(changed):
        return 3
    if sys.argv[2] == "enter":
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", "Return"], check=True)
        found, _ = wait_for(window, lambda seen: seen is not None and seen[3], end)
        if not found:
            print("Enter did not stop the movie: no main menu before the movie could end by itself", file=sys.stderr)
            return 1
        return 0
    if not close_window(window):
        print("cannot send the close request", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
