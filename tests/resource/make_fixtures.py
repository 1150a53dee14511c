#!/usr/bin/env python3
"""Makes the resource tests' inputs with the real tools (zip, tar).

Usage: make_fixtures.py OUT_DIR
Writes OUT_DIR/data/ (the plain data folder beside the test program) and
OUT_DIR/fixtures/ (the archives), then OUT_DIR/fixtures/.stamp.
"""
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

out = os.path.abspath(sys.argv[1])
fixtures = os.path.join(out, "fixtures")
stage = os.path.join(out, "fixtures-stage")
for folder in (fixtures, stage, os.path.join(out, "data")):
    shutil.rmtree(folder, ignore_errors=True)
os.makedirs(fixtures)
os.makedirs(stage)

# Local time of every staged file: zip stores it as a DOS date and time.
STAMP = "2021-03-04 05:06:08"


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def run(*args, cwd=stage):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def touch_all(folder):
    run("find", ".", "-exec", "touch", "-h", "-d", STAMP, "{}", "+", cwd=folder)


def fresh_stage():
    shutil.rmtree(stage)
    os.makedirs(stage)


# The plain data folder, with a wide-character name.
plain = os.path.join(out, "data")
write(os.path.join(plain, "a.txt"), "plain a")
write(os.path.join(plain, "only_plain.txt"), "only in the folder")
write(os.path.join(plain, "empty.txt"), "")
write(os.path.join(plain, "données", "été 日本.txt"), "wide name")

# data.zip: folders, a stored and a deflated entry, and database.txt for the
# plain-prefix listing.
write(os.path.join(stage, "data", "a.txt"), "zip a")
write(os.path.join(stage, "data", "sub", "b.txt"), "zip b")
write(os.path.join(stage, "data", "stored.bin"), bytes(range(256)) * 4)
write(os.path.join(stage, "data", "deflated.txt"), "all work and no play\n" * 200)
write(os.path.join(stage, "data", "empty.txt"), "")
write(os.path.join(stage, "database.txt"), "not in data/")
touch_all(stage)
run("zip", "-q", "-X", "-r", "-n", ".bin", os.path.join(fixtures, "data.zip"), "data", "database.txt")
listing = subprocess.run(["unzip", "-v", os.path.join(fixtures, "data.zip")], check=True, capture_output=True,
                         text=True).stdout
assert any("Stored" in line and line.endswith("data/stored.bin") for line in listing.splitlines()), listing
assert any("Defl" in line and line.endswith("data/deflated.txt") for line in listing.splitlines()), listing
assert any(line.endswith("data/sub/") for line in listing.splitlines()), listing

# Archives of one and two entries, and an empty one.
fresh_stage()
write(os.path.join(stage, "one.txt"), "1")
write(os.path.join(stage, "two.txt"), "2")
run("zip", "-q", "-X", os.path.join(fixtures, "one.zip"), "one.txt")
run("zip", "-q", "-X", os.path.join(fixtures, "two.zip"), "one.txt", "two.txt")
zipfile.ZipFile(os.path.join(fixtures, "empty.zip"), "w").close()
# Same name as in data.zip, other content: the first registered wins.
fresh_stage()
write(os.path.join(stage, "data", "a.txt"), "second a")
run("zip", "-q", "-X", "-r", os.path.join(fixtures, "second.zip"), "data")

# data.tar (GNU format): a folder, a file, and a second file whose name is
# too long for the header (a LongLink header carries it).
LONG_NAME = "dir/" + "long_" * 25 + "name.txt"
fresh_stage()
write(os.path.join(stage, "dir", "a.txt"), "tar a")
write(os.path.join(stage, LONG_NAME), "long")
write(os.path.join(stage, "dir", "empty.txt"), "")
touch_all(stage)
run("tar", "--format=gnu", "--no-recursion", "-cf", os.path.join(fixtures, "data.tar"), "dir/", "dir/a.txt",
    LONG_NAME, "dir/empty.txt")
write(os.path.join(fixtures, "long_name.txt"), LONG_NAME)

