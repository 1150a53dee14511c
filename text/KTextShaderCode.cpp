#include "text/KTextShaderCode.h"

#include "shaders/KBuiltinShaders.h"

bool kGetTextShaderCode(Erenderer nRenderer, KTextShaderCode *lpCode) {
  lpCode->lpText = lpCode->lpOutline = nullptr;
  lpCode->nTextSize = lpCode->nOutlineSize = 0;
  // Direct3D 9 takes the assembled ps_2_0 programs; OpenGL and Direct3D 11
  // bring theirs with their back ends, and Direct3D 8 has none.
  if (nRenderer != K_DIRECTX9) return false;
  lpCode->lpText = textshader;
  lpCode->nTextSize = (int32_t)sizeof(textshader);
  lpCode->lpOutline = outlineshader;
  lpCode->nOutlineSize = (int32_t)sizeof(outlineshader);
  return true;
}
