#!/usr/bin/env python3
"""Makes the sample game's data beside the game: "data.pak" and "music_mp3".

    make_game_data.py <source folder> <game folder>

The hand-written files under <source folder>/data (game configuration,
string table, scenes, brushes, scripts) go into the archive as they are,
with what the real tools make from them: pictures by ImageMagick, bitmap
fonts drawn from DejaVu, sounds by sox, music by oggenc (turned into MP3 by
ffmpeg for the system's music player, which plays MP3 only) and a Theora
clip with Vorbis sound by ffmpeg. The tree is assembled in
<game folder>/gamedata/tree and zipped in a fixed order with fixed times, so
two runs give the same listing and the same text files.
"""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bitmap_font  # noqa: E402

FONTS = "/usr/share/fonts/truetype/dejavu"
# Every file of the archive carries this time (2020-01-01 12:00, kept in UTC).
FIXED_TIME = 1577880000
ENV = dict(os.environ, MAGICK_THREAD_LIMIT="1", TZ="UTC", SOURCE_DATE_EPOCH=str(FIXED_TIME))

# Scenes with a picture background, and the scene whose background streams.
PICTURE_SCENES = ("title", "cinema", "gamescreen")
ATLAS_SCENES = ("title", "hud", "garden", "cinema", "gamescreen")
STREAMED_SCENE = "garden"
# Bitmap fonts: brush identifier, point size.
BITMAP_FONTS = ((0x30, 22), (0x31, 36))
# Effects (sox synth arguments after the duration) and the ambient loop.
EFFECTS = {
    "click": ("0.08", "sine", "1200"),
    "tap": ("0.06", "sine", "900"),
    "pick": ("0.15", "sine", "500-900"),
    "drop": ("0.2", "sine", "700-300"),
    "hit_obstacle_2": ("0.25", "square", "120"),
    "catch_coin": ("0.15", "sine", "1400-2000"),
    "catch_chest": ("0.3", "sine", "800-1600"),
    "catch_heart": ("0.3", "triangle", "600-1200"),
    "death": ("0.6", "sawtooth", "400-80"),
}
AMBIENT = "wind"
# Music: the title theme, the mini-game's default and its sixteen jukebox tracks.
MUSIC = ("theme", "ingame", "juke_morning_vine", "juke_cloud_step", "juke_high_leaves", "juke_copper_rain",
         "juke_tendril", "juke_updraft", "juke_seed_song", "juke_canopy", "juke_sunroof", "juke_long_climb",
         "juke_dew", "juke_improvisation", "juke_gale", "juke_blossom_drift", "juke_night_garden", "juke_summit")
VIDEO_BRUSH = 0x23
# The cuts of the interface atlas that brushes tile (x, y, width, height): the
# sky, then the ground. Each has a gutter of GUTTER pixels free around it.
TILE_CUTS = ((358, 402, 64, 64), (430, 402, 64, 64))
GUTTER = 2


def run(*args, cwd=None):
    subprocess.run(args, check=True, cwd=cwd, env=ENV, stdout=subprocess.DEVNULL)


def run_bytes(*args):
    return subprocess.run(args, check=True, env=ENV, capture_output=True).stdout


def read_probes(path):
    """The probe regions by picture: {picture: [(x, y, w, h, colour)]}."""
    probes = {}
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                probes.setdefault(line[0], []).append((*map(int, line[1:5]), line[5]))
    return probes


def probe_drawing(probes, picture):
    drawing = []
    for x, y, w, h, colour in probes.get(picture, ()):
        drawing += ["-fill", "#" + colour, "-draw", "rectangle %d,%d %d,%d" % (x, y, x + w - 1, y + h - 1)]
    return drawing


def label(x, y, w, h, text, size=26):
    return ["-fill", "white", "-font", "DejaVu-Sans-Bold", "-pointsize", str(size), "-draw",
            "text %d,%d '%s'" % (x + (w - len(text) * size * 0.62) / 2, y + h / 2 + size * 0.36, text)]


def background(path, top, bottom, probes, picture, *extra):
    run("convert", "-size", "768x1024", "gradient:%s-%s" % (top, bottom), *extra, *probe_drawing(probes, picture),
        "-quality", "92", "-sampling-factor", "1x1", path)


