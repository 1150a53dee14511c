#include "render/gl/KGLProgramText.h"

#include <string.h>

std::string copyProgramText(const void *lpText, size_t nSize) {
  const char *lpChars = (const char *)lpText;
  const void *lpZero = memchr(lpChars, 0, nSize);
  return std::string(lpChars, lpZero ? (size_t)((const char *)lpZero - lpChars) : nSize);
}

int rewriteForRectangleTextures(std::string &text) {
  int nCount = 0;
  while (nCount < kMaxRectangleRewrites) {
    // The target word starts at the "2D" of a sampler type, else of a
    // texture instruction's last operand.
    size_t nAt = text.find("sampler2D");
    if (nAt != std::string::npos) {
      nAt += 7;
    } else {
      nAt = text.find("2D;");
      if (nAt == std::string::npos) break;
    }
    text.replace(nAt, 2, "RECT");
    nCount++;
  }
  return nCount;
}
