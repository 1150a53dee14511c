#include "render/KShaderBytecode.h"

#include <stdint.h>
#include <string.h>

namespace {

const uint32_t kOpcodeMask = 0xffff;
const uint32_t kComment = 0xfffe;
const uint32_t kEnd = 0x0000ffff;
const uint32_t kDefine = 81;  // def: a destination and four floats, whose bits may look like anything

bool fail(const char **lpszProblem, const char *lpszWhat) {
  if (lpszProblem) *lpszProblem = lpszWhat;
  return false;
}

}  // namespace

bool kCheckPixelShaderBytecode(const void *lpData, size_t nSize, const char **lpszProblem, uint32_t nMinModel,
                               uint32_t nMaxModel) {
  if (!lpData || nSize == 0 || nSize % 4 != 0) return fail(lpszProblem, "not whole tokens");
  if (nSize >= K_MAX_SHADER_BYTES) return fail(lpszProblem, "too large");
  size_t nCount = nSize / 4;
  // The caller's bytes need not be aligned: read each token by copying.
  auto token = [lpData](size_t i) {
    uint32_t n;
    memcpy(&n, (const unsigned char *)lpData + i * 4, 4);
    return n;
  };
  uint32_t nVersion = token(0);
  if ((nVersion >> 16) != 0xffff) return fail(lpszProblem, "no pixel-shader version token");
  uint32_t nModel = nVersion & 0xffff;
  if (nModel < nMinModel || nModel > nMaxModel) return fail(lpszProblem, "a shader model this device does not take");
  // From model 2 on every instruction states its length; before it, the
  // parameters are the tokens with the top bit set.
  bool bLengths = ((nVersion >> 8) & 0xff) >= 2;
  size_t i = 1;
  while (i < nCount) {
    uint32_t n = token(i);
    if (n == kEnd) break;
    size_t nSkip;
    if ((n & kOpcodeMask) == kComment) {
      nSkip = (n >> 16) & 0x7fff;
    } else if (bLengths) {
      nSkip = (n >> 24) & 0x0f;
    } else if ((n & kOpcodeMask) == kDefine) {
      nSkip = 5;
    } else {
      nSkip = 0;
      while (i + 1 + nSkip < nCount && (token(i + 1 + nSkip) & 0x80000000u)) nSkip++;
    }
    if (nSkip >= nCount - i) return fail(lpszProblem, "a block runs past the end");
    i += 1 + nSkip;
  }
  if (i != nCount - 1) return fail(lpszProblem, i >= nCount ? "no end token" : "tokens after the end token");
  return true;
}
