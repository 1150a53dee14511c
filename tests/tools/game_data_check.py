#!/usr/bin/env python3
"""Checks the sample game's data as the build made it.

    game_data_check.py <source folder> <game folder> <scratch folder>

Every file that the configuration, a scene, a brush or a script names is in
"data.pak" (or, for music, in "music_mp3"); every text a scene shows is in the
string table; every name on the playthrough list exists; every sprite that
answers the pointer can get it; and a second run of the generator gives the
same archive listing and the same text files.
"""
import configparser
import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

SOURCE, GAME, SCRATCH = sys.argv[1:4]
del sys.argv[1:4]
TEXT_ENDINGS = (".ini", ".txt", ".lua", ".tbl")
# Action types whose parameter names a scene, an effect, an ambient loop or music.
SCENE_ACTIONS, SOUND_ACTIONS, MUSIC_ACTIONS = {3, 13, 14, 15, 31}, {18, 19, 20, 21, 23}, {16}


def read_ini(text):
    parser = configparser.ConfigParser(interpolation=None, strict=False, comment_prefixes=(";", "#"))
    parser.optionxform = str.lower
    parser.read_string(text)
    return parser


def sections(ini, prefix, required):
    n = 1
    while ini.has_section("%s%d" % (prefix, n)) and ini.get("%s%d" % (prefix, n), required, fallback=""):
        yield ini["%s%d" % (prefix, n)]
        n += 1


def scripts_of(section):
    n = 1
    while section.get("script%d" % n):
        yield section.get("script%d" % n)
        n += 1


class Archive:
    def __init__(self, game):
        self.zip = zipfile.ZipFile(os.path.join(game, "data.pak"))
        self.names = {info.filename.lower(): info.filename for info in self.zip.infolist()}
        self.game = game

    def has(self, name):
        return name.lower() in self.names

    def text(self, name):
        return self.zip.read(self.names[name.lower()]).decode("utf-8-sig")


def named_files(archive):
    """(file, who names it) for every file the game's data names."""
    named = []
    config = read_ini(archive.text("data/game/game.ini"))
    scenes = [config.get("config", "startscene")]
    scenes += [v for k, v in config.items("config") if k.startswith("overlay")]
    scenes += [v for k, v in config.items("debug") if k.startswith("jumpto")]
    named += [("data/scenes/%s.ini" % s, "game.ini") for s in scenes]
    named.append(("data/game/%s.txt" % config.get("config", "language"), "game.ini"))
    strings = archive.text("data/game/english.txt")
    for entry in sorted(n for n in archive.names if n.startswith("data/scenes/")):
        scene_name = entry[len("data/scenes/"):-len(".ini")]
        scene = read_ini(archive.text(entry))
        head = scene["scene"]
        brush_file = "data/brushes/%s.ini" % head.get("brushes", "objects")
        named.append((brush_file, entry))
        named += [("data/scripts/" + s, entry) for s in scripts_of(head)]
        if head.get("defaultmusic"):
            named.append(("music_mp3/%s.mp3" % head.get("defaultmusic"), entry))
        brushes = {}
        for ini in (read_ini(archive.text(brush_file)) if archive.has(brush_file) else None, scene):
            for brush in sections(ini, "brush", "id") if ini else ():
                brushes[int(brush.get("id"), 16)] = brush
        if 1 in brushes:
            streamed = int(head.get("streambackground", "0"))
            named.append(("data/graphics/scene_%s_background.%s" % (scene_name, "dat" if streamed else "jpg"), entry))
        atlases = 0
        for sprite in sections(scene, "sprite", "brush"):
            brush_id = int(sprite.get("brush"), 16)
            brush = brushes.get(brush_id)
            who = "%s sprite %s" % (entry, sprite.get("name"))
            if brush is None:
                continue
            named += [("data/scripts/" + s, who) for s in scripts_of(brush)]
            named += [("data/scripts/" + s, who) for s in scripts_of(sprite)]
            if int(brush.get("fontheight", "0")) > 0:
                named.append(("data/graphics/font_%x.tbl" % brush_id, who))
                named.append(("data/graphics/font_%x_1.jem" % brush_id, who))
                key = "SCENE_%s_%x" % (scene_name, int(sprite.get("id", "0"), 16))
                if not re.search(r"^%s\s" % re.escape(key.upper()), strings, re.M) and \
                        sprite.get("name") not in MINIGAME_TEXTS:
                    named.append(("string " + key.upper(), who))
            if int(brush.get("video", "0")):
                named.append(("data/videos/video_%x.ogv" % brush_id, who))
            for frame in range(1, int(brush.get("frames", "1")) + 1):
                atlases = max(atlases, int(sprite.get("atlas%dindex" % frame, "0")))
            actions = [(sprite.get("eventaction%dtype" % n), sprite.get("eventaction%dparam" % n)) for n in range(1, 47)]
            for k in range(1, int(sprite.get("keys", "1")) + 1):
                actions += [(sprite.get("key%d%stype" % (k, a)), sprite.get("key%d%sparam" % (k, a)))
                            for a in ("action", "action2")]
            for kind, param in actions:
                kind = int(kind or 0)
                name = (param or "").split(",")[0].split(":")[0]
                if kind in SCENE_ACTIONS and name:
                    named.append(("data/scenes/%s.ini" % name, who))
                elif kind in SOUND_ACTIONS and name:
                    named.append(("sfx_wav/%s.wav" % name.rsplit(".", 1)[0], who))
                elif kind in MUSIC_ACTIONS and name:
                    named.append(("music_mp3/%s.mp3" % name, who))
        for n in range(1, atlases + 1):
            stem = "data/graphics/scene_%s_atlas%d" % (scene_name, n)
            if not archive.has(stem + ".bmp"):
                named += [(stem + ".jpg", entry), (stem + "_a.jem", entry)]
    for entry in sorted(n for n in archive.names if n.startswith("data/scripts/")):
        for included in re.findall(r'include\("([^"]+)"\)', archive.text(entry)):
            named.append(("data/scripts/" + included, entry))
    return named


