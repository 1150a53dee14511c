// libFuzzer target for one image decoder; FUZZ_FORMAT names the format.
#include <stddef.h>
#include <stdint.h>

#include "image/KImage.h"
#include "image/KImageCodec.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Pictures of up to 1024 x 1024 reach every path; larger ones only cost time.
  setImageMaxPixels((int64_t)1 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  KImage image;
  if (image.decode(FUZZ_FORMAT, lpData, nSize)) {
    // Every pixel of a decoded picture can be read.
    uint32_t nSum = 0;
    for (size_t i = 0; i < (size_t)image._nWidth * image._nHeight; i++) nSum += image._lpPixels[i];
    if (nSum == 0x12345678u) image.halve();
  }
  return 0;
}
