#!/usr/bin/env python3
"""Prints the font file fontconfig picks for each pattern, one line each, as the game asks for a
face: the configuration's substitutions, then the best match (FONTCONFIG_FILE is honoured).

Usage: font_match.py PATTERN...   (fontconfig's pattern syntax, e.g. "Impact:bold")
"""
import ctypes
import ctypes.util
import sys

FC_MATCH_PATTERN = 0
FC_RESULT_MATCH = 0


def load():
    fc = ctypes.CDLL(ctypes.util.find_library("fontconfig") or "libfontconfig.so.1")
    fc.FcNameParse.restype = ctypes.c_void_p
    fc.FcNameParse.argtypes = [ctypes.c_char_p]
    fc.FcConfigSubstitute.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
    fc.FcDefaultSubstitute.argtypes = [ctypes.c_void_p]
    fc.FcFontMatch.restype = ctypes.c_void_p
    fc.FcFontMatch.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    fc.FcPatternGetString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_char_p)]
    fc.FcPatternDestroy.argtypes = [ctypes.c_void_p]
    return fc


def match_file(fc, text):
    pattern = fc.FcNameParse(text.encode() + b":scalable=true")
    if not pattern:
        return ""
    fc.FcConfigSubstitute(None, pattern, FC_MATCH_PATTERN)
    fc.FcDefaultSubstitute(pattern)
    result = ctypes.c_int()
    match = fc.FcFontMatch(None, pattern, ctypes.byref(result))
    fc.FcPatternDestroy(pattern)
    if not match:
        return ""
    file = ctypes.c_char_p()
    found = fc.FcPatternGetString(match, b"file", 0, ctypes.byref(file)) == FC_RESULT_MATCH
    path = file.value.decode() if found else ""
    fc.FcPatternDestroy(match)
    return path


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    fc = load()
    for text in sys.argv[1:]:
        print(match_file(fc, text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
