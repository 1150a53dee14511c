// GIF: the first image of the file, painted on its screen; transparency is not
// applied. There is no encoder.
#include <string.h>

#include <memory>

#include "core/KQEL.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageHandlers.h"

namespace {

const size_t kScreenHeaderSize = 13, kDescriptorSize = 10;
const int32_t kMaxCodes = 4096;
// A code of s bits gives at most 2^s pixels, so 12-bit codes give the most:
// 4,096 pixels for 12 bits of data.
const uint64_t kPixelsPerLzwByte = (4096 * 8 + 11) / 12;
// The screen around the image is painted with the background colour; it may
// be at most this many times the image's area.
const int64_t kScreenPerImage = 16;

// Reads the codes of the LZW data sub-blocks, least significant bit first.
class GifCodeReader {
public:
  GifCodeReader(const unsigned char *lpData, size_t nSize, size_t nPos) : _lpData(lpData), _nSize(nSize), _nPos(nPos) {}

  // The next code, or -1 when the sub-blocks or the data have ended.
  int32_t read(int32_t nBits) {
    while (_nBitCount < nBits) {
      if (_nBlockLeft == 0) {
        if (_nPos >= _nSize || _lpData[_nPos] == 0) return -1;
        _nBlockLeft = _lpData[_nPos++];
      }
      if (_nPos >= _nSize) return -1;
      _nBitBuffer |= (uint32_t)_lpData[_nPos++] << _nBitCount;
      _nBitCount += 8;
      _nBlockLeft--;
    }
    int32_t nCode = (int32_t)(_nBitBuffer & ((1u << nBits) - 1));
    _nBitBuffer >>= nBits;
    _nBitCount -= nBits;
    return nCode;
  }

private:
  const unsigned char *_lpData;
  size_t _nSize, _nPos;
  size_t _nBlockLeft = 0;
  uint32_t _nBitBuffer = 0;
  int32_t _nBitCount = 0;
};

// Where the image's pixels go: row by row, or in the four interlace passes.
class GifPainter {
public:
  GifPainter(uint32_t *lpCanvas, int32_t nCanvasWidth, const uint32_t *lpColorTable, int32_t nLeft, int32_t nTop,
             int32_t nWidth, int32_t nHeight, bool bInterlaced)
      : _lpCanvas(lpCanvas),
        _nCanvasWidth(nCanvasWidth),
        _lpColorTable(lpColorTable),
        _nLeft(nLeft),
        _nTop(nTop),
        _nWidth(nWidth),
        _nHeight(nHeight),
        _bInterlaced(bInterlaced),
        _nRow(0),
        _nPass(0),
        _nColumn(0),
        _nLeftToPaint((int64_t)nWidth * nHeight) {}

  bool isDone() const { return _nLeftToPaint <= 0; }

