#!/usr/bin/env python3
"""Checks that an X window shows the main menu (fully faded in), and tells the two menu pages apart.

Usage: main_menu.py WINDOW_ID [X Y WIDTH HEIGHT]
(the rectangle is where the 800x600 picture lies in the window, the whole window by default).
The main menu is recognised by what its background always shows whatever item is selected: the
light frame around the item pictures (its top-left corner at 486,175 of the 800x600 picture),
the dark hills along the bottom, a textured picture (many colours) and no white clear. The options
menu has the same background.
Exit status 0 when it does, 1 otherwise (the reason on stdout).

Usage: main_menu.py WINDOW_ID page
Prints "main" or "options": which menu page the window shows once the page's items have slid in.
The picture must show the menus' background first. The main menu has six items and the options
menu four, so only the main menu has a label in the rows of items 4 and 5 (item i's text has its
top-left corner at 60 + 10 i, 203 + 40 i, over the dark left part of the background). Exit status
1 when no menu page is shown or neither can be told (the reason on stdout).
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


def label_pixels(picture, item):
    """The light pixels (a label's grey or glow, never the background there) in the row of the
    menu page's item, over the width of a short label."""
    width, height, rows = picture
    left, top = 60 + 10 * item, 203 + 40 * item
    return sum(1 for y in range(top, top + 36) for x in range(left, left + 140)
               if min(pixel(rows, int(x * width / 800), int(y * height / 600))) >= 0x90)


def menu_page(picture):
    """('main' or 'options', '') for the page whose items have slid in, else (None, reason).
    Without the menus' background a picture has no labels in those rows either (a black screen)."""
    shown, reason = shows_main_menu(picture)
    if not shown:
        return None, "no menu page: " + reason
    # The shortest label ("Exit") has over a thousand light pixels in its row, the cursor far fewer.
    labelled = [label_pixels(picture, item) >= 300 for item in (4, 5)]
    if all(labelled):
        return "main", ""
    if not any(labelled):
        return "options", ""
    return None, "light pixels in the rows of items 4 and 5: %d, %d" % (label_pixels(picture, 4),
                                                                      label_pixels(picture, 5))


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "page":
        picture = read_window(int(sys.argv[1], 0))
        if picture is None:
            return 1
        page, reason = menu_page(picture)
        print(page or reason)
        return 0 if page else 1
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
