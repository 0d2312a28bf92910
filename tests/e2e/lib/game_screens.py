#!/usr/bin/env python3
"""Reads parts of the game's pictures that the whole-game test checks.

Usage: game_screens.py WINDOW_ID score
         prints how many pixels of the score panel's points text are white (the text of a
         bigger score has more of them: "0" against "150")
       game_screens.py WINDOW_ID highscore ROW
         exit status 0 when row ROW of the high-score table is drawn in red and the column
         headers above it in white
       game_screens.py WINDOW_ID picture
         exit status 0 when the window shows a textured picture (many colours, not one clear)
The pictures are 800 x 600; other window sizes are scaled to that.
"""
import collections
import sys

from main_menu import pixel
from window_pixels import read_window


def sample(picture, x0, y0, x1, y1, step=1):
    """The colours of the 800 x 600 picture's rectangle [x0, x1) x [y0, y1)."""
    width, height, rows = picture
    return [pixel(rows, int(x * width / 800), int(y * height / 600))
            for y in range(y0, y1, step) for x in range(x0, x1, step)]


def white(c):
    return min(c) >= 0xF0


def red(c):
    return c[0] >= 0xC0 and c[1] <= 0x60 and c[2] <= 0x60


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    picture = read_window(int(sys.argv[1], 0))
    if picture is None:
        return 1
    what = sys.argv[2]
    if what == "score":
        # The points: large white digits ending 10 pixels from the right edge, 26 from the top.
        print(sum(1 for c in sample(picture, 560, 26, 792, 72) if white(c)))
        return 0
    if what == "highscore":
        row = int(sys.argv[3])
        top = 125 + 20 * row
        names = sample(picture, 40, top, 760, top + 18)
        headers = sample(picture, 40, 100, 760, 118)
        reds, whites = sum(1 for c in names if red(c)), sum(1 for c in headers if white(c))
        print("row %d: %d red pixels; headers: %d white pixels" % (row, reds, whites))
        return 0 if reds >= 20 and whites >= 20 else 1
    if what == "picture":
        colours = collections.Counter(sample(picture, 0, 0, 800, 600, 4))
        print("%d colours" % len(colours))
        return 0 if len(colours) >= 100 else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
