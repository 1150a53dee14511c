#!/usr/bin/env python3
"""Writes the test archive of compiled shaders: make_shader_zip.py OUT.zip SHADERS_DIR."""
import sys
import zipfile

sys.path.insert(0, sys.argv[2])
import d3dtokens  # noqa: E402
import psasm  # noqa: E402

with open(sys.argv[2] + "/textshader.psa") as f:
    program = d3dtokens.to_bytes(psasm.assemble(f.read()))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("textshader.pso", program)
    archive.writestr("empty.pso", b"")
    archive.writestr("large.pso", program + b"\0" * (65536 - len(program)))