# A ustar path too long for the name field is split into prefix and name.
USTAR_PATH = "p" * 60 + "/" + "q" * 60 + "/c.png"
fresh_stage()
write(os.path.join(stage, USTAR_PATH), "split")
run("tar", "--format=ustar", "-cf", os.path.join(fixtures, "ustar.tar"), USTAR_PATH)
write(os.path.join(fixtures, "ustar_path.txt"), USTAR_PATH)

# A zip inside a tar, a tar inside a zip, a zip inside a zip.
fresh_stage()
write(os.path.join(stage, "inner", "hello.txt"), "hello from inside")
run("zip", "-q", "-X", "-r", "inner.zip", "inner")
run("tar", "--format=gnu", "-cf", "inner.tar", "inner/hello.txt")
# The zip kind is asked first and finds a zip's end record in the last 64 KB of
# any file: a tar whose last member is a zip would be read as that zip.
write(os.path.join(stage, "padding.bin"), bytes(70000))
run("tar", "--format=gnu", "-cf", os.path.join(fixtures, "zip_in_tar.tar"), "inner.zip", "padding.bin")
run("zip", "-q", "-X", os.path.join(fixtures, "tar_in_zip.zip"), "inner.tar")
run("zip", "-q", "-X", os.path.join(fixtures, "zip_in_zip.zip"), "inner.zip")
# A tar whose last member is a zip: the zip's end record lies in the tar's last 64 KB.
write(os.path.join(stage, "notes.txt"), "first member")
run("tar", "--format=gnu", "-cf", os.path.join(fixtures, "zip_last.tar"), "notes.txt", "inner.zip")

# An entry name of 300 bytes, longer than any the layer can look up.
with zipfile.ZipFile(os.path.join(fixtures, "long_entry.zip"), "w") as archive:
    archive.writestr("n" * 300, "too long")
    archive.writestr("short.txt", "short")

# Two entries of one name, and a third differing in case only: the first wins.
with zipfile.ZipFile(os.path.join(fixtures, "duplicates.zip"), "w") as archive:
    archive.writestr("same.txt", "first")
    archive.writestr("same.txt", "second")
    archive.writestr("SAME.TXT", "third")
    archive.writestr("dir/", "")
    archive.writestr("dir/x.txt", "x")
fresh_stage()
write(os.path.join(stage, "same.txt"), "first")
run("tar", "--format=gnu", "-cf", os.path.join(fixtures, "duplicates.tar"), "same.txt")
write(os.path.join(stage, "same.txt"), "second")
run("tar", "--format=gnu", "-rf", os.path.join(fixtures, "duplicates.tar"), "same.txt")

# An encrypted zip (the traditional zip cipher) with password "secret".
fresh_stage()
write(os.path.join(stage, "locked.txt"), "behind the password\n" * 20)
run("zip", "-q", "-X", "-P", "secret", os.path.join(fixtures, "locked.zip"), "locked.txt")


# Hand-made tars: a ustar header with a prefix, zero blocks between entries.
def tar_member(name, data, fmt=tarfile.GNU_FORMAT):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mtime = 1600000000
    return info.tobuf(format=fmt) + data + b"\0" * (-len(data) % 512)


def ustar_with_prefix(prefix, name, data):
    block = bytearray(tar_member(name, data, tarfile.USTAR_FORMAT))
    block[345:345 + len(prefix)] = prefix.encode()
    return bytes(block)


ZERO = b"\0" * 512
write(os.path.join(fixtures, "prefix.tar"), ustar_with_prefix("a/b", "c.png", b"png") + ZERO * 2)
write(os.path.join(fixtures, "one_zero_block.tar"),
      tar_member("first.txt", b"1") + ZERO + tar_member("second.txt", b"2") + ZERO * 2)
write(os.path.join(fixtures, "two_zero_blocks.tar"),
      tar_member("first.txt", b"1") + ZERO * 2 + tar_member("second.txt", b"2") + ZERO * 2)

shutil.rmtree(stage)
write(os.path.join(fixtures, ".stamp"), "")
