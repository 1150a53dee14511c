# Writes the fuzz seeds into seeds/; see README.md.
import struct
import zlib

SALT = 0x12345678
SETTINGS = [("settings", "renderer", "dx9"), ("settings", "musicvolume", "55"), ("a", "x", "1")]


def signed(byte):
    return byte - 256 if byte > 127 else byte


def salted_hash(salt, section, key):
    h = salt
    for c in section.encode():
        h = (h * 31 + signed(c)) & 0xFFFFFFFF
    h ^= 0xAAAAAAAA
    for c in key.encode():
        h = (h * 53 + signed(c)) & 0xFFFFFFFF
    return h


payload = b"".join(struct.pack("<IB", salted_hash(SALT, s, k), len(v)) + v.encode() for s, k, v in SETTINGS)
packed = zlib.compress(payload)
with open("seeds/plain.bin", "wb") as f:
    f.write(struct.pack("<III", 0x494E4211, SALT, len(SETTINGS)) + payload)
with open("seeds/compressed.bin", "wb") as f:
    f.write(struct.pack("<IIIII", 0x494E4212, SALT, len(SETTINGS), len(payload), len(packed)) + packed)
with open("seeds/text.ini", "wb") as f:
    f.write(b"[settings]\nrenderer=dx9\r\nmusicvolume=55\n\n[a]\nx=1\n")
