#!/usr/bin/env python3
"""Watches the intro movie in an X window from one process, so that a loaded machine does not
pay a program start per look.

Usage: watch_movie.py WINDOW_ID enter|close
  Waits for a movie picture (many colours, mostly not white), then for a different movie picture.
  enter: presses Enter in the window and waits until the window shows the main menu (which
         follows the movie); exit 0 when that happens within 15 seconds (a loaded machine is slow).
  close: asks the window to close and checks that the movie still plays afterwards.
Exit status: 0 as above, 1 on a failure (message on stderr), 3 when the movie ended by itself
before the action could be taken (the caller may try again).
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
    width, height, rows = picture
    data = b"".join(rows)
    pixels = array.array("I")
    pixels.frombytes(data)
    colours = collections.Counter()
    for value, count in collections.Counter(pixels).items():
        colours[value & 0xFFFFFF] += count
    # White as the screen shows it: the gamma ramp at the default brightness maps 255 to 253.
    white = sum(count for value, count in colours.items() if min(value & 0xFF, (value >> 8) & 0xFF, value >> 16) >= 0xFB)
    menu = shows_main_menu(picture)[0]
    return hashlib.sha1(data).hexdigest(), 100 * white // (width * height), len(colours), menu


def is_movie(seen):
    return seen is not None and seen[1] < 50 and seen[2] > 50 and not seen[3]


def wait_for(window, test, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        seen = look(window)
        if test(seen):
            return seen
        time.sleep(0.05)
    return None


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("enter", "close"):
        print(__doc__, file=sys.stderr)
        return 2
    window = int(sys.argv[1], 0)
    # On a loaded machine a short movie can be over before the first look: the main menu is
    # then on the screen already.
    first = wait_for(window, lambda seen: is_movie(seen) or (seen is not None and seen[3]), 30)
    if first is None:
        print("no movie picture appeared", file=sys.stderr)
        return 1
    if not is_movie(first):
        return 3
    changed = wait_for(window, lambda seen: seen is None or not is_movie(seen) or seen[0] != first[0], 3)
    if changed is None:
        print("the movie's picture does not change", file=sys.stderr)
        return 1
    if not is_movie(changed):
        return 3
    if sys.argv[2] == "enter":
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window), "key", "Return"], check=True)
        if wait_for(window, lambda seen: seen is not None and seen[3], 15) is None:
            print("Enter did not stop the movie", file=sys.stderr)
            return 1
        return 0
    if not close_window(window):
        print("cannot send the close request", file=sys.stderr)
        return 1
    time.sleep(0.2)
    return 0 if is_movie(look(window)) else 3


if __name__ == "__main__":
    sys.exit(main())
