#ifndef KVIDEOSHADERCODE_H
#define KVIDEOSHADERCODE_H

#include <stdint.h>

#include "core/Erenderer.h"

// The stored YUV-to-RGB program of one renderer.
struct KVideoShaderCode {
  const void *lpProgram;
  int32_t nSize;
};

// False when the renderer has no YUV program (Direct3D 8, the software
// renderer, and back ends whose programs are not built in).
bool kGetVideoShaderCode(Erenderer nRenderer, KVideoShaderCode *lpCode);

#endif