def make_backgrounds(graphics, probes):
    shapes = {
        "title": ["-fill", "#F0E0A0", "-draw", "circle 384,300 384,180"],
        "cinema": ["-fill", "#101010", "-draw", "rectangle 184,260 584,560"],
        "gamescreen": ["-fill", "#406030", "-draw", "rectangle 0,960 768,1024"],
    }
    colours = {"title": ("#203060", "#6090C0"), "cinema": ("#301020", "#602040"), "gamescreen": ("#80B0E0", "#D0E8F8")}
    for scene in PICTURE_SCENES:
        name = "scene_%s_background.jpg" % scene
        background(os.path.join(graphics, name), *colours[scene], probes, "data/graphics/" + name, *shapes[scene])


def make_streamed_background(graphics, work):
    """The garden's sky as a tile stream: 3 x 4 JPEG tiles of 256 pixels."""
    sky = os.path.join(work, "garden_sky.png")
    run("convert", "-size", "768x1024", "gradient:#A0D0F0-#F0F8E0", "-fill", "#FFFFFF", "-draw",
        "ellipse 200,200 120,40 0,360", "-draw", "ellipse 560,320 160,50 0,360", sky)
    tile, columns, rows = 256, 3, 4
    tiles = []
    for n in range(columns * rows):
        x, y = (n % columns) * tile, (n // columns) * tile
        tiles.append(run_bytes("convert", sky, "-crop", "%dx%d+%d+%d" % (tile, tile, x, y), "+repage",
                               "-quality", "88", "jpg:-"))
    header = struct.pack("<8I", 0xEB6273F4, 0, 0, tile, tile * columns, tile * rows, columns, rows)
    with open(os.path.join(graphics, "scene_%s_background.dat" % STREAMED_SCENE), "wb") as f:
        f.write(header + b"".join(struct.pack("<I", len(t)) for t in tiles) + b"".join(tiles))


def ui_atlas_drawing():
    """The interface atlas (no alpha): buttons in two states, the slider's
    thumb, a panel, a blanket, the sound switch, the sky and ground tiles
    (TILE_CUTS)."""
    d = []
    buttons = ("Garden", "Mini-game", "Cinema", "Back", "Jukebox")
    for row, text in enumerate(buttons):
        y = row * 80
        for x, fill in ((0, "#2050A0"), (256, "#4080E0")):
            d += ["-fill", fill, "-draw", "rectangle %d,%d %d,%d" % (x, y, x + 239, y + 79)]
            d += label(x, y, 240, 80, text)
    d += ["-fill", "#E0E0E0", "-draw", "rectangle 0,400 47,447"]
    d += ["-fill", "#303848", "-draw", "rectangle 64,400 255,495", "-fill", "#8090A8", "-draw",
          "rectangle 64,400 255,403"]
    d += ["-fill", "#000000", "-draw", "rectangle 256,400 287,431"]
    d += ["-fill", "#30A040", "-draw", "rectangle 256,448 303,495", "-fill", "#A03030", "-draw",
          "rectangle 304,448 351,495"]
    (sx, sy, _, _), (gx, gy, _, _) = TILE_CUTS
    d += ["-fill", "#80B0E0", "-draw", "rectangle %d,%d %d,%d" % (sx, sy, sx + 63, sy + 63), "-fill", "#90C0F0",
          "-draw", "rectangle %d,%d %d,%d" % (sx, sy, sx + 31, sy + 31),
          "-draw", "rectangle %d,%d %d,%d" % (sx + 32, sy + 32, sx + 63, sy + 63)]
    d += ["-fill", "#608040", "-draw", "rectangle %d,%d %d,%d" % (gx, gy, gx + 63, gy + 63), "-fill", "#405028",
          "-draw", "rectangle %d,%d %d,%d" % (gx, gy + 56, gx + 63, gy + 63)]
    return d


def tile_gutters(cuts):
    """Surrounds each cut with a gutter of its own pixels wrapped around, so
    that a tile drawn at a fraction of a pixel or scaled blends at its edges
    with the next copy of itself rather than with what lies beside it in the
    atlas."""
    args = []
    for x, y, w, h in cuts:
        args += ["(", "+clone", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-virtual-pixel", "tile",
                 "-filter", "point", "-set", "option:distort:viewport",
                 "%dx%d-%d-%d" % (w + 2 * GUTTER, h + 2 * GUTTER, GUTTER, GUTTER), "-distort", "SRT", "0",
                 "+repage", ")", "-geometry", "+%d+%d" % (x - GUTTER, y - GUTTER), "-composite"]
    return args


# The sprite atlas: (colour drawing, alpha drawing) per shape; alpha is grey.
SPRITE_SHAPES = (
    ("#D02020", "circle 32,32 32,4", 255),               # apple
    ("#906020", "rectangle 68,12 123,59", 255),          # basket
    ("#F0D020", "polygon 160,2 170,24 194,26 176,42 182,62 160,50 138,62 144,42 126,26 150,24", 255),  # star
    ("#FFFFFF", "polygon 194,2 194,40 204,30 214,50 220,47 210,28 224,28", 255),  # cursor
    ("#F0C020", "circle 288,32 288,8", 255),             # coin
    ("#E03060", "polygon 352,58 326,30 334,14 352,22 370,14 378,30", 255),  # heart
    ("#805020", "rectangle 392,16 439,55", 255),         # chest
    ("#707070", "circle 480,36 480,10", 255),            # stone
    ("#A0A0A0", "polygon 4,124 16,80 28,124 40,80 52,124 60,100 60,124", 255),  # spikes
    ("#30A030", "ellipse 96,96 30,14 0,360", 255),       # left leaf
    ("#30A030", "ellipse 160,96 30,14 0,360", 255),      # right leaf
    ("#FFFFFF", "circle 224,96 224,68", 160),            # tap circle
    ("#FFF0A0", "circle 264,72 264,66", 200),            # particle
    ("#C06020", "circle 352,96 352,68", 255),            # jukebox button
    ("#F0A040", "circle 416,96 416,68", 255),            # jukebox button, lit
    ("#3050D0", "polygon 452,100 480,72 508,100 480,88", 255),  # bird
    ("#F8F8F8", "ellipse 64,160 60,28 0,360", 128),      # cloud, half transparent
    ("#F0F0F0", "rectangle 136,136 183,247", 255),       # climber
    ("#208020", "rectangle 216,128 231,255", 255),       # stalk
    ("#2070D0", "rectangle 256,128 383,191", 255),       # sign
)


def make_atlases(graphics, work, probes):
    ui = os.path.join(work, "atlas_ui.bmp")
    run("convert", "-size", "512x512", "xc:#000000", *ui_atlas_drawing(), *probe_drawing(probes, "atlas_ui"),
        *tile_gutters(TILE_CUTS), "-type", "truecolor", "BMP3:" + ui)
    colour, alpha = [], []
    for fill, shape, grey in SPRITE_SHAPES:
        colour += ["-fill", fill, "-draw", shape]
        alpha += ["-fill", "gray(%d)" % grey, "-draw", shape]
    sprites = os.path.join(work, "atlas_sprites.jpg")
    run("convert", "-size", "512x512", "xc:#000000", *colour, *probe_drawing(probes, "atlas_sprites"),
        "-quality", "95", "-sampling-factor", "1x1", sprites)
    mask = run_bytes("convert", "-size", "512x512", "xc:black", *alpha, "-depth", "8", "gray:-")
    sprites_alpha = os.path.join(work, "atlas_sprites_a.jem")
    bitmap_font.write_jem(sprites_alpha, 512, 512, mask, 1)
    for scene in ATLAS_SCENES:
        shutil.copyfile(ui, os.path.join(graphics, "scene_%s_atlas1.bmp" % scene))
        shutil.copyfile(sprites, os.path.join(graphics, "scene_%s_atlas2.jpg" % scene))
        shutil.copyfile(sprites_alpha, os.path.join(graphics, "scene_%s_atlas2_a.jem" % scene))


def make_fonts(tree):
    graphics = os.path.join(tree, "data", "graphics")
    mono = os.path.join(FONTS, "DejaVuSansMono.ttf")
    for brush, size in BITMAP_FONTS:
        bitmap_font.make_font(mono, size, os.path.join(graphics, "font_%x.tbl" % brush),
                              os.path.join(graphics, "font_%x_1.jem" % brush))
    fonts = os.path.join(tree, "data", "fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"):
        shutil.copyfile(os.path.join(FONTS, name), os.path.join(fonts, name))


def make_sounds(tree):
    sfx = os.path.join(tree, "sfx_wav")
    os.makedirs(sfx, exist_ok=True)
    for name, (length, wave, frequency) in EFFECTS.items():
        run("sox", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(sfx, name + ".wav"),
            "synth", length, wave, frequency, "fade", "0", length, "0.03", "vol", "0.5")
    run("sox", "-R", "-n", "-r", "22050", "-c", "2", "-b", "16", os.path.join(sfx, AMBIENT + ".wav"),
        "synth", "2", "brownnoise", "lowpass", "800", "vol", "0.3")


def make_music(game, work):
    """Each track: a plucked note by sox, encoded by oggenc, then MP3 by ffmpeg."""
    music = os.path.join(game, "music_mp3")
    shutil.rmtree(music, ignore_errors=True)
    os.makedirs(music)
    for n, name in enumerate(MUSIC):
        wav, ogg = os.path.join(work, name + ".wav"), os.path.join(work, name + ".ogg")
        note = 220 * 2 ** ((n * 5 % 12) / 12.0)
        run("sox", "-R", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "3", "pluck", str(note),
            "tremolo", "4", "40", "fade", "0", "3", "0.5", "vol", "0.4")
        run("oggenc", "-Q", "-q", "2", "--serial", str(1000 + n), "-o", ogg, wav)
        run("ffmpeg", "-v", "error", "-nostdin", "-y", "-i", ogg, "-c:a", "libmp3lame", "-b:a", "64k",
            "-map_metadata", "-1", "-fflags", "+bitexact", os.path.join(music, name + ".mp3"))


def make_video(tree):
    """Two seconds at 15 frames a second: a red first second, a blue second
    one (flat above and below the small square that moves along the bottom,
    so that every frame differs and the first and last pictures can be
    checked on screen), with a tone."""
    videos = os.path.join(tree, "data", "videos")
    os.makedirs(videos, exist_ok=True)
    run("ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=0xC03020:s=320x240:r=15:d=2",
        "-f", "lavfi", "-i", "color=c=white:s=24x24:r=15:d=2",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2",
        "-filter_complex", "[0]drawbox=x=0:y=0:w=iw:h=ih:color=0x2040C0:t=fill:enable='gte(t,1)'[bg];"
        "[bg][1]overlay=x='t*135':y=208[v]", "-map", "[v]", "-map", "2:a",
        "-c:v", "libtheora", "-q:v", "7", "-pix_fmt", "yuv420p", "-c:a", "libvorbis", "-ac", "1", "-q:a", "2",
        "-map_metadata", "-1", "-fflags", "+bitexact", os.path.join(videos, "video_%x.ogv" % VIDEO_BRUSH))


def copy_text_sources(source, tree):
    for folder, _, names in os.walk(os.path.join(source, "data")):
        relative = os.path.relpath(folder, source)
        os.makedirs(os.path.join(tree, relative), exist_ok=True)
        for name in names:
            shutil.copyfile(os.path.join(folder, name), os.path.join(tree, relative, name))


def pack(tree, pak):
    """Zips the tree in sorted order, every file and folder at the fixed time."""
    entries = []
    for folder, folders, names in os.walk(tree):
        folders.sort()
        for name in sorted(names):
            entries.append(os.path.relpath(os.path.join(folder, name), tree))
    for entry in entries:
        os.utime(os.path.join(tree, entry), (FIXED_TIME, FIXED_TIME))
    if os.path.exists(pak):
        os.remove(pak)
    subprocess.run(["zip", "-q", "-X", "-D", "-9", pak, "-@"], input="\n".join(sorted(entries)).encode(),
                   check=True, cwd=tree, env=ENV)


def main(source, game):
    work = os.path.join(game, "gamedata")
    tree = os.path.join(work, "tree")
    shutil.rmtree(work, ignore_errors=True)
    graphics = os.path.join(tree, "data", "graphics")
    os.makedirs(graphics)
    probes = read_probes(os.path.join(source, "tools", "gamedata", "probes.txt"))
    copy_text_sources(source, tree)
    make_backgrounds(graphics, probes)
    make_streamed_background(graphics, work)
    make_atlases(graphics, work, probes)
    make_fonts(tree)
    make_sounds(tree)
    make_video(tree)
    make_music(game, work)
    pack(tree, os.path.join(game, "data.pak"))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
