#ifndef KSHADERBYTECODE_H
#define KSHADERBYTECODE_H

#include <stddef.h>

// Programs larger than this are not pixel shaders of any model the engine uses.
const size_t K_MAX_SHADER_BYTES = 65536;

// Checks the frame of a Direct3D pixel-shader token stream before a device
// parses it (the stream may come from a data file): whole tokens, under
// K_MAX_SHADER_BYTES, a pixel-shader version token first, every instruction
// and comment block inside the stream, and the end token last. On failure
// *lpszProblem (when given) says what is wrong.
bool kCheckPixelShaderBytecode(const void *lpData, size_t nSize, const char **lpszProblem);

#endif
