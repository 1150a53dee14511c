#!/usr/bin/env python3
"""The shader assembler's own checks: hand-written token tables for what
Wine's assembler reads differently, and bad sources failing at their line."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SHADERS = os.path.join(HERE, "..", "..", "shaders")
sys.path.insert(0, SHADERS)

import d3dtokens  # noqa: E402
import psasm  # noqa: E402


def body(source):
    """Tokens between the version token and the end token, without comments."""
    tokens = psasm.assemble("ps_2_0\n" + source)
    assert tokens[0] == 0xFFFF0200 and tokens[-1] == 0xFFFF
    return tokens[1:-1]


class TokenTables(unittest.TestCase):
    def test_hand_written_tables(self):
        cases = [
            # sincos takes two constant operands in ps_2_0 (Wine's assembler wants one).
            ("sincos r2.xy, r0.x, c0, c31",
             [0x03000025 + 0x01000000, 0x80030002, 0x80000000, 0xA0E40000, 0xA0E4001F]),
            ("texld r0, t0, s0", [0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800]),
            ("texldp r0, t0, s0", [0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40800]),
            ("mov_sat_pp oC1.xw, -v1.yx", [0x02000001, 0x80390801, 0x91010001]),
            ("texkill t1", [0x01000041, 0xB00F0001]),
            ("dcl_2d s3", [0x0200001F, 0x90000000, 0xA00F0803]),
            ("def c2, 1e-3, -2.5E2, .5, 3.", [0x05000051, 0xA00F0002, d3dtokens.float_bits(1e-3),
                                                0xC37A0000, 0x3F000000, 0x40400000]),
            ("nop", [0x00000000]),
        ]
        for line, tokens in cases:
            self.assertEqual(body(line), tokens, line)

    def test_constant_table_follows_version(self):
        tokens = psasm.assemble("ps_2_0\n//@ sampler2D Tex0 s0\nmov oC0, v0\n")
        self.assertEqual(tokens[1] & 0xFFFF, 0xFFFE)
        self.assertEqual(d3dtokens.to_bytes(tokens[2:3]), b"CTAB")
        size = tokens[1] >> 16
        self.assertEqual(tokens[2 + size:], [0x02000001, 0x800F0800, 0x90E40000, 0xFFFF])


class BadSources(unittest.TestCase):
    CASES = [
        ("mov oC0, v0", 1, "must begin with ps_2_0"),
        ("ps_2_0\n\n// fine\nmove r0, v0", 4, "unknown instruction"),
        ("ps_2_0\nmov r12, v0", 2, "past the last r register"),
        ("ps_2_0\nmov r0, c32", 2, "past the last c register"),
        ("ps_2_0\ndcl t8", 2, "past the last t register"),
        ("ps_2_0\ndcl v2", 2, "past the last v register"),
        ("ps_2_0\ndcl_2d s16", 2, "past the last s register"),
        ("ps_2_0\nmov oC4, r0", 2, "past the last oC register"),
        ("ps_2_0\nmov r0.yx, v0", 2, "bad write mask"),
        ("ps_2_0\nmov r0.xx, v0", 2, "bad write mask"),
        ("ps_2_0\nmov r0, v0.xyzwx", 2, "bad swizzle"),
        ("ps_2_0\nmov r0, v0.q", 2, "bad swizzle"),
        ("ps_2_0\nmov_sat_sat r0, v0", 2, "unknown modifier"),
        ("ps_2_0\nmov_x2 r0, v0", 2, "unknown modifier"),
        ("ps_2_0\nmad r0, v0, v1", 2, "takes 4 operands"),
        ("ps_2_0\nmov v0, r0", 2, "cannot be written"),
        ("ps_2_0\nmov r0, oC0", 2, "cannot be read"),
        ("ps_2_0\ntexld r0, t0, c0", 2, "cannot be read"),
        ("ps_2_0\ndef r0, 1, 2, 3, 4", 2, "constant register"),
        ("ps_2_0\ndef c0, 1, 2, x, 4", 2, "not a number"),
        ("ps_2_0\ndcl_2d t0", 2, "sampler register"),
        ("ps_2_0\ndcl_1d s0", 2, "unknown declaration"),
        ("ps_2_0\nmov r0, , v0", 2, "empty operand"),
        ("ps_2_0\nmov r, v0", 2, "needs a number"),
        ("ps_2_0\nps_2_0", 2, "second version"),
        ("ps_2_0\n//@ sampler2D A s0\n//@ sampler2D B s0", 3, "named twice"),
        ("ps_2_0\n//@ texture A", 2, "unknown directive"),
        ("", 1, "no ps_2_0"),
    ]

    def test_each_fails_at_its_line(self):
        for source, line, words in self.CASES:
            with self.assertRaises(psasm.AsmError, msg=source) as caught:
                psasm.assemble(source)
            self.assertEqual(caught.exception.line, line, source)
            self.assertIn(words, str(caught.exception), source)

    def test_build_step_reports_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            bad = os.path.join(folder, "bad.psa")
            with open(bad, "w") as f:
                f.write("ps_2_0\ndcl v0\nmul r0, v0\n")
            run = subprocess.run([sys.executable, os.path.join(SHADERS, "psasm.py"), os.path.join(folder, "x.h"),
                                  os.path.join(folder, "x.cpp"), "x.h", "bad=" + bad],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr.strip(), bad + ":3: mul takes 3 operands, not 2")
            self.assertFalse(os.path.exists(os.path.join(folder, "x.cpp")))


if __name__ == "__main__":
    unittest.main()
