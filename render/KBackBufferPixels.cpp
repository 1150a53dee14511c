/*
 * Turns the rows of a locked back buffer into opaque RGBA pixels for a capture.
 * readBackBufferPicture chooses the rectangle, allocates the output, converts it row by row
 * through convertBackBufferRow, then stores it in the image and resamples it there. Both functions
 * take the pixel step from getBackBufferPixelBytes, so a format's size and its decoding must
 * change together.
 */
#include "render/KBackBufferPixels.h"

#include "image/KImageCodec.h"
#include "render/KWindowCaps.h"

int32_t getBackBufferPixelBytes(int32_t nFormat) {
  switch (nFormat) {
    case K_FORMAT_R5G6B5:
    case K_FORMAT_X1R5G5B5:
    case K_FORMAT_A1R5G5B5:
    case K_FORMAT_A4R4G4B4:
      return 2;
    case K_FORMAT_R8G8B8:
      return 3;
    default:
      return 4;
  }
}

void convertBackBufferRow(int32_t nFormat, const uint8_t *lpRow, int32_t nCount, uint32_t *lpOut) {
  int32_t nBytes = getBackBufferPixelBytes(nFormat);
  for (int32_t i = 0; i < nCount; i++, lpRow += nBytes) {
    uint32_t v;
    switch (nFormat) {
      case K_FORMAT_R5G6B5:
        v = readLE16(lpRow);
        // Green has six bits and the others five, so full white 0xFFFF becomes 248, 252, 248
        // rather than 255.
        lpOut[i] = packPixel(((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, 255);
        break;
      case K_FORMAT_X1R5G5B5:
      case K_FORMAT_A1R5G5B5:
        lpOut[i] = pixelFrom555(readLE16(lpRow));
        break;
      case K_FORMAT_A4R4G4B4:
        v = readLE16(lpRow);
        // Times 17 spans the whole range: 15 becomes 255, 8 becomes 136.
        lpOut[i] = packPixel(((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17, 255);
        break;
      default:
        // B, G, R in memory, then an unused or alpha byte for the 32-bit formats.
        lpOut[i] = packPixel(lpRow[2], lpRow[1], lpRow[0], 255);
        break;
    }
  }
}

bool readBackBufferPicture(const char *lpszBackEnd, const KPictureLayout &layout, const KLockedSurface &surface,
                           int32_t nWidth, int32_t nHeight, KImage *lpImage) {
  int32_t x0 = layout.nOffsetX, y0 = layout.nOffsetY, w = layout.nActualWidth, h = layout.nActualHeight;
  // The picture never reaches past the surface, whatever the layout says.
  if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > surface.nWidth || y0 + h > surface.nHeight) {
    x0 = y0 = 0;
    w = surface.nWidth;
    h = surface.nHeight;
  }
  int32_t nBytes = getBackBufferPixelBytes(surface.nFormat);
  // Each pixel comes from nBytes bytes of the surface.
  uint32_t *lpPixels = allocImagePixels(lpszBackEnd, w, h, (uint64_t)w * h * nBytes, 1);
  if (!lpPixels) return false;
  for (int32_t y = 0; y < h; y++) {
    // Rows step by the pitch, which may exceed the bytes of the pixels: with x0 = 10, y0 = 2, a
    // pitch of 4096 and 4 bytes per pixel, the first row starts at byte 2 * 4096 + 40 = 8232.
    const uint8_t *lpRow = (const uint8_t *)surface.lpBits + (size_t)(y0 + y) * surface.nPitch + (size_t)x0 * nBytes;
    convertBackBufferRow(surface.nFormat, lpRow, w, lpPixels + (size_t)y * w);
  }
  storeDecodedImage(lpImage, w, h, lpPixels, false, false);
  lpImage->resample(nWidth, nHeight);
  return true;
}
