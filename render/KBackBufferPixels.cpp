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
        lpOut[i] = packPixel(((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, 255);
        break;
      case K_FORMAT_X1R5G5B5:
      case K_FORMAT_A1R5G5B5:
        lpOut[i] = pixelFrom555(readLE16(lpRow));
        break;
      case K_FORMAT_A4R4G4B4:
        v = readLE16(lpRow);
        lpOut[i] = packPixel(((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17, 255);
        break;
      default:
        // B, G, R in memory, then an unused or alpha byte for the 32-bit formats.
        lpOut[i] = packPixel(lpRow[2], lpRow[1], lpRow[0], 255);
        break;
    }
  }
}
