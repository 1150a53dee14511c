#include "text/KTextShaderCode.h"

bool kGetTextShaderCode(Erenderer nRenderer, KTextShaderCode *lpCode) {
  lpCode->lpText = lpCode->lpOutline = nullptr;
  lpCode->nTextSize = lpCode->nOutlineSize = 0;
  return false;
}
