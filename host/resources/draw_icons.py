#!/usr/bin/env python3
"""Draws lxhost's three dialog button icons (16 x 16, RGBA, smooth edges):

  ZRK_BTN_DEFAULT.png  a blue circular arrow (back to the defaults)
  ZRK_BTN_OK.png       a green check mark
  ZRK_BTN_CANCEL.png   a red cross

Run from anywhere: python3 host/resources/draw_icons.py
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))

from pixel_art import RgbaCanvas, arc, polygon, segment  # noqa: E402

SIZE = 16


def draw_default():
    c = RgbaCanvas(SIZE, SIZE)
    blue = (30, 100, 210, 255)
    cx, cy, r = 8.0, 8.5, 5.0
    c.fill(arc(cx, cy, r, 2.4, 110, 60), blue)
    # Arrow head at the 60 degree end, pointing along the clockwise turn.
    a = math.radians(60)
    ex, ey = cx + r * math.cos(a), cy - r * math.sin(a)
    dx, dy = math.sin(a), math.cos(a)      # clockwise tangent on screen
    nx, ny = -dy, dx
    bx, by = ex - 0.8 * dx, ey - 0.8 * dy
    c.fill(polygon([(ex + 3.2 * dx, ey + 3.2 * dy),
                    (bx + 3.0 * nx, by + 3.0 * ny),
                    (bx - 3.0 * nx, by - 3.0 * ny)]), blue)
    c.save(os.path.join(HERE, "ZRK_BTN_DEFAULT.png"))


def draw_ok():
    c = RgbaCanvas(SIZE, SIZE)
    green = (30, 150, 50, 255)
    c.fill(segment(2.5, 8.5, 6.5, 12.5, 3.0), green)
    c.fill(segment(6.5, 12.5, 13.5, 3.5, 3.0), green)
    c.save(os.path.join(HERE, "ZRK_BTN_OK.png"))


def draw_cancel():
    c = RgbaCanvas(SIZE, SIZE)
    red = (210, 40, 40, 255)
    c.fill(segment(3.5, 3.5, 12.5, 12.5, 3.0), red)
    c.fill(segment(12.5, 3.5, 3.5, 12.5, 3.0), red)
    c.save(os.path.join(HERE, "ZRK_BTN_CANCEL.png"))


if __name__ == "__main__":
    draw_default()
    draw_ok()
    draw_cancel()
