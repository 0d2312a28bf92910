#!/usr/bin/env python3
"""Checks that an X window shows the main menu (fully faded in).

Usage: main_menu.py WINDOW_ID [X Y WIDTH HEIGHT]
(the rectangle is where the 800x600 picture lies in the window, the whole window by default).
The main menu is recognised by what its background always shows whatever item is selected: the
light frame around the item pictures (its top-left corner at 486,175 of the 800x600 picture),
the dark hills along the bottom, a textured picture (many colours) and no white clear.
Exit status 0 when it does, 1 otherwise (the reason on stdout).
"""
import collections
import sys

from window_pixels import read_window


def pixel(rows, x, y):
    row = rows[y]
    return row[4 * x + 2], row[4 * x + 1], row[4 * x]


def shows_main_menu(picture, region=None):
    """(True, '') when the picture shows the main menu, else (False, reason)."""
    width, height, rows = picture
    left, top, w, h = region if region else (0, 0, width, height)

    def at(px, py):
        return pixel(rows, left + int(px * w / 800), top + int(py * h / 600))

    frame = [at(486 + dx, 175 + dy) for dx in (-2, 0, 2) for dy in (-2, 0, 2)]
    if not any(min(c) > 0xA0 and c[2] >= c[0] for c in frame):
        return False, "no light picture frame at 486,175: %s" % ["%02x%02x%02x" % c for c in frame]
    hills = [at(x, 585) for x in range(20, 780, 40)]
    if not all(max(c) < 0x50 for c in hills):
        return False, "the bottom is not the dark hills: %s" % ["%02x%02x%02x" % c for c in hills]
    colours = collections.Counter()
    white = 0
    for y in range(top, top + h, 3):
        for x in range(left, left + w, 3):
            c = pixel(rows, x, y)
            colours[c] += 1
            if min(c) >= 0xFB:
                white += 1
    if len(colours) < 100:
        return False, "only %d colours" % len(colours)
    if white * 20 > sum(colours.values()):
        return False, "%d white samples" % white
    return True, ""


def main():
    if len(sys.argv) not in (2, 6):
        print(__doc__, file=sys.stderr)
        return 2
    picture = read_window(int(sys.argv[1], 0))
    if picture is None:
        return 1
    region = [int(v) for v in sys.argv[2:6]] if len(sys.argv) == 6 else None
    ok, reason = shows_main_menu(picture, region)
    if not ok:
        print(reason)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
