#!/usr/bin/env python3
"""Writes the picture cache's test pictures into the folder given as the only argument.

ImageMagick's convert makes every picture from pixels written here, so the
tests know each pixel. Names that only need many files of one content (the
loader stress test, the benchmark) are hard links to one picture.
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def convert(size, kind, pixels, name, *options):
    env = dict(os.environ, MAGICK_THREAD_LIMIT="1")
    subprocess.run(["convert", "-size", "%dx%d" % size, "-depth", "8", kind + ":-", *options,
                    os.path.join(out, name)], input=pixels, check=True, env=env)


def rgba(w, h, alpha=lambda x, y: 255, shade=0):
    return bytes(v for y in range(h) for x in range(w)
                 for v in ((x * 11 + shade) % 256, (y * 7 + shade) % 256, (x + y + shade) % 256, alpha(x, y)))


def png(w, h, name, alpha=lambda x, y: 255, shade=0):
    return ((w, h), "rgba", rgba(w, h, alpha, shade), name, "-define", "png:color-type=6")


def link(source, name):
    target = os.path.join(out, name)
    if os.path.exists(target):
        os.remove(target)
    os.link(os.path.join(out, source), target)


# Alpha of the 3 x 3 picture, row by row: the hit-mask tests read it.
GRID_ALPHA = (0, 128, 255, 255, 0, 127, 64, 200, 10)

jobs = [
    png(3, 3, "grid.png", lambda x, y: GRID_ALPHA[y * 3 + x]),
    # A circle of radius 12 in a 32 x 32 picture, clear outside.
    png(32, 32, "circle.png", lambda x, y: 255 if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 144 else 0),
    # title.png is missing on purpose: title.jpg and its alpha file stand in.
    ((24, 16), "rgb", bytes((200, 40, 90) * 24 * 16), "title.jpg", "-quality", "95"),
    # The alpha file: opaque on the left eight columns, clear elsewhere.
    ((24, 16), "gray", bytes(255 if x < 8 else 0 for y in range(16) for x in range(24)), "title_a.png"),
    ((24, 16), "gray", bytes(255 if y < 4 else 0 for y in range(16) for x in range(24)), "title_mask.png"),
    # Numbered sequences: walk.png to walk12.png, walk09.png and walk10.png,
    # and run.png to run5.png without run4.png.
    *[png(10, 6 + i, "walk%s.png" % ("" if i == 1 else i), shade=i * 20) for i in range(1, 13)],
    png(10, 8, "walk09.png", shade=9),
    png(10, 8, "walk10.png", shade=10),
    *[png(8, 8, "run%s.png" % ("" if i == 1 else i), shade=i) for i in (1, 2, 3, 5)],
    # Packing: 300 px wide pictures (one per row), a 511 px wide one beside a
    # small one, and three whose last only fits below the page's bottom.
    png(300, 40, "row.png", shade=1),
    png(300, 30, "row2.png", shade=2),
    png(300, 20, "row3.png", shade=3),
    png(511, 8, "big.png", shade=4),
    png(20, 20, "big2.png", shade=5),
    png(300, 250, "tall.png", shade=6),
    png(300, 250, "tall2.png", shade=7),
    png(100, 259, "tall3.png", shade=8),
    # Sources of the stress test's 200 names.
    png(16, 16, "stress_a.png", lambda x, y: (x * 16) % 256, shade=11),
    png(40, 30, "stress_b.png", shade=12),
    png(64, 64, "stress_c.png", lambda x, y: 255 if x > y else 0, shade=13),
    png(7, 5, "stress_d.png", shade=14),
]
with ThreadPoolExecutor(max_workers=4) as pool:
    list(pool.map(lambda job: convert(*job), jobs))

# The benchmark's large picture: a gradient with noise, so it decodes slowly.
env = dict(os.environ, MAGICK_THREAD_LIMIT="1")
subprocess.run(["convert", "-size", "1600x1600", "gradient:#204080-#e0c060", "-seed", "7", "-attenuate", "0.4",
                "+noise", "Gaussian", "-alpha", "on", "-depth", "8", "-define", "png:color-type=6",
                os.path.join(out, "large.png")], check=True, env=env)

for i in range(1, 201):
    link("stress_%s.png" % "abcd"[i % 4], "stress%03d.png" % i)
for i in range(1, 21):
    link("large.png", "large%02d.png" % i)

# Damaged input: a PNG cut short, and text under a picture's name.
with open(os.path.join(out, "grid.png"), "rb") as f:
    whole = f.read()
with open(os.path.join(out, "cut.png"), "wb") as f:
    f.write(whole[:len(whole) // 2])
with open(os.path.join(out, "text.png"), "wb") as f:
    f.write(b"not a picture\n")
open(os.path.join(out, ".stamp"), "w").close()
