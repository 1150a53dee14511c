"""Writer of Direct3D 10/11 shader containers ("DXBC").

A container is the tag "DXBC", a 16-byte checksum of everything after it, the
version 1, the total size, the chunk count and each chunk's offset; a chunk is
a four-letter tag, its size and its data. The chunks written here:
  "Aon9": the program for feature levels 9.x (a vs_2_0 or ps_2_0 token stream)
          with the map from constant buffers and samplers to level-9 registers;
  "SHDR": the shader model 4.0 program;
  "RDEF": resources and constant buffers, read by shader reflection;
  "ISGN", "OSGN": the input and output signatures.
"""
import struct

# Shader-input types and return types of resource bindings.
INPUT_CBUFFER = 0
INPUT_TEXTURE = 2
INPUT_SAMPLER = 3
RETURN_FLOAT = 5
DIMENSION_TEXTURE2D = 4
TEXTURE_COMPONENTS_4 = 0xC

# Variable classes and types.
CLASS_SCALAR = 0
CLASS_VECTOR = 1
CLASS_MATRIX_COLUMNS = 3
TYPE_FLOAT = 3
VARIABLE_USED = 2

COMPONENT_FLOAT32 = 3

CREATOR = "Orvane shader assembler"


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


class Strings:
    """A string area placed after fixed records: each string once, offsets
    counted from the start of the chunk."""

    def __init__(self, base):
        self.base, self.data, self.placed = base, b"", {}

    def place(self, text):
        if text not in self.placed:
            self.placed[text] = self.base + len(self.data)
            self.data += text.encode("ascii") + b"\0"
        return self.placed[text]


# A signature element: (semantic, index, system value, register, mask, read/write mask).
def signature(elements):
    head = struct.pack("<2I", len(elements), 8)
    strings = Strings(8 + 24 * len(elements))
    records = b""
    for semantic, index, system_value, register, mask, used in elements:
        records += struct.pack("<5I2BH", strings.place(semantic), index, system_value, COMPONENT_FLOAT32,
                               register, mask, used, 0)
    return pad4(head + records + strings.data)


class Variable:
    """One constant of a buffer: class, rows, columns and element count
    (0 for a single value) give its type; offset and size in bytes."""

    def __init__(self, name, var_class, rows, columns, elements, offset):
        self.name, self.var_class, self.rows, self.columns = name, var_class, rows, columns
        self.elements, self.offset = elements, offset

    @property
    def size(self):
        one = 16 * (self.columns - 1) + 4 * self.rows if self.var_class == CLASS_MATRIX_COLUMNS \
            else 4 * self.columns
        return one if not self.elements else 16 * (self.elements - 1) + one


class ConstantBuffer:
    def __init__(self, name, register, size, variables):
        self.name, self.register, self.size, self.variables = name, register, size, variables


def resource_definitions(version_token, buffers, textures, samplers):
    """The "RDEF" chunk. textures and samplers: (name, register) pairs. The
    bindings come in the compiler's order (samplers, textures, buffers) and
    their names right after them, where reflection looks for them; then the
    buffers, their variables and types, and the other names."""
    bindings = [(name, INPUT_SAMPLER, 0, 0, 0, reg, 0) for name, reg in samplers]
    bindings += [(name, INPUT_TEXTURE, RETURN_FLOAT, DIMENSION_TEXTURE2D, 0xFFFFFFFF, reg, TEXTURE_COMPONENTS_4)
                 for name, reg in textures]
    bindings += [(b.name, INPUT_CBUFFER, 0, 0, 0, b.register, 0) for b in buffers]
    bindings_at = 28
    binding_names = Strings(bindings_at + 32 * len(bindings))
    records = b""
    for name, kind, returns, dimension, samples, reg, flags in bindings:
        records += struct.pack("<8I", binding_names.place(name), kind, returns, dimension, samples, reg, 1, flags)
    buffers_at = binding_names.base + len(pad4(binding_names.data))
    variables_at = buffers_at + 24 * len(buffers)
    types_at = variables_at + 24 * sum(len(b.variables) for b in buffers)
    type_records, type_offsets = b"", {}
    for b in buffers:
        for v in b.variables:
            key = (v.var_class, v.rows, v.columns, v.elements)
            if key not in type_offsets:
                type_offsets[key] = types_at + len(type_records)
                type_records += struct.pack("<6HI", v.var_class, TYPE_FLOAT, v.rows, v.columns, v.elements, 0, 0)
    names = Strings(types_at + len(type_records))
    buffer_records, variable_records, first_variable = b"", b"", variables_at
    for b in buffers:
        buffer_records += struct.pack("<6I", binding_names.place(b.name), len(b.variables), first_variable, b.size,
                                      0, 0)
        first_variable += 24 * len(b.variables)
        for v in b.variables:
            variable_records += struct.pack("<6I", names.place(v.name), v.offset, v.size, VARIABLE_USED,
                                            type_offsets[(v.var_class, v.rows, v.columns, v.elements)], 0)
    creator_at = names.place(CREATOR)
    head = struct.pack("<7I", len(buffers), buffers_at if buffers else 0, len(bindings),
                       bindings_at if bindings else 0, version_token, 0, creator_at)
    return pad4(head + records + pad4(binding_names.data) + buffer_records + variable_records + type_records
                + names.data)


