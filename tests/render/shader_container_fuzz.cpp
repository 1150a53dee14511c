// Shader containers from data files: the frame check must never read outside
// the bytes it is given, and what it passes must say its own size and hold a
// program.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "render/KShaderContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  // An exact-size copy, so that the sanitizer sees any read past the end.
  std::vector<uint8_t> bytes(lpData, lpData + nSize);
  const char *lpszProblem = nullptr;
  if (kCheckShaderContainer(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &lpszProblem)) {
    uint32_t nTotal;
    memcpy(&nTotal, bytes.data() + 24, 4);
    if (nTotal != bytes.size() || memcmp(bytes.data(), "DXBC", 4) != 0) __builtin_trap();
  } else if (!lpszProblem) {
    __builtin_trap();
  }
  return 0;
}
