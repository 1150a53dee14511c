"""Assembles a Direct3D 11 program (.dxa) into a container with a level-9 part.

A source has three parts, in order:
  - directives naming what reflection and the runtime read:
      //@ input SEMANTIC INDEX REGISTER[.mask] [position] [unread]
      //@ output SEMANTIC INDEX REGISTER[.mask] [position]
      //@ cbuffer NAME bN SIZE
      //@ variable float|float4|float4x4 NAME[COUNT] OFFSET   (of the last cbuffer)
      //@ texture2d NAME tN
      //@ sampler NAME sN
      //@ level9 cbN FIRST COUNT cTARGET   (buffer registers read as level-9 constants)
  - the shader model 4.0 program, from vs_4_0 or ps_4_0, in the disassembler's
    syntax (dcl_... lines, then instructions, then ret);
  - the level-9 program, from vs_2_0 or ps_2_0 (psasm.py's syntax).
A bad line raises AsmError with its line number.
"""
import re

import d3dtokens
import dxbc
import psasm
import sm4tokens as sm4
from psasm import AsmError

VERSIONS = {"vs_4_0": sm4.PROGRAM_VERTEX, "ps_4_0": sm4.PROGRAM_PIXEL}
LEVEL9 = {sm4.PROGRAM_VERTEX: "vs_2_0", sm4.PROGRAM_PIXEL: "ps_2_0"}
ARITHMETIC = {"add": (sm4.OP_ADD, 2), "mul": (sm4.OP_MUL, 2), "mad": (sm4.OP_MAD, 3), "mov": (sm4.OP_MOV, 1),
              "dp2": (sm4.OP_DP2, 2), "dp3": (sm4.OP_DP3, 2), "dp4": (sm4.OP_DP4, 2), "lt": (sm4.OP_LT, 2),
              "ge": (sm4.OP_GE, 2), "min": (sm4.OP_MIN, 2), "max": (sm4.OP_MAX, 2)}
FILES = {"r": sm4.FILE_TEMP, "v": sm4.FILE_INPUT, "o": sm4.FILE_OUTPUT, "t": sm4.FILE_RESOURCE,
         "s": sm4.FILE_SAMPLER}
REGISTER = re.compile(r"^(-?)(r|v|o|t|s|cb)(\d+)(?:\[(\d+)\])?(?:\.([a-z]+))?$")
IMMEDIATE = re.compile(r"^l\((.*)\)$")
VARIABLE_TYPES = {"float": (dxbc.CLASS_SCALAR, 1, 1), "float4": (dxbc.CLASS_VECTOR, 1, 4),
                  "float4x4": (dxbc.CLASS_MATRIX_COLUMNS, 4, 4)}
MAX_REGISTERS = 32


