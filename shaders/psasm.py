#!/usr/bin/env python3
"""Assembles the engine's shaders into C++ byte arrays.

Usage: psasm.py OUT_HEADER OUT_SOURCE INCLUDE_NAME NAME=SOURCE...

A .psa source is ps_2_0 or vs_2_0 assembly as Direct3D's own assemblers read
it: the version line, then declarations (dcl), constants (def) and
instructions, with comments after "//" or ";". A comment of the form
    //@ sampler2D NAME sN
names a sampler in the program's constant table; other assemblers take it for
a comment, so one source serves both. A .dxa source is a Direct3D 11 program
(see dxbcasm.py) and becomes a container. A bad line stops the build with
"file:line: message".
"""
import re
import sys

import d3dtokens as tok

CREATOR = "Orvane shader assembler"


class AsmError(Exception):
    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


class Profile:
    """What one shader model allows: register files (prefix -> (register type,
    count)), the files an instruction may write and read, and what dcl declares."""

    def __init__(self, kind, registers, dest_files, source_files, declared_files):
        self.kind, self.name = kind, "%s_2_0" % kind
        self.registers, self.dest_files, self.source_files = registers, dest_files, source_files
        self.declared_files = declared_files


PS20 = Profile("ps", {
    "r": (tok.REG_TEMP, 12),
    "v": (tok.REG_INPUT, 2),
    "c": (tok.REG_CONST, 32),
    "t": (tok.REG_TEXTURE, 8),
    "s": (tok.REG_SAMPLER, 16),
    "oC": (tok.REG_COLOROUT, 4),
    "oDepth": (tok.REG_DEPTHOUT, 1),
}, {"r", "oC", "oDepth"}, {"r", "v", "c", "t"}, {"v", "t"})

VS20 = Profile("vs", {
    "r": (tok.REG_TEMP, 12),
    "v": (tok.REG_INPUT, 16),
    "c": (tok.REG_CONST, 256),
    "oPos": (tok.REG_RASTOUT, 1),
    "oD": (tok.REG_ATTROUT, 2),
    "oT": (tok.REG_TEXCRDOUT, 8),
}, {"r", "oPos", "oD", "oT"}, {"r", "v", "c"}, {"v"})

PROFILES = {profile.name: profile for profile in (PS20, VS20)}

# Vertex input usages of vs_2_0 declarations (dcl_position, dcl_texcoord1...).
USAGES = {"position": 0, "blendweight": 1, "blendindices": 2, "normal": 3, "psize": 4, "texcoord": 5,
          "tangent": 6, "binormal": 7, "tessfactor": 8, "positiont": 9, "color": 10, "fog": 11,
          "depth": 12, "sample": 13}

# Instructions of ps_2_0: name -> (opcode, control, source operands, roles).
# A role names what each operand after the destination may be.
ARITHMETIC = {
    "nop": (0, 0),
    "mov": (1, 1), "add": (2, 2), "sub": (3, 2), "mad": (4, 3), "mul": (5, 2),
    "rcp": (6, 1), "rsq": (7, 1), "dp3": (8, 2), "dp4": (9, 2), "min": (10, 2),
    "max": (11, 2), "exp": (14, 1), "log": (15, 1), "lrp": (18, 3), "frc": (19, 1),
    "m4x4": (20, 2), "m4x3": (21, 2), "m3x4": (22, 2), "m3x3": (23, 2), "m3x2": (24, 2),
    "pow": (32, 2), "crs": (33, 2), "abs": (35, 1), "nrm": (36, 1), "sincos": (37, 3),
    "cmp": (88, 3), "dp2add": (90, 3),
}
TEXTURE_LOADS = {"texld": 0, "texldp": 1, "texldb": 2}
SAMPLER_TYPES = {"2d": tok.SAMPLER_2D, "cube": tok.SAMPLER_CUBE, "volume": tok.SAMPLER_VOLUME}
COMPONENTS = {"x": 0, "y": 1, "z": 2, "w": 3, "r": 0, "g": 1, "b": 2, "a": 3}

REGISTER = re.compile(r"^(oDepth|oPos|oC|oD|oT|[rvcts])(\d*)$")
SINGLE_REGISTERS = {"oDepth", "oPos"}
NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?[fF]?$")
SAMPLER_NAME = re.compile(r"^//@\s*sampler(2D|CUBE|3D)\s+([A-Za-z_]\w*)\s+s(\d+)\s*$", re.IGNORECASE)


def parse_register(text, line, profile=PS20):
    m = REGISTER.match(text)
    if not m or m.group(1) not in profile.registers:
        raise AsmError(line, "'%s' is not a register" % text)
    prefix, digits = m.group(1), m.group(2)
    if prefix in SINGLE_REGISTERS:
        if digits:
            raise AsmError(line, "'%s' is not a register" % text)
        number = 0
    elif not digits:
        raise AsmError(line, "register '%s' needs a number" % text)
    else:
        number = int(digits)
    reg_type, count = profile.registers[prefix]
    if number >= count:
        raise AsmError(line, "%s%d is past the last %s register of %s (%d)"
                       % (prefix, number, prefix, profile.name, count - 1))
    return prefix, reg_type, number


