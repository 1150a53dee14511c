#ifndef KIMAGE_H
#define KIMAGE_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"

// Image format identifiers; scripts see the same numbers.
enum {
  K_IMAGE_UNKNOWN = -1,
  K_IMAGE_BMP = 0,
  K_IMAGE_JPG = 1,
  K_IMAGE_TGA = 2,
  K_IMAGE_PNG = 3,
  K_IMAGE_GIF = 4,
  K_IMAGE_JEM = 5,
};

// A decoded picture: 32-bit pixels whose bytes in memory are R, G, B, A (red in
// the lowest byte of the number), rows from the top. It is also the record the
// codecs fill when decoding and read when encoding. Callers that wrap pixels of
// their own may set the fields directly; the image then owns the buffer.
class KImage : public KObjectBase {
public:
  KImage();
  ~KImage() override;
  KImage(const KImage &) = delete;
  KImage &operator=(const KImage &) = delete;

  // Creates the handlers of the six formats once (BMP, JPEG, TGA, PNG, GIF, JEM).
  static void registerHandlers();
  // Deletes the handlers of the six formats; they come back on the next use.
  static void unregisterHandlers();
  // Format of a file from its lower-cased extension; K_IMAGE_UNKNOWN when no
  // handler claims it.
  static int32_t detectFormat(const char *lpszPath);

  // Decodes a file image held in memory with the handler of the format. On
  // failure the image is left as it was.
  bool decode(int32_t nFormat, const unsigned char *lpData, size_t nSize);
  // Encodes the image with the handler of the format at quality 94; the caller
  // frees *lpData with delete[].
  bool encode(int32_t nFormat, unsigned char **lpData, size_t *nSize);
  // Frees the pixels; width and height stay.
  void freePixels();
  // Resizes with 16.16 fixed-point sampling and a 2 x 2 average.
  void resample(int32_t nNewWidth, int32_t nNewHeight);
  // Halves both sides (rounding up) with a 2 x 2 box filter.
  void halve();

  int32_t _nWidth;      // pixels per row
  int32_t _nHeight;     // rows
  bool _bGreyscale;     // the file had one grey channel
  bool _bHasAlpha;      // the alpha channel carries information
  uint32_t *_lpPixels;  // new[] buffer of width x height pixels, or null
};

#endif
