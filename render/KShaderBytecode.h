#ifndef KSHADERBYTECODE_H
#define KSHADERBYTECODE_H

#include <stddef.h>
#include <stdint.h>

// Programs larger than this are not pixel shaders of any model the engine uses.
const size_t K_MAX_SHADER_BYTES = 65536;

// Checks the frame of a Direct3D pixel-shader token stream before a device
// parses it (the stream may come from a data file): whole tokens, under
// K_MAX_SHADER_BYTES, a pixel-shader version token first, every instruction
// and comment block inside the stream, and the end token last. On failure
// *lpszProblem (when given) says what is wrong. The version token's model,
// as 0xMMmm (major, minor), must lie in nMinModel..nMaxModel: a device of an
// older interface takes only the models it knows.
bool kCheckPixelShaderBytecode(const void *lpData, size_t nSize, const char **lpszProblem, uint32_t nMinModel = 0,
                               uint32_t nMaxModel = 0xffff);

// The models the Direct3D 8 device takes: ps.1.0 to ps.1.4.
const uint32_t K_PIXEL_SHADER_1_0 = 0x0100;
const uint32_t K_PIXEL_SHADER_1_4 = 0x0104;

#endif
