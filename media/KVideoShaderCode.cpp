#include "media/KVideoShaderCode.h"

#include "shaders/KBuiltinPrograms.h"
#include "shaders/KBuiltinShaders.h"

bool kGetVideoShaderCode(Erenderer nRenderer, KVideoShaderCode *lpCode) {
  lpCode->lpProgram = nullptr;
  lpCode->nSize = 0;
  // Direct3D 9 takes the assembled ps_2_0 program, Direct3D 11 the
  // assembled container and OpenGL the ARB program text; Direct3D 8 has
  // none.
  if (nRenderer == K_DIRECTX9) {
    lpCode->lpProgram = yuvtorgb;
    lpCode->nSize = (int32_t)sizeof(yuvtorgb);
    return true;
  }
  if (nRenderer == K_OPENGL) {
    lpCode->lpProgram = arbYuvToRgb;
    lpCode->nSize = (int32_t)sizeof(arbYuvToRgb);
    return true;
  }
  if (nRenderer == K_DIRECTX11) {
    lpCode->lpProgram = d3d11YuvToRgb;
    lpCode->nSize = (int32_t)sizeof(d3d11YuvToRgb);
    return true;
  }
  return false;
}