# Texts the mini-game writes itself.
MINIGAME_TEXTS = {"Coins", "Meters", "GameOverStats", "ContinueButtonText", "jukebox_text1", "jukebox_text2"}


# Event slots a press or a release of the pointer fills.
POINTER_SLOTS = range(1, 5)


def unreachable_by_pointer(scene_name, scene, brushes):
    """Sprites that answer the pointer (a button brush with its script, or a
    press or release action) under a parent that never takes it: a sprite no
    key of which is clickable hides every sprite below it from the pointer."""
    sprites = {}
    for sprite in sections(scene, "sprite", "brush"):
        sprites[sprite.get("id", "0").lower()] = sprite

    def never_clickable(sprite):
        keys = int(sprite.get("keys", "1"))
        return all(sprite.get("key%dclickable" % k, "1") == "0" for k in range(1, keys + 1))

    found = []
    for sprite in sprites.values():
        brush = brushes.get(int(sprite.get("brush"), 16))
        answers = any(sprite.get("eventaction%dtype" % n) for n in POINTER_SLOTS) or \
            (brush is not None and any(scripts_of(brush)))
        parent, seen = sprite.get("parent", "").lower(), set()
        while answers and parent in sprites and parent not in seen:
            seen.add(parent)
            if never_clickable(sprites[parent]):
                found.append("%s: %s under %s" % (scene_name, sprite.get("name"), sprites[parent].get("name")))
                break
            parent = sprites[parent].get("parent", "").lower()
    return found


def listing(pak):
    with zipfile.ZipFile(pak) as z:
        return [(i.filename, i.file_size, i.date_time) for i in z.infolist()]


class GameData(unittest.TestCase):
    def test_every_named_file_is_there(self):
        archive = Archive(GAME)
        missing = []
        for name, who in named_files(archive):
            if name.startswith("music_mp3/"):
                found = os.path.exists(os.path.join(GAME, name))
            else:
                found = archive.has(name)
            if not found:
                missing.append("%s (named by %s)" % (name, who))
        self.assertEqual(missing, [])

    def test_every_name_on_the_playthrough_list_exists(self):
        archive = Archive(GAME)
        with open(os.path.join(SOURCE, "tools", "gamedata", "playthrough.txt")) as f:
            names = [line.split("#", 1)[0].strip() for line in f]
        names = [n for n in names if n]
        self.assertGreater(len(names), 10)
        self.assertEqual([n for n in names if not archive.has(n)], [])

    def test_every_sprite_that_answers_the_pointer_can_get_it(self):
        archive = Archive(GAME)
        found = []
        for entry in sorted(n for n in archive.names if n.startswith("data/scenes/")):
            scene = read_ini(archive.text(entry))
            brush_file = "data/brushes/%s.ini" % scene["scene"].get("brushes", "objects")
            brushes = {}
            for ini in (read_ini(archive.text(brush_file)), scene):
                for brush in sections(ini, "brush", "id"):
                    brushes[int(brush.get("id"), 16)] = brush
            found += unreachable_by_pointer(entry[len("data/scenes/"):-len(".ini")], scene, brushes)
        self.assertEqual(found, [])

    def test_a_second_run_gives_the_same_archive(self):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "gamedata", "make_game_data.py"), SOURCE,
                        SCRATCH], check=True)
        first, second = os.path.join(GAME, "data.pak"), os.path.join(SCRATCH, "data.pak")
        self.assertEqual(listing(first), listing(second))
        with zipfile.ZipFile(first) as a, zipfile.ZipFile(second) as b:
            for name in a.namelist():
                if name.endswith(TEXT_ENDINGS):
                    self.assertEqual(a.read(name), b.read(name), name)
        self.assertEqual(sorted(os.listdir(os.path.join(GAME, "music_mp3"))),
                         sorted(os.listdir(os.path.join(SCRATCH, "music_mp3"))))
        shutil.rmtree(SCRATCH)


if __name__ == "__main__":
    unittest.main()
