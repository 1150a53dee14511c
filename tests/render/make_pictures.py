#!/usr/bin/env python3
"""Makes the renderer tests' pictures with ImageMagick's convert.

Usage: make_fixtures.py OUT_DIR
Every picture is the tests' pattern (red x*7, green y*13, blue (x+y)*3, each
mod 256) so the tests know each pixel without decoding with the engine:
  pattern_WxH.png      no alpha channel (RGB), at 48x24, 20x20, 800x600, 640x480
  alpha_16x16.png      with alpha x*17 (RGBA)
  colour_16x8.png      no alpha, for the masked loads
  mask_WxH.png         grey x*17, at 16x8, 15x8 and 20x9
Then OUT_DIR/.stamp.
"""
import os
import subprocess
import sys

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)


def convert(size, kind, pixels, name, colour_type):
    env = dict(os.environ, MAGICK_THREAD_LIMIT="1")
    subprocess.run(["convert", "-size", "%dx%d" % size, "-depth", "8", kind + ":-", "-define",
                    "png:color-type=%d" % colour_type, "-define", "png:bit-depth=8", os.path.join(out, name)],
                   input=pixels, check=True, env=env)


def pattern(w, h, alpha=None):
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows += bytes((x * 7 % 256, y * 13 % 256, (x + y) * 3 % 256))
            if alpha:
                rows.append(alpha(x, y))
    return bytes(rows)


def grey(w, h):
    return bytes(x * 17 % 256 for y in range(h) for x in range(w))


for w, h in ((48, 24), (20, 20), (800, 600), (640, 480)):
    convert((w, h), "rgb", pattern(w, h), "pattern_%dx%d.png" % (w, h), 2)
convert((16, 16), "rgba", pattern(16, 16, lambda x, y: x * 17), "alpha_16x16.png", 6)
convert((16, 8), "rgb", pattern(16, 8), "colour_16x8.png", 2)
for w, h in ((16, 8), (15, 8), (20, 9)):
    convert((w, h), "gray", grey(w, h), "mask_%dx%d.png" % (w, h), 0)
open(os.path.join(out, ".stamp"), "w").close()
