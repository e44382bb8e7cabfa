"""Tiny drawing kit for the dialog's images and the host's button icons.

Shapes are predicates over a point (x, y) in pixel units; a canvas paints a
shape by testing points inside each pixel. An IndexedCanvas tests the pixel
centre and stores palette indices (PNG colour type 3, bit depth 8 or 4); an
RgbaCanvas tests a grid of sub-pixel points and blends by coverage (colour
type 6), which gives smooth edges at icon sizes. Only the standard library is
used: the PNG is written by hand through zlib.
"""

import math
import struct
import zlib


# --- shapes -------------------------------------------------------------------

def rect(x0, y0, x1, y1):
    """Axis-aligned rectangle, x0 <= x < x1, y0 <= y < y1."""
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(x0, y0, x1, y1, width):
    """A stroke of the given width between two points, with round caps."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-12
    half = width / 2.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def polygon(points):
    """Filled polygon (even-odd rule)."""
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def arc(cx, cy, radius, width, start_deg, end_deg):
    """A stroke along a circle from start to end angle (degrees, y down,
    counter-clockwise on screen as the angle grows)."""
    half = width / 2.0

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - radius) > half:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        span = (end_deg - start_deg) % 360.0
        return (angle - start_deg) % 360.0 <= span
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def difference(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def intersection(*shapes):
    return lambda x, y: all(s(x, y) for s in shapes)


# --- canvases -----------------------------------------------------------------

class IndexedCanvas:
    """Palette image; index 0 is the background."""

    def __init__(self, width, height, palette, transparent=(0,)):
        self.width, self.height = width, height
        self.palette = palette            # list of (r, g, b)
        self.transparent = transparent    # indices written with alpha 0
        self.pixels = [[0] * width for _ in range(height)]

    def fill(self, shape, index):
        for y in range(self.height):
            for x in range(self.width):
                if shape(x + 0.5, y + 0.5):
                    self.pixels[y][x] = index

    def outline(self, shape, index):
        """Paints the pixels of `shape` that touch a pixel outside it."""
        inside = [[shape(x + 0.5, y + 0.5) for x in range(self.width)]
                  for y in range(self.height)]
        for y in range(self.height):
            for x in range(self.width):
                if not inside[y][x]:
                    continue
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                    if not (0 <= nx < self.width and 0 <= ny < self.height) or not inside[ny][nx]:
                        self.pixels[y][x] = index
                        break

    def save(self, path, bit_depth):
        if len(self.palette) > (1 << bit_depth):
            raise ValueError(f"{path}: {len(self.palette)} colours do not fit {bit_depth} bits")
        per_byte = 8 // bit_depth
        rows = []
        for row in self.pixels:
            packed = bytearray()
            for i in range(0, len(row), per_byte):
                value = 0
                for j in range(per_byte):
                    index = row[i + j] if i + j < len(row) else 0
                    value = (value << bit_depth) | index
                packed.append(value)
            rows.append(bytes(packed))
        chunks = [
            (b"PLTE", b"".join(bytes(c) for c in self.palette)),
            (b"tRNS", bytes(0 if i in self.transparent else 255
                            for i in range(max(self.transparent) + 1))),
        ]
        write_png(path, self.width, self.height, 3, bit_depth, rows, chunks)


class RgbaCanvas:
    """True-colour image with alpha, painted with sub-pixel coverage."""

    def __init__(self, width, height, samples=4):
        self.width, self.height, self.samples = width, height, samples
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def fill(self, shape, rgba):
        n = self.samples
        offsets = [(i + 0.5) / n for i in range(n)]
        r, g, b, a = (c / 255.0 for c in rgba)
        for y in range(self.height):
            for x in range(self.width):
                hits = sum(1 for oy in offsets for ox in offsets if shape(x + ox, y + oy))
                if not hits:
                    continue
                alpha = a * hits / (n * n)
                dr, dg, db, da = self.pixels[y][x]
                out_a = alpha + da * (1 - alpha)
                mix = (lambda s, d: (s * alpha + d * da * (1 - alpha)) / out_a)
                self.pixels[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), out_a)

    def save(self, path):
        rows = [bytes(round(c * 255) for px in row for c in px) for row in self.pixels]
        write_png(path, self.width, self.height, 6, 8, rows, [])


# --- PNG ----------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, color_type, bit_depth, rows, extra_chunks):
    """Writes one PNG: IHDR, the extra chunks (PLTE, tRNS), IDAT, IEND.
    Each row is filtered with filter type 0 (none)."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    data = PNG_SIGNATURE + _chunk(b"IHDR", header)
    for kind, body in extra_chunks:
        data += _chunk(kind, body)
    data += _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
