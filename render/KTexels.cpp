/*
 * Converts pictures between image pixels, which hold red in the low byte, and 16-bit or 32-bit
 * texels, and works out the formats, sizes and rectangles that go with them. An encode without
 * mask or key into a 32-bit format runs through a fast row routine; the other cases go pixel by
 * pixel through encodeTexels. Both paths take a transparent pixel's colour from bleedColor, which
 * reads the source picture and not the output, so source and destination must not overlap. Nothing
 * is kept between calls, and the texel and pixel buffers belong to the caller.
 */
#include "render/KTexels.h"

#include <string.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/KWindowCaps.h"

namespace {

// A format's position in g_nProbedFormats is its index in bFormats, so both must keep one order. A
// format that was not probed counts as unsupported.
bool supports(const KTexelSupport &support, int32_t nFormat) {
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++)
    if (g_nProbedFormats[i] == nFormat) return support.bFormats[i];
  return false;
}

// The alpha a pixel of the picture ends up with: the mask's second byte or
// the pixel's own, and 0 where the colour key matches.
struct AlphaReader {
  const KTexelSource &source;
  // Set by the encoder rather than read from source.bKeyEnabled, because some formats ignore the
  // key.
  bool bKey;

  uint32_t at(int32_t x, int32_t y) const {
    size_t nAt = (size_t)y * (size_t)source.nWidth + (size_t)x;
    uint32_t nPixel = source.lpPixels[nAt];
    // Only the low 24 bits of the pixel are compared, so its own alpha plays no part; a key with
    // anything in its top byte matches no pixel.
    if (bKey && (nPixel & 0xffffff) == source.nKey) return 0;
    return source.lpMask ? (source.lpMask[nAt] >> 8) & 0xff : nPixel >> 24;
  }
};

// The colour of the nearest neighbour that has alpha, for a transparent pixel
// at (x, y): the pixel below wins, then the first of above, above-left and
// above-right, then below-left, below-right, left and right. The pixel's own
// colour when none has alpha.
uint32_t bleedColor(const KTexelSource &source, const AlphaReader &alpha, int32_t x, int32_t y) {
  // Neighbours are bounded by the picture, not by the rectangle being encoded, so a part encoded
  // alone gets the same colours as within the whole. The pixel returned still carries its own
  // alpha byte, which callers must drop.
  const int32_t w = source.nWidth, h = source.nHeight;
  auto pixel = [&](int32_t px, int32_t py) { return source.lpPixels[(size_t)py * (size_t)w + (size_t)px]; };
  if (y + 1 < h && alpha.at(x, y + 1)) return pixel(x, y + 1);
  if (y > 0) {
    if (alpha.at(x, y - 1)) return pixel(x, y - 1);
    if (x > 0 && alpha.at(x - 1, y - 1)) return pixel(x - 1, y - 1);
    if (x + 1 < w && alpha.at(x + 1, y - 1)) return pixel(x + 1, y - 1);
  }
  if (y + 1 < h) {
    if (x > 0 && alpha.at(x - 1, y + 1)) return pixel(x - 1, y + 1);
    if (x + 1 < w && alpha.at(x + 1, y + 1)) return pixel(x + 1, y + 1);
  }
  if (x > 0 && alpha.at(x - 1, y)) return pixel(x - 1, y);
  if (x + 1 < w && alpha.at(x + 1, y)) return pixel(x + 1, y);
  return pixel(x, y);
}

// An image pixel (bytes R, G, B, A) as a 32-bit texel (A, R, G, B from the top).
inline uint32_t swapRedBlue(uint32_t p) { return (p & 0xff00ff00u) | ((p & 0xff) << 16) | ((p >> 16) & 0xff); }

