#!/usr/bin/env python3
"""Draws the client's default lock picture, lock.jpg beside this script: a calm light gradient with
thin ripples in its bottom right corner. The PC's name is drawn over its top left corner in black by default, so that
corner stays the lightest part. Run once; needs ImageMagick's convert for the JPEG."""
import math
import pathlib
import subprocess

WIDTH, HEIGHT = 1920, 1080
TOP_LEFT = (238, 242, 246)  # where the name is drawn
BOTTOM_RIGHT = (112, 150, 172)
# Ripples around a point past the bottom right corner: thin light rings that fade outwards.
RIPPLE_CENTRE = (1780, 1180)
RIPPLE_RADII = range(240, 1160, 85)
RIPPLE_WIDTH = 2.2
RIPPLE_STRENGTH = 0.34
GLOW_RADIUS = 700
GLOW_STRENGTH = 0.10


def shade(x, y):
    # Diagonal blend, eased so that the top left stays light for longer.
    t = min(1.0, max(0.0, x / WIDTH * 0.6 + y / HEIGHT * 0.4))
    t = t * t * (3 - 2 * t)
    colour = [a + (b - a) * t for a, b in zip(TOP_LEFT, BOTTOM_RIGHT)]
    distance = math.hypot(x - RIPPLE_CENTRE[0], y - RIPPLE_CENTRE[1])
    light = GLOW_STRENGTH * math.exp(-((distance / GLOW_RADIUS) ** 2))
    for radius in RIPPLE_RADII:
        gap = distance - radius
        if abs(gap) < 8 * RIPPLE_WIDTH:
            fade = 1 - (radius - RIPPLE_RADII.start) / (RIPPLE_RADII.stop - RIPPLE_RADII.start)
            light += RIPPLE_STRENGTH * fade * math.exp(-((gap / RIPPLE_WIDTH) ** 2))
    light = min(light, 0.6)
    return [round(c + (255 - c) * light) for c in colour]


def main():
    folder = pathlib.Path(__file__).resolve().parent
    pixels = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            pixels.extend(shade(x, y))
    header = f"P6 {WIDTH} {HEIGHT} 255\n".encode()
    subprocess.run(["convert", "ppm:-", "-strip", "-sampling-factor", "4:2:0", "-quality", "85",
                    str(folder / "lock.jpg")], input=header + bytes(pixels), check=True)


if __name__ == "__main__":
    main()
