/*
 * Selects the stored text and outline programs for a renderer and hands them out as pointers with
 * sizes in bytes. Nothing is copied: the pointers refer to the built-in arrays, so the caller must
 * not free them.
 */
#include "text/KTextShaderCode.h"

#include "shaders/KBuiltinPrograms.h"
#include "shaders/KBuiltinShaders.h"

bool kGetTextShaderCode(Erenderer nRenderer, KTextShaderCode *lpCode) {
  // Cleared before the renderer is looked at, so a false return leaves null pointers and zero
  // sizes rather than old values.
  lpCode->lpText = lpCode->lpOutline = nullptr;
  lpCode->nTextSize = lpCode->nOutlineSize = 0;
  // Direct3D 9 takes the assembled ps_2_0 programs, Direct3D 11 the
  // assembled containers and OpenGL the ARB program texts; Direct3D 8 has
  // none.
  if (nRenderer == K_DIRECTX9) {
    lpCode->lpText = textshader;
    lpCode->nTextSize = (int32_t)sizeof(textshader);
    lpCode->lpOutline = outlineshader;
    lpCode->nOutlineSize = (int32_t)sizeof(outlineshader);
    return true;
  }
  if (nRenderer == K_OPENGL) {
    lpCode->lpText = arbTextShader;
    lpCode->nTextSize = (int32_t)sizeof(arbTextShader);
    lpCode->lpOutline = arbOutlineShader;
    lpCode->nOutlineSize = (int32_t)sizeof(arbOutlineShader);
    return true;
  }
  if (nRenderer == K_DIRECTX11) {
    lpCode->lpText = d3d11TextShader;
    lpCode->nTextSize = (int32_t)sizeof(d3d11TextShader);
    lpCode->lpOutline = d3d11OutlineShader;
    lpCode->nOutlineSize = (int32_t)sizeof(d3d11OutlineShader);
    return true;
  }
  return false;
}
