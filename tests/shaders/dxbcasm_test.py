#!/usr/bin/env python3
"""The container assembler's own checks: vs_2_0 and shader model 4.0 token
tables written by hand from the formats, the checksum's MD5 core against
Python's MD5, the container's frame, and bad sources failing at their line."""
import glob
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SHADERS = os.path.join(HERE, "..", "..", "shaders")
sys.path.insert(0, SHADERS)

import dxbc  # noqa: E402
import dxbcasm  # noqa: E402
import psasm  # noqa: E402
import sm4tokens  # noqa: E402

PIXEL_HEAD = """//@ input COLOR 0 v1
//@ input TEXCOORD 0 v2.xy
//@ output SV_TARGET 0 o0
//@ cbuffer PSConstBuffer b0 128
//@ variable float minAlpha 64
//@ texture2d shaderTexture t0
//@ sampler SampleType s0
ps_4_0
dcl_constantbuffer cb0[5], immediateIndexed
dcl_temps 2
"""
PIXEL_TAIL = "ret\nps_2_0\nmov oC0, c0\n"


def sm4_body(lines):
    """The SHDR tokens of a pixel program made of PIXEL_HEAD, lines and ret,
    without the version, the length and the two declarations of the head."""
    chunks = chunks_of(dxbcasm.assemble(PIXEL_HEAD + lines + "\n" + PIXEL_TAIL))
    tokens = struct.unpack("<%dI" % (len(chunks["SHDR"]) // 4), chunks["SHDR"])
    assert tokens[0] == 0x40 and tokens[1] == len(tokens)
    assert tokens[-1] == 0x0100003E
    return list(tokens[2 + 4 + 2:-1])


def chunks_of(data):
    """Tag -> data of each chunk, checking the frame on the way."""
    assert data[:4] == b"DXBC"
    version, total, count = struct.unpack_from("<3I", data, 20)
    assert version == 1 and total == len(data)
    chunks = {}
    for offset in struct.unpack_from("<%dI" % count, data, 32):
        tag, size = data[offset:offset + 4].decode(), struct.unpack_from("<I", data, offset + 4)[0]
        assert offset + 8 + size <= total
        chunks[tag] = data[offset + 8:offset + 8 + size]
    return chunks


class TokenTables(unittest.TestCase):
    def test_vs_2_0(self):
        cases = [
            ("dcl_position v0", [0x0200001F, 0x80000000, 0x900F0000]),
            ("dcl_texcoord1 v3", [0x0200001F, 0x80010005, 0x900F0003]),
            ("dcl_color v1", [0x0200001F, 0x8000000A, 0x900F0001]),
            ("mov oPos, r0", [0x02000001, 0xC00F0000, 0x80E40000]),
            ("mov oD0, v1", [0x02000001, 0xD00F0000, 0x90E40001]),
            ("mov oT1.xy, v2", [0x02000001, 0xE0030001, 0x90E40002]),
            ("dp4 oPos.x, r0, c255", [0x03000009, 0xC0010000, 0x80E40000, 0xA0E400FF]),
        ]
        for line, tokens in cases:
            self.assertEqual(psasm.assemble("vs_2_0\n" + line, ("vs",))[1:-1], tokens, line)
        self.assertEqual(psasm.assemble("vs_2_0\n", ("vs",))[0], 0xFFFE0200)

    def test_shader_model_4(self):
        cases = [
            ("mov o0.xyzw, v1.xyzw", [0x05000036, 0x001020F2, 0, 0x00101E46, 1]),
            ("mov r0.w, l(1.0)", [0x05000036, 0x00100082, 0, 0x00004001, 0x3F800000]),
            ("mov o0.xyzw, l(1.0, 1.0, 1.0, 0.0)",
             [0x08000036, 0x001020F2, 0, 0x00004002, 0x3F800000, 0x3F800000, 0x3F800000, 0]),
            ("lt r0.x, r0.x, cb0[4].x", [0x08000031, 0x00100012, 0, 0x0010000A, 0, 0x0020800A, 0, 4]),
            ("mul_sat r0.xyzw, -r0.xyzw, v1.w", [0x08002038, 0x001000F2, 0, 0x80100E46, 0x41, 0, 0x0010103A, 1]),
            ("sample r0.xyzw, v2.xyxx, t0.xyzw, s0",
             [0x09000045, 0x001000F2, 0, 0x00101046, 2, 0x00107E46, 0, 0x00106000, 0]),
            ("discard_nz r0.x", [0x0304000D, 0x0010000A, 0]),
            ("dp4 r1.y, r0.xyzw, cb0[1].xyzw", [0x08000011, 0x00100022, 1, 0x00100E46, 0, 0x00208E46, 0, 1]),
            ("dcl_sampler s0, mode_default", [0x0300005A, 0x00106000, 0]),
            ("dcl_resource_texture2d (float,float,float,float) t1", [0x04001858, 0x00107000, 1, 0x5555]),
            ("dcl_input_ps linear v2.xy", [0x03001062, 0x00101032, 2]),
            ("dcl_output o0.xyzw", [0x03000065, 0x001020F2, 0]),
        ]
        for line, tokens in cases:
            self.assertEqual(sm4_body(line), tokens, line)

    def test_vertex_declarations(self):
        chunks = chunks_of(dxbcasm.assemble(
            "vs_4_0\ndcl_constantbuffer cb0[12], immediateIndexed\ndcl_input v0.xyz\n"
            "dcl_output_siv o0.xyzw, position\ndcl_temps 2\nret\nvs_2_0\n"))
        tokens = list(struct.unpack("<%dI" % (len(chunks["SHDR"]) // 4), chunks["SHDR"]))
        self.assertEqual(tokens, [0x10040, 16, 0x04000059, 0x00208E46, 0, 12, 0x0300005F, 0x00101072, 0,
                                  0x04000067, 0x001020F2, 0, 1, 0x02000068, 2, 0x0100003E])


class Checksum(unittest.TestCase):
    def test_compression_is_md5s(self):
        # Python's MD5 over whole padded blocks, to check the core that the
        # container's own final block feeds.
        for size in (0, 55, 56, 64, 119, 200):
            data = bytes(range(256))[:size]
            padded = data + b"\x80" + b"\0" * (-(size + 9) % 64) + struct.pack("<Q", size * 8)
            state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
            for at in range(0, len(padded), 64):
                state = dxbc._compress(state, padded[at:at + 64])
            self.assertEqual(struct.pack("<4I", *state), hashlib.md5(data).digest(), size)

    def test_covers_everything_after_it(self):
        data = dxbcasm.assemble(open(os.path.join(SHADERS, "d3d11", "pixel_tinted.dxa")).read())
        self.assertEqual(data[4:20], dxbc.checksum(data[20:]))
        changed = data[:-1] + bytes([data[-1] ^ 1])
        self.assertNotEqual(dxbc.checksum(changed[20:]), data[4:20])


class Containers(unittest.TestCase):
    def test_every_source_has_its_parts(self):
        for path in sorted(glob.glob(os.path.join(SHADERS, "d3d11", "*.dxa"))):
            chunks = chunks_of(dxbcasm.assemble(open(path).read()))
            self.assertEqual(sorted(chunks), ["Aon9", "ISGN", "OSGN", "RDEF", "SHDR"], path)
            aon9 = chunks["Aon9"]
            size, version, program_size, program_at = struct.unpack_from("<4I", aon9)
            self.assertEqual((size, program_at + program_size), (len(aon9), len(aon9)), path)
            program = struct.unpack_from("<%dI" % (program_size // 4), aon9, program_at)
            self.assertEqual(program[0], version, path)
            self.assertIn(version, (0xFFFE0200, 0xFFFF0200), path)
            self.assertEqual(program[-1], 0xFFFF, path)

    def test_level9_maps(self):
        chunks = chunks_of(dxbcasm.assemble(open(os.path.join(SHADERS, "d3d11", "pixel_masked.dxa")).read()))
        aon9 = chunks["Aon9"]
        tables = struct.unpack_from("<10H", aon9, 16)
        self.assertEqual(tables[0], 1)  # cb0 registers 0..4 -> c0..c4
        self.assertEqual(struct.unpack_from("<4H", aon9, tables[1]), (0, 0, 0, 5))
        self.assertEqual(tables[6], 2)  # s0 <- (s0, t0), s1 <- (s0, t1)
        self.assertEqual(aon9[tables[7]:tables[7] + 8], bytes([0, 0, 0, 0, 1, 0, 1, 0]))

    def test_signature_and_buffer_records(self):
        chunks = chunks_of(dxbcasm.assemble(open(os.path.join(SHADERS, "d3d11", "pixel_stencil.dxa")).read()))
        isgn = chunks["ISGN"]
        count, first = struct.unpack_from("<2I", isgn)
        self.assertEqual((count, first), (3, 8))
        names = []
        for i in range(count):
            name_at, index, system_value, component, register, mask, used = struct.unpack_from(
                "<5I2B", isgn, 8 + 24 * i)
            names.append((isgn[name_at:isgn.index(b"\0", name_at)].decode(), register, mask, system_value))
        self.assertEqual(names, [("SV_POSITION", 0, 0xF, 1), ("COLOR", 1, 0xF, 0), ("TEXCOORD", 2, 0x3, 0)])
        rdef = chunks["RDEF"]
        buffers, buffers_at, bindings, bindings_at, target = struct.unpack_from("<5I", rdef)
        self.assertEqual((buffers, bindings, target), (1, 3, 0xFFFF0400))
        name_at, variables, variables_at, size = struct.unpack_from("<4I", rdef, buffers_at)
        self.assertEqual((rdef[name_at:name_at + 13], variables, size), (b"PSConstBuffer", 3, 128))
        pad = struct.unpack_from("<3I", rdef, variables_at + 2 * 24)
        self.assertEqual((rdef[pad[0]:pad[0] + 3], pad[1], pad[2]), (b"pad", 80, 36))


class BadSources(unittest.TestCase):
    CASES = [
        ("mov o0, v0", 1, "must begin with vs_4_0 or ps_4_0"),
        ("ps_4_0\nret", 2, "no ps_2_0 part"),
        ("ps_4_0\nmov o0, v1\nps_2_0\n", 3, "must end with ret"),
        ("ps_4_0\nmov r0, v1\nret\nps_2_0", 2, "past the declared temporaries"),
        ("ps_4_0\nmov o0, cb0[0]\nret\nps_2_0", 2, "outside the declared constant buffers"),
        ("ps_4_0\ndcl_constantbuffer cb0[2], immediateIndexed\nmov o0, cb0[2]\nret\nps_2_0", 3,
         "outside the declared constant buffers"),
        ("ps_4_0\nmov v0, v1\nret\nps_2_0", 2, "cannot be written"),
        ("ps_4_0\nmov o0, o1\nret\nps_2_0", 2, "cannot be read"),
        ("ps_4_0\nmov o0, l(1, 2)\nret\nps_2_0", 2, "bad constant"),
        ("ps_4_0\nmov o0, l(1, 2, 3, 4\nret\nps_2_0", 2, "bad operand list"),
        ("ps_4_0\nmul o0, v1\nret\nps_2_0", 2, "mul takes 3 operands"),
        ("ps_4_0\nmov o0.yx, v1\nret\nps_2_0", 2, "bad write mask"),
        ("ps_4_0\nsample o0, v1, s0, t0\nret\nps_2_0", 2, "reads a texture"),
        ("ps_4_0\nfrobnicate o0\nret\nps_2_0", 2, "unknown instruction"),
        ("ps_4_0\ndcl_input v0\nret\nps_2_0", 2, "bad declaration"),
        ("ps_4_0\nret\nvs_2_0", 3, "cannot follow ps_4_0"),
        ("ps_4_0\nret\nps_2_0\nmov oC0, q0", 4, "not a register"),
        ("vs_4_0\nret\nvs_2_0\ntexld r0, t0, s0", 4, "unknown instruction"),
        ("ps_4_0\n//@ input COLOR 0 v1", 2, "directives come before"),
        ("//@ input COLOR x v1\nps_4_0", 1, "bad input"),
        ("//@ cbuffer B b0 100\nps_4_0", 1, "whole registers"),
        ("//@ variable float x 0\nps_4_0", 1, "outside a cbuffer"),
        ("//@ cbuffer B b0 16\n//@ variable float4x4 m 0\nps_4_0", 2, "past the end of B"),
        ("//@ texture2d T s0\nps_4_0", 1, "not a tN register"),
        ("//@ colour red\nps_4_0", 1, "unknown directive"),
        ("", 1, "no vs_4_0 or ps_4_0"),
    ]

    def test_each_fails_at_its_line(self):
        for source, line, words in self.CASES:
            with self.assertRaises(psasm.AsmError, msg=source) as caught:
                dxbcasm.assemble(source)
            self.assertEqual(caught.exception.line, line, source)
            self.assertIn(words, str(caught.exception), source)

    def test_build_step_reports_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            bad = os.path.join(folder, "bad.dxa")
            with open(bad, "w") as f:
                f.write("ps_4_0\nret\nps_2_0\ndcl v0\nmul r0, v0\n")
            run = subprocess.run([sys.executable, os.path.join(SHADERS, "psasm.py"), os.path.join(folder, "x.h"),
                                  os.path.join(folder, "x.cpp"), "x.h", "bad=" + bad],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr.strip(), bad + ":5: mul takes 3 operands, not 2")


if __name__ == "__main__":
    unittest.main()
