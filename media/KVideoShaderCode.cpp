#include "media/KVideoShaderCode.h"

#include "shaders/KBuiltinShaders.h"

bool kGetVideoShaderCode(Erenderer nRenderer, KVideoShaderCode *lpCode) {
  lpCode->lpProgram = nullptr;
  lpCode->nSize = 0;
  // Direct3D 9 takes the assembled ps_2_0 program; OpenGL and Direct3D 11
  // bring theirs with their back ends, and Direct3D 8 has none.
  if (nRenderer != K_DIRECTX9) return false;
  lpCode->lpProgram = yuvtorgb;
  lpCode->nSize = (int32_t)sizeof(yuvtorgb);
  return true;
}
