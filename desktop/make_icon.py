#!/usr/bin/env python3
"""Draws Pelorin's window icon: a small globe cut into gores, with a few
gores peeled away at the right like the printed strips a paper globe is made
of. Writes desktop/pelorin_icon64.ico, a Windows icon whose single 64 x 64
image is stored as PNG. Only the standard library is used; the build copies
the committed .ico and never runs this script."""

import math
import os
import struct
import zlib

SIZE = 64
SUB = 4  # supersampling per axis, for smooth edges

OCEAN = (38, 110, 196)
OCEAN_DARK = (22, 70, 140)
LAND = (84, 170, 84)
SEAM = (235, 242, 250)
OUTLINE = (16, 40, 80)
NUM_GORES = 8


def land(lon, lat):
    """A few blobs of land, in longitude and latitude (radians)."""
    blobs = [(-0.9, 0.55, 0.45), (0.2, 0.25, 0.35), (0.55, -0.45, 0.4), (-0.35, -0.6, 0.3)]
    for clon, clat, r in blobs:
        d = math.hypot((lon - clon) * math.cos(lat), lat - clat)
        if d < r:
            return True
    return False


def globe_sample(x, y):
    """Colour (r, g, b, a) of the globe at x, y in [-1, 1], or None outside."""
    rr = x * x + y * y
    if rr > 1.0:
        return None
    z = math.sqrt(1.0 - rr)
    lat = math.asin(-y)
    lon = math.atan2(x, z) - 0.35
    colour = LAND if land(lon, lat) else OCEAN
    # Gore seams: meridians at equal steps of longitude.
    step = 2 * math.pi / NUM_GORES
    offset = (lon % step) / step
    seam_dist = min(offset, 1 - offset) * step * math.cos(lat)
    if seam_dist < 0.035:
        colour = SEAM
    # Light from the upper left.
    shade = 0.55 + 0.45 * max(0.0, (-0.5 * x - 0.5 * y + 0.7 * z))
    colour = tuple(int(c * shade) for c in colour)
    if rr > 0.9:
        colour = OUTLINE
    return colour + (255,)


def gore_strip_sample(x, y, centre):
    """One printed gore: a lens shape, narrow at the poles, widest mid-way."""
    if abs(y) > 0.92:
        return None
    half = 0.11 * math.cos(y * math.pi / 2 / 0.92)
    if abs(x - centre) > half:
        return None
    edge = abs(x - centre) > half - 0.03
    colour = OUTLINE if edge else (LAND if (y > 0.1 and y < 0.45) else OCEAN)
    return colour + (255,)


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUB):
        for sx in range(SUB):
            u = (px + (sx + 0.5) / SUB) / SIZE * 2 - 1
            v = (py + (sy + 0.5) / SUB) / SIZE * 2 - 1
            s = gore_strip_sample(u, v, 0.8)
            if s is None:
                s = globe_sample((u + 0.18) / 0.8, v / 0.8)
            if s is not None:
                a = s[3] / 255
                for i in range(3):
                    acc[i] += s[i] * a
                acc[3] += a
    n = SUB * SUB
    alpha = acc[3] / n
    if acc[3] == 0:
        return (0, 0, 0, 0)
    # Straight alpha: colour is the average over the covered samples.
    return tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha * 255)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(png_bytes):
    # ICONDIR, then one ICONDIRENTRY (width and height 0 would mean 256).
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(png_bytes), 6 + 16)
    return header + entry + png_bytes


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pelorin_icon64.ico")
    with open(out, "wb") as f:
        f.write(ico(png(SIZE, SIZE, rows)))


if __name__ == "__main__":
    main()
