#!/usr/bin/env python3
"""Writes the scene-loading fixtures into the game folder given as the argument.

Pictures come from ImageMagick's convert (JPEG backgrounds, BMP and JPEG
atlases), alpha files and the font page in the engine's JEM form from
Python's LZMA coder, the font table's glyphs drawn in DejaVu Sans, a Theora
clip from ffmpeg, and "pak/data.pak" from Python's zip writer. Scene files,
brush files and scripts are written by the tests themselves. With "--bench"
it writes the benchmark's archive "pak/bench.pak" instead.
"""
import lzma
import os
import shutil
import struct
import subprocess
import sys
import zipfile
from concurrent.futures import ThreadPoolExecutor

out = sys.argv[1]
make_bench = sys.argv[2:] == ["--bench"]  # the benchmark's archive only
graphics = os.path.join(out, "data", "graphics")
for folder in (graphics, os.path.join(graphics, "rooms"), os.path.join(out, "data", "videos"),
               os.path.join(out, "pak")):
    os.makedirs(folder, exist_ok=True)
env = dict(os.environ, MAGICK_THREAD_LIMIT="1")


def convert(*args):
    subprocess.run(["convert", *args], check=True, env=env)


def picture(path, size, *drawing):
    convert("-size", size, *drawing, path)


def jem(path, width, height, raw, bytes_per_pixel):
    """A JEM file: signature, format, LZMA part size, width, height, props, data."""
    packed = lzma.compress(raw, format=lzma.FORMAT_ALONE, preset=6)
    props, data = packed[:5], packed[13:]
    with open(path, "wb") as f:
        f.write(b"JEM" + bytes((bytes_per_pixel,)) + struct.pack("<Iii", len(data) + 5, width, height)
                + props + data)


def gray_bytes(path):
    return subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "gray:-"], check=True,
                          capture_output=True, env=env).stdout


def g(name):
    return os.path.join(graphics, name)


def make_bench_archive():
    """The benchmark's scene "bench" in "pak/bench.pak": a 768 x 1024 JPEG
    background and eight 1024 x 1024 JPEG atlases with JEM alpha files."""
    tmp = os.path.join(out, "bench_tmp")
    os.makedirs(tmp, exist_ok=True)
    background = os.path.join(tmp, "background.jpg")
    convert("-size", "768x1024", "gradient:#204080-#e0c060", "-seed", "7", "-attenuate", "0.4", "+noise",
            "Gaussian", "-quality", "90", background)

    def atlas(n):
        convert("-size", "1024x1024", "plasma:fractal", "-seed", str(n), "-quality", "90",
                os.path.join(tmp, "atlas%d.jpg" % n))
        alpha = os.path.join(tmp, "alpha%d.png" % n)
        convert("-size", "1024x1024", "radial-gradient:white-black", alpha)
        jem(os.path.join(tmp, "atlas%d_a.jem" % n), 1024, 1024, gray_bytes(alpha), 1)

    with ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(atlas, range(1, 9)))
    with zipfile.ZipFile(os.path.join(out, "pak", "bench.pak"), "w", zipfile.ZIP_DEFLATED) as pak:
        pak.write(background, "data/graphics/scene_bench_background.jpg")
        sprites = ""
        for n in range(1, 9):
            pak.write(os.path.join(tmp, "atlas%d.jpg" % n), "data/graphics/scene_bench_atlas%d.jpg" % n)
            pak.write(os.path.join(tmp, "atlas%d_a.jem" % n), "data/graphics/scene_bench_atlas%d_a.jem" % n)
            sprites += "[sprite%d]\nbrush=2\nid=%d\natlas1index=%d\n" % (n + 1, n + 1, n)
        pak.writestr("data/scenes/bench.ini", "[scene]\nbrushes=bench_brushes\n[sprite1]\nbrush=1\nid=1\n" + sprites)
        pak.writestr("data/brushes/bench_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=2\n")
    for name in os.listdir(tmp):
        os.remove(os.path.join(tmp, name))
    os.rmdir(tmp)


if make_bench:
    make_bench_archive()
    open(os.path.join(out, "bench_fixtures.stamp"), "w").close()
    sys.exit(0)

