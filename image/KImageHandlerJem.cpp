// JEM, the engine's lossless format: a 21-byte header, then raw LZMA data of
// 1, 3 or 4 bytes per pixel, optionally delta-coded along each row.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <new>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "core/KQEL.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageHandlers.h"

namespace {

const size_t kHeaderSize = 21, kPropsSize = 5;
const unsigned kDeltaFlag = 0x20;
const UInt32 kLargestDictionary = (UInt32)1 << 26, kSmallestDictionary = (UInt32)1 << 16;
// LZMA gives at most about 7100 bytes for each byte of its data (long repeats
// at the coder's highest probability); twice that bounds what a file can hold.
const uint64_t kLzmaMostBytesPerByte = (uint64_t)1 << 14;

std::atomic<size_t> g_nAllocationLimit(SIZE_MAX);

void *lzmaAlloc(void *, size_t nSize) {
  return nSize <= g_nAllocationLimit.load(std::memory_order_relaxed) ? malloc(nSize) : nullptr;
}
void lzmaFree(void *, void *lpAddress) { free(lpAddress); }
ISzAlloc g_lzmaAlloc = {lzmaAlloc, lzmaFree};

// Raw pixel bytes from the image: R, G, B, A; R, G, B; or the green byte.
void packRaw(const KImage *lpImage, int32_t nBytesPerPixel, unsigned char *lpOut) {
  const size_t nPixels = (size_t)lpImage->_nWidth * lpImage->_nHeight;
  const uint32_t *lpPixels = lpImage->_lpPixels;
  if (nBytesPerPixel == 4) {
    memcpy(lpOut, lpPixels, nPixels * 4);
    return;
  }
  for (size_t i = 0; i < nPixels; i++) {
    uint32_t v = lpPixels[i];
    if (nBytesPerPixel == 1) {
      *lpOut++ = (unsigned char)pixelGreen(v);
    } else {
      *lpOut++ = (unsigned char)pixelRed(v);
      *lpOut++ = (unsigned char)pixelGreen(v);
      *lpOut++ = (unsigned char)pixelBlue(v);
    }
  }
}

// Each pixel, read as one little-endian number, minus its left neighbour.
void deltaCode(const unsigned char *lpRaw, int32_t nWidth, int32_t nHeight, int32_t nBytesPerPixel,
               unsigned char *lpOut) {
  const uint32_t nMask = nBytesPerPixel == 4 ? 0xffffffffu : nBytesPerPixel == 3 ? 0xffffffu : 0xffu;
  for (int32_t y = 0; y < nHeight; y++) {
    uint32_t nPrevious = 0;
    for (int32_t x = 0; x < nWidth; x++) {
      uint32_t v = 0;
      for (int32_t b = 0; b < nBytesPerPixel; b++) v |= (uint32_t)lpRaw[b] << (8 * b);
      uint32_t nStored = (v - nPrevious) & nMask;
      for (int32_t b = 0; b < nBytesPerPixel; b++) lpOut[b] = (unsigned char)(nStored >> (8 * b));
      nPrevious = v;
      lpRaw += nBytesPerPixel;
      lpOut += nBytesPerPixel;
    }
  }
}

// Rebuilds the pixels from raw, possibly delta-coded, data. The raw data may
// sit in the last bytes of the pixel buffer itself: each pixel is read before
// any write reaches it.
template <int nBytesPerPixel, bool bDelta>
void unpackRows(const unsigned char *lpRaw, int32_t nWidth, int32_t nHeight, uint32_t *lpPixels) {
  const uint32_t nMask = nBytesPerPixel == 4 ? 0xffffffffu : nBytesPerPixel == 3 ? 0xffffffu : 0xffu;
  for (int32_t y = 0; y < nHeight; y++) {
    uint32_t nRunning = 0;
    for (int32_t x = 0; x < nWidth; x++, lpRaw += nBytesPerPixel) {
      uint32_t v = lpRaw[0];
      if (nBytesPerPixel >= 3) v |= (uint32_t)lpRaw[1] << 8 | (uint32_t)lpRaw[2] << 16;
      if (nBytesPerPixel == 4) v |= (uint32_t)lpRaw[3] << 24;
      nRunning = bDelta ? (nRunning + v) & nMask : v;
      if (nBytesPerPixel == 4)
        *lpPixels++ = nRunning;
      else if (nBytesPerPixel == 3)
        *lpPixels++ = nRunning | 0xff000000u;
      else
        *lpPixels++ = nRunning * 0x010101u | 0xff000000u;
    }
  }
}

void unpackRaw(const unsigned char *lpRaw, int32_t nWidth, int32_t nHeight, int32_t nBytesPerPixel, bool bDelta,
               uint32_t *lpPixels) {
  switch (nBytesPerPixel * 2 + (bDelta ? 1 : 0)) {
    case 8:
      unpackRows<4, false>(lpRaw, nWidth, nHeight, lpPixels);
      break;
    case 9:
      unpackRows<4, true>(lpRaw, nWidth, nHeight, lpPixels);
      break;
    case 6:
      unpackRows<3, false>(lpRaw, nWidth, nHeight, lpPixels);
      break;
    case 7:
      unpackRows<3, true>(lpRaw, nWidth, nHeight, lpPixels);
      break;
    case 2:
      unpackRows<1, false>(lpRaw, nWidth, nHeight, lpPixels);
      break;
    default:
      unpackRows<1, true>(lpRaw, nWidth, nHeight, lpPixels);
      break;
  }
}

struct Compressed {
  std::unique_ptr<unsigned char[]> lpFile;  // header room, then the LZMA data
  size_t nLzmaSize = 0;                     // LZMA data bytes after the header
  unsigned char props[kPropsSize];
};

// One LZMA level 9 encoder without end marker for both forms of the data:
// its match finder (some 577 MiB at the largest dictionary) is made once.
class Encoder {
 public:
  explicit Encoder(UInt32 nDictionary) : _lpHandle(LzmaEnc_Create(&g_lzmaAlloc)) {
    if (!_lpHandle) return;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    props.dictSize = nDictionary;
    props.writeEndMark = 0;
    _nResult = LzmaEnc_SetProps(_lpHandle, &props);
  }
  ~Encoder() {
    if (_lpHandle) LzmaEnc_Destroy(_lpHandle, &g_lzmaAlloc, &g_lzmaAlloc);
  }
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  // Into a buffer of n + n / 3 + 128 bytes after the header. Returns the
  // SDK's result code.
  SRes compress(const unsigned char *lpRaw, size_t nRawSize, Compressed *lpOut) {
    if (!_lpHandle) return SZ_ERROR_MEM;
    if (_nResult != SZ_OK) return _nResult;
    const size_t nCapacity = nRawSize + nRawSize / 3 + 128;
    lpOut->lpFile.reset(new (std::nothrow) unsigned char[kHeaderSize + nCapacity]);
    if (!lpOut->lpFile) return SZ_ERROR_MEM;
    SizeT nDestSize = nCapacity, nPropsSize = kPropsSize;
    SRes nResult = LzmaEnc_WriteProperties(_lpHandle, lpOut->props, &nPropsSize);
    if (nResult != SZ_OK) return nResult;
    nResult = LzmaEnc_MemEncode(_lpHandle, lpOut->lpFile.get() + kHeaderSize, &nDestSize, lpRaw, nRawSize, 0, nullptr,
                                &g_lzmaAlloc, &g_lzmaAlloc);
    lpOut->nLzmaSize = nDestSize;
    return nResult;
  }

