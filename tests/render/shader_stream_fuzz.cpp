// Pixel-shader streams from data files: the frame check must never read
// outside the bytes it is given, and what it passes must end in the end token.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/KShaderBytecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  // An exact-size copy, so that the sanitizer sees any read past the end.
  std::vector<uint8_t> bytes(lpData, lpData + nSize);
  const char *lpszProblem = nullptr;
  if (kCheckPixelShaderBytecode(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &lpszProblem)) {
    uint32_t nLast;
    memcpy(&nLast, bytes.data() + bytes.size() - 4, 4);
    if (nLast != 0x0000ffff || bytes.size() % 4 != 0) __builtin_trap();
  } else if (!lpszProblem) {
    __builtin_trap();
  }
  return 0;
}
