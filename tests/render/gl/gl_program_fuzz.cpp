// Program text from a shader file made ready for the rectangle target: any
// bytes are copied within their size and rewritten within the copy.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "render/gl/KGLProgramText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  std::string text = copyProgramText(lpData, nSize);
  size_t nBefore = text.size();
  int nRewrites = rewriteForRectangleTextures(text);
  if (nRewrites < 0 || nRewrites > kMaxRectangleRewrites || text.size() != nBefore + 2 * (size_t)nRewrites) {
    __builtin_trap();
  }
  return 0;
}