def level9_program(level9_bytes, version_token, buffer_maps, sampler_maps):
    """The "Aon9" chunk: four header words (chunk size, the level-9 version
    token, the program's size, the program's offset), then the maps as
    (count, offset) pairs of 16-bit words: constant buffers, loop registers,
    an unused table, samplers, run-time constants; then the map entries and
    the program.

    buffer_maps: (target register, buffer, first register, count) tuples.
    sampler_maps: (target sampler, source sampler, source texture) tuples.
    """
    tables_at = 16
    entries_at = tables_at + 20
    buffer_entries = b"".join(struct.pack("<4H4B", target, buffer, first, count, 0, 0, 0, 0)
                              for target, buffer, first, count in buffer_maps)
    sampler_entries = b"".join(struct.pack("<4B", target, sampler, texture, 0)
                               for target, sampler, texture in sampler_maps)
    buffers_at = entries_at
    samplers_at = buffers_at + len(buffer_entries)
    program_at = samplers_at + len(sampler_entries)
    tables = struct.pack("<10H", len(buffer_maps), buffers_at if buffer_maps else 0, 0, 0, 0, 0,
                         len(sampler_maps), samplers_at if sampler_maps else 0, 0, 0)
    size = program_at + len(level9_bytes)
    head = struct.pack("<4I", size, version_token, len(level9_bytes), program_at)
    return head + tables + buffer_entries + sampler_entries + level9_bytes


def container(chunks):
    """The whole container from (tag, data) pairs, checksum included."""
    header_size = 32 + 4 * len(chunks)
    offsets, body = [], b""
    for tag, data in chunks:
        offsets.append(header_size + len(body))
        body += tag.encode("ascii") + struct.pack("<I", len(data)) + data
    total = header_size + len(body)
    after_checksum = struct.pack("<3I", 1, total, len(chunks)) + struct.pack("<%dI" % len(chunks), *offsets) + body
    return b"DXBC" + checksum(after_checksum) + after_checksum


# The checksum is MD5's compression function over the bytes after it, with a
# final block of its own: the bit count in the first word and (bits / 4) | 1
# in the last, the remaining bytes and the 0x80 marker between them (in a
# block of their own, MD5-padded, when they do not fit there).
_SHIFTS = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4
_SINES = [int(abs(__import__("math").sin(i + 1)) * 2 ** 32) & 0xFFFFFFFF for i in range(64)]


def _compress(state, block):
    words = struct.unpack("<16I", block)
    a, b, c, d = state
    for i in range(64):
        if i < 16:
            f, g = (b & c) | (~b & d), i
        elif i < 32:
            f, g = (d & b) | (~d & c), (5 * i + 1) % 16
        elif i < 48:
            f, g = b ^ c ^ d, (3 * i + 5) % 16
        else:
            f, g = c ^ (b | ~d), (7 * i) % 16
        f = (f + a + _SINES[i] + words[g]) & 0xFFFFFFFF
        a, d, c = d, c, b
        b = (b + ((f << _SHIFTS[i]) | (f >> (32 - _SHIFTS[i])))) & 0xFFFFFFFF
    return [(x + y) & 0xFFFFFFFF for x, y in zip(state, (a, b, c, d))]


def checksum(data):
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    whole = len(data) - len(data) % 64
    for at in range(0, whole, 64):
        state = _compress(state, data[at:at + 64])
    rest, bits = data[whole:], len(data) * 8
    if len(rest) >= 56:
        state = _compress(state, (rest + b"\x80").ljust(64, b"\0"))
        last = struct.pack("<I", bits) + b"\0" * 56 + struct.pack("<I", (bits >> 2) | 1)
    else:
        last = (struct.pack("<I", bits) + rest + b"\x80").ljust(60, b"\0") + struct.pack("<I", (bits >> 2) | 1)
    state = _compress(state, last)
    return struct.pack("<4I", *state)
