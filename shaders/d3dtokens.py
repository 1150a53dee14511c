"""Token writer for Direct3D shader bytecode (shader models 1 to 3).

Independent of any one profile: the pixel-shader assembler beside it uses it
for ps_2_0, and the same calls make vs_2_0. A program is a list of 32-bit
tokens, written out little-endian.
"""
import struct

# Register types, split over two bit fields of a parameter token.
REG_TEMP = 0
REG_INPUT = 1
REG_CONST = 2
REG_TEXTURE = 3  # pixel shaders; the address register of vertex shaders shares it
REG_ADDR = 3
REG_RASTOUT = 4
REG_ATTROUT = 5
REG_OUTPUT = 6
REG_TEXCRDOUT = 6  # the texture-coordinate outputs oTn of vertex shaders
REG_CONSTINT = 7
REG_COLOROUT = 8
REG_DEPTHOUT = 9
REG_SAMPLER = 10
REG_CONSTBOOL = 14

# Opcodes.
OP_DCL = 31
OP_DEF = 81
OP_TEXKILL = 65
OP_TEX = 66
OP_COMMENT = 0xFFFE
END_TOKEN = 0x0000FFFF

# Destination modifiers (bits 20..23 of a destination token).
DST_SATURATE = 1
DST_PARTIAL_PRECISION = 2

# Source modifiers (bits 24..27 of a source token).
SRC_NONE = 0
SRC_NEGATE = 1

# Sampler texture types of a sampler declaration.
SAMPLER_2D = 2
SAMPLER_CUBE = 3
SAMPLER_VOLUME = 4

# Constant-table codes.
REGSET_SAMPLER = 3
CLASS_OBJECT = 5
TYPE_SAMPLER2D = 12
TYPE_SAMPLERCUBE = 14
TYPE_SAMPLER3D = 13

SWIZZLE_IDENTITY = 0xE4  # x y z w
WRITE_ALL = 0xF


def version_token(kind, major, minor):
    """kind is 'ps' or 'vs'."""
    return (0xFFFF0000 if kind == "ps" else 0xFFFE0000) | (major << 8) | minor


def register_bits(reg_type, number):
    return (0x80000000 | ((reg_type & 7) << 28) | ((reg_type & 0x18) << 8) | (number & 0x7FF))


def destination(reg_type, number, mask=WRITE_ALL, modifiers=0):
    return register_bits(reg_type, number) | (mask << 16) | (modifiers << 20)


def source(reg_type, number, swizzle=SWIZZLE_IDENTITY, modifier=SRC_NONE):
    return register_bits(reg_type, number) | (swizzle << 16) | (modifier << 24)


def instruction(opcode, params, control=0):
    """The instruction token with its length field, then its parameters."""
    return [opcode | (control << 16) | (len(params) << 24)] + list(params)


def declaration(usage_token, dest_token):
    return instruction(OP_DCL, [usage_token, dest_token])


def sampler_usage(texture_type):
    return 0x80000000 | (texture_type << 27)


def input_usage(usage=0, index=0):
    return 0x80000000 | usage | (index << 16)


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def definition(number, values):
    """def cN, a, b, c, d."""
    return instruction(OP_DEF, [destination(REG_CONST, number)] + [float_bits(v) for v in values])


def comment(payload):
    """A comment block holding payload (bytes, padded to whole tokens)."""
    payload = _pad(payload)
    words = list(struct.unpack("<%dI" % (len(payload) // 4), payload))
    return [OP_COMMENT | (len(words) << 16)] + words


def _pad(data):
    return data + b"\0" * (-len(data) % 4)


def constant_table(version, target, creator, samplers):
    """The "CTAB" comment naming each sampler as the shader reflection reads it.

    samplers: (name, register number, texture type) tuples. Offsets count
    from the start of the table header, just after the four-letter tag.
    """
    header_size, info_size, type_size = 28, 20, 16
    infos_at = header_size
    tail = b""
    tail_at = infos_at + info_size * len(samplers)

    def place(blob):
        nonlocal tail
        at = tail_at + len(tail)
        tail += _pad(blob)
        return at

    type_codes = {SAMPLER_2D: TYPE_SAMPLER2D, SAMPLER_CUBE: TYPE_SAMPLERCUBE, SAMPLER_VOLUME: TYPE_SAMPLER3D}
    infos = b""
    for name, number, texture_type in samplers:
        name_at = place(name.encode("ascii") + b"\0")
        type_at = place(struct.pack("<6HI", CLASS_OBJECT, type_codes[texture_type], 1, 1, 1, 0, 0))
        infos += struct.pack("<I4HII", name_at, REGSET_SAMPLER, number, 1, 0, type_at, 0)
    creator_at = place(creator.encode("ascii") + b"\0")
    target_at = place(target.encode("ascii") + b"\0")
    header = struct.pack("<7I", header_size, creator_at, version, len(samplers), infos_at, 0, target_at)
    assert len(header) == header_size and len(infos) == info_size * len(samplers)
    return comment(b"CTAB" + header + infos + tail)


def to_bytes(tokens):
    return struct.pack("<%dI" % len(tokens), *tokens)
