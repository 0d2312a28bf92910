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
The picture must show the menus' background first. Each page draws its item labels, item i's text
with its top-left corner at 60 + 10 i, 203 + 40 i over the dark left part of the background, in
the item font's grey (0.75 of white, 0.375 for a disabled item) with grey glows added on top. The
options menu has four items, all enabled, so its labels are in the rows of items 0 to 3 and none
in the rows of items 4 and 5; the main menu has six, a label in every row but that of item 1
("Resume Game"), which is greyed while no game runs. Exit status 1 when no menu page is shown or
neither can be told (the reason, with what each row holds, on stdout).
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


# The light grey of an enabled label's strokes: the item font's 0.75 of white (191), drawn opaque,
# less the 2 that the screen's gamma ramp at the default brightness takes off at most. The glows add
# grey on top, so the strokes stay grey (their channels within the ramp's rounding of each other).
# Nothing else in the menus' left part is a grey that light: the background is dark blue, its
# light shafts are bluish, and the cursor, the one white there, covers about a hundred pixels.
LABEL_GREY = 0xBB
# A label covers about a thousand such pixels of its row or more (in DejaVu Sans Bold, 974 for
# "Exit", the shortest); the descenders of the row above and the cursor together cover fewer than
# three hundred.
LABEL_PIXELS = 300


def label_grey(c):
    return min(c) >= LABEL_GREY and max(c) - min(c) <= 3


def label_row(picture, item):
    """(pixels, first) for the row of the menu page's item: the pixels of a label's grey in the row
    (the 40 lines from the item text's top, from 2 pixels left of its corner over the width of the
    longest label), and the column of the leftmost of them in the row's middle lines (below the
    row above's descenders), relative to the corner; first is None without any."""
    width, height, rows = picture
    left, top = 60 + 10 * item, 203 + 40 * item
    pixels, first = 0, None
    for y in range(top, top + 40):
        for x in range(left - 2, left + 340):
            if label_grey(pixel(rows, int(x * width / 800), int(y * height / 600))):
                pixels += 1
                if top + 10 <= y < top + 30 and (first is None or x - left < first):
                    first = x - left
    return pixels, first


def labelled(row):
    """The row holds a label that begins at the item's corner (its first letter's side bearing
    at most 12 pixels to the right): a label of the item slid in all the way."""
    pixels, first = row
    return pixels >= LABEL_PIXELS and first is not None and -2 <= first <= 12


def menu_page(picture):
    """('main' or 'options', '') for the page whose items have slid in, else (None, reason).
    Without the menus' background a picture has no labels either (a black screen), and a page
    drawn without its labels shows the background alone."""
    shown, reason = shows_main_menu(picture)
    if not shown:
        return None, "no menu page: " + reason
    rows = [label_row(picture, item) for item in range(6)]
    has = [labelled(row) for row in rows]
    if all(has[:4]) and all(pixels < LABEL_PIXELS for pixels, _ in rows[4:]):
        return "options", ""
    if has[0] and all(has[2:]):
        return "main", ""
    return None, "the menus' background without the labels of either page; in the rows of items " \
        "0 to 5, pixels of a label's grey and the first one's column from the item's corner: " + \
        ", ".join("%d at %s" % row for row in rows)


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