  void paint(uint32_t nIndex) {
    if (_nLeftToPaint <= 0) return;
    _lpCanvas[(int64_t)(_nTop + _nRow) * _nCanvasWidth + _nLeft + _nColumn] = _lpColorTable[nIndex];
    _nLeftToPaint--;
    if (++_nColumn < _nWidth) return;
    _nColumn = 0;
    if (!_bInterlaced) {
      _nRow++;
      return;
    }
    static const int32_t passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
    _nRow += passStep[_nPass];
    while (_nRow >= _nHeight && _nPass < 3) {
      _nPass++;
      _nRow = passStart[_nPass];
    }
  }

private:
  uint32_t *_lpCanvas;
  int32_t _nCanvasWidth;
  const uint32_t *_lpColorTable;
  int32_t _nLeft, _nTop, _nWidth, _nHeight;
  bool _bInterlaced;
  int32_t _nRow, _nPass, _nColumn;
  int64_t _nLeftToPaint;
};

// Decodes LZW data into the painter; ends quietly when the data end early.
void decodeLzw(const unsigned char *lpData, size_t nSize, size_t nPos, GifPainter *lpPainter) {
  if (nPos >= nSize) return;
  const int32_t nMinCodeSize = lpData[nPos++];
  if (nMinCodeSize < 1 || nMinCodeSize > 8) {
    KQEL::logMessage("GIF: invalid LZW code size %d", nMinCodeSize);
    return;
  }
  const int32_t nClear = 1 << nMinCodeSize, nEnd = nClear + 1;
  std::unique_ptr<uint16_t[]> lpPrefix(new uint16_t[kMaxCodes]);
  std::unique_ptr<unsigned char[]> lpSuffix(new unsigned char[kMaxCodes]), lpStack(new unsigned char[kMaxCodes]);
  for (int32_t i = 0; i < nClear; i++) {
    lpPrefix[i] = 0;
    lpSuffix[i] = (unsigned char)i;
  }

  GifCodeReader reader(lpData, nSize, nPos);
  int32_t nCodeSize = nMinCodeSize + 1, nNextFree = nClear + 2, nPrevious = -1;
  unsigned char nFirstOfPrevious = 0;
  if (reader.read(nCodeSize) < 0) return;  // the clear code that opens the data
  while (!lpPainter->isDone()) {
    int32_t nCode = reader.read(nCodeSize);
    if (nCode < 0 || nCode == nEnd) return;
    if (nCode == nClear) {
      nCodeSize = nMinCodeSize + 1;
      nNextFree = nClear + 2;
      nPrevious = -1;
      continue;
    }
    if (nPrevious < 0) {  // first code after a clear: a colour index
      if (nCode > nClear) {
        KQEL::logMessage("GIF: invalid LZW code");
        return;
      }
      lpPainter->paint((uint32_t)nCode);
      nPrevious = nCode;
      nFirstOfPrevious = (unsigned char)nCode;
      continue;
    }
    if (nCode > nNextFree) {
      KQEL::logMessage("GIF: invalid LZW code");
      return;
    }
    // Unwind the string onto the stack; an unknown code is the previous string
    // plus its own first index.
    int32_t nDepth = 0, nWalk = nCode;
    if (nCode == nNextFree) {
      lpStack[nDepth++] = nFirstOfPrevious;
      nWalk = nPrevious;
    }
    while (nWalk > nEnd) {
      if (nDepth >= kMaxCodes - 1) {
        KQEL::logMessage("GIF: stack overflow");
        return;
      }
      lpStack[nDepth++] = lpSuffix[nWalk];
      nWalk = lpPrefix[nWalk];
    }
    lpStack[nDepth++] = (unsigned char)nWalk;
    const unsigned char nFirst = (unsigned char)nWalk;
    while (nDepth > 0) lpPainter->paint(lpStack[--nDepth]);

    if (nNextFree < kMaxCodes) {
      lpPrefix[nNextFree] = (uint16_t)nPrevious;
      lpSuffix[nNextFree] = nFirst;
      nNextFree++;
      if (nNextFree > (1 << nCodeSize) - 1 && nCodeSize < 12) nCodeSize++;
    }
    nPrevious = nCode;
    nFirstOfPrevious = nFirst;
  }
}

// Reads a colour table of 2^(bits + 1) entries into the first entries of the
// table; false when the data end first.
bool readColorTable(const unsigned char *lpData, size_t nSize, size_t *lpPos, int32_t nFlags, uint32_t *lpTable) {
  const size_t nCount = (size_t)2 << (nFlags & 7);
  if (nSize - *lpPos < nCount * 3) {
    KQEL::logMessage("GIF: file is too short for its color table");
    return false;
  }
  const unsigned char *p = lpData + *lpPos;
  for (size_t i = 0; i < nCount; i++, p += 3) lpTable[i] = packPixel(p[0], p[1], p[2], 255);
  *lpPos += nCount * 3;
  return true;
}

}  // namespace

KImageHandlerGif::KImageHandlerGif() : KImageHandlerOfFormat(K_IMAGE_GIF, "gif") {}

