#ifndef KTEXELS_H
#define KTEXELS_H

// Device-free texture work shared by the Direct3D back ends: the texel format
// a picture gets, power-of-two texture sizes, and the conversions between
// image pixels (bytes R, G, B, A in memory) and texels, with the colour key and
// the colour bleeding at transparent edges. Formats are the numbers of
// render/KWindowCaps.h.

#include <stddef.h>
#include <stdint.h>

// Whether the device takes each of the seven probed formats, in the order of
// g_nProbedFormats.
struct KTexelSupport {
  bool bFormats[7];
};

// The texel format of a picture. 24-bit R8G8B8 is never chosen: no conversion
// here writes three-byte texels.
int32_t chooseTexelFormat(bool bTrueColor, bool bAlpha, bool bOneBitAlpha, const KTexelSupport &support);

// The smallest power of two not below n nor below nMinimum (at least 1).
int32_t powerOfTwoAtLeast(int32_t n, int32_t nMinimum = 1);

// A texture size in texels.
struct KTextureSize {
  int32_t nWidth;
  int32_t nHeight;
};
// The texture of a picture in one texture: square (the larger side) without
// non-square support or with mipmaps, else each side on its own.
KTextureSize getPictureTextureSize(int32_t nWidth, int32_t nHeight, bool bNonSquare, bool bMipmaps);
// A spliced texture or a render target: as above without mipmaps, at least 64 a side.
KTextureSize getMinimumTextureSize(int32_t nWidth, int32_t nHeight, bool bNonSquare);

// Bytes per texel of a format the conversions handle; 0 for any other.
int32_t getTexelBytes(int32_t nFormat);

// A picture to be written into texels: colour pixels in rows of nWidth, an
// optional mask of the same size whose second byte is the alpha, and the
// colour key (low 24 bits of a pixel) when bKeyEnabled.
struct KTexelSource {
  const uint32_t *lpPixels;
  const uint32_t *lpMask;  // null: alpha from the pixels
  int32_t nWidth;
  int32_t nHeight;
  bool bKeyEnabled;
  uint32_t nKey;
};

// Writes the rectangle (x1, y1)-(x2, y2) of the picture as texels of nFormat
// at lpTexels, rows nPitch bytes apart (the caller points lpTexels at the
// destination's first texel). The rectangle must lie inside the picture.
// False, writing nothing, for a format the conversion does not handle (R5G6B5
// with a mask included).
bool encodeTexels(const KTexelSource &source, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nFormat,
                  uint8_t *lpTexels, int32_t nPitch);

// The same rectangle as 32-bit texels with the image's own byte order (R, G,
// B, A): what encodeTexels writes for A8R8G8B8 with red and blue exchanged,
// in one pass, and a plain copy but for transparent pixels' colours.
void encodeTexelsRGBA(const KTexelSource &source, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                      uint8_t *lpTexels, int32_t nPitch);

// Image pixels and 32-bit texels differ only in the order of red and blue:
// nCount of them turned from one into the other in place.
void swapRedAndBlue(uint32_t *lpPixels, size_t nCount);

// The rectangle (x1, y1)-(x2, y2) of a w x h picture placed at (dx, dy) in a
// texture of tw x th texels, cut to both; false when nothing is left.
bool clipTexelCopy(int32_t nImageWidth, int32_t nImageHeight, int32_t nTextureWidth, int32_t nTextureHeight,
                   int32_t &x1, int32_t &y1, int32_t &x2, int32_t &y2, int32_t &dx, int32_t &dy);

// A rectangle of texels, empty when x2 <= x1.
struct KTexelRect {
  int32_t nX1, nY1, nX2, nY2;
};

// Encodes the whole picture again into lpCopy, its texels of a 32-bit format
// in rows of the picture's width, and answers the rectangle of texels that
// changed (empty when none did). Only changed texels are written.
KTexelRect refreshTexels(const KTexelSource &source, int32_t nFormat, uint32_t *lpCopy);

// Reads nWidth x nHeight texels of nFormat back into pixels at lpOut, rows
// nOutRowLength pixels apart. Alpha is 255 for formats without one (and for
// A1R5G5B5, whose bit is not read back). False, writing nothing, for R8G8B8
// and A4R4G4B4 and any other format.
bool decodeTexels(const uint8_t *lpTexels, int32_t nPitch, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                  uint32_t *lpOut, int32_t nOutRowLength);

#endif
