#!/usr/bin/env python3
"""Checks that an X window shows the game's world rather than a menu or the load screen.

Usage: game_view.py WINDOW_ID
The game view is a lit scene: the top third of the picture (sky or the grey clear behind the
world) is bright on average, while the menus and the load screen are dark there; and the picture
has many colours. Exit status 0 when it does, 1 otherwise (the reason on stdout).
"""
import sys

from main_menu import pixel, shows_main_menu
from window_pixels import read_window


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    picture = read_window(int(sys.argv[1], 0))
    if picture is None:
        return 1
    width, height, rows = picture
    if shows_main_menu(picture)[0]:
        print("the main menu is up")
        return 1
    top = [pixel(rows, x, y) for y in range(0, height // 3, 8) for x in range(0, width, 8)]
    brightness = sum(sum(c) for c in top) / (3 * len(top))
    colours = {pixel(rows, x, y) for y in range(0, height, 4) for x in range(0, width, 4)}
    if brightness < 0x80:
        print("the top of the picture is dark (%d)" % brightness)
        return 1
    if len(colours) < 200:
        print("only %d colours" % len(colours))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