def parse_mask(text, line):
    """A write mask: components in order, each once."""
    mask, last = 0, -1
    for ch in text:
        index = COMPONENTS.get(ch)
        if index is None or index <= last:
            raise AsmError(line, "bad write mask '.%s'" % text)
        mask |= 1 << index
        last = index
    return mask


def parse_swizzle(text, line):
    """One to four components; the last repeats into the missing ones."""
    if not 1 <= len(text) <= 4 or any(ch not in COMPONENTS for ch in text):
        raise AsmError(line, "bad swizzle '.%s'" % text)
    picks = [COMPONENTS[ch] for ch in text]
    picks += [picks[-1]] * (4 - len(picks))
    return picks[0] | picks[1] << 2 | picks[2] << 4 | picks[3] << 6


def split_selector(text):
    if "." in text:
        name, selector = text.split(".", 1)
        return name, selector
    return text, None


def operand(text, line, files, use, profile):
    """The register of an operand, checked against the files allowed here,
    and its selector (the text after the dot, or None)."""
    name, selector = split_selector(text)
    prefix, reg_type, number = parse_register(name, line, profile)
    if prefix not in files:
        raise AsmError(line, "%s cannot be %s here" % (name, use))
    return reg_type, number, selector


def destination(text, line, modifiers, profile, files=None):
    reg_type, number, selector = operand(text, line, files or profile.dest_files, "written", profile)
    mask = parse_mask(selector, line) if selector is not None else tok.WRITE_ALL
    return tok.destination(reg_type, number, mask, modifiers)


def source(text, line, profile, files=None):
    modifier = tok.SRC_NONE
    if text.startswith("-"):
        modifier, text = tok.SRC_NEGATE, text[1:].strip()
    reg_type, number, selector = operand(text, line, files or profile.source_files, "read", profile)
    swizzle = parse_swizzle(selector, line) if selector is not None else tok.SWIZZLE_IDENTITY
    return tok.source(reg_type, number, swizzle, modifier)


def split_opcode(word, line):
    """'mad_sat_pp' -> ('mad', destination modifiers)."""
    parts = word.split("_")
    name, modifiers = parts[0], 0
    if name == "dcl":
        return word, 0
    for part in parts[1:]:
        flag = {"sat": tok.DST_SATURATE, "pp": tok.DST_PARTIAL_PRECISION}.get(part)
        if flag is None or modifiers & flag:
            raise AsmError(line, "unknown modifier '_%s' on %s" % (part, name))
        modifiers |= flag
    return name, modifiers


def expect_operands(name, operands, count, line):
    if len(operands) != count:
        raise AsmError(line, "%s takes %d operands, not %d" % (name, count, len(operands)))


def declaration(name, operands, line, profile):
    """dcl_2d sN (samplers), dcl_usageN vN (vertex inputs), plain dcl (pixel inputs)."""
    expect_operands("dcl", operands, 1, line)
    kind = name[4:] if name.startswith("dcl_") else ""
    reg_name, selector = split_selector(operands[0])
    if kind in SAMPLER_TYPES and profile is PS20:
        prefix, reg_type, number = parse_register(reg_name, line, profile)
        if prefix != "s" or selector is not None:
            raise AsmError(line, "%s declares a sampler register (sN)" % name)
        return tok.declaration(tok.sampler_usage(SAMPLER_TYPES[kind]), tok.destination(reg_type, number))
    usage = re.match(r"^([a-z]+)(\d*)$", kind)
    if profile is VS20 and usage and usage.group(1) in USAGES:
        usage_token = tok.input_usage(USAGES[usage.group(1)], int(usage.group(2) or 0))
    elif profile is PS20 and not kind:
        usage_token = tok.input_usage()
    else:
        raise AsmError(line, "unknown declaration '%s'" % name)
    return tok.declaration(usage_token, destination(operands[0], line, 0, profile, files=profile.declared_files))


def assemble_statement(word, operands, line, profile=PS20):
    name, modifiers = split_opcode(word, line)
    if name.startswith("dcl"):
        return declaration(name, operands, line, profile)
    if name == "def":
        expect_operands("def", operands, 5, line)
        reg_name, selector = split_selector(operands[0])
        prefix, reg_type, number = parse_register(reg_name, line, profile)
        if prefix != "c" or selector is not None:
            raise AsmError(line, "def defines a constant register (cN)")
        values = []
        for text in operands[1:]:
            if not NUMBER.match(text):
                raise AsmError(line, "'%s' is not a number" % text)
            values.append(float(text.rstrip("fF")))
        return tok.definition(number, values)
    if profile is PS20 and name == "texkill":
        expect_operands(name, operands, 1, line)
        if modifiers:
            raise AsmError(line, "%s takes no modifiers" % name)
        return tok.instruction(tok.OP_TEXKILL, [destination(operands[0], line, 0, profile, files={"r", "t"})])
    if profile is PS20 and name in TEXTURE_LOADS:
        expect_operands(name, operands, 3, line)
        return tok.instruction(tok.OP_TEX, [destination(operands[0], line, modifiers, profile, files={"r"}),
                                            source(operands[1], line, profile, files={"r", "t"}),
                                            source(operands[2], line, profile, files={"s"})], TEXTURE_LOADS[name])
    if name in ARITHMETIC:
        opcode, count = ARITHMETIC[name]
        if count == 0:
            expect_operands(name, operands, 0, line)
            if modifiers:
                raise AsmError(line, "nop takes no modifiers")
            return tok.instruction(opcode, [])
        expect_operands(name, operands, count + 1, line)
        params = [destination(operands[0], line, modifiers, profile)]
        params += [source(text, line, profile) for text in operands[1:]]
        return tok.instruction(opcode, params)
    raise AsmError(line, "unknown instruction '%s'" % word)