 private:
  CLzmaEncHandle _lpHandle;
  SRes _nResult = SZ_OK;
};

}  // namespace

void setJemAllocationLimit(size_t nLimit) { g_nAllocationLimit.store(nLimit, std::memory_order_relaxed); }

KImageHandlerJem::KImageHandlerJem() : KImageHandlerOfFormat(K_IMAGE_JEM, "jem") {}

bool KImageHandlerJem::decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) {
  if (nSize < kHeaderSize) {
    KQEL::logMessage("JEM: file size (%d bytes) is too small", (int)nSize);
    return false;
  }
  if (memcmp(lpData, "JEM", 3) != 0) {
    KQEL::logMessage("JEM: invalid signature 0x%02x 0x%02x 0x%02x", lpData[0], lpData[1], lpData[2]);
    return false;
  }
  const int32_t nWidth = (int32_t)readLE32(lpData + 8), nHeight = (int32_t)readLE32(lpData + 12);
  if (nWidth < 0 || nHeight < 0) {
    KQEL::logMessage("JEM: invalid size, %d x %d", nWidth, nHeight);
    return false;
  }
  const int32_t nBytesPerPixel = lpData[3] & 0x1f;
  const bool bDelta = (lpData[3] & kDeltaFlag) != 0;
  if (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) {
    KQEL::logMessage("JEM: invalid format, %d bytes/pixel", nBytesPerPixel);
    return false;
  }
  const uint32_t nLzmaPartSize = readLE32(lpData + 4);
  if (nLzmaPartSize < kPropsSize || nSize - kHeaderSize < nLzmaPartSize - kPropsSize) {
    KQEL::logMessage("JEM: file is too short");
    return false;
  }

  const uint64_t nLzmaBytes = nLzmaPartSize - kPropsSize;
  std::unique_ptr<uint32_t[]> lpPixels(
      allocImagePixels("JEM", nWidth, nHeight, nLzmaBytes, kLzmaMostBytesPerByte / (uint64_t)nBytesPerPixel));
  if (!lpPixels) return false;
  // The raw data are decoded into the end of the pixel buffer and widened in place.
  const size_t nPixels = (size_t)nWidth * nHeight, nRawSize = nPixels * nBytesPerPixel;
  if (nRawSize > 0) {
    unsigned char *lpRaw = reinterpret_cast<unsigned char *>(lpPixels.get()) + nPixels * 4 - nRawSize;
    SizeT nDestSize = nRawSize, nSourceSize = (SizeT)nLzmaBytes;
    ELzmaStatus eStatus;
    SRes nResult = LzmaDecode(lpRaw, &nDestSize, lpData + kHeaderSize, &nSourceSize, lpData + 16, (unsigned)kPropsSize,
                              LZMA_FINISH_ANY, &eStatus, &g_lzmaAlloc);
    if (nResult == SZ_OK && nDestSize != nRawSize) nResult = SZ_ERROR_INPUT_EOF;  // an end marker came early
    if (nResult != SZ_OK) {
      KQEL::logMessage("JEM: lzma decompression error %d", nResult);
      return false;
    }
    unpackRaw(lpRaw, nWidth, nHeight, nBytesPerPixel, bDelta, lpPixels.get());
  }
  storeDecodedImage(lpImage, nWidth, nHeight, lpPixels.release(), nBytesPerPixel == 1, nBytesPerPixel == 4);
  return true;
}

