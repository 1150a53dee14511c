#ifndef KTEXTSHADERCODE_H
#define KTEXTSHADERCODE_H

#include <stdint.h>

#include "core/Erenderer.h"

// The stored text and outline programs of one renderer.
struct KTextShaderCode {
  const void *lpText;
  int32_t nTextSize;
  const void *lpOutline;
  int32_t nOutlineSize;
};

// False when the renderer has no text programs (Direct3D 8, the software
// renderer, and back ends whose programs are not built in).
bool kGetTextShaderCode(Erenderer nRenderer, KTextShaderCode *lpCode);

#endif
