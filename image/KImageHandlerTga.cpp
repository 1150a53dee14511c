// TGA: colour-mapped, 15/16-, 24- and 32-bit pictures, raw or run-length
// encoded, in any row order; written as 24 or 32-bit raw, bottom row first.
#include <string.h>

#include <memory>

#include "core/KQEL.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageHandlers.h"

namespace {

const size_t kHeaderSize = 18;
const uint64_t kRlePixelsPerByte = 128 / 2;

uint32_t readTgaPixel(const unsigned char *p, int32_t nDepth, const uint32_t *lpColorTable) {
  switch (nDepth) {
    case 8:
      return lpColorTable[p[0]];
    case 15:
    case 16:
      return pixelFrom555(readLE16(p));
    case 24:
      return packPixel(p[2], p[1], p[0], 255);
    default:
      return packPixel(p[2], p[1], p[0], p[3]);
  }
}

// Bytes a pixel of the depth takes; 0 for a depth the decoder does not read.
int32_t bytesPerPixel(int32_t nDepth) {
  switch (nDepth) {
    case 8:
      return 1;
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

// The colour table of 8-bit pixels, read at nPos (which moves past it) when
// the file has a colour map; grey levels without one (image type 3).
bool readColorTable(const unsigned char *lpData, size_t nSize, size_t &nPos, uint32_t (&colorTable)[256]) {
  const int32_t nColorMapType = lpData[1];
  const int32_t nColorMapLength = (int32_t)readLE16(lpData + 5), nColorMapEntryBits = lpData[7];
  for (uint32_t i = 0; i < 256; i++) colorTable[i] = packPixel(i, i, i, 255);
  if (nColorMapType == 0) return true;
  if (nColorMapEntryBits != 24) {
    KQEL::logMessage("TGA: unsupported color map entry size of %d bits", nColorMapEntryBits);
    return false;
  }
  if (nSize - nPos < (size_t)nColorMapLength * 3) {
    KQEL::logMessage("TGA: file is too short");
    return false;
  }
  for (int32_t i = 0; i < nColorMapLength && i < 256; i++) {
    const unsigned char *p = lpData + nPos + i * 3;
    colorTable[i] = packPixel(p[2], p[1], p[0], 255);
  }
  nPos += (size_t)nColorMapLength * 3;
  return true;
}

// How the rows of one file are stored.
struct TgaRows {
  int32_t nWidth, nDepth, nBytesPerPixel;
  bool bRightToLeft;
  const uint32_t *lpColorTable;

  uint32_t &at(uint32_t *lpOut, int32_t x) const { return lpOut[bRightToLeft ? nWidth - 1 - x : x]; }
  uint32_t read(const unsigned char *p) const { return readTgaPixel(p, nDepth, lpColorTable); }
};

// One stored row; the caller checked that the file holds every raw pixel.
void decodeRawRow(const TgaRows &rows, const unsigned char *&p, uint32_t *lpOut) {
  for (int32_t x = 0; x < rows.nWidth; x++, p += rows.nBytesPerPixel) rows.at(lpOut, x) = rows.read(p);
}

// One run-length encoded row: packets of at most 128 pixels, each a header
// byte and one repeated pixel or its pixels as they are. A packet may not
// cross the end of the row.
bool decodeRleRow(const TgaRows &rows, const unsigned char *&p, const unsigned char *lpEnd, uint32_t *lpOut,
                  int32_t nRow) {
  const int32_t nBytesPerPixel = rows.nBytesPerPixel;
  for (int32_t x = 0; x < rows.nWidth;) {
    if (p >= lpEnd) {
      KQEL::logMessage("TGA: end of file met while decompressing");
      return false;
    }
    int32_t nHeader = *p++, nCount = (nHeader & 127) + 1;
    bool bRepeat = (nHeader & 128) != 0;
    if (x + nCount > rows.nWidth) {
      KQEL::logMessage("TGA: decompressing past the end of the current scanline at %d,%d; length was %d", x, nRow,
                       nCount);
      return false;
    }
    if (lpEnd - p < (ptrdiff_t)nBytesPerPixel * (bRepeat ? 1 : nCount)) {
      KQEL::logMessage("TGA: end of file met while decompressing");
      return false;
    }
    uint32_t nValue = rows.read(p);
    for (int32_t i = 0; i < nCount; i++, x++) {
      if (!bRepeat) nValue = rows.read(p + i * nBytesPerPixel);
      rows.at(lpOut, x) = nValue;
    }
    p += nBytesPerPixel * (bRepeat ? 1 : nCount);
  }
  return true;
}

}  // namespace

KImageHandlerTga::KImageHandlerTga() : KImageHandlerOfFormat(K_IMAGE_TGA, "tga") {}

bool KImageHandlerTga::decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) {
  if (nSize < kHeaderSize || nSize < kHeaderSize + lpData[0]) {
    KQEL::logMessage("TGA: file is too short");
    return false;
  }
  const int32_t nImageType = lpData[2];
  const int32_t nWidth = (int32_t)readLE16(lpData + 12), nHeight = (int32_t)readLE16(lpData + 14);
  const int32_t nDepth = lpData[16], nDescriptor = lpData[17];
  size_t nPos = kHeaderSize + lpData[0];
  uint32_t colorTable[256];
  if (!readColorTable(lpData, nSize, nPos, colorTable)) return false;
  const int32_t nBytesPerPixel = bytesPerPixel(nDepth);
  if (!nBytesPerPixel) {
    KQEL::logMessage("TGA: unsupported pixel depth of %d", nDepth);
    return false;
  }

  // Every raw pixel is stored; a run packet covers at most 128 pixels with a
  // header byte and one pixel value.
  const bool bRle = (nImageType & 8) != 0;
  const uint64_t nPixels = (uint64_t)nWidth * (uint64_t)nHeight, nAvailable = nSize - nPos;
  if (!bRle && nPixels * nBytesPerPixel > nAvailable) {
    KQEL::logMessage("TGA: file is too short");
    return false;
  }
  std::unique_ptr<uint32_t[]> lpPixels(
      allocImagePixels("TGA", nWidth, nHeight, nAvailable, bRle ? kRlePixelsPerByte : 1));
  if (!lpPixels) return false;

  const bool bTopFirst = (nDescriptor & 0x20) != 0;
  const TgaRows rows = {nWidth, nDepth, nBytesPerPixel, (nDescriptor & 0x10) != 0, colorTable};
  const unsigned char *lpEnd = lpData + nSize, *p = lpData + nPos;
  for (int32_t nRow = 0; nRow < nHeight; nRow++) {
    uint32_t *lpOut = lpPixels.get() + (size_t)(bTopFirst ? nRow : nHeight - 1 - nRow) * nWidth;
    if (!bRle)
      decodeRawRow(rows, p, lpOut);
    else if (!decodeRleRow(rows, p, lpEnd, lpOut, nRow))
      return false;
  }
  storeDecodedImage(lpImage, nWidth, nHeight, lpPixels.release(), false, nDepth == 32);
  return true;
}

bool KImageHandlerTga::encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) {
  if (!hasPixelsToEncode("TGA", lpImage)) return false;
  const int32_t nWidth = lpImage->_nWidth, nHeight = lpImage->_nHeight;
  if (nWidth > 65535 || nHeight > 65535) {
    KQEL::logMessage("TGA: image of %d x %d pixels is too large for the format", nWidth, nHeight);
    return false;
  }
  const bool bAlpha = lpImage->_bHasAlpha;
  const uint64_t nBytesPerPixel = bAlpha ? 4 : 3, nFileSize = kHeaderSize + (uint64_t)nWidth * nHeight * nBytesPerPixel;
  unsigned char *lpFile = allocFileImage("TGA", nFileSize);
  if (!lpFile) return false;

  memset(lpFile, 0, kHeaderSize);
  lpFile[2] = 2;
  writeLE16(lpFile + 12, (uint32_t)nWidth);
  writeLE16(lpFile + 14, (uint32_t)nHeight);
  lpFile[16] = bAlpha ? 32 : 24;
  unsigned char *p = lpFile + kHeaderSize;
  for (int32_t y = nHeight - 1; y >= 0; y--)
    p = writeBgrPixels(lpImage->_lpPixels + (size_t)y * nWidth, nWidth, bAlpha, p);
  *lpData = lpFile;
  *nSize = (size_t)nFileSize;
  return true;
}
