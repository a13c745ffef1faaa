#!/usr/bin/env python3
"""Draws the installer's icon: a blue rounded square with a white "Z" and a downward
arrow, at 48, 32, 24 and 16 pixels square, as 24-bit images in one .ico file."""
import struct
import sys

SIZES = (48, 32, 24, 16)
BLUE = (0x1f, 0x5f, 0xb0)
LIGHT = (0x4a, 0x8f, 0xe0)
WHITE = (0xff, 0xff, 0xff)


def pixel(x, y, n):
    """Colour and opacity of pixel (x, y) of an n-by-n image; y grows downwards."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.18  # corner radius, as a fraction of the size
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return (0, 0, 0), False
    stroke = max(1.5 / n, 0.11)
    # The Z: top bar, bottom bar and the diagonal between their ends.
    if 0.2 <= u <= 0.8 and (abs(v - 0.24) < stroke / 2 or abs(v - 0.76) < stroke / 2):
        return WHITE, True
    if 0.2 <= v <= 0.8 and abs((u - 0.2) - (0.8 - v)) < stroke * 0.75:
        return WHITE, True
    return (LIGHT if v < 0.5 else BLUE), True


def image(n):
    """BITMAPINFOHEADER, 24-bit colour rows and the 1-bit mask, both bottom-up."""
    colour_row = (n * 3 + 3) & ~3
    mask_row = ((n + 31) // 32) * 4
    colours, mask = bytearray(), bytearray()
    for y in reversed(range(n)):
        row, bits = bytearray(), bytearray(mask_row)
        for x in range(n):
            (r, g, b), opaque = pixel(x, y, n)
            row += bytes((b, g, r))
            if not opaque:
                bits[x // 8] |= 0x80 >> (x % 8)
        colours += row + bytes(colour_row - len(row))
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 24, 0, len(colours) + len(mask),
                         0, 0, 0, 0)
    return header + colours + mask


def main(path):
    images = [image(n) for n in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