# The scene "lobby": background, a BMP atlas and a JPEG atlas with a JEM alpha file.
picture(g("scene_lobby_background.jpg"), "64x48", "gradient:#205080-#e0a040", "-quality", "92")
picture(g("scene_lobby_atlas1.bmp"), "32x32", "plasma:fractal", "-seed", "3", "-type", "truecolor")
picture(g("scene_lobby_atlas2.jpg"), "32x16", "gradient:red-blue", "-quality", "95")
picture(g("tmp_alpha.png"), "32x16", "xc:black", "-fill", "white", "-draw", "rectangle 0,0 15,15")
jem(g("scene_lobby_atlas2_a.jem"), 32, 16, gray_bytes(g("tmp_alpha.png")), 1)
os.remove(g("tmp_alpha.png"))

# The scene "plaza" on the device: the lobby's pictures under its own names,
# its files, and ImageMagick's decoding of the background to compare with.
for ending in ("background.jpg", "atlas1.bmp", "atlas2.jpg", "atlas2_a.jem"):
    shutil.copyfile(g("scene_lobby_" + ending), g("scene_plaza_" + ending))
for folder in ("scenes", "brushes", "ref"):
    os.makedirs(os.path.join(out, "data", folder), exist_ok=True)
with open(os.path.join(out, "data", "scenes", "plaza.ini"), "w") as f:
    f.write("[scene]\nbrushes=plaza_brushes\n[sprite1]\nbrush=1\nid=1\natlas1index=1\n"
            "[sprite2]\nbrush=2\nid=2\natlas1index=2\n")
with open(os.path.join(out, "data", "brushes", "plaza_brushes.ini"), "w") as f:
    f.write("[brush1]\nid=1\n[brush2]\nid=2\n")
convert(g("scene_lobby_background.jpg"), "-depth", "8", "rgba:" + os.path.join(out, "data", "ref", "background.rgba"))

# A scene in a subfolder finds its pictures in the same subfolder.
picture(g("rooms/scene_cellar_background.jpg"), "40x30", "xc:#336699", "-quality", "90")

# A background wider than 1024 pixels, uploaded in pieces.
picture(g("scene_wide_background.jpg"), "1100x8", "xc:#808080", "-quality", "90")

# Four atlases of one scene, for stopping a load between them.
for n in range(1, 5):
    picture(g("scene_stacked_atlas%d.bmp" % n), "16x16", "xc:rgb(%d,40,40)" % (n * 50), "-type", "truecolor")

# A bitmap font: "A" and "B" drawn in DejaVu Sans on one 64 x 32 page, white
# glyphs whose alpha is their coverage, with the table of their boxes.
picture(g("tmp_font.png"), "64x32", "xc:black", "-font", "DejaVu-Sans", "-pointsize", "22", "-fill", "white",
        "-annotate", "+2+24", "A", "-annotate", "+34+24", "B")
coverage = gray_bytes(g("tmp_font.png"))
os.remove(g("tmp_font.png"))
jem(g("font_5_1.jem"), 64, 32, b"".join(bytes((255, 255, 255, a)) for a in coverage), 4)
with open(g("font_5.tbl"), "w") as f:
    f.write("%ktext 2 1 2 26\n65 0 2 18 28 16 26 0 1 1\n66 32 2 50 28 16 26 0 1 1\n")

# A Theora clip of half a second, without sound.
subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=0x40C040:s=32x32:r=10:d=0.5",
                "-c:v", "libtheora", "-q:v", "8", "-pix_fmt", "yuv420p",
                os.path.join(out, "data", "videos", "video_6.ogv")], check=True)

# The archive: the scene "crate" with the lobby's pictures under its own names.
with zipfile.ZipFile(os.path.join(out, "pak", "data.pak"), "w", zipfile.ZIP_DEFLATED) as pak:
    pak.write(g("scene_lobby_background.jpg"), "data/graphics/scene_crate_background.jpg")
    pak.write(g("scene_lobby_atlas1.bmp"), "data/graphics/scene_crate_atlas1.bmp")
    pak.write(g("scene_lobby_atlas2.jpg"), "data/graphics/scene_crate_atlas2.jpg")
    pak.write(g("scene_lobby_atlas2_a.jem"), "data/graphics/scene_crate_atlas2_a.jem")
    pak.writestr("data/scenes/crate.ini", "[scene]\nbrushes=crate_brushes\n"
                 "[sprite1]\nbrush=1\nid=1\natlas1index=1\n[sprite2]\nbrush=2\nid=2\natlas1index=2\n")
    pak.writestr("data/brushes/crate_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=2\n")


open(os.path.join(out, "scene_fixtures.stamp"), "w").close()
