// Pixel-shader streams from data files: the frame check must never read
// outside the bytes it is given, and what it passes must end in the end token.
// With the Direct3D 8 model range it passes only what the full range passes,
// and only models 1.0 to 1.4.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/KShaderBytecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  // An exact-size copy, so that the sanitizer sees any read past the end.
  std::vector<uint8_t> bytes(lpData, lpData + nSize);
  const uint8_t *lpBytes = bytes.empty() ? nullptr : bytes.data();
  const char *lpszProblem = nullptr;
  bool bPassed = kCheckPixelShaderBytecode(lpBytes, bytes.size(), &lpszProblem);
  if (bPassed) {
    uint32_t nLast;
    memcpy(&nLast, bytes.data() + bytes.size() - 4, 4);
    if (nLast != 0x0000ffff || bytes.size() % 4 != 0) __builtin_trap();
  } else if (!lpszProblem) {
    __builtin_trap();
  }
  lpszProblem = nullptr;
  if (kCheckPixelShaderBytecode(lpBytes, bytes.size(), &lpszProblem, K_PIXEL_SHADER_1_0, K_PIXEL_SHADER_1_4)) {
    uint32_t nModel;
    memcpy(&nModel, bytes.data(), 4);
    nModel &= 0xffff;
    if (!bPassed || nModel < K_PIXEL_SHADER_1_0 || nModel > K_PIXEL_SHADER_1_4) __builtin_trap();
  } else if (!lpszProblem) {
    __builtin_trap();
  }
  return 0;
}