bool KImageHandlerGif::decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) {
  if (nSize < kScreenHeaderSize || memcmp(lpData, "GIF", 3) != 0) {
    KQEL::logMessage("GIF: not a GIF file");
    return false;
  }
  const int32_t nScreenWidth = (int32_t)readLE16(lpData + 6), nScreenHeight = (int32_t)readLE16(lpData + 8);
  const int32_t nScreenFlags = lpData[10], nBackground = lpData[11];
  uint32_t colorTable[256];
  for (uint32_t i = 0; i < 256; i++) colorTable[i] = packPixel(i, i, i, 255);
  size_t nPos = kScreenHeaderSize;
  if ((nScreenFlags & 0x80) && !readColorTable(lpData, nSize, &nPos, nScreenFlags, colorTable)) return false;

  for (;;) {
    if (nPos >= nSize) {
      KQEL::logMessage("GIF: no image in the file");
      return false;
    }
    const int32_t nBlock = lpData[nPos++];
    if (nBlock == 0x21) {
      if (nPos >= nSize) break;
      const int32_t nLabel = lpData[nPos++];
      // A graphic control extension is one sub-block and its terminator.
      if (nLabel == 0xf9) {
        if (nPos >= nSize || nSize - nPos < (size_t)lpData[nPos] + 2) break;
        nPos += (size_t)lpData[nPos] + 2;
        continue;
      }
      while (nPos < nSize && lpData[nPos] != 0) nPos += (size_t)lpData[nPos] + 1;
      if (nPos >= nSize) break;
      nPos++;
      continue;
    }
    if (nBlock != 0x2c) {
      KQEL::logMessage(nBlock == 0x3b ? "GIF: no image in the file" : "GIF: unknown block 0x%02x", nBlock);
      return false;
    }
    if (nSize - nPos < kDescriptorSize - 1) break;
    const int32_t nLeft = (int32_t)readLE16(lpData + nPos), nTop = (int32_t)readLE16(lpData + nPos + 2);
    const int32_t nWidth = (int32_t)readLE16(lpData + nPos + 4), nHeight = (int32_t)readLE16(lpData + nPos + 6);
    const int32_t nFlags = lpData[nPos + 8];
    nPos += kDescriptorSize - 1;
    if ((nFlags & 0x80) && !readColorTable(lpData, nSize, &nPos, nFlags, colorTable)) return false;

    const int32_t nCanvasWidth = nScreenWidth > nLeft + nWidth ? nScreenWidth : nLeft + nWidth;
    const int32_t nCanvasHeight = nScreenHeight > nTop + nHeight ? nScreenHeight : nTop + nHeight;
    // The canvas is bounded by the LZW data through the image it surrounds.
    const int64_t nImagePixels = (int64_t)nWidth * nHeight > 0 ? (int64_t)nWidth * nHeight : 1;
    const int64_t nScreenFactor = ((int64_t)nCanvasWidth * nCanvasHeight + nImagePixels - 1) / nImagePixels;
    if (nScreenFactor > kScreenPerImage) {
      KQEL::logMessage("GIF: screen of %d x %d is too large for an image of %d x %d", nCanvasWidth, nCanvasHeight,
                       nWidth, nHeight);
      return false;
    }
    std::unique_ptr<uint32_t[]> lpCanvas(allocImagePixels("GIF", nCanvasWidth, nCanvasHeight, nSize - nPos,
                                                          kPixelsPerLzwByte * (uint64_t)nScreenFactor));
    if (!lpCanvas) return false;
    const uint32_t nFill = colorTable[nBackground];
    for (int64_t i = 0; i < (int64_t)nCanvasWidth * nCanvasHeight; i++) lpCanvas[i] = nFill;

    GifPainter painter(lpCanvas.get(), nCanvasWidth, colorTable, nLeft, nTop, nWidth, nHeight, (nFlags & 0x40) != 0);
    decodeLzw(lpData, nSize, nPos, &painter);
    storeDecodedImage(lpImage, nCanvasWidth, nCanvasHeight, lpCanvas.release(), false, false);
    return true;
  }
  KQEL::logMessage("GIF: file is too short");
  return false;
}

bool KImageHandlerGif::encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) {
  KQEL::logMessage("GIF: encoding isn't supported");
  return false;
}
