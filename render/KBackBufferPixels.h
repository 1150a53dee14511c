#ifndef KBACKBUFFERPIXELS_H
#define KBACKBUFFERPIXELS_H

// Back-buffer pixels, as a capture reads them from a locked surface, turned
// into the image layer's RGBA pixels with opaque alpha.

#include <stdint.h>

#include "image/KImage.h"
#include "render/KPictureLayout.h"

// Bytes of one pixel of a back-buffer format (render/KWindowCaps.h numbers):
// 2 for the 16-bit formats, 3 for R8G8B8, else 4.
int32_t getBackBufferPixelBytes(int32_t nFormat);

// Converts nCount pixels of one row; lpRow holds nCount pixels of the format.
// 5- and 6-bit channels are shifted up (x 8, x 4), 4-bit ones repeated (x 17).
void convertBackBufferRow(int32_t nFormat, const uint8_t *lpRow, int32_t nCount, uint32_t *lpOut);

// A locked back buffer of the format, w x h, as the image layer's picture:
// the layout's game picture (the whole surface when the layout does not fit
// in it), converted, then resampled to nWidth x nHeight. False when the
// pixels cannot be allocated (the allocation is logged for the back end).
struct KLockedSurface {
  int32_t nFormat;
  int32_t nWidth;
  int32_t nHeight;
  const void *lpBits;
  int32_t nPitch;
};
bool readBackBufferPicture(const char *lpszBackEnd, const KPictureLayout &layout, const KLockedSurface &surface,
                           int32_t nWidth, int32_t nHeight, KImage *lpImage);

#endif
