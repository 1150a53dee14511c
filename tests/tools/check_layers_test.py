#!/usr/bin/env python3
"""The layer check on small planted trees and link graphs: each upward use
fails the check and is named, each allowed one passes; so does a member
defined outside its class's folder."""
import contextlib
import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")
# The check runs in this process for each planted tree (a new interpreter
# each took most of the time); the command itself runs for a missing graph.
_spec = importlib.util.spec_from_file_location("check_layers", CHECK)
CHECK_MODULE = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(CHECK_MODULE)


def run_check(files, links=None):
    """Runs the check on a tree of {path: text} (and a link graph of lines)."""
    with tempfile.TemporaryDirectory() as top:
        for path, text in files.items():
            full = os.path.join(top, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        args = [CHECK, top]
        if links is not None:
            graph = os.path.join(top, "link-graph.txt")
            with open(graph, "w") as f:
                f.write("".join("\t".join(line) + "\n" for line in links))
            args += ["--links", graph]
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = CHECK_MODULE.main(args)
        return code, out.getvalue()


def include(path):
    return '#include "%s"\n' % path


class IncludeCheck(unittest.TestCase):
    def test_upward_includes_fail_and_are_named(self):
        cases = [
            ("core/KList.h", "resource/KResource.h"),
            ("image/KImage.cpp", "script/KScript.h"),
            ("render/KGraphic.cpp", "media/KSound.h"),
            ("shaders/KBuiltin.h", "text/KText.h"),
            ("media/KVideo.cpp", "text/KText.h"),  # side by side, never each other
            ("text/KText.cpp", "media/KSound.h"),
            ("ui/KGame.cpp", "render/d3d9/KWindowD3D9.h"),  # back ends: the factory table only
            ("media/KVideo.cpp", "render/gl/KGraphicGL.h"),
            ("render/d3d9/KGraphicD3D9.cpp", "render/gl/KGraphicGL.h"),
            ("render/KWindow.cpp", "render/KRendererFactory.h"),
            ("ui/KGame.cpp", "render/KRendererFactory.h"),
            ("ui/KGame.cpp", "player/CPlayer.h"),
            ("player/CPlayer.cpp", "bindings/KBindings.h"),  # only the game's start reaches bindings
            ("render/KRendererFactory.cpp", "ui/KGame.h"),
        ]
        for path, target in cases:
            with self.subTest(path=path, target=target):
                code, out = run_check({path: "// x\n" + include(target)})
                self.assertEqual(code, 1, out)
                self.assertIn("%s:2: " % path, out)
                self.assertIn(target, out)

    def test_allowed_includes_pass(self):
        files = {
            "core/KQEL.cpp": include("core/KQEL.h") + include("windows.h"),
            "core/win32/KSysLock.cpp": include("core/KSysLock.h"),
            "script/KScript.cpp": include("resource/KResource.h") + include("core/KQEL.h"),
            "render/KGraphic.cpp": include("shaders/KBuiltinShaders.h") + include("image/KImage.h"),
            "render/d3d9/KGraphicD3D9.cpp": include("render/KGraphic.h"),
            "render/KRendererFactory.cpp": include("render/d3d9/KWindowD3D9.h") + include("render/gl/KWindowGL.h"),
            "media/KVideo.cpp": include("shaders/KBuiltinShaders.h") + include("render/KGraphic.h"),
            "ui/KGame.cpp": include("text/KText.h") + include("media/KSound.h") + include("script/KScript.h"),
            "player/CPlayer.cpp": include("player/sprites/CSprite.h") + include("ui/KGame.h"),
            "player/sprites/CSprite.cpp": include("player/CPlayer.h"),
            "player/main.cpp": include("bindings/KBindings.h") + include("render/KRendererFactory.h"),
            "bindings/KBindings.cpp": include("player/CPlayer.h"),
        }
        code, out = run_check(files)
        self.assertEqual(code, 0, out)


class MemberCheck(unittest.TestCase):
    def test_members_outside_their_folder_fail_and_are_named(self):
        cases = [
            ("player/sprites/CPlayerActions.cpp", "void CPlayer::runSpriteAction(CSprite *lpSprite) {\n}\n",
             "CPlayer::runSpriteAction"),
            ("player/sprites/CPlayerIds.cpp", "std::vector<uint32_t> CPlayer::spriteIds() const {\n}\n",
             "CPlayer::spriteIds"),
            ("player/sprites/CPlayerParts.h", "inline int32_t CPlayer::count() const { return 0; }\n", "CPlayer::count"),
            ("player/sprites/CPlayerTable.cpp", "const char *const CPlayer::kNames[] = {\"a\"};\n", "CPlayer::kNames"),
            ("player/CSprite.cpp", "CSprite::CSprite() : nId(0) {}\n", "CSprite::CSprite"),
            ("player/CSprite.cpp", "CSprite::~CSprite() {}\n", "CSprite::~CSprite"),
            ("player/CSpriteCopy.cpp", "CSprite &CSprite::operator=(const CSprite &other) {\n", "CSprite::operator="),
            ("player/CSpriteHandles.cpp", "CSpriteHandle\nCSprite::handle() const {\n}\n", "CSprite::handle"),
            ("player/CBrush.cpp", "void CBrush::clear() {\n}\n", "CBrush::clear"),
        ]
        for path, text, member in cases:
            with self.subTest(path=path, member=member):
                code, out = run_check({path: "// x\n" + text})
                self.assertEqual(code, 1, out)
                self.assertIn("%s:" % path, out)
                self.assertIn(member, out)

    def test_members_in_their_folder_and_mere_uses_pass(self):
        files = {
            "player/CPlayer.cpp": "CPlayer::CPlayer() {}\nvoid CPlayer::frame() {\n  CSprite::destroy();\n}\n",
            "player/sprites/CSprite.cpp": "CSprite::~CSprite() {}\nCSpriteKey *CSprite::copyKeys(int n) {\n"
                                          "  return CPlayer::getPlayer()->keys(n);\n}\n",
            "player/sprites/CBrush.cpp": "CBrush::CBrush() {}\n",
            # Classes whose names start alike are other classes.
            "player/CSpriteState.cpp": "CSpriteState::CSpriteState() {}\nvoid CBrushes::load() {}\n",
            "player/sprites/CPlayerSounds.cpp": "void CPlayerSounds::play() {}\n",
            # A call at file scope, in a comment, or in a free function's body.
            "player/sprites/CSpriteHooks.cpp": "static int32_t nCap = CPlayer::cap();\n// CPlayer::frame() runs it.\n"
                                               "CPlayer *player() { return CPlayer::getPlayer(); }\n",
            "player/CScene.cpp": "CSprite *CScene::findSprite(const char *lpszName) {\n  return CSprite::find(lpszName);\n}\n",
        }
        code, out = run_check(files)
        self.assertEqual(code, 0, out)


class LinkCheck(unittest.TestCase):
    GRAPH = [
        ("core", "core", "dep_zlib"),
        ("resource", "resource", "core"),
        ("image", "image", "core;dep_png"),
        ("render", "render", "image;resource;core"),
        ("render_d3d9", "render/d3d9", "render"),
        ("render_gl", "render/gl", "render"),
        ("renderers", "render", "render_d3d9;render_gl;render"),
        ("media", "media", "render;core"),
        ("text", "text", "render;core"),
        ("ui", "ui", "text;media;render"),
        ("orvane", "player", "ui;renderers;core"),
    ]

    def test_the_layered_graph_passes(self):
        code, out = run_check({}, self.GRAPH)
        self.assertEqual(code, 0, out)

    def test_upward_links_fail_and_are_named(self):
        cases = [
            ("core", "core", "ui"),
            ("render_d3d9", "render/d3d9", "renderers"),  # a back end linking the table above it
            ("render_d3d9", "render/d3d9", "render_gl"),
            ("media", "media", "text"),
            ("ui", "ui", "render_d3d9"),
            ("ui", "ui", "renderers"),
            ("render", "render", "media"),
        ]
        for name, folder, linked in cases:
            with self.subTest(name=name, linked=linked):
                graph = [line for line in self.GRAPH if line[0] != name] + [(name, folder, linked)]
                code, out = run_check({}, graph)
                self.assertEqual(code, 1, out)
                self.assertIn("%s (%s) links %s" % (name, folder, linked), out)

    def test_a_missing_graph_is_an_error(self):
        with tempfile.TemporaryDirectory() as top:
            result = subprocess.run([sys.executable, CHECK, top, "--links", os.path.join(top, "none.txt")],
                                    stdout=subprocess.PIPE, universal_newlines=True)
            self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
