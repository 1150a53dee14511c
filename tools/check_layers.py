#!/usr/bin/env python3
"""Fails when a folder includes or links what its layer may not use, or
defines members of a class that lives in another folder.

Usage: check_layers.py [TOP] [--links LINK_GRAPH]
Each folder has the set of folders it may include, its own aside; a library
may link only the libraries of those folders. LINK_GRAPH is the list the
build writes (link-graph.txt in a build folder): one library or program a
line, "name<TAB>folder<TAB>linked;names", the folder relative to TOP.
"""
import os
import re
import sys

CORE = {"core"}
BELOW_SCRIPT = CORE | {"resource", "image"}
RENDER_SET = BELOW_SCRIPT | {"script", "render", "shaders"}
BACK_ENDS = {"render/d3d9", "render/gl", "render/d3d11", "render/d3d8"}
MEDIA_SET = RENDER_SET
UI_SET = RENDER_SET | {"text", "media", "ui"}
PLAYER_SET = UI_SET | {"player", "player/sprites"}

# The one table that sees every back end: it maps a renderer type to the back
# end that makes its windows, graphics, batches and shaders, and registers
# them with the core. Only the game's program and tests use it.
FACTORY_TABLE = "render/KRendererFactory"
FACTORY_LIBRARY = "renderers"

# What each folder may include and link besides itself.
ALLOWED = {
    "core": set(),
    "resource": CORE,
    "image": CORE,
    "script": CORE | {"resource"},
    "render": RENDER_SET,
    "shaders": RENDER_SET,
    "render/d3d9": RENDER_SET,
    "render/gl": RENDER_SET,
    "render/d3d11": RENDER_SET,
    "render/d3d8": RENDER_SET,
    FACTORY_TABLE: RENDER_SET | BACK_ENDS,
    "media": MEDIA_SET,
    "text": MEDIA_SET,
    "ui": UI_SET,
    # One level: the player and its sprites call each other.
    "player": PLAYER_SET | {FACTORY_TABLE},
    "player/sprites": PLAYER_SET,
    "bindings": PLAYER_SET | {FACTORY_TABLE},
}

# Single files allowed more than their folder: the game's start fills the
# player's hook into the script bindings.
FILE_ALLOWED = {
    "player/main.cpp": {"bindings"},
}
# Programs allowed more than their folder: the game's programs (the game and
# its Direct3D 11 test build) hold that start, so they link the bindings it
# hands to the player.
PROGRAM_ALLOWED = {
    "orvane": {"bindings"},
    "orvane_d3d11": {"bindings"},
}

# Classes whose members are defined only in their own folder: the player and
# its sprites are one layer, but each class's files sit with the class.
MEMBER_FOLDERS = {
    "CPlayer": "player",
    "CSprite": "player/sprites",
    "CBrush": "player/sprites",
}

# Longest first, so that render/d3d9/x.h belongs to render/d3d9, not render.
FOLDERS = sorted((f for f in ALLOWED if f != FACTORY_TABLE), key=len, reverse=True)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".c", ".cpp", ".inl")
# A definition at the start of a line: the qualified name before the first
# parenthesis (a function), "=" or ";" (a static field); the class is the
# first name of the qualifier. Calls sit in bodies, indented, or after "=".
DEFINITION = re.compile(r'^(?=[A-Za-z_])[^(;={}"]*?(?<![\w:])((?:\w+::)+)(operator\b\s*(?:\(\)|[^\s\w(]+|\w+)|~?\w+)\s*[(=;\[{]')


def folder_of(path):
    """The layer a repository path belongs to, or None."""
    path = path.replace("\\", "/")
    if path.startswith(FACTORY_TABLE + "."):
        return FACTORY_TABLE
    # Platform subfolders (core/win32, resource/posix) belong to their layer.
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def may_use(user, used, file=None):
    """True when the layer `user` (or the one file) may include or link `used`."""
    return used == user or used in ALLOWED[user] or used in FILE_ALLOWED.get(file, ())


def source_files(top):
    """(path relative to top, its layer) of every source file of the layers."""
    for folder in FOLDERS:
        root = os.path.join(top, folder)
        if not os.path.isdir(root):
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            rel_dir = os.path.relpath(dirpath, top).replace(os.sep, "/")
            if folder_of(rel_dir) != folder:
                dirnames[:] = []  # a deeper layer has its own walk
                continue
            for name in sorted(filenames):
                if name.endswith(SOURCES):
                    rel = "%s/%s" % (rel_dir, name)
                    yield rel, folder_of(rel)


def check_includes(top):
    faults = []
    for rel, user in source_files(top):
        with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                used = folder_of(match.group(1))
                if used is not None and not may_use(user, used, rel):
                    faults.append("%s:%d: %s includes %s, which it may not use" %
                                  (rel, number, user, match.group(1)))
    return faults


def check_members(top):
    faults = []
    for rel, folder in source_files(top):
        with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = DEFINITION.match(line)
                if not match:
                    continue
                owner = match.group(1).split("::")[0]
                home = MEMBER_FOLDERS.get(owner)
                if home is not None and home != folder:
                    faults.append("%s:%d: %s defines %s%s, whose members belong in %s/" %
                                  (rel, number, folder, match.group(1), match.group(2).strip(), home))
    return faults


def read_link_graph(path):
    """{name: (folder, [linked names])} of the build's own libraries and programs."""
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3:
                continue
            name, folder, links = fields
            layer = FACTORY_TABLE if name == FACTORY_LIBRARY else folder_of(folder)
            if layer is not None:
                graph[name] = (layer, [l for l in links.split(";") if l])
    return graph


def check_links(path):
    graph = read_link_graph(path)
    faults = []
    for name in sorted(graph):
        user, links = graph[name]
        for linked in links:
            if linked not in graph:
                continue  # a dependency or system library
            used = graph[linked][0]
            if not may_use(user, used) and used not in PROGRAM_ALLOWED.get(name, ()):
                faults.append("%s (%s) links %s (%s), which it may not use" % (name, user, linked, used))
    return faults


def main(argv):
    args = list(argv[1:])
    links = None
    if "--links" in args:
        at = args.index("--links")
        if at + 1 >= len(args):
            print("check_layers.py: --links needs the link graph's path")
            return 2
        links = args[at + 1]
        del args[at:at + 2]
    top = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    faults = check_includes(top)
    members = check_members(top)
    if links is not None:
        if not os.path.isfile(links):
            print("check_layers.py: no link graph at %s" % links)
            return 2
        faults += check_links(links)
    for fault in faults + members:
        print(fault)
    what = "includes and links" if links is not None else "includes"
    print("layers: %s" % ("%d uses of a layer not allowed" % len(faults) if faults else
                          "every one of the %s points down" % what))
    print("members: %s" % ("%d defined outside their class's folder" % len(members) if members else
                           "each class's members are defined in its folder"))
    return 1 if faults or members else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
