/*
 * Holds the size checks, allocations and pixel writing that the image codecs share. The pixel
 * limit in force is the smaller of a process-wide atomic and a per-thread value that a scope
 * object lowers and later restores. allocImagePixels tests a picture against that limit and
 * against the size of its data before it allocates; storeDecodedImage then hands the buffer to the
 * image, which owns it from there on.
 */
#include "image/KImageCodec.h"

#include <atomic>
#include <new>

#include "core/KQEL.h"
#include "core/KSizeCheck.h"
#include "image/KImage.h"
#include "image/KImageHandlers.h"

namespace {
std::atomic<int64_t> g_nMaxPixels(K_IMAGE_MAXPIXELS);
// The largest value means no lowering, so a thread without a scope follows the process-wide limit.
thread_local int64_t t_nThreadMaxPixels = INT64_MAX;
}  // namespace

int64_t getImageMaxPixels() {
  const int64_t nMaxPixels = g_nMaxPixels.load(std::memory_order_relaxed);
  return t_nThreadMaxPixels < nMaxPixels ? t_nThreadMaxPixels : nMaxPixels;
}

KImagePixelLimitScope::KImagePixelLimitScope(int64_t nMaxPixels) : _nPrevious(t_nThreadMaxPixels) {
  // A nested scope can only tighten: inside a limit of 100, asking for 500 keeps 100. Scopes must
  // end in reverse order on the thread that made them, as each puts back the value it found.
  if (nMaxPixels < t_nThreadMaxPixels) t_nThreadMaxPixels = nMaxPixels;
}

KImagePixelLimitScope::~KImagePixelLimitScope() { t_nThreadMaxPixels = _nPrevious; }

void setImageMaxPixels(int64_t nMaxPixels) { g_nMaxPixels.store(nMaxPixels, std::memory_order_relaxed); }

uint32_t *allocImagePixels(const char *lpszFormat, int64_t nWidth, int64_t nHeight, uint64_t nDataBytes,
                           uint64_t nPixelsPerByte) {
  if (nWidth < 0 || nHeight < 0) {
    KQEL::logMessage("%s: invalid image size %lld x %lld", lpszFormat, (long long)nWidth, (long long)nHeight);
    return nullptr;
  }
  // Checked one side at a time so that the product cannot overflow.
  const int64_t nMaxPixels = getImageMaxPixels();
  // With a limit of 67108864 and a height of 8192 the quotient is 8192, so a width of 8192 passes
  // and 8193 is refused. A zero height skips the division.
  if (nWidth > nMaxPixels || nHeight > nMaxPixels || (nHeight != 0 && nWidth > nMaxPixels / nHeight)) {
    KQEL::logMessage("%s: image of %lld x %lld pixels is too large", lpszFormat, (long long)nWidth, (long long)nHeight);
    return nullptr;
  }
  // The data test below rounds up: 100 pixels at 8 per byte need (100 - 1) / 8 + 1 = 13 bytes.
  const uint64_t nPixels = (uint64_t)(nWidth * nHeight);
  // Both factors are far below 2^32 once the data can give the pixels.
  if (nPixels > 0 && (nPixelsPerByte == 0 || nDataBytes < (nPixels - 1) / nPixelsPerByte + 1)) {
    KQEL::logMessage("%s: image data too short for %lld x %lld pixels", lpszFormat, (long long)nWidth,
                     (long long)nHeight);
    return nullptr;
  }
  // The limit may be raised past what a 32-bit size counts in bytes.
  size_t nBytes = 0;
  uint32_t *lpPixels = kSizeProduct(nPixels ? nPixels : 1, sizeof(uint32_t), &nBytes)
                           ? new (std::nothrow) uint32_t[nBytes / sizeof(uint32_t)]
                           : nullptr;
  if (!lpPixels)
    KQEL::logMessage("%s: out of memory for %lld x %lld pixels", lpszFormat, (long long)nWidth, (long long)nHeight);
  return lpPixels;
}

void storeDecodedImage(KImage *lpImage, int32_t nWidth, int32_t nHeight, uint32_t *lpPixels, bool bGreyscale,
                       bool bHasAlpha) {
  // The old buffer is freed before the pointer is replaced. The new one must come from new[],
  // because the image releases it with delete[].
  lpImage->freePixels();
  lpImage->_nWidth = nWidth;
  lpImage->_nHeight = nHeight;
  lpImage->_bGreyscale = bGreyscale;
  lpImage->_bHasAlpha = bHasAlpha;
  lpImage->_lpPixels = lpPixels;
}

bool hasPixelsToEncode(const char *lpszFormat, const KImage *lpImage) {
  if (lpImage->_lpPixels && lpImage->_nWidth > 0 && lpImage->_nHeight > 0) return true;
  KQEL::logMessage("%s: no picture to encode", lpszFormat);
  return false;
}

unsigned char *allocFileImage(const char *lpszFormat, uint64_t nSize) {
  unsigned char *lpData = nullptr;
  // The size is compared as 64 bits before the cast, which in a 32-bit process would drop the high
  // bits. A size of 0 still gets one byte, so null means failure.
  if (nSize <= (uint64_t)(SIZE_MAX / 2)) lpData = new (std::nothrow) unsigned char[(size_t)(nSize ? nSize : 1)];
  if (!lpData) KQEL::logMessage("%s: out of memory for %llu bytes", lpszFormat, (unsigned long long)nSize);
  return lpData;
}

// Moves lpOut by 3 bytes a pixel, or 4 with alpha, so 10 pixels need room for 30 or 40 bytes. No
// row padding is added.
unsigned char *writeBgrPixels(const uint32_t *lpPixels, int32_t nCount, bool bAlpha, unsigned char *lpOut) {
  for (int32_t i = 0; i < nCount; i++) {
    uint32_t v = lpPixels[i];
    *lpOut++ = (unsigned char)pixelBlue(v);
    *lpOut++ = (unsigned char)pixelGreen(v);
    *lpOut++ = (unsigned char)pixelRed(v);
    if (bAlpha) *lpOut++ = (unsigned char)pixelAlpha(v);
  }
  return lpOut;
}

// The null after the single extension ends the walk in KImage::detectFormat. The string is kept by
// pointer, so it must outlive the handler.
KImageHandlerOfFormat::KImageHandlerOfFormat(int32_t nFormat, const char *lpszExtension)
    : _nFormat(nFormat), _lpExtensions{lpszExtension, nullptr} {}

const char *const *KImageHandlerOfFormat::getExtensions() { return _lpExtensions; }

int32_t KImageHandlerOfFormat::getFormat() { return _nFormat; }
