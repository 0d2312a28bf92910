#!/usr/bin/env python3
"""Checks that every pixel of an X window's picture has one colour.

Usage: window_pixels.py WINDOW_ID RRGGBB [X Y WIDTH HEIGHT]
(window id decimal or 0x hex; DISPLAY names the X server; the rectangle limits the check to part of
the window, the whole window by default). Reads the window with XGetImage (24- and 32-bit TrueColor visuals) and prints the first pixel that
differs, with a count of the differing pixels. Exit status 0 when all match, 1 otherwise.
"""
import ctypes
import sys


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the colour masks.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("pad", ctypes.c_char * 256)]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_IGNORE_X_ERRORS = _X_ERROR_HANDLER(lambda display, event: 0)


def read_window(window):
    """The window's picture as (width, height, rows): each row width * 4 bytes of B, G, R, X."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    # A window that is gone is an answer (None), not the end of this process, which is what
    # Xlib's default error handler would make of it.
    x11.XSetErrorHandler(_IGNORE_X_ERRORS)
    display = x11.XOpenDisplay(None)
    if not display:
        print("window_pixels.py: cannot open the display", file=sys.stderr)
        return None
    try:
        attributes = XWindowAttributes()
        if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            print("window_pixels.py: no such window", file=sys.stderr)
            return None
        all_planes = 0xFFFFFFFF
        z_pixmap = 2
        image = x11.XGetImage(display, window, 0, 0, attributes.width, attributes.height, all_planes, z_pixmap)
        if not image:
            print("window_pixels.py: cannot read the window", file=sys.stderr)
            return None
        im = image.contents
        if im.bits_per_pixel != 32 or im.byte_order != 0:
            print("window_pixels.py: unsupported image layout", file=sys.stderr)
            return None
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        rows = [data[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4] for y in range(im.height)]
        return im.width, im.height, rows
    finally:
        x11.XCloseDisplay(display)


def near(colour, expected):
    """True when each channel is within 2 of the expected one: the screen's gamma ramp at the
    default brightness maps 255 to 253."""
    return all(abs(((colour >> s) & 0xFF) - ((expected >> s) & 0xFF)) <= 2 for s in (0, 8, 16))


def main():
    if len(sys.argv) not in (3, 7):
        print(__doc__, file=sys.stderr)
        return 2
    window = int(sys.argv[1], 0)
    expected = int(sys.argv[2], 16)
    region = [int(v) for v in sys.argv[3:7]] if len(sys.argv) == 7 else None
    picture = read_window(window)
    if picture is None:
        return 1
    image_width, image_height, rows = picture
    wrong = 0
    first = None
    left, top, width, height = region if region else (0, 0, image_width, image_height)
    if left < 0 or top < 0 or width <= 0 or height <= 0 or left + width > image_width or top + height > image_height:
        print(f"window_pixels.py: the region lies outside the {image_width}x{image_height} window", file=sys.stderr)
        return 1
    for y in range(top, top + height):
        row = rows[y]
        for x in range(left, left + width):
            b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            colour = (r << 16) | (g << 8) | b
            if not near(colour, expected):
                wrong += 1
                if first is None:
                    first = (x, y, colour)
    print(f"{width}x{height} pixels, {wrong} differ")
    if first is not None:
        print(f"first at {first[0]},{first[1]}: {first[2]:06x}, expected {expected:06x}")
    return 0 if wrong == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