def strip_comment(text):
    for marker in ("//", ";"):
        at = text.find(marker)
        if at >= 0:
            text = text[:at]
    return text.strip()


def split_statement(statement, line):
    """'mad r0, v0, c1, r1' -> ('mad', ['r0', 'v0', 'c1', 'r1'])."""
    word, _, rest = statement.partition(" ")
    operands = [part.strip() for part in rest.split(",")] if rest.strip() else []
    if any(not part for part in operands):
        raise AsmError(line, "an empty operand")
    return word.strip(), operands


def assemble(text, kinds=("ps",)):
    """Tokens of one ps_2_0 (or, when kinds allows it, vs_2_0) source; raises
    AsmError on the first bad line."""
    samplers, body, profile, last = [], [], None, 0
    allowed = [PROFILES["%s_2_0" % kind] for kind in kinds]
    for number, raw in enumerate(text.splitlines(), 1):
        last = number
        stripped = raw.strip()
        named = SAMPLER_NAME.match(stripped)
        if named:
            kind = {"2D": tok.SAMPLER_2D, "CUBE": tok.SAMPLER_CUBE, "3D": tok.SAMPLER_VOLUME}[named.group(1).upper()]
            reg = int(named.group(3))
            if reg >= PS20.registers["s"][1]:
                raise AsmError(number, "s%d is past the last s register of ps_2_0 (15)" % reg)
            if any(s[0] == named.group(2) or s[1] == reg for s in samplers):
                raise AsmError(number, "sampler '%s' s%d named twice" % (named.group(2), reg))
            samplers.append((named.group(2), reg, kind))
            continue
        if stripped.startswith("//@"):
            raise AsmError(number, "unknown directive '%s'" % stripped)
        statement = strip_comment(raw)
        if not statement:
            continue
        if profile is None:
            profile = next((p for p in allowed if p.name == statement), None)
            if profile is None:
                raise AsmError(number, "the program must begin with %s" % " or ".join(p.name for p in allowed))
            continue
        if statement in PROFILES:
            raise AsmError(number, "a second version line")
        word, operands = split_statement(statement, number)
        body += assemble_statement(word, operands, number, profile)
    if profile is None:
        raise AsmError(last or 1, "no %s line" % " or ".join(p.name for p in allowed))
    version = tok.version_token(profile.kind, 2, 0)
    tokens = [version]
    if samplers:
        if profile is not PS20:
            raise AsmError(last, "only ps_2_0 programs name samplers")
        tokens += tok.constant_table(version, profile.name, CREATOR, samplers)
    return tokens + body + [tok.END_TOKEN]


def c_array(name, data):
    rows = []
    for at in range(0, len(data), 12):
        rows.append("    " + " ".join("0x%02x," % b for b in data[at:at + 12]))
    return "const unsigned char %s[%d] = {\n%s\n};\n" % (name, len(data), "\n".join(rows))


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    header_path, source_path, include_name, programs = argv[1], argv[2], argv[3], argv[4:]
    import dxbcasm  # it imports this file as a module of its own, with its own AsmError
    arrays = []
    for entry in programs:
        name, _, path = entry.partition("=")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        try:
            if path.endswith(".dxa"):
                data = dxbcasm.assemble(text)
            else:
                data = tok.to_bytes(assemble(text, ("ps", "vs")))
            arrays.append((name, path, data))
        except (AsmError, dxbcasm.AsmError) as e:
            sys.stderr.write("%s:%d: %s\n" % (path, e.line, e))
            return 1
    guard = re.sub(r"\W", "_", include_name).upper()
    names = ", ".join(name for name, _, _ in arrays)
    with open(header_path, "w", encoding="utf-8") as f:
        f.write("// Made by shaders/psasm.py at build time: %s.\n" % names)
        f.write("#ifndef %s\n#define %s\n\n" % (guard, guard))
        for name, path, data in arrays:
            f.write("extern const unsigned char %s[%d];\n" % (name, len(data)))
        f.write("\n#endif\n")
    with open(source_path, "w", encoding="utf-8") as f:
        f.write("// Made by shaders/psasm.py at build time from the .psa and .dxa sources.\n")
        f.write('#include "%s"\n' % include_name)
        for name, path, data in arrays:
            f.write("\n// %s\n%s" % (path.rsplit("/", 1)[-1], c_array(name, data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
