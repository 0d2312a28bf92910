#!/usr/bin/env python3
"""Converts an uncompressed true-colour TGA (the game's PrintScreen shots) into a PNG.

Usage: tga2png.py SHOT.TGA OUT.png

Reads 24- and 32-bit pictures with either row order; writes an 8-bit RGB PNG (alpha dropped:
the back buffer's alpha is not part of what the screen shows). Only the standard library.
"""
import struct
import sys
import zlib


def read_tga(path):
    data = open(path, "rb").read()
    if len(data) < 18:
        raise ValueError("%s: too short for a TGA header" % path)
    id_length, colour_map_type, image_type = data[0], data[1], data[2]
    width, height = struct.unpack_from("<HH", data, 12)
    bits, descriptor = data[16], data[17]
    if image_type != 2 or colour_map_type != 0 or bits not in (24, 32):
        raise ValueError("%s: not an uncompressed 24- or 32-bit TGA" % path)
    size = bits // 8
    start = 18 + id_length
    if width == 0 or height == 0 or len(data) < start + width * height * size:
        raise ValueError("%s: the pixels do not fit the file" % path)
    rows = []
    for y in range(height):
        row = data[start + y * width * size:start + (y + 1) * width * size]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::size]
        rgb[1::3] = row[1::size]
        rgb[2::3] = row[0::size]
        rows.append(bytes(rgb))
    if not descriptor & 0x20:  # rows stored from the bottom up
        rows.reverse()
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        write_png(sys.argv[2], *read_tga(sys.argv[1]))
    except (OSError, ValueError) as error:
        sys.stderr.write("tga2png: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
