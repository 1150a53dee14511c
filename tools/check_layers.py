#!/usr/bin/env python3
"""Fails when a source folder includes a header of a higher layer.

Usage: check_layers.py [TOP]
Layers point down only: a folder may include its own headers and those of the
folders below it. The render back ends stand side by side above render/ and
never include each other; player/ and player/sprites/ share a level and may
include each other.
"""
import os
import re
import sys

# Lowest first. Folders on one line share a level and never include each other,
# except those of a line in MUTUAL.
LAYERS = [
    ["core"],
    ["resource"],
    ["image"],
    ["script"],
    ["render"],
    ["render/d3d9", "render/gl", "render/d3d11", "render/d3d8"],
    ["media"],
    ["text"],
    ["ui"],
    ["player", "player/sprites"],
    ["bindings"],
]
# The player and its sprites call each other throughout.
MUTUAL = {"player", "player/sprites"}

# The one file that sees every back end: the table that maps a renderer type
# to the back end that makes its window, graphics, batches and shaders.
FACTORY_TABLE = "render/KRendererFactory.cpp"
BACK_ENDS = set(LAYERS[5])
# The program entry hands the script module of bindings/ to the player.
ENTRY = "player/main.cpp"

LEVEL = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
# Longest first, so that render/d3d9/x.h belongs to render/d3d9, not render.
FOLDERS = sorted(LEVEL, key=len, reverse=True)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".c", ".cpp", ".inl")


def folder_of(path):
    """The layer folder a repository path belongs to, or None."""
    path = path.replace("\\", "/")
    # Platform subfolders (core/win32, resource/posix) belong to their layer.
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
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
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = folder_of(match.group(1))
                        if target is None or target == folder:
                            continue
                        if "%s/%s" % (rel_dir, name) == FACTORY_TABLE and target in BACK_ENDS:
                            continue
                        if folder in MUTUAL and target in MUTUAL:
                            continue
                        if "%s/%s" % (rel_dir, name) == ENTRY and target == "bindings":
                            continue
                        if LEVEL[target] >= LEVEL[folder]:
                            faults.append("%s/%s:%d: %s includes %s, which is not below it" %
                                          (rel_dir, name, number, folder, match.group(1)))
    for fault in faults:
        print(fault)
    print("layers: %s" % ("%d upward includes" % len(faults) if faults else "every include points down"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
