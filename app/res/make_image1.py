#!/usr/bin/env python3
"""Draws the wizard's side picture (138 x 258, 24-bit colour) and writes it
as a BMP, and as that BMP in one zlib stream for the program's resources
(the plain picture would be most of the program's size). In the stream the
pixel rows are Paeth-filtered as in PNG (each byte less the prediction from
its left, upper and upper-left neighbours; app/SidePicture.cpp undoes it),
and the stream is made by zopfli when it is there (a tighter deflate that
zlib reads as any other), else by zlib at its best level.

The picture: a night-blue to teal gradient, a soft glow, a stack of three
boxes (what a setup program unpacks) and a few sparks. Everything is
computed from the numbers below, so the output is the same on every build.

usage: make_image1.py OUT.bmp OUT.z
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

W, H = 138, 258
TOP = (12, 28, 74)       # gradient, top
BOTTOM = (18, 132, 140)  # gradient, bottom
GLOW = (96, 176, 236)
BOXES = [  # x, y, width, height, front colour
    (34, 150, 70, 44, (236, 176, 64)),
    (42, 110, 54, 40, (226, 120, 52)),
    (50, 78, 38, 32, (250, 214, 96)),
]
SPARKS = [(24, 40, 3), (108, 28, 2), (96, 64, 3), (20, 96, 2), (118, 118, 2), (30, 224, 2), (110, 232, 3)]


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def mix(c, d, t):
    return lerp(c, d, max(0.0, min(1.0, t)))


def pixel(x, y):
    c = lerp(TOP, BOTTOM, y / (H - 1))
    # Glow behind the boxes.
    d = math.hypot(x - 69, y - 140) / 90.0
    c = mix(c, GLOW, 0.45 * max(0.0, 1.0 - d) ** 2)
    # Floor line.
    if 194 <= y <= 195 and 20 <= x <= 118:
        c = mix(c, (255, 255, 255), 0.35)
    for bx, by, bw, bh, front in BOXES:
        depth = 8
        top = mix(front, (255, 255, 255), 0.35)
        side = mix(front, (0, 0, 0), 0.35)
        if bx <= x < bx + bw and by <= y < by + bh:
            c = front
            if abs(x - (bx + bw // 2)) <= 2:  # tape
                c = mix(front, (255, 255, 255), 0.55)
            if x in (bx, bx + bw - 1) or y in (by, by + bh - 1):
                c = mix(front, (0, 0, 0), 0.5)
        elif by - depth <= y < by and bx + (by - y) <= x < bx + bw + (by - y):
            c = top
        elif bx + bw <= x < bx + bw + depth and by - (x - bx - bw) <= y < by + bh - (x - bx - bw):
            c = side
    for sx, sy, r in SPARKS:
        if abs(x - sx) + abs(y - sy) <= r:
            c = mix(c, (255, 255, 230), 0.85)
    return c


def bmp():
    row_size = (W * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    return header + info + data


def paeth_filtered(image):
    """The BMP with its pixel rows (padding included) Paeth-filtered."""
    stride = (W * 3 + 3) & ~3
    head, data = image[:54], image[54:]
    out = bytearray(head)
    for y in range(H):
        row = data[y * stride:(y + 1) * stride]
        up = data[(y - 1) * stride:y * stride] if y else bytes(stride)
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = up[i]
            c = up[i - 3] if i >= 3 else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
            out.append((row[i] - pred) & 0xFF)
    return bytes(out)


def deflate(data, out):
    zopfli = shutil.which("zopfli")
    if zopfli:
        raw = out + ".in"
        with open(raw, "wb") as f:
            f.write(data)
        packed = subprocess.run([zopfli, "--zlib", "-c", raw], check=True, stdout=subprocess.PIPE).stdout
        os.remove(raw)
        if zlib.decompress(packed) == data:
            return packed
    return zlib.compress(data, 9)


def main():
    image = bmp()
    with open(sys.argv[1], "wb") as f:
        f.write(image)
    packed = deflate(paeth_filtered(image), sys.argv[2])
    with open(sys.argv[2], "wb") as f:
        f.write(packed)


if __name__ == "__main__":
    main()