bool KImageHandlerJem::encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) {
  if (!hasPixelsToEncode("JEM", lpImage)) return false;
  const int32_t nWidth = lpImage->_nWidth, nHeight = lpImage->_nHeight;
  const int32_t nBytesPerPixel = lpImage->_bHasAlpha ? 4 : lpImage->_bGreyscale ? 1 : 3;
  const uint64_t nRawSize = (uint64_t)nWidth * nHeight * nBytesPerPixel;
  // The compressed part's size must fit the 32-bit header field.
  if (nRawSize > 0xffffffffu / 4 * 3 - 256 || nRawSize > SIZE_MAX / 2) {
    KQEL::logMessage("JEM: image of %d x %d pixels is too large for the format", nWidth, nHeight);
    return false;
  }
  std::unique_ptr<unsigned char[]> lpRaw(new (std::nothrow) unsigned char[(size_t)nRawSize]);
  std::unique_ptr<unsigned char[]> lpDelta(new (std::nothrow) unsigned char[(size_t)nRawSize]);
  if (!lpRaw || !lpDelta) {
    KQEL::logMessage("JEM: lzma compression error %d", SZ_ERROR_MEM);
    return false;
  }
  packRaw(lpImage, nBytesPerPixel, lpRaw.get());
  deltaCode(lpRaw.get(), nWidth, nHeight, nBytesPerPixel, lpDelta.get());

  // Halve the dictionary while memory is short (as it can be in 32-bit processes).
  Compressed plain, delta;
  SRes nResult = SZ_ERROR_MEM;
  for (UInt32 nDictionary = kLargestDictionary; nDictionary >= kSmallestDictionary; nDictionary /= 2) {
    Encoder encoder(nDictionary);
    nResult = encoder.compress(lpRaw.get(), (size_t)nRawSize, &plain);
    if (nResult == SZ_OK) nResult = encoder.compress(lpDelta.get(), (size_t)nRawSize, &delta);
    if (nResult != SZ_ERROR_MEM) break;
  }
  if (nResult != SZ_OK) {
    KQEL::logMessage("JEM: lzma compression error %d", nResult);
    return false;
  }

  const bool bUseDelta = delta.nLzmaSize < plain.nLzmaSize;
  Compressed &best = bUseDelta ? delta : plain;
  unsigned char *lpFile = best.lpFile.release();
  memcpy(lpFile, "JEM", 3);
  lpFile[3] = (unsigned char)(nBytesPerPixel | (bUseDelta ? kDeltaFlag : 0));
  writeLE32(lpFile + 4, (uint32_t)(best.nLzmaSize + kPropsSize));
  writeLE32(lpFile + 8, (uint32_t)nWidth);
  writeLE32(lpFile + 12, (uint32_t)nHeight);
  memcpy(lpFile + 16, best.props, kPropsSize);
  *lpData = lpFile;
  *nSize = kHeaderSize + best.nLzmaSize;
  return true;
}
