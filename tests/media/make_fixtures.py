#!/usr/bin/env python3
"""Writes the sound test fixtures into the folder given as the only argument.

Every fixture is made by another tool than the engine: sox for WAV and AIFF,
ffmpeg for CAF, oggenc for Ogg Vorbis. Beside each one, ref/<name>.raw holds
that tool's own decoding: sox and ffmpeg at the file's own depth (8-bit
unsigned, wider signed little-endian), oggdec as 16-bit little-endian. Each
reader's folder (wav, aiffcaf, ogg) also seeds that reader's fuzz target.
"""
import os
import shutil
import struct
import subprocess
import sys


def run(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL)


def sox_source(path, rate, channels, bits, seconds, encoding="signed-integer"):
    """A sweep of another wave shape per channel, so that every bit of a sample moves."""
    sweeps = [["sine", "150-4000"], ["square", "300-6000"], ["triangle", "200-5000"]][:channels]
    run("sox", "-R", "-n", "-r", str(rate), "-c", str(channels), "-b", str(bits), "-e", encoding, path,
        "synth", str(seconds), *sum(sweeps, []), "vol", "0.7")


def sox_raw(path, ref, bits, encoding="signed"):
    run("sox", "-D", path, "-t", "raw", "-e", encoding, "-b", str(bits), "-L", ref)


def ffmpeg(*args):
    run("ffmpeg", "-v", "error", "-nostdin", "-y", *args)


def find_chunk(data, kind):
    """Offset of the body of the first CAF chunk of that type."""
    at = 8
    while at + 12 <= len(data):
        size = struct.unpack(">q", data[at + 4:at + 12])[0]
        if data[at:at + 4] == kind:
            return at + 12
        at += 12 + size
    raise ValueError(kind)


def main():
    out = sys.argv[1]
    tmp = os.path.join(out, "tmp")
    for folder in ("wav", "aiffcaf", "ogg", "ref", "bench", "tmp"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)

    def at(name):
        return os.path.join(out, name)

    def ref(name):
        return os.path.join(out, "ref", os.path.basename(name) + ".raw")

    # WAV: 8-bit unsigned mono, 16-bit stereo, 16-bit three channels (the
    # extensible format), and 32-bit float that the reader refuses.
    sox_source(at("wav/u8_mono.wav"), 8000, 1, 8, 0.3, "unsigned-integer")
    sox_raw(at("wav/u8_mono.wav"), ref("u8_mono.wav"), 8, "unsigned")
    sox_source(at("wav/s16_stereo.wav"), 22050, 2, 16, 0.05)
    sox_raw(at("wav/s16_stereo.wav"), ref("s16_stereo.wav"), 16)
    sox_source(at("wav/s16_3ch.wav"), 11025, 3, 16, 0.05)
    sox_raw(at("wav/s16_3ch.wav"), ref("s16_3ch.wav"), 16)
    sox_source(at("wav/float.wav"), 11025, 1, 32, 0.02, "floating-point")

    # AIFF at 8 (signed), 16, 24 and 32 bits.
    for name, rate, channels, bits in (("s8_mono", 11025, 1, 8), ("s16_stereo", 44100, 2, 16),
                                       ("s24_mono", 11025, 1, 24), ("s32_stereo", 22050, 2, 32)):
        path = at("aiffcaf/%s.aiff" % name)
        sox_source(path, rate, channels, bits, 0.05)
        sox_raw(path, ref(path), bits, "unsigned" if bits == 8 else "signed")

    # CAF from ffmpeg: lpcm 16-bit big- and little-endian, 24-bit, 8-bit; ima4.
    stereo, mono, mono24 = os.path.join(tmp, "stereo.wav"), os.path.join(tmp, "mono.wav"), os.path.join(tmp, "m24.wav")
    sox_source(stereo, 22050, 2, 16, 0.1)
    sox_source(mono, 11025, 1, 16, 0.2)
    sox_source(mono24, 11025, 1, 24, 0.05)
    cafs = (("s16be_stereo", stereo, "pcm_s16be", "s16le"), ("s16le_stereo", stereo, "pcm_s16le", "s16le"),
            ("s24_mono", mono24, "pcm_s24be", "s24le"), ("s8_mono", mono, "pcm_s8", "u8"),
            ("ima4_mono", mono, "adpcm_ima_qt", "s16le"), ("ima4_stereo", stereo, "adpcm_ima_qt", "s16le"))
    for name, source, codec, raw in cafs:
        path = at("aiffcaf/%s.caf" % name)
        ffmpeg("-i", source, "-c:a", codec, path)
        ffmpeg("-i", path, "-f", raw, "-c:a", "pcm_" + raw, ref(path))

    # ima4 whose second packet header moves the predictor far from where the
    # first packet ended: the decoder must start again from that header.
    with open(at("aiffcaf/ima4_mono.caf"), "rb") as f:
        data = bytearray(f.read())
    second = find_chunk(data, b"data") + 4 + 34
    header = struct.unpack(">H", data[second:second + 2])[0]
    data[second:second + 2] = struct.pack(">H", header ^ 0x4000)
    with open(at("aiffcaf/ima4_reset.caf"), "wb") as f:
        f.write(data)
    ffmpeg("-i", at("aiffcaf/ima4_reset.caf"), "-f", "s16le", "-c:a", "pcm_s16le", ref("ima4_reset.caf"))

    # Ogg Vorbis from sox WAVs: mono, stereo, three channels.
    for name, rate, channels in (("mono", 11025, 1), ("stereo", 22050, 2), ("3ch", 22050, 3)):
        source = os.path.join(tmp, name + ".wav")
        path = at("ogg/%s.ogg" % name)
        sox_source(source, rate, channels, 16, 0.3)
        run("oggenc", "-Q", "-q", "2", "-s", "7", "-o", path, source)
        run("oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", ref(path), path)

    # A minute of stereo music for the benchmark, as Ogg Vorbis and IMA4 CAF.
    minute = os.path.join(tmp, "minute.wav")
    run("sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", minute, "synth", "60", "sine", "110-880",
        "pinknoise", "tremolo", "3", "vol", "0.5")
    run("oggenc", "-Q", "-q", "4", "-s", "7", "-o", at("bench/minute.ogg"), minute)
    ffmpeg("-i", minute, "-c:a", "adpcm_ima_qt", at("bench/minute_ima4.caf"))

    shutil.rmtree(tmp)
    with open(at("stamp"), "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main()