// One row of a picture without mask or key as 32-bit texels, in one pass and
// four texels at a time where the processor allows: red and blue swapped
// when bSwap, and, when bBleed, a transparent pixel's colour taken from its
// neighbours.
void encodeRow8888(const KTexelSource &source, const AlphaReader &alpha, int32_t nX1, int32_t nX2, int32_t y,
                   bool bBleed, bool bSwap, uint32_t *lpOut) {
  const uint32_t *lpIn = source.lpPixels + (size_t)y * (size_t)source.nWidth + nX1;
  const int32_t nCount = nX2 - nX1;
  auto order = [bSwap](uint32_t p) { return bSwap ? swapRedBlue(p) : p; };
  // The neighbour lends its colour only: its alpha is masked off so the texel stays transparent.
  // With bSwap, a neighbour 0x80332211 gives 0x00112233.
  auto bleed = [&](int32_t i) { lpOut[i] = order(bleedColor(source, alpha, nX1 + i, y)) & 0x00ffffffu; };
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i greenAlpha = _mm_set1_epi32((int)0xff00ff00u), low = _mm_set1_epi32(0xff);
  const __m128i alphaMask = _mm_set1_epi32((int)0xff000000u), zero = _mm_setzero_si128();
  // Loads and stores are the unaligned kind because nX1 may start anywhere in a row.
  for (; i + 4 <= nCount; i += 4) {
    __m128i p = _mm_loadu_si128((const __m128i *)(lpIn + i));
    if (bSwap) {
      __m128i redBlue =
          _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16), _mm_and_si128(_mm_srli_epi32(p, 16), low));
      _mm_storeu_si128((__m128i *)(lpOut + i), _mm_or_si128(_mm_and_si128(p, greenAlpha), redBlue));
    } else {
      _mm_storeu_si128((__m128i *)(lpOut + i), p);
    }
    // All four texels are already stored; the mask is non-zero when at least one has alpha 0, and
    // just those are then overwritten with a bled colour.
    if (bBleed && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alphaMask), zero))) {
      for (int32_t k = i; k < i + 4; k++)
        if (!(lpIn[k] >> 24)) bleed(k);
    }
  }
#endif
  // Finishes the last one to three texels after the SSE2 loop, or does the whole row where that
  // loop is not built.
  for (; i < nCount; i++) {
    if (bBleed && !(lpIn[i] >> 24)) {
      bleed(i);
    } else {
      lpOut[i] = order(lpIn[i]);
    }
  }
}

