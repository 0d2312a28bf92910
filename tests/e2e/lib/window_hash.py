#!/usr/bin/env python3
"""Prints a digest of an X window's picture, the share of its pixels that are white and how many
colours it has.

Usage: window_hash.py WINDOW_ID   (decimal or 0x hex; DISPLAY names the X server)
Output: one line "DIGEST WHITE_PERCENT COLOURS". Two pictures of a moving scene differ in the digest.
"""
import array
import collections
import hashlib
import sys

from window_pixels import read_window


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    picture = read_window(int(sys.argv[1], 0))
    if picture is None:
        return 1
    width, height, rows = picture
    data = b"".join(rows)
    pixels = array.array("I")
    pixels.frombytes(data)
    # The fourth byte of each pixel is padding: fold values that differ only there.
    counts = collections.Counter(pixels)
    colours = collections.Counter()
    for value, count in counts.items():
        colours[value & 0xFFFFFF] += count
    # White as the screen shows it: the gamma ramp at the default brightness maps 255 to 253.
    white = sum(count for value, count in colours.items() if min(value & 0xFF, (value >> 8) & 0xFF, value >> 16) >= 0xFB)
    digest = hashlib.sha1(data).hexdigest()
    print(f"{digest} {100 * white // (width * height)} {len(colours)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