def split_operands(text, line):
    """Commas split operands except inside l(...) and (float,...) groups."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    if depth != 0 or any(not p for p in parts):
        raise AsmError(line, "bad operand list '%s'" % text)
    return parts


class Program:
    """What the directives and declarations have said so far."""

    def __init__(self):
        self.inputs, self.outputs, self.buffers = [], [], []
        self.textures, self.samplers, self.level9_maps = [], [], []
        self.kind, self.temps, self.buffer_sizes = None, 0, {}


def register_number(text, prefix, line):
    m = re.match(r"^%s(\d+)$" % prefix, text)
    if not m or int(m.group(1)) >= MAX_REGISTERS:
        raise AsmError(line, "'%s' is not a %sN register" % (text, prefix))
    return int(m.group(1))


def mask_of(selector, line):
    return psasm.parse_mask(selector, line) if selector else sm4.WRITE_ALL


def directive(program, words, line):
    kind, args = words[0], words[1:]
    if kind in ("input", "output"):
        if len(args) < 3:
            raise AsmError(line, "%s needs a semantic, an index and a register" % kind)
        semantic, index, reg = args[0], args[1], args[2]
        flags = set(args[3:])
        if not index.isdigit() or flags - {"position", "unread"}:
            raise AsmError(line, "bad %s '%s'" % (kind, " ".join(args)))
        name, _, selector = reg.partition(".")
        number = register_number(name, "v" if kind == "input" else "o", line)
        mask = mask_of(selector, line)
        used = 0 if "unread" in flags or kind == "output" else mask
        system_value = sm4.NAME_POSITION if "position" in flags else 0
        (program.inputs if kind == "input" else program.outputs).append(
            (semantic, int(index), system_value, number, mask, used))
    elif kind == "cbuffer":
        if len(args) != 3 or not args[2].isdigit() or int(args[2]) % 16:
            raise AsmError(line, "cbuffer takes a name, a register and a size in whole registers")
        program.buffers.append(dxbc.ConstantBuffer(args[0], register_number(args[1], "b", line), int(args[2]), []))
    elif kind == "variable":
        m = re.match(r"^([A-Za-z_]\w*)(?:\[(\d+)\])?$", args[1]) if len(args) == 3 else None
        if not m or args[0] not in VARIABLE_TYPES or not args[2].isdigit():
            raise AsmError(line, "variable takes a type, a name and an offset")
        if not program.buffers:
            raise AsmError(line, "a variable outside a cbuffer")
        var_class, rows, columns = VARIABLE_TYPES[args[0]]
        variable = dxbc.Variable(m.group(1), var_class, rows, columns, int(m.group(2) or 0), int(args[2]))
        buffer = program.buffers[-1]
        if variable.offset + variable.size > buffer.size:
            raise AsmError(line, "%s ends past the end of %s" % (variable.name, buffer.name))
        buffer.variables.append(variable)
    elif kind in ("texture2d", "sampler"):
        if len(args) != 2:
            raise AsmError(line, "%s takes a name and a register" % kind)
        prefix = "t" if kind == "texture2d" else "s"
        (program.textures if kind == "texture2d" else program.samplers).append(
            (args[0], register_number(args[1], prefix, line)))
    elif kind == "level9":
        if len(args) != 4 or not args[1].isdigit() or not args[2].isdigit():
            raise AsmError(line, "level9 takes cbN, the first register, the count and cN")
        program.level9_maps.append((register_number(args[3], "c", line), register_number(args[0], "cb", line),
                                    int(args[1]), int(args[2])))
    else:
        raise AsmError(line, "unknown directive '%s'" % kind)


def parse_operand(text, line, program, write=False):
    immediate = IMMEDIATE.match(text)
    if immediate:
        if write:
            raise AsmError(line, "a constant cannot be written")
        values = [v.strip() for v in immediate.group(1).split(",")]
        if len(values) not in (1, 4) or not all(psasm.NUMBER.match(v) for v in values):
            raise AsmError(line, "bad constant '%s'" % text)
        return sm4.immediate([float(v.rstrip("fF")) for v in values])
    m = REGISTER.match(text)
    if not m:
        raise AsmError(line, "'%s' is not an operand" % text)
    negate, prefix, number, index, selector = m.group(1), m.group(2), int(m.group(3)), m.group(4), m.group(5)
    if (prefix == "cb") != (index is not None):
        raise AsmError(line, "'%s': constant buffers, and only they, take [register]" % text)
    if prefix == "cb":
        if number not in program.buffer_sizes or int(index) >= program.buffer_sizes[number]:
            raise AsmError(line, "%s is outside the declared constant buffers" % text)
        indices, file = [number, int(index)], sm4.FILE_CONSTANT_BUFFER
    else:
        file, indices = FILES[prefix], [number]
        if prefix == "r" and number >= program.temps:
            raise AsmError(line, "r%d is past the declared temporaries (%d)" % (number, program.temps))
    if write:
        if negate or prefix not in ("r", "o"):
            raise AsmError(line, "%s cannot be written" % text)
        return sm4.write_mask(file, indices, mask_of(selector, line))
    if prefix == "o":
        raise AsmError(line, "%s cannot be read" % text)
    modifier = sm4.MODIFIER_NEGATE if negate else 0
    if prefix == "s":
        if selector or negate:
            raise AsmError(line, "a sampler takes no components")
        return sm4.no_components(file, indices)
    if selector and len(selector) == 1:
        return sm4.selected(file, indices, psasm.parse_swizzle(selector, line) & 3, modifier)
    swizzle = psasm.parse_swizzle(selector, line) if selector else sm4.SWIZZLE_IDENTITY
    return sm4.swizzled(file, indices, swizzle, modifier)


def declaration(program, word, operands, line):
    def declared(text, prefix, write_mask=True):
        name, _, selector = text.partition(".")
        number = register_number(name, prefix, line)
        file = FILES[prefix]
        return sm4.write_mask(file, [number], mask_of(selector, line)) if write_mask \
            else sm4.no_components(file, [number])

    if word == "dcl_temps" and len(operands) == 1 and operands[0].isdigit():
        program.temps = int(operands[0])
        return sm4.instruction(sm4.OP_DCL_TEMPS, [[program.temps]])
    if word == "dcl_constantbuffer" and len(operands) == 2 and operands[1] == "immediateIndexed":
        m = re.match(r"^cb(\d+)\[(\d+)\]$", operands[0])
        if not m:
            raise AsmError(line, "dcl_constantbuffer declares cbN[SIZE]")
        program.buffer_sizes[int(m.group(1))] = int(m.group(2))
        return sm4.instruction(sm4.OP_DCL_CONSTANT_BUFFER,
                               [sm4.swizzled(sm4.FILE_CONSTANT_BUFFER, [int(m.group(1)), int(m.group(2))])])
    if word == "dcl_sampler" and len(operands) == 2 and operands[1] == "mode_default":
        return sm4.instruction(sm4.OP_DCL_SAMPLER, [declared(operands[0], "s", False)])
    if word == "dcl_resource_texture2d" and len(operands) == 1:
        m = re.match(r"^\(float,\s*float,\s*float,\s*float\)\s+(t\d+)$", operands[0])
        if not m:
            raise AsmError(line, "dcl_resource_texture2d takes (float,float,float,float) tN")
        return sm4.instruction(sm4.OP_DCL_RESOURCE, [declared(m.group(1), "t", False), [sm4.RETURN_FLOAT4]],
                               sm4.RESOURCE_TEXTURE2D)
    if word == "dcl_input" and len(operands) == 1 and program.kind == sm4.PROGRAM_VERTEX:
        return sm4.instruction(sm4.OP_DCL_INPUT, [declared(operands[0], "v")])
    if word == "dcl_input_ps" and len(operands) == 1 and program.kind == sm4.PROGRAM_PIXEL:
        mode, _, reg = operands[0].partition(" ")
        if mode != "linear":
            raise AsmError(line, "dcl_input_ps takes linear vN")
        return sm4.instruction(sm4.OP_DCL_INPUT_PS, [declared(reg.strip(), "v")], sm4.INTERPOLATION_LINEAR)
    if word == "dcl_output" and len(operands) == 1:
        return sm4.instruction(sm4.OP_DCL_OUTPUT, [declared(operands[0], "o")])
    if word == "dcl_output_siv" and len(operands) == 2 and operands[1] == "position":
        return sm4.instruction(sm4.OP_DCL_OUTPUT_SIV, [declared(operands[0], "o"), [sm4.NAME_POSITION]])
    raise AsmError(line, "bad declaration '%s %s'" % (word, ", ".join(operands)))


def statement(program, word, operands, line):
    if word.startswith("dcl_"):
        return declaration(program, word, operands, line)
    name, _, modifier = word.partition("_")
    if name in ARITHMETIC and modifier in ("", "sat"):
        opcode, count = ARITHMETIC[name]
        if len(operands) != count + 1:
            raise AsmError(line, "%s takes %d operands, not %d" % (name, count + 1, len(operands)))
        parts = [parse_operand(operands[0], line, program, write=True)]
        parts += [parse_operand(text, line, program) for text in operands[1:]]
        return sm4.instruction(opcode, parts, sm4.SATURATE if modifier else 0)
    if word in ("discard_nz", "discard_z") and len(operands) == 1:
        return sm4.instruction(sm4.OP_DISCARD, [parse_operand(operands[0], line, program)],
                               sm4.DISCARD_NONZERO if word == "discard_nz" else 0)
    if word == "sample" and len(operands) == 4:
        if not (operands[2].startswith("t") and operands[3].startswith("s")):
            raise AsmError(line, "sample reads a texture tN with a sampler sN")
        parts = [parse_operand(operands[0], line, program, write=True)]
        parts += [parse_operand(text, line, program) for text in operands[1:]]
        return sm4.instruction(sm4.OP_SAMPLE, parts)
    if word == "ret" and not operands:
        return sm4.instruction(sm4.OP_RET, [])
    raise AsmError(line, "unknown instruction '%s'" % word)


def assemble(text):
    """The container bytes of one .dxa source."""
    program, body, level9_from, last = Program(), [], None, 0
    lines = text.splitlines()
    for number, raw in enumerate(lines, 1):
        last = number
        stripped = raw.strip()
        if stripped.startswith("//@"):
            if program.kind is not None:
                raise AsmError(number, "directives come before the program")
            directive(program, stripped[3:].split(), number)
            continue
        code = psasm.strip_comment(raw)
        if not code:
            continue
        if program.kind is None:
            if code not in VERSIONS:
                raise AsmError(number, "the program must begin with vs_4_0 or ps_4_0")
            program.kind = VERSIONS[code]
            continue
        if code == LEVEL9[program.kind]:
            level9_from = number
            break
        if code in VERSIONS or code in psasm.PROFILES:
            raise AsmError(number, "'%s' cannot follow %s" % (code, "vs_4_0" if program.kind else "ps_4_0"))
        word, _, rest = code.partition(" ")
        body.append(statement(program, word, split_operands(rest, number) if rest.strip() else [], number))
    if program.kind is None:
        raise AsmError(last or 1, "no vs_4_0 or ps_4_0 line")
    if level9_from is None:
        raise AsmError(last or 1, "no %s part" % LEVEL9[program.kind])
    if not body or body[-1] != [sm4.OP_RET | (1 << 24)]:
        raise AsmError(level9_from, "the shader model 4.0 part must end with ret")
    level9_text = "\n" * (level9_from - 1) + "\n".join(lines[level9_from - 1:])
    kind = "vs" if program.kind == sm4.PROGRAM_VERTEX else "ps"
    level9 = psasm.assemble(level9_text, (kind,))
    sm4_version = (0xFFFE0000 if kind == "vs" else 0xFFFF0000) | 0x0400
    samplers = [(reg, program.samplers[0][1], reg) for _, reg in program.textures] if program.samplers else []
    return dxbc.container([
        ("Aon9", dxbc.level9_program(d3dtokens.to_bytes(level9), level9[0], program.level9_maps, samplers)),
        ("SHDR", d3dtokens.to_bytes(sm4.program(program.kind, body))),
        ("RDEF", dxbc.resource_definitions(sm4_version, program.buffers, program.textures, program.samplers)),
        ("ISGN", dxbc.signature(program.inputs)),
        ("OSGN", dxbc.signature(program.outputs)),
    ])
