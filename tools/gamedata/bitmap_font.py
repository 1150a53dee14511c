#!/usr/bin/env python3
"""Makes a bitmap font (a font table and its one page) from a TrueType font.

    bitmap_font.py <font.ttf> <point size> <table.tbl> <page.jem>

The glyphs U+0020 to U+007E are drawn by ImageMagick in one pass, one per
cell of a 16-column grid, white with their coverage as alpha; the page is
written in the engine's JEM form (four bytes a pixel) and the table lists
every glyph's cell, advance and line height. The font should be monospaced:
every glyph gets the same advance, measured once from a run of them.
"""
import lzma
import os
import struct
import subprocess
import sys

FIRST, LAST = 0x20, 0x7E
COLUMNS = 16
ENV = dict(os.environ, MAGICK_THREAD_LIMIT="1")


def write_jem(path, width, height, raw, bytes_per_pixel):
    """A JEM file: "JEM", bytes per pixel, LZMA part size, width, height, then
    the LZMA properties and the compressed pixels (no 8-byte size field)."""
    packed = lzma.compress(raw, format=lzma.FORMAT_ALONE, preset=6)
    props, data = packed[:5], packed[13:]
    with open(path, "wb") as f:
        f.write(b"JEM" + bytes((bytes_per_pixel,)) + struct.pack("<Iii", len(data) + 5, width, height) + props + data)


def convert_bytes(*args):
    return subprocess.run(["convert", *args], check=True, capture_output=True, env=ENV).stdout


def measure_advance(font, size):
    """The advance of one glyph: the width of a run of 100 of them, divided."""
    width = convert_bytes("-font", font, "-pointsize", str(size), "label:" + "M" * 100, "-format", "%w", "info:")
    return max(1, int(round(int(width) / 100.0)))


def make_font(font, size, table_path, page_path):
    advance = measure_advance(font, size)
    cell_w = advance + 2
    line = int(round(size * 1.25))
    baseline = int(round(size * 0.95))
    rows = (LAST - FIRST + COLUMNS) // COLUMNS
    width, height = COLUMNS * cell_w, rows * line
    drawing = ["-size", "%dx%d" % (width, height), "xc:black", "-font", font, "-pointsize", str(size),
               "-fill", "white"]
    records = []
    for code in range(FIRST, LAST + 1):
        n = code - FIRST
        x, y = (n % COLUMNS) * cell_w, (n // COLUMNS) * line
        if code != 0x20:
            # The glyph's own text as an argument: '\' and '%' would be escapes.
            text = {"\\": "\\\\", "%": "%%"}.get(chr(code), chr(code))
            drawing += ["-annotate", "+%d+%d" % (x, y + baseline), text]
        records.append("%d %d %d %d %d %d %d 0 0 0" % (code, x, y, x + cell_w - 1, y + line - 1, advance, line))
    coverage = convert_bytes(*drawing, "-colorspace", "gray", "-depth", "8", "gray:-")
    write_jem(page_path, width, height, b"".join(bytes((255, 255, 255, a)) for a in coverage), 4)
    with open(table_path, "w", newline="\n") as f:
        f.write("%%ktext 2 1 %d %d 0\n" % (len(records), line))
        f.write("\n".join(records) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    make_font(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4])
