#!/usr/bin/env python3
"""Draws Clarimo's artwork and writes the committed image files.

The drawing is the source: a dark square carrying an open magenta ring (the
"C" of Clarimo) with a gold spark inside, and the maker's mark, a white
film-strip frame around "VELMORA STUDIO". Shapes are signed-distance
functions sampled 4 x 4 per pixel, so the edges are smooth at every size.

Run from the repository root:  python3 tools/artwork.py
"""

import math
import os
import struct
import sys
import zlib

BACKGROUND = (16, 14, 15)  # near the page's #080808 / #101010
BACKGROUND_EDGE = (34, 12, 22)  # a touch of the accent in the corners
ACCENT = (175, 27, 90)  # --accent #af1b5a
GOLD = (210, 181, 91)  # --accent-2 #d2b55b
SAMPLES = 4


def png_bytes(width, height, rgba):
    """rgba: bytes, rows top to bottom, 4 bytes a pixel."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)  # filter: none
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(pngs):
    """pngs: list of (size, png bytes); every image 32 bits per pixel."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(pngs)))
    offset = 6 + 16 * len(pngs)
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in pngs:
        out += data
    return bytes(out)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def coverage(d, px):
    """Signed distance d (negative inside, in units of the image) to a 0..1 cover."""
    return max(0.0, min(1.0, 0.5 - d / px))


def mark_sample(x, y, px):
    """Colour of the icon at (x, y) in 0..1 units; px is one pixel in those units."""
    cx, cy = x - 0.5, y - 0.5
    r = math.hypot(cx, cy)
    colour = mix(BACKGROUND, BACKGROUND_EDGE, min(1.0, r / 0.72))
    # The ring: radius 0.30, width 0.11, open towards the right (the "C").
    ring = abs(r - 0.30) - 0.055
    angle = math.atan2(cy, cx)
    opening = 0.62  # half-angle of the gap, radians
    if abs(angle) < opening:
        # Round the two ends of the ring with discs at the gap's edges.
        ends = []
        for sign in (1, -1):
            ex = 0.30 * math.cos(opening)
            ey = sign * 0.30 * math.sin(opening)
            ends.append(math.hypot(cx - ex, cy - ey) - 0.055)
        ring = min(ends)
    colour = mix(colour, ACCENT, coverage(ring, px))
    # The spark: a four-pointed star in gold, inside the ring's mouth.
    sx, sy = abs(cx - 0.035), abs(cy)
    star = (sx ** 0.5 + sy ** 0.5) ** 2 - 0.13
    colour = mix(colour, GOLD, coverage(star, px * 1.2))
    return colour


def render_mark(size):
    px = 1.0 / size
    out = bytearray()
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0]
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    c = mark_sample((i + (si + 0.5) / SAMPLES) * px,
                                    (j + (sj + 0.5) / SAMPLES) * px, px)
                    for k in range(3):
                        acc[k] += c[k]
            n = SAMPLES * SAMPLES
            out += bytes(int(round(acc[k] / n)) for k in range(3)) + b"\xff"
    return bytes(out)


# A 5 x 7 capital face, enough for the maker's name.
GLYPHS = {
    "V": ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "M": ["X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "U": ["X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "D": ["XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."],
    "I": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def render_logo(width=167, height=100):
    """White film strip with the maker's name on a transparent ground."""
    alpha = [[0.0] * width for _ in range(height)]

    def fill_rect(x0, y0, x1, y1, value=1.0):
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                alpha[y][x] = value

    # The strip: two bands with sprocket holes, joined by thin side bars.
    band = 14
    fill_rect(2, 4, width - 2, 4 + band)
    fill_rect(2, height - 4 - band, width - 2, height - 4)
    fill_rect(2, 4, 5, height - 4)
    fill_rect(width - 5, 4, width - 2, height - 4)
    hole_w, hole_h, pitch = 7, 6, 13
    count = (width - 12) // pitch
    start = (width - (count * pitch - (pitch - hole_w))) // 2
    for k in range(count):
        x = start + k * pitch
        fill_rect(x, 4 + (band - hole_h) // 2, x + hole_w, 4 + (band + hole_h) // 2, 0.0)
        fill_rect(x, height - 4 - (band + hole_h) // 2, x + hole_w,
                  height - 4 - (band - hole_h) // 2, 0.0)

    # The name in two lines, each glyph cell 2 x 2 pixels with one cell between glyphs.
    def draw_text(text, top, scale):
        advance = 6 * scale
        left = (width - (len(text) * advance - scale)) // 2
        for n, ch in enumerate(text):
            rows = GLYPHS[ch]
            for gy, row in enumerate(rows):
                for gx, cell in enumerate(row):
                    if cell == "X":
                        x = left + n * advance + gx * scale
                        y = top + gy * scale
                        fill_rect(x, y, x + scale, y + scale)

    draw_text("VELMORA", 28, 3)
    draw_text("STUDIO", 56, 2)
    out = bytearray()
    for y in range(height):
        for x in range(width):
            out += bytes((255, 255, 255, int(round(alpha[y][x] * 255))))
    return bytes(out)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) > 1:
        root = sys.argv[1]
    marks = {s: png_bytes(s, s, render_mark(s)) for s in (16, 32, 48, 64, 72, 114, 128, 256, 300)}
    ico = ico_bytes([(s, marks[s]) for s in (16, 32, 48, 64, 128, 256)])
    images = os.path.join(root, "web", "images")
    write(os.path.join(images, "apple-touch-icon.png"), marks[300])
    write(os.path.join(images, "FavIcon_VLS_Clarimo.png"), marks[300])
    write(os.path.join(images, "apple-touch-icon-114x114.png"), marks[114])
    write(os.path.join(images, "apple-touch-icon-72x72.png"), marks[72])
    write(os.path.join(images, "favicon.ico"), ico)
    write(os.path.join(root, "web", "assets", "logos", "logoC.png"), png_bytes(167, 100, render_logo()))
    write(os.path.join(root, "icons", "icon.png"), marks[256])
    write(os.path.join(root, "icons", "icon.ico"), ico)


if __name__ == "__main__":
    main()
