#!/usr/bin/env python3
"""Writes the seeds of game_state_fuzz: a saved mini-game block in each mode
of a run, followed by frame times in milliseconds (one byte each; 255 is a
very long frame). Run from this folder: python3 make_game_state_seeds.py"""
import os
import struct

FRAMES = bytes([10, 25, 5, 0, 16, 33, 255, 10] * 6)


def block(mode, distance=0.0, start=0.0, speed=1.0, coins=0, invincible=0.0, steering=0.0,
          fade=(1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0, 0)):
    b = bytearray(224)
    struct.pack_into('<ii', b, 0, mode, -1)
    struct.pack_into('<ffffii', b, 12, steering, distance, start, speed, coins, 1)
    struct.pack_into('<ddd', b, 40, 250.0, invincible, 2500.0)
    struct.pack_into('<i', b, 64, 5)
    struct.pack_into('<dff', b, 72, 0.0, 120.0, 0.0)
    for i in range(15):
        b[88 + i] = 1
    struct.pack_into('<ii', b, 104, 15, -1)
    struct.pack_into('<fff', b, 176, *fade[:3])
    struct.pack_into('<dddiB', b, 192, *fade[3:])
    return bytes(b)


SEEDS = {
    'new': block(0),
    'title': block(1, distance=300.0),
    'playing': block(3, distance=5120.0, start=100.0, coins=12, steering=0.5),
    'invincible': block(3, distance=900.0, invincible=6500.0, steering=-1.0),
    'falling': block(4, distance=2400.0, speed=0.6),
    'gameover': block(5, distance=2400.0, speed=0.0, coins=140),
    'closing': block(6, distance=2400.0, fade=(1.0, 0.0, 0.8, 0.0, 250.0, 50.0, 0, 0)),
    'jukebox': block(7, distance=40.0),
}

for name, data in SEEDS.items():
    with open(os.path.join('game_state_seeds', name), 'wb') as f:
        f.write(data + FRAMES)
