#!/usr/bin/env python3
"""Draws the three group-box images of the settings dialog (32 x 30 each):

  bmpParam.png  8-bit palette  a sheet with lines of text and a pencil
  bmpRange.png  4-bit palette  rectangular pulses above a double-headed arrow
  bmpColor.png  4-bit palette  a bar of vertical colour stripes, rounded ends

Run from anywhere: python3 resources/images/draw_images.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))

from pixel_art import (IndexedCanvas, disc, intersection, polygon, rect,  # noqa: E402
                       segment, union)

WIDTH, HEIGHT = 32, 30


def draw_param():
    palette = [
        (255, 255, 255),  # 0 background (transparent)
        (64, 72, 88),     # 1 outline
        (255, 255, 255),  # 2 paper
        (214, 220, 230),  # 3 folded corner
        (70, 110, 180),   # 4 text lines
        (250, 200, 40),   # 5 pencil body
        (200, 150, 20),   # 6 pencil shade
        (240, 205, 150),  # 7 sharpened wood
        (40, 40, 40),     # 8 lead
        (235, 120, 140),  # 9 eraser
        (170, 175, 185),  # 10 ferrule
    ]
    c = IndexedCanvas(WIDTH, HEIGHT, palette)
    sheet = polygon([(3, 1), (18, 1), (24, 7), (24, 28), (3, 28)])
    c.fill(sheet, 2)
    c.outline(sheet, 1)
    fold = polygon([(18, 1), (18, 7), (24, 7)])
    c.fill(fold, 3)
    c.fill(segment(18.5, 1.5, 18.5, 7.5, 1), 1)
    c.fill(segment(18.5, 7.5, 24, 7.5, 1), 1)
    for y, right in ((5, 16), (9, 21), (13, 21), (17, 18), (21, 14)):
        c.fill(rect(6, y, right, y + 1.6), 4)

    # The pencil lies from the lower left up to the right, tip at (12, 27).
    tip = (12.0, 27.0)
    end = (29.5, 9.5)
    c.fill(segment(end[0] - 5.0, end[1] + 5.0, end[0], end[1], 5.2), 9)
    c.fill(segment(end[0] - 6.5, end[1] + 6.5, end[0] - 5.0, end[1] + 5.0, 5.4), 10)
    body = segment(tip[0] + 4.0, tip[1] - 4.0, end[0] - 6.5, end[1] + 6.5, 5.4)
    c.fill(body, 5)
    c.fill(intersection(body, segment(tip[0] + 4.0, tip[1] - 3.0, end[0] - 6.5, end[1] + 7.5, 1.6)), 6)
    c.fill(polygon([(tip[0], tip[1]), (tip[0] + 2.2, tip[1] - 6.6), (tip[0] + 6.6, tip[1] - 2.2)]), 7)
    c.fill(polygon([(tip[0] - 0.4, tip[1] + 0.4), (tip[0] + 0.9, tip[1] - 2.8),
                    (tip[0] + 2.8, tip[1] - 0.9)]), 8)
    c.outline(union(segment(tip[0] + 4.0, tip[1] - 4.0, end[0], end[1], 5.4),
                    polygon([(tip[0], tip[1]), (tip[0] + 2.2, tip[1] - 6.6),
                             (tip[0] + 6.6, tip[1] - 2.2)])), 1)
    c.save(os.path.join(HERE, "bmpParam.png"), 8)


def draw_range():
    palette = [
        (255, 255, 255),  # 0 background (transparent)
        (30, 90, 200),    # 1 pulses
        (200, 40, 40),    # 2 arrow
        (150, 170, 200),  # 3 base line of the pulses
    ]
    c = IndexedCanvas(WIDTH, HEIGHT, palette)
    low, high = 14, 3
    c.fill(rect(1, low, 31, low + 1), 3)
    # A low run, three pulses, and a low run to the right edge.
    edges = [4, 9, 13, 18, 22, 27]
    level = low
    points = [(1, low)]
    for x in edges:
        points.append((x, level))
        level = high if level == low else low
        points.append((x, level))
    points.append((30, level))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        c.fill(segment(x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5, 1.6), 1)

    y = 23.5
    c.fill(rect(5, y - 1, 27, y + 1), 2)
    c.fill(polygon([(1, y), (7, y - 5), (7, y + 5)]), 2)
    c.fill(polygon([(31, y), (25, y - 5), (25, y + 5)]), 2)
    c.save(os.path.join(HERE, "bmpRange.png"), 4)


def draw_color():
    stripes = [
        (230, 40, 40), (250, 140, 30), (250, 220, 40), (60, 190, 70),
        (40, 200, 210), (40, 100, 220), (140, 60, 200), (230, 80, 180),
    ]
    palette = [(255, 255, 255), (50, 50, 60)] + stripes
    c = IndexedCanvas(WIDTH, HEIGHT, palette)
    top, bottom = 7.0, 23.0
    radius = (bottom - top) / 2.0
    left, right = 1.0, 31.0
    bar = union(rect(left + radius, top, right - radius, bottom),
                disc(left + radius, top + radius, radius),
                disc(right - radius, top + radius, radius))
    stripe_width = (right - left) / len(stripes)
    for i in range(len(stripes)):
        x0 = left + i * stripe_width
        c.fill(intersection(bar, rect(x0, 0, x0 + stripe_width, HEIGHT)), 2 + i)
    c.outline(bar, 1)
    c.save(os.path.join(HERE, "bmpColor.png"), 4)


if __name__ == "__main__":
    draw_param()
    draw_range()
    draw_color()