// Nothing is masked in these packers, so each component must already lie in 0 to 255.
uint32_t texel8888(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint16_t texel565(uint32_t r, uint32_t g, uint32_t b) {
  // The low bits are cut off, not rounded: r 255, g 128, b 8 give 31, 32 and 1, packed as 0xfc01.
  return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
uint16_t texel555(uint32_t r, uint32_t g, uint32_t b, bool bTop) {
  return (uint16_t)((bTop ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
uint16_t texel4444(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Alpha is cut to four bits as well, so 1 to 15 become fully transparent. For example a 0x80, r
  // 0xff, g 0x40, b 0x0f give 0x8f40.
  return (uint16_t)(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
}

}  // namespace

// The last resort of each branch, X1R5G5B5 or A4R4G4B4, is returned without a support test, so the
// answer alone does not prove that the device takes it.
int32_t chooseTexelFormat(bool bTrueColor, bool bAlpha, bool bOneBitAlpha, const KTexelSupport &support) {
  if (!bAlpha) {
    if (bTrueColor && supports(support, K_FORMAT_X8R8G8B8)) return K_FORMAT_X8R8G8B8;
    return supports(support, K_FORMAT_R5G6B5) ? K_FORMAT_R5G6B5 : K_FORMAT_X1R5G5B5;
  }
  if (bTrueColor && supports(support, K_FORMAT_A8R8G8B8)) return K_FORMAT_A8R8G8B8;
  if (bOneBitAlpha && supports(support, K_FORMAT_A1R5G5B5)) return K_FORMAT_A1R5G5B5;
  return K_FORMAT_A4R4G4B4;
}

// 100 gives 128, and zero or a negative n gives the minimum rounded up to a power of two. Growth
// stops at 0x40000000 so that the shift cannot overflow; a larger n gets that size although it is
// too small.
int32_t powerOfTwoAtLeast(int32_t n, int32_t nMinimum) {
  int32_t nSize = 1;
  while (nSize < 0x40000000 && (nSize < n || nSize < nMinimum)) nSize <<= 1;
  return nSize;
}

// A 300 x 100 picture gets 512 x 128, or 512 x 512 when the texture must be square.
KTextureSize getPictureTextureSize(int32_t nWidth, int32_t nHeight, bool bNonSquare, bool bMipmaps) {
  if (!bNonSquare || bMipmaps) {
    int32_t nSide = powerOfTwoAtLeast(nWidth > nHeight ? nWidth : nHeight);
    return {nSide, nSide};
  }
  return {powerOfTwoAtLeast(nWidth), powerOfTwoAtLeast(nHeight)};
}

// A 300 x 20 picture gets 512 x 64, or 512 x 512 when the texture must be square.
KTextureSize getMinimumTextureSize(int32_t nWidth, int32_t nHeight, bool bNonSquare) {
  if (!bNonSquare) {
    int32_t nSide = powerOfTwoAtLeast(nWidth > nHeight ? nWidth : nHeight, 64);
    return {nSide, nSide};
  }
  return {powerOfTwoAtLeast(nWidth, 64), powerOfTwoAtLeast(nHeight, 64)};
}

// The 0 is how the encoder and decoder recognise a format to refuse. A 16-bit format added here
// also needs its own branch in both, or it would be treated as 5-5-5.
int32_t getTexelBytes(int32_t nFormat) {
  switch (nFormat) {
    case K_FORMAT_A8R8G8B8:
    case K_FORMAT_X8R8G8B8:
      return 4;
    case K_FORMAT_R5G6B5:
    case K_FORMAT_X1R5G5B5:
    case K_FORMAT_A1R5G5B5:
    case K_FORMAT_A4R4G4B4:
      return 2;
    default:
      return 0;
  }
}

bool encodeTexels(const KTexelSource &source, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nFormat,
                  uint8_t *lpTexels, int32_t nPitch) {
  if (!getTexelBytes(nFormat) || (source.lpMask && nFormat == K_FORMAT_R5G6B5)) return false;
  // Without a mask the 16-bit opaque formats take no key and keep their colour;
  // only formats with alpha bleed.
  bool bOwnAlpha = !source.lpMask;
  bool bKey = source.bKeyEnabled && (!bOwnAlpha || (nFormat != K_FORMAT_R5G6B5 && nFormat != K_FORMAT_X1R5G5B5));
  // X8R8G8B8 without a mask still honours the key: a matching pixel gets 0 in the top byte but
  // keeps its colour, as nothing bleeds there.
  bool bBleed = !bOwnAlpha || nFormat == K_FORMAT_A8R8G8B8 || nFormat == K_FORMAT_A1R5G5B5 ||
                nFormat == K_FORMAT_A4R4G4B4;
  AlphaReader alpha = {source, bKey};
  const int32_t nBytes = getTexelBytes(nFormat);
  // Gives the same texels as the general loop below, only faster. Rows are written as uint32_t
  // here, so lpTexels and nPitch need four-byte alignment, while the loop below copies with
  // memcpy.
  if (nBytes == 4 && bOwnAlpha && !bKey) {
    for (int32_t y = nY1; y < nY2; y++) {
      encodeRow8888(source, alpha, nX1, nX2, y, bBleed, true,
                    (uint32_t *)(lpTexels + (size_t)(y - nY1) * (size_t)nPitch));
    }
    return true;
  }
  for (int32_t y = nY1; y < nY2; y++) {
    uint8_t *lpRow = lpTexels + (size_t)(y - nY1) * (size_t)nPitch;
    const uint32_t *lpSource = source.lpPixels + (size_t)y * (size_t)source.nWidth;
    const uint32_t *lpMaskRow = source.lpMask ? source.lpMask + (size_t)y * (size_t)source.nWidth : nullptr;
    for (int32_t x = nX1; x < nX2; x++) {
      uint32_t nPixel = lpSource[x];
      uint32_t a = lpMaskRow ? (lpMaskRow[x] >> 8) & 0xff : nPixel >> 24;
      if (bKey && (nPixel & 0xffffff) == source.nKey) a = 0;
      // Only the colour is replaced, before it is split into components; a stays 0.
      if (a == 0 && bBleed) nPixel = bleedColor(source, alpha, x, y);
      uint32_t r = nPixel & 0xff, g = (nPixel >> 8) & 0xff, b = (nPixel >> 16) & 0xff;
      uint8_t *lpTexel = lpRow + (size_t)(x - nX1) * (size_t)nBytes;
      if (nBytes == 4) {
        uint32_t nTexel = texel8888(r, g, b, a);
        memcpy(lpTexel, &nTexel, 4);
        continue;
      }
      // X1R5G5B5 keeps its top bit clear, except as a mask's 1-bit alpha.
      bool bTopBit = (nFormat == K_FORMAT_A1R5G5B5 || !bOwnAlpha) && a >= 128;
      // Both 5-5-5 formats share one packing and differ in the top bit alone. For A1R5G5B5 an
      // alpha of 127 clears it and 128 sets it.
      uint16_t nTexel = nFormat == K_FORMAT_R5G6B5     ? texel565(r, g, b)
                        : nFormat == K_FORMAT_A4R4G4B4 ? texel4444(r, g, b, a)
                                                       : texel555(r, g, b, bTopBit);
      memcpy(lpTexel, &nTexel, 2);
    }
  }
  return true;
}

// No result is needed: A8R8G8B8 is accepted with a mask or a key, so the encodeTexels call below
// is not refused.
void encodeTexelsRGBA(const KTexelSource &source, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                      uint8_t *lpTexels, int32_t nPitch) {
  for (int32_t y = nY1; y < nY2; y++) {
    uint32_t *lpRow = (uint32_t *)(lpTexels + (size_t)(y - nY1) * (size_t)nPitch);
    if (!source.lpMask && !source.bKeyEnabled) {
      encodeRow8888(source, AlphaReader{source, false}, nX1, nX2, y, true, false, lpRow);
      continue;
    }
    // A mask or a key: the general conversion, a row at a time so that the
    // exchange back finds it in the cache.
    encodeTexels(source, nX1, y, nX2, y + 1, K_FORMAT_A8R8G8B8, (uint8_t *)lpRow, nPitch);
    // Only the texels of the rectangle are exchanged; bytes between the row's end and the next
    // pitch stay untouched.
    swapRedAndBlue(lpRow, (size_t)(nX2 - nX1));
  }
}

// The exchange is its own inverse, so one call serves both directions: 0xff332211 becomes
// 0xff112233 and back.
void swapRedAndBlue(uint32_t *lpPixels, size_t nCount) {
  for (size_t i = 0; i < nCount; i++) lpPixels[i] = swapRedBlue(lpPixels[i]);
}

KTexelRect refreshTexels(const KTexelSource &source, int32_t nFormat, uint32_t *lpCopy) {
  // Starts inside out, so the first changed row sets every side and an unchanged picture comes
  // back empty.
  KTexelRect changed = {source.nWidth, source.nHeight, 0, 0};
  const int32_t w = source.nWidth;
  // One row of 32-bit texels, which is why nFormat must be a four-byte format.
  std::vector<uint32_t> row((size_t)w);
  for (int32_t y = 0; y < source.nHeight; y++) {
    // Whole rows are encoded (a transparent texel's colour comes from its
    // neighbours), then compared from both ends.
    encodeTexels(source, 0, y, w, y + 1, nFormat, (uint8_t *)row.data(), w * 4);
    uint32_t *lpRow = lpCopy + (size_t)y * (size_t)w;
    // Past this test at least one texel differs, which is what stops the two scans below without
    // bounds checks. If texels 2 and 5 changed, nFirst is 2 and nEnd is 6.
    if (memcmp(row.data(), lpRow, (size_t)w * sizeof(uint32_t)) == 0) continue;
    int32_t nFirst = 0, nEnd = w;
    while (row[(size_t)nFirst] == lpRow[nFirst]) nFirst++;
    while (row[(size_t)nEnd - 1] == lpRow[nEnd - 1]) nEnd--;
    memcpy(lpRow + nFirst, row.data() + nFirst, (size_t)(nEnd - nFirst) * sizeof(uint32_t));
    if (nFirst < changed.nX1) changed.nX1 = nFirst;
    if (nEnd > changed.nX2) changed.nX2 = nEnd;
    if (y < changed.nY1) changed.nY1 = y;
    // Rows come in rising order, so the last changed one leaves the right bottom edge.
    changed.nY2 = y + 1;
  }
  return changed;
}

bool decodeTexels(const uint8_t *lpTexels, int32_t nPitch, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                  uint32_t *lpOut, int32_t nOutRowLength) {
  if (nFormat == K_FORMAT_A4R4G4B4 || !getTexelBytes(nFormat)) return false;
  for (int32_t y = 0; y < nHeight; y++) {
    const uint8_t *lpRow = lpTexels + (size_t)y * (size_t)nPitch;
    uint32_t *lpDst = lpOut + (size_t)y * (size_t)nOutRowLength;
    for (int32_t x = 0; x < nWidth; x++) {
      if (nFormat == K_FORMAT_A8R8G8B8 || nFormat == K_FORMAT_X8R8G8B8) {
        uint32_t v;
        memcpy(&v, lpRow + (size_t)x * 4, 4);
        uint32_t a = nFormat == K_FORMAT_A8R8G8B8 ? v >> 24 : 255;
        lpDst[x] = ((v >> 16) & 0xff) | (v & 0xff00) | ((v & 0xff) << 16) | (a << 24);
        continue;
      }
      uint16_t v;
      memcpy(&v, lpRow + (size_t)x * 2, 2);
      uint32_t r, g, b;
      if (nFormat == K_FORMAT_R5G6B5) {
        // The lost low bits come back as zeros, so a picture does not survive a round trip
        // exactly: red 255 returns as 248 and green 255 as 252.
        r = ((v >> 11) & 31) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
      } else {
        r = ((v >> 10) & 31) << 3, g = ((v >> 5) & 31) << 3, b = (v & 31) << 3;
      }
      lpDst[x] = r | (g << 8) | (b << 16) | 0xff000000u;
    }
  }
  return true;
}

bool clipTexelCopy(int32_t nImageWidth, int32_t nImageHeight, int32_t nTextureWidth, int32_t nTextureHeight,
                   int32_t &x1, int32_t &y1, int32_t &x2, int32_t &y2, int32_t &dx, int32_t &dy) {
  // Cutting the source's left or top edge moves the destination by the same amount, so the
  // remaining texels keep their places. The destination must be shifted before the edge is zeroed.
  if (x1 < 0) dx -= x1, x1 = 0;
  if (y1 < 0) dy -= y1, y1 = 0;
  // The reverse case: what falls left of or above the texture is skipped in the source. With x1
  // -10 and dx -20, the step above gives 0 and -10, and this one 10 and 0.
  if (dx < 0) x1 -= dx, dx = 0;
  if (dy < 0) y1 -= dy, dy = 0;
  if (x2 > nImageWidth) x2 = nImageWidth;
  if (y2 > nImageHeight) y2 = nImageHeight;
  // Uses the edges already cut. Continuing with x2 80 and a texture 64 wide, 70 texels do not fit
  // and x2 becomes 74.
  if (dx + (x2 - x1) > nTextureWidth) x2 = x1 + nTextureWidth - dx;
  if (dy + (y2 - y1) > nTextureHeight) y2 = y1 + nTextureHeight - dy;
  // The arguments have been changed even when the answer is false.
  return x2 > x1 && y2 > y1;
}
