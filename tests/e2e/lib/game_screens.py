#!/usr/bin/env python3
"""Reads parts of the game's pictures that the whole-game test checks.

Usage: game_screens.py WINDOW_ID score
         prints the width in pixels of the score panel's points text (white digits ending 10
         pixels from the right edge: "0" is one digit wide, "150" three)
       game_screens.py WINDOW_ID highscore ROW
         exit status 0 when row ROW of the high-score table is drawn in red and the column
         headers above it in white
       game_screens.py WINDOW_ID picture
         exit status 0 when the window shows a textured picture (many colours, not one clear)
       game_screens.py WINDOW_ID hunt STATE_FILE
         prints the score's width as above, then "BEARING DISTANCE" of the enemy on the radar to
         chase, if there is one (see hunt_target); the state file keeps the radar's markers
         from one call to the next
The pictures are 800 x 600; other window sizes are scaled to that.
"""
import collections
import math
import sys
import time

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


def fit_circle(points):
    """The circle (cx, cy, radius) nearest to the points in the least-squares sense, or None for
    points on one line: a scaled ring's pixels are not spread evenly round it, so their mean is
    no centre."""
    n = float(len(points))
    sx = sum(x for x, _ in points)
    sy = sum(y for _, y in points)
    sxx = sum(x * x for x, _ in points)
    syy = sum(y * y for _, y in points)
    sxy = sum(x * y for x, y in points)
    sz = [x * x + y * y for x, y in points]
    szx = sum(z * x for z, (x, _) in zip(sz, points))
    szy = sum(z * y for z, (_, y) in zip(sz, points))
    szz = sum(sz)
    # x^2 + y^2 + D x + E y + F = 0 for every point, solved by Cramer's rule.
    m = [[sxx, sxy, sx], [sxy, syy, sy], [sx, sy, n]]
    v = [-szx, -szy, -szz]

    def det(a):
        return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))

    d = det(m)
    if d == 0:
        return None
    d_, e_, f_ = (det([[v[r] if c == k else m[r][c] for c in range(3)] for r in range(3)]) / d for k in range(3))
    cx, cy = -d_ / 2.0, -e_ / 2.0
    return cx, cy, math.sqrt(max(cx * cx + cy * cy - f_, 0.0))


def points_width(picture):
    """The width of the score panel's points text: the white columns of its row band, inside the
    panel (the sky beside it may hold white clouds; the panel's glass never is white)."""
    columns = [x for x in range(676, 797)
               if any(white(c) for c in sample(picture, x, 22, x + 1, 44))]
    return max(columns) - min(columns) + 1 if columns else 0


def radar_markers(picture):
    """The enemy markers on the radar in the picture's bottom-right corner as (bearing, distance)
    pairs, the smallest turn first, or None when no radar frame is found: degrees from straight
    ahead (positive to the right) and world units from the chopper. The frame's light ring gives
    the radar's centre and radius (the picture may be scaled); the radar's edge is 5000 world
    units away and the view's heading points up."""
    width, height, rows = picture
    size = int(min(width, height) * 0.3)
    x0, y0 = width - size, height - size
    ring, reds = [], set()
    for y in range(y0, height):
        row = rows[y]
        for x in range(x0, width):
            b, g, r = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            if abs(r - 179) <= 12 and abs(g - 217) <= 12 and abs(b - 191) <= 12:
                ring.append((x, y))
            elif r >= 150 and r - g >= 70 and r - b >= 70:
                reds.add((x, y))
    if len(ring) < 50:
        return None
    # The ring's rightmost pixels lie level with the centre and its lowest one below it (the
    # missile view's frame, in the same colour, lies to the left); then the ring's own pixels
    # refine the guess.
    right = max(x for x, _ in ring)
    side = [y for x, y in ring if x >= right - 1]
    cy = sum(side) / len(side)
    radius = max(y for _, y in ring) - cy
    cx = right - radius
    ring = [(x, y) for x, y in ring if abs(math.hypot(x - cx, y - cy) - radius) <= 4]
    if len(ring) < 50:
        return None
    circle = fit_circle(ring)
    if circle is None:
        return None
    cx, cy, radius = circle
    markers = []
    while reds:
        # One marker: the pixels joined to a red pixel.
        blob, todo = [], [reds.pop()]
        while todo:
            x, y = todo.pop()
            blob.append((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in reds:
                    reds.remove(n)
                    todo.append(n)
        if len(blob) < 3:
            continue
        dx = sum(x for x, _ in blob) / len(blob) - cx
        dy = sum(y for _, y in blob) / len(blob) - cy
        d = math.hypot(dx, dy)
        if d > radius * 0.95:
            continue
        # The ring runs 62 of the frame's 64 texels from the centre; the edge is 5000 units away.
        markers.append((math.degrees(math.atan2(dx, -dy)), d / radius * 62.0 / 64.0 * 5000.0))
    return sorted(markers, key=lambda m: abs(m[0]))


def track(markers, state_path):
    """Each marker with its speed in world units per second, measured against the markers saved
    in the state file by the call before (None for a marker not seen then); the markers are saved
    for the next call. The view may have turned between the two calls: the turn that lays the
    earlier markers best onto the new ones is taken out first."""
    now = time.monotonic()
    earlier, then = [], None
    try:
        with open(state_path) as state:
            then = float(state.readline())
            earlier = [tuple(float(v) for v in line.split()) for line in state if line.strip()]
    except (OSError, ValueError):
        pass
    with open(state_path, "w") as state:
        state.write("%f\n" % now)
        for bearing, distance in markers:
            state.write("%f %f\n" % (bearing, distance))

    def point(bearing, distance, turn=0.0):
        a = math.radians(bearing - turn)
        return distance * math.sin(a), distance * math.cos(a)

    if then is None or not earlier or now - then > 5.0:
        return [(b, d, None) for b, d in markers]
    now_points = [point(b, d) for b, d in markers]

    def cost(turn):
        moved = [point(b, d, turn) for b, d in earlier]
        return sum(min(min(math.hypot(x - u, y - v) for u, v in moved), 800.0) for x, y in now_points)

    turn = min(range(-60, 61), key=cost)
    moved = [point(b, d, turn) for b, d in earlier]
    tracked = []
    for (b, d), (x, y) in zip(markers, now_points):
        shift = min(math.hypot(x - u, y - v) for u, v in moved)
        tracked.append((b, d, shift / (now - then) if shift < 900.0 else None))
    return tracked


def hunt_target(tracked):
    """The enemy to chase among the tracked markers: of those at least 400 units away (nearer
    ones pass too fast to turn to), the fast movers first (fighters; bombers and blimps are slow
    and take long to kill or give no points), and of these the one needing the smallest turn.
    None when there is none."""
    far = [m for m in tracked if m[1] >= 400.0]
    fast = [m for m in far if m[2] is not None and m[2] >= 120.0]
    return min(fast or far, key=lambda m: abs(m[0])) if far else None


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    picture = read_window(int(sys.argv[1], 0))
    if picture is None:
        return 1
    what = sys.argv[2]
    if what == "score":
        print(points_width(picture))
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
    if what == "hunt":
        print(points_width(picture))
        target = hunt_target(track(radar_markers(picture) or [], sys.argv[3]))
        if target:
            print("%d %d" % (round(target[0]), round(target[1])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
