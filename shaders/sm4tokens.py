"""Token writer for Direct3D 10/11 shader bytecode (shader model 4.0).

A program is its version token, its length in tokens, then instructions: an
opcode token (opcode in bits 0..10, controls in 11..23, saturate in bit 13,
the instruction's length in tokens in bits 24..30) followed by operands. An
operand token says how many components it has and how they are selected, its
register file and how many indices follow it.
"""
import struct

PROGRAM_PIXEL = 0
PROGRAM_VERTEX = 1

# Opcodes.
OP_ADD = 0
OP_DISCARD = 13
OP_DP2 = 15
OP_DP3 = 16
OP_DP4 = 17
OP_GE = 29
OP_LT = 49
OP_MAD = 50
OP_MIN = 51
OP_MAX = 52
OP_MOV = 54
OP_MUL = 56
OP_RET = 62
OP_SAMPLE = 69
OP_DCL_RESOURCE = 88
OP_DCL_CONSTANT_BUFFER = 89
OP_DCL_SAMPLER = 90
OP_DCL_INPUT = 95
OP_DCL_INPUT_PS = 98
OP_DCL_OUTPUT = 101
OP_DCL_OUTPUT_SIV = 103
OP_DCL_TEMPS = 104

SATURATE = 1 << 13
DISCARD_NONZERO = 1 << 18
RESOURCE_TEXTURE2D = 3 << 11
INTERPOLATION_LINEAR = 2 << 11
RETURN_FLOAT4 = 0x5555  # float in each of the four components

# Register files.
FILE_TEMP = 0
FILE_INPUT = 1
FILE_OUTPUT = 2
FILE_IMMEDIATE32 = 4
FILE_SAMPLER = 6
FILE_RESOURCE = 7
FILE_CONSTANT_BUFFER = 8

# System values of output declarations and signatures.
NAME_POSITION = 1

# Component selection.
COMPONENTS_0 = 0
COMPONENTS_1 = 1
COMPONENTS_4 = 2
SELECT_MASK = 0
SELECT_SWIZZLE = 1
SELECT_ONE = 2

SWIZZLE_IDENTITY = 0xE4
WRITE_ALL = 0xF

MODIFIER_NEGATE = 1


def version_token(program_type, major=4, minor=0):
    return (program_type << 16) | (major << 4) | minor


def operand(file, indices, components=COMPONENTS_4, selection=SELECT_MASK, bits=WRITE_ALL, modifier=0):
    """The operand token and its immediate indices (and the modifier token)."""
    token = components | (file << 12) | (len(indices) << 20)
    if components == COMPONENTS_4:
        token |= selection << 2
        token |= {SELECT_MASK: bits << 4, SELECT_SWIZZLE: bits << 4, SELECT_ONE: bits << 4}[selection]
    extra = []
    if modifier:
        token |= 0x80000000
        extra = [1 | (modifier << 6)]
    return [token] + extra + list(indices)


def write_mask(file, indices, mask=WRITE_ALL):
    return operand(file, indices, COMPONENTS_4, SELECT_MASK, mask)


def swizzled(file, indices, swizzle=SWIZZLE_IDENTITY, modifier=0):
    return operand(file, indices, COMPONENTS_4, SELECT_SWIZZLE, swizzle, modifier)


def selected(file, indices, component, modifier=0):
    return operand(file, indices, COMPONENTS_4, SELECT_ONE, component, modifier)


def no_components(file, indices):
    return operand(file, indices, COMPONENTS_0)


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def immediate(values):
    """l(a) or l(a, b, c, d); the compiler writes no selection for them."""
    components = COMPONENTS_1 if len(values) == 1 else COMPONENTS_4
    return [components | (FILE_IMMEDIATE32 << 12)] + [float_bits(v) for v in values]


def instruction(opcode, operands, controls=0):
    """operands: a list of token lists, written in order."""
    body = [t for part in operands for t in part]
    return [opcode | controls | ((1 + len(body)) << 24)] + body


def program(program_type, instructions):
    """The whole token stream: version, length, then the instructions."""
    body = [t for part in instructions for t in part]
    return [version_token(program_type), 2 + len(body)] + body
