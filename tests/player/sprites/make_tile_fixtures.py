#!/usr/bin/env python3
"""Makes the tile-stream tests' inputs with the real tools (ImageMagick, zip).

tiles/tile<n>.jpg   nine 16 x 16 JPEG tiles, each its own gradient
tiles/tile<n>.rgba  ImageMagick's decoding of each, 8-bit R, G, B, A
tiles/bg.dat        the 3 x 3 tile stream of those tiles
tiles.zip           the same stream as zipped/bg.dat
"""
import os
import shutil
import struct
import subprocess
import sys

out = sys.argv[1]
tiles = os.path.join(out, "tiles")
TILE = 16
COLUMNS, ROWS = 3, 3
COLOURS = ["red", "green", "blue", "yellow", "cyan", "magenta", "orange", "purple", "white"]


def run(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd)


os.makedirs(tiles, exist_ok=True)
data = []
for n in range(COLUMNS * ROWS):
    jpg = os.path.join(tiles, "tile%d.jpg" % n)
    run("convert", "-size", "%dx%d" % (TILE, TILE), "gradient:%s-black" % COLOURS[n], "-quality", "90", jpg)
    run("convert", jpg, "-depth", "8", "rgba:" + os.path.join(tiles, "tile%d.rgba" % n))
    with open(jpg, "rb") as f:
        data.append(f.read())

header = struct.pack("<8I", 0xEB6273F4, 0, 0, TILE, TILE * COLUMNS, TILE * ROWS, COLUMNS, ROWS)
table = b"".join(struct.pack("<I", len(d)) for d in data)
with open(os.path.join(tiles, "bg.dat"), "wb") as f:
    f.write(header + table + b"".join(data))

stage = os.path.join(out, "zip_stage")
shutil.rmtree(stage, ignore_errors=True)
os.makedirs(os.path.join(stage, "zipped"))
shutil.copy(os.path.join(tiles, "bg.dat"), os.path.join(stage, "zipped", "bg.dat"))
zip_path = os.path.join(out, "tiles.zip")
if os.path.exists(zip_path):
    os.remove(zip_path)
run("zip", "-q", "-X", "-r", zip_path, "zipped", cwd=stage)
shutil.rmtree(stage)
open(os.path.join(out, "tile_fixtures.stamp"), "w").close()
