// libFuzzer target for one image decoder; FUZZ_FORMAT names the format. A
// picture it decodes is sized from its header beforehand, at its decoded
// sides or larger and within the pixel limit: a scene counts its pictures so.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageSize.h"

namespace {

struct FuzzInput {
  const uint8_t *lpData;
  size_t nSize;
};

size_t readInput(void *lpUser, uint64_t nOffset, unsigned char *lpBuffer, size_t nLength) {
  const FuzzInput *lpInput = static_cast<const FuzzInput *>(lpUser);
  if (nOffset >= lpInput->nSize) return 0;
  if (nLength > lpInput->nSize - nOffset) nLength = lpInput->nSize - (size_t)nOffset;
  memcpy(lpBuffer, lpInput->lpData + nOffset, nLength);
  return nLength;
}

void expectSized(const KImage &image, const uint8_t *lpData, size_t nSize) {
  FuzzInput input = {lpData, nSize};
  int64_t nWidth = -1, nHeight = -1;
  if (!kReadImageSize(FUZZ_FORMAT, readInput, &input, &nWidth, &nHeight)) {
    fprintf(stderr, "a picture of %d x %d decoded, but its header was not read\n", image._nWidth, image._nHeight);
    abort();
  }
  if (nWidth < image._nWidth || nHeight < image._nHeight) {
    fprintf(stderr, "a picture of %d x %d decoded, sized %lld x %lld\n", image._nWidth, image._nHeight,
            (long long)nWidth, (long long)nHeight);
    abort();
  }
  if (nWidth > getImageMaxPixels() || nHeight > getImageMaxPixels() ||
      nWidth * nHeight > getImageMaxPixels()) {
    fprintf(stderr, "a picture of %d x %d decoded, sized %lld x %lld: past the pixel limit\n", image._nWidth,
            image._nHeight, (long long)nWidth, (long long)nHeight);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Pictures of up to 1024 x 1024 reach every path; larger ones only cost time.
  setImageMaxPixels((int64_t)1 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  KImage image;
  if (image.decode(FUZZ_FORMAT, lpData, nSize)) {
    expectSized(image, lpData, nSize);
    // Every pixel of a decoded picture can be read.
    uint32_t nSum = 0;
    for (size_t i = 0; i < (size_t)image._nWidth * image._nHeight; i++) nSum += image._lpPixels[i];
    if (nSum == 0x12345678u) image.halve();
  }
  return 0;
}
