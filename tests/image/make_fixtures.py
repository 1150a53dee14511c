#!/usr/bin/env python3
"""Writes the image test fixtures into the folder given as the only argument.

Every fixture is made by another tool than the engine: ImageMagick's convert for
PNG, JPEG, TGA, BMP and GIF, Python's own LZMA coder for JEM. Beside each one,
ref/<name>.rgba holds the other tool's own decoding (8-bit R, G, B, A, rows from
the top) that the tests compare with. Each format's folder also seeds the fuzz
target of its decoder.
"""
import lzma
import os
import struct
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

WIDTH, HEIGHT = 37, 23  # odd sizes: row padding and partial JPEG blocks


def source_pixels():
    """Gradients, noise, and alpha that is opaque, partial and fully clear."""
    seed = 12345
    out = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            alpha = 255 if x < 8 else 0 if x > 30 else (x * 7 + y * 5) & 0xFF
            out += bytes(((x * 255) // (WIDTH - 1), (y * 255) // (HEIGHT - 1), (seed >> 16) & 0xFF, alpha))
    return bytes(out)


def convert(*args):
    # One thread each: several run at once, and the pictures are tiny.
    env = dict(os.environ, MAGICK_THREAD_LIMIT="1")
    subprocess.run(["convert", *args], check=True, env=env)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def jem(raw, bytes_per_pixel, delta):
    """A JEM file: signature, format, LZMA part size, width, height, props, data."""
    if delta:
        coded = bytearray()
        mask = (1 << (8 * bytes_per_pixel)) - 1
        for y in range(HEIGHT):
            previous = 0
            for x in range(WIDTH):
                at = (y * WIDTH + x) * bytes_per_pixel
                value = int.from_bytes(raw[at:at + bytes_per_pixel], "little")
                coded += ((value - previous) & mask).to_bytes(bytes_per_pixel, "little")
                previous = value
        raw = bytes(coded)
    # The .lzma container is the 5 property bytes, an 8-byte size, then the data.
    packed = lzma.compress(raw, format=lzma.FORMAT_ALONE, preset=9)
    props, data = packed[:5], packed[13:]
    return (b"JEM" + bytes((bytes_per_pixel | (0x20 if delta else 0),))
            + struct.pack("<Iii", len(data) + 5, WIDTH, HEIGHT) + props + data)


def main():
    out = sys.argv[1]
    for folder in ("png", "jpg", "tga", "bmp", "gif", "jem", "ref", "tmp"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    tmp = os.path.join(out, "tmp")
    pixels = source_pixels()
    with open(os.path.join(tmp, "src.rgba"), "wb") as f:
        f.write(pixels)
    size = "%dx%d" % (WIDTH, HEIGHT)
    rgba = os.path.join(tmp, "rgba.png")
    rgb = os.path.join(tmp, "rgb.png")
    convert("-size", size, "-depth", "8", "rgba:" + os.path.join(tmp, "src.rgba"), "PNG32:" + rgba)
    convert(rgba, "-alpha", "off", "PNG24:" + rgb)
    binary_alpha = ["-channel", "A", "-threshold", "50%", "+channel"]
    # convert writes TGA rows in memory order whatever the origin it declares,
    # and reads them back the same way: flipped pictures make proper bottom-up
    # files, and -auto-orient below makes its decoding honour the origin.
    flip = ["-flip"]

    fixtures = {
        "png/rgba.png": [rgba, "PNG32:%s"],
        "png/rgb.png": [rgb, "PNG24:%s"],
        "png/palette.png": [rgb, "-colors", "16", "-define", "png:bit-depth=4", "PNG8:%s"],
        "png/palette_trns.png": [rgba, *binary_alpha, "-colors", "16", "PNG8:%s"],
        "png/grey.png": [rgb, "-colorspace", "Gray", "-define", "png:color-type=0", "%s"],
        "png/grey2.png": [rgb, "-colorspace", "Gray", "-depth", "2", "-define", "png:color-type=0",
                          "-define", "png:bit-depth=2", "%s"],
        "png/grey_alpha.png": [rgba, "-colorspace", "Gray", "-define", "png:color-type=4", "%s"],
        "png/rgba16.png": [rgba, "-depth", "16", "PNG64:%s"],
        "png/rgb16.png": [rgb, "-depth", "16", "PNG48:%s"],
        "png/interlaced.png": [rgba, "-interlace", "PNG", "PNG32:%s"],
        "jpg/baseline.jpg": [rgb, "-quality", "90", "%s"],
        "jpg/baseline420.jpg": [rgb, "-quality", "85", "-sampling-factor", "2x2", "%s"],
        "jpg/progressive.jpg": [rgb, "-quality", "90", "-interlace", "JPEG", "%s"],
        "jpg/grey.jpg": [rgb, "-colorspace", "Gray", "-quality", "90", "%s"],
        "tga/rgb_raw.tga": [rgb, *flip, "-compress", "None", "%s"],
        "tga/rgba_raw.tga": [rgba, *flip, "-compress", "None", "%s"],
        "tga/rgb_rle.tga": [rgb, *flip, "-compress", "RLE", "%s"],
        "tga/rgba_rle.tga": [rgba, *flip, "-compress", "RLE", "%s"],
        "tga/rgb_raw_top.tga": [rgb, "-orient", "TopLeft", "-compress", "None", "%s"],
        "tga/rgba_rle_top.tga": [rgba, "-orient", "TopLeft", "-compress", "RLE", "%s"],
        "tga/palette.tga": [rgb, *flip, "-colors", "16", "-type", "Palette", "-compress", "None", "%s"],
        "tga/grey.tga": [rgb, *flip, "-colorspace", "Gray", "-type", "Grayscale", "-compress", "None", "%s"],
        "bmp/mono.bmp": [rgb, "-monochrome", "BMP3:%s"],
        "bmp/palette4.bmp": [rgb, "-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:%s"],
        "bmp/palette8.bmp": [rgb, "-colors", "64", "-type", "Palette", "-compress", "None", "BMP3:%s"],
        "bmp/rle8.bmp": [rgb, "-colors", "64", "-type", "Palette", "-compress", "RLE", "BMP3:%s"],
        "bmp/rgb24.bmp": [rgb, "-type", "TrueColor", "BMP3:%s"],
        "bmp/rgba32.bmp": [rgba, "BMP:%s"],
        "bmp/rgba32_plain.bmp": [rgba, "-define", "bmp3:alpha=true", "BMP3:%s"],
        "bmp/rgb565.bmp": [rgb, "-define", "bmp:subtype=RGB565", "BMP:%s"],
        "bmp/rgb555.bmp": [rgb, "-define", "bmp:subtype=RGB555", "BMP:%s"],
        "gif/plain.gif": [rgb, "-colors", "64", "%s"],
        "gif/transparent.gif": [rgba, *binary_alpha, "-colors", "32", "%s"],
        "gif/interlaced.gif": [rgba, *binary_alpha, "-colors", "32", "-interlace", "GIF", "%s"],
    }
    def make(name, args):
        path = os.path.join(out, name)
        convert("-strip", *args[:-1], args[-1] % path)
        ref = os.path.join(out, "ref", os.path.basename(name) + ".rgba")
        if name.startswith("gif/"):
            # The engine shows every GIF pixel in its palette colour; the tool's
            # decoding with transparency applied shows which pixels are clear.
            convert(path, "-depth", "8", "RGBA:" + ref.replace(".rgba", ".alpha.rgba"))
            convert(path, "-alpha", "off", "-depth", "8", "RGBA:" + ref)
        else:
            convert(path, "-auto-orient", "-depth", "8", "RGBA:" + ref)

    # Starting convert is most of its cost: the fixtures are made side by side.
    with ThreadPoolExecutor(max_workers=4) as pool:
        for made in [pool.submit(make, name, args) for name, args in fixtures.items()]:
            made.result()

    # Apple's premultiplied PNG, a seed for the fuzz target: a CgBI chunk first,
    # then B, G, R, A samples with premultiplied colour as one raw deflate stream.
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)
        for x in range(WIDTH):
            r, g, b, a = pixels[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 4]
            rows += bytes(((b * a + 127) // 255, (g * a + 127) // 255, (r * a + 127) // 255, a))
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    idat = deflater.compress(bytes(rows)) + deflater.flush()
    with open(os.path.join(out, "png", "cgbi.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"CgBI", b"\x50\x00\x20\x06")
                + png_chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
                + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))

    # A CMYK JPEG (Adobe's, with inverted samples) and convert's CMYK reading.
    cmyk = os.path.join(out, "jpg", "cmyk.jpg")
    convert("-strip", rgb, "-colorspace", "CMYK", "-quality", "90", cmyk)
    convert(cmyk, "-depth", "8", "CMYK:" + os.path.join(out, "ref", "cmyk.jpg.cmyk"))

    # JEM: 4 bytes per pixel as they are, 3 without alpha, 1 from the green byte.
    planes = {
        4: pixels,
        3: b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4)),
        1: bytes(pixels[i + 1] for i in range(0, len(pixels), 4)),
    }
    for name, bytes_per_pixel, delta in (("rgba", 4, False), ("rgba_delta", 4, True), ("rgb_delta", 3, True),
                                         ("grey", 1, False), ("grey_delta", 1, True)):
        with open(os.path.join(out, "jem", name + ".jem"), "wb") as f:
            f.write(jem(planes[bytes_per_pixel], bytes_per_pixel, delta))

    # Larger pictures for the benchmark.
    bench = os.path.join(out, "bench")
    os.makedirs(bench, exist_ok=True)
    photo = os.path.join(tmp, "photo.png")
    convert("-size", "1024x768", "-seed", "3", "plasma:fractal", "-blur", "0x1", photo)
    convert(photo, "-strip", "PNG24:" + os.path.join(bench, "photo.png"))
    convert(photo, "-strip", "-quality", "90", os.path.join(bench, "photo.jpg"))
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main()
