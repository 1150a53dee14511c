#!/usr/bin/env python3
"""Writes the video test fixtures into the folder given as the only argument.

ffmpeg makes the Theora files (a 64 x 48 test pattern, with and without
44.1 kHz stereo Vorbis, at 25 and 30000/1001 frames per second, in 4:2:0,
4:2:2 and 4:4:4, and short clips with key frames every frame or every 8 for
seeking) and, beside each one, ref/<name>.yuv: ffmpeg's own decoding
of its pictures in the file's plane layout, in order. sox and oggenc make an
audio-only Ogg Vorbis file. bench/ holds the 640 x 480, 10-second clip of
the benchmark. Pictures of odd sizes with offsets are written by the tests'
own encoder (ffmpeg makes none).
"""
import os
import subprocess
import sys


def run(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL)


def ffmpeg(*args):
    run("ffmpeg", "-v", "error", "-nostdin", "-y", *args)


def theora(path, size, rate, seconds, pix_fmt="yuv420p", audio=False, keyframes=12, filters="", audio_rate=44100,
           channels=2):
    inputs = ["-f", "lavfi", "-i", "testsrc=size=%s:rate=%s:duration=%s%s" % (size, rate, seconds, filters)]
    codecs = ["-pix_fmt", pix_fmt, "-c:v", "libtheora", "-q:v", "7", "-g", str(keyframes)]
    if audio:
        inputs += ["-f", "lavfi", "-i",
                   "sine=frequency=440:beep_factor=3:sample_rate=%d:duration=%s" % (audio_rate, seconds)]
        codecs += ["-ac", str(channels), "-c:a", "libvorbis", "-q:a", "3"]
    ffmpeg(*inputs, *codecs, path)


def reference(path, ref, pix_fmt):
    ffmpeg("-i", path, "-f", "rawvideo", "-pix_fmt", pix_fmt, "-fps_mode", "passthrough", ref)


def main():
    out = sys.argv[1]
    for folder in ("ogv", "ref", "bench", "tmp"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)

    def at(name):
        return os.path.join(out, name)

    for name, rate, pix_fmt, audio in (("p25", "25", "yuv420p", False), ("p25a", "25", "yuv420p", True),
                                       ("p2997a", "30000/1001", "yuv420p", True), ("p422", "25", "yuv422p", False),
                                       ("p444", "25", "yuv444p", False)):
        path = at("ogv/%s.ogv" % name)
        theora(path, "64x48", rate, 2, pix_fmt, audio)
        reference(path, at("ref/%s.yuv" % name), pix_fmt)

    # Seeking: 20 frames, every one a key frame, or one in 8; and the same
    # pattern turned over, with the same key frames, an alpha companion.
    for name, keyframes, filters in (("k1", 1, ""), ("k8", 8, ""), ("k8m", 8, ",negate,hflip")):
        path = at("ogv/%s.ogv" % name)
        theora(path, "64x48", "25", 0.8, keyframes=keyframes, filters=filters)
        reference(path, at("ref/%s.yuv" % name), "yuv420p")

    # The sample game's clip shape: 15 frames a second, mono sound at 22050 Hz.
    theora(at("ogv/p15m.ogv"), "64x48", "15", 2, audio=True, audio_rate=22050, channels=1)

    wav = at("tmp/tone.wav")
    run("sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1.5", "sine", "300-2000",
        "square", "500-3000", "vol", "0.6")
    run("oggenc", "-Q", "-q", "3", "-o", at("ogv/tone.ogg"), wav)

    theora(at("bench/clip640.ogv"), "640x480", "25", 10, keyframes=64)

    with open(at("stamp"), "w") as stamp:
        stamp.write("done\n")


if __name__ == "__main__":
    main()
