#ifndef KIMAGECODEC_H
#define KIMAGECODEC_H

// Helpers shared by the image handlers.

#include <stddef.h>
#include <stdint.h>

#include "core/KByteOrder.h"

class KImage;

// The largest picture a decoder accepts: 8192 x 8192 pixels (256 MiB). Every
// size read from a file is checked against it before anything is allocated.
const int64_t K_IMAGE_MAXPIXELS = (int64_t)1 << 26;

// The limit in force, K_IMAGE_MAXPIXELS unless lowered: the fuzz targets lower
// it so that hostile sizes cost little time.
int64_t getImageMaxPixels();
void setImageMaxPixels(int64_t nMaxPixels);

// Lowers the limit on the calling thread while it lives, never raising it: a
// decode run to learn why its decoder refuses a file gets as far as the
// decoder's checks and allocates no picture.
class KImagePixelLimitScope {
public:
  explicit KImagePixelLimitScope(int64_t nMaxPixels);
  ~KImagePixelLimitScope();
  KImagePixelLimitScope(const KImagePixelLimitScope &) = delete;
  KImagePixelLimitScope &operator=(const KImagePixelLimitScope &) = delete;

private:
  int64_t _nPrevious;
};

// The largest block the JEM coder may ask for at once; unlimited unless
// lowered. Tests lower it to see the encoder fall back to smaller
// dictionaries, as it must when a 32-bit process runs short of memory.
void setJemAllocationLimit(size_t nLimit);

// A pixel buffer for a picture decoded from nDataBytes bytes of a file in
// which no byte gives more than nPixelsPerByte pixels: the bound every decoder
// states, so that a few bytes can never claim a huge picture. Null after a
// log line "<format>: ..." when the size is negative, beyond the limit, more
// than the data can give, or memory runs out. An empty picture still gets a
// buffer, so success always comes with pixels.
uint32_t *allocImagePixels(const char *lpszFormat, int64_t nWidth, int64_t nHeight, uint64_t nDataBytes,
                           uint64_t nPixelsPerByte);

// Hands a decoded picture to the image, replacing its pixels.
void storeDecodedImage(KImage *lpImage, int32_t nWidth, int32_t nHeight, uint32_t *lpPixels, bool bGreyscale,
                       bool bHasAlpha);

// True when the image has a picture to encode; logs "<format>: ..." otherwise.
bool hasPixelsToEncode(const char *lpszFormat, const KImage *lpImage);

// A new[] buffer that the caller frees with delete[], or null after a log line.
unsigned char *allocFileImage(const char *lpszFormat, uint64_t nSize);

inline uint32_t packPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16) | ((a & 0xff) << 24);
}
inline uint32_t pixelRed(uint32_t p) { return p & 0xff; }
inline uint32_t pixelGreen(uint32_t p) { return (p >> 8) & 0xff; }
inline uint32_t pixelBlue(uint32_t p) { return (p >> 16) & 0xff; }
inline uint32_t pixelAlpha(uint32_t p) { return p >> 24; }

// A 16-bit 5-5-5 value (red in bits 10-14, blue in 0-4), each channel shifted
// up to 8 bits; the top bit is ignored.
inline uint32_t pixelFrom555(uint32_t v) {
  return packPixel(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, 255);
}

// Writes pixels as B, G, R (and A) bytes, as TGA and BMP store them; returns
// the byte after the last one written.
unsigned char *writeBgrPixels(const uint32_t *lpPixels, int32_t nCount, bool bAlpha, unsigned char *lpOut);

#endif
