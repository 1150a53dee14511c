// BMP: the old core header and the 40-byte and later headers; 1-, 4-, 8-, 16-,
// 24- and 32-bit pixels, RLE8, RLE4 and the common bit-field layouts. Written
// as 24-bit (32-bit with alpha), bottom row first.
#include <string.h>

#include <memory>

#include "core/KQEL.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageHandlers.h"

namespace {

// Together these give 54, the offset where encode puts its pixels and where the masks of a
// bit-field file are read.
const size_t kFileHeaderSize = 14, kInfoHeaderSize = 40;
// A run gives at most 255 pixels for two bytes; the escapes that end a row or
// jump ahead leave pixels at the fill colour. Encoders skip little, so a
// picture may hold at most this many pixels per byte of its data.
const uint64_t kRlePixelsPerByte = 1024;

// Filled by readLayout and only read afterwards. Sizes and offsets are 64-bit, so products such as
// width times bit count cannot overflow.
struct BmpLayout {
  int64_t nWidth, nHeight;  // height is positive; bTopFirst tells the row order
  bool bTopFirst;
  int32_t nBitCount;
  uint32_t nCompression;
  // As stored in the file, so it may point past the end; rowsFit and decodeRle compare it with the
  // file size before reading there.
  uint64_t nDataOffset;
  uint32_t colorTable[256];
  uint32_t nFirstEntryAsStored;  // the four bytes of entry 0, unconverted
};

// Each field is shifted to the top of its byte and the low bits stay zero, so 0xffff gives 248,
// 252, 248 and not 255.
uint32_t pixelFrom565(uint32_t v) {
  return packPixel(((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, 255);
}

// Reads the headers and the colour table; logs and fails on what cannot be read.
bool readLayout(const unsigned char *lpData, size_t nSize, BmpLayout *lpLayout) {
  // 18 bytes cover the file header and the four-byte info header size, which selects the layout
  // below.
  if (nSize < kFileHeaderSize + 4 || lpData[0] != 'B' || lpData[1] != 'M') {
    KQEL::logMessage("BMP: not a bitmap file");
    return false;
  }
  lpLayout->nDataOffset = readLE32(lpData + 10);
  const uint32_t nInfoSize = readLE32(lpData + 14);
  uint64_t nTableOffset;
  size_t nEntrySize;
  int64_t nStoredHeight;
  if (nInfoSize == 12) {
    if (nSize < 26) {
      KQEL::logMessage("BMP: file is too short");
      return false;
    }
    // The core header's sizes are unsigned 16-bit numbers, so the height is never negative here
    // and such files are read bottom row first.
    lpLayout->nWidth = readLE16(lpData + 18);
    nStoredHeight = readLE16(lpData + 20);
    lpLayout->nBitCount = (int32_t)readLE16(lpData + 24);
    lpLayout->nCompression = 0;
    nTableOffset = 26;
    nEntrySize = 3;
  } else if (nInfoSize >= kInfoHeaderSize) {
    // Longer headers begin with the same 40 bytes, and only those are read here, so a later header
    // needs no more than this check.
    if (nSize < kFileHeaderSize + kInfoHeaderSize) {
      KQEL::logMessage("BMP: file is too short");
      return false;
    }
    // The casts through int32_t keep the sign: a negative width is rejected below, and a negative
    // height means top row first.
    lpLayout->nWidth = (int32_t)readLE32(lpData + 18);
    nStoredHeight = (int32_t)readLE32(lpData + 22);
    lpLayout->nBitCount = (int32_t)readLE16(lpData + 28);
    lpLayout->nCompression = readLE32(lpData + 30);
    // The sum is 64-bit because the header size comes from the file and could wrap a 32-bit one.
    nTableOffset = kFileHeaderSize + (uint64_t)nInfoSize;
    nEntrySize = 4;
  } else {
    KQEL::logMessage("BMP: unsupported info header size %u", nInfoSize);
    return false;
  }
  if (lpLayout->nWidth < 0) {
    KQEL::logMessage("BMP: invalid size, %lld x %lld", (long long)lpLayout->nWidth, (long long)nStoredHeight);
    return false;
  }
  lpLayout->bTopFirst = nStoredHeight < 0;
  // Negating in 64 bits also works for -2147483648, which has no positive 32-bit counterpart.
  lpLayout->nHeight = nStoredHeight < 0 ? -nStoredHeight : nStoredHeight;

  // The table always has 2, 16 or 256 entries; those past the data are black.
  int32_t nEntries = lpLayout->nBitCount == 1 ? 2 : lpLayout->nBitCount == 4 ? 16 : 256;
  for (int32_t i = 0; i < nEntries; i++) {
    uint64_t nAt = nTableOffset + (uint64_t)i * nEntrySize;
    lpLayout->colorTable[i] = packPixel(0, 0, 0, 255);
    // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored and alpha
    // is set to 255.
    if (nAt + 3 <= nSize) lpLayout->colorTable[i] = packPixel(lpData[nAt + 2], lpData[nAt + 1], lpData[nAt], 255);
  }
  lpLayout->nFirstEntryAsStored = nTableOffset + 4 <= nSize ? readLE32(lpData + nTableOffset) : 0;
  return true;
}

enum BmpRowKind { kIndexed, k555, k565, kBgr, kBgra, kXbgr };

// How uncompressed and bit-field rows are read. Returns false after a log line.
bool chooseRowKind(const unsigned char *lpData, size_t nSize, const BmpLayout &layout, BmpRowKind *lpKind) {
  const int32_t nBits = layout.nBitCount;
  if (layout.nCompression == 0) {
    switch (nBits) {
      case 1:
      case 4:
      case 8:
        *lpKind = kIndexed;
        return true;
      case 16:
        *lpKind = k555;
        return true;
      case 24:
        *lpKind = kBgr;
        return true;
      case 32:
        *lpKind = kBgra;
        return true;
      default:
        KQEL::logMessage("BMP: unsupported bit depth of %d for uncompressed data", nBits);
        return false;
    }
  }
  // decode has already taken out methods 1 and 2 and everything above 3, so only method 3 arrives
  // here.
  if (nBits != 16 && nBits != 32) {
    KQEL::logMessage("BMP: unsupported bit depth of %d for bitfields method", nBits);
    return false;
  }
  // The three masks take 12 bytes from offset 54, hence 66. They lie there whether they follow a
  // 40-byte header or are part of a longer one.
  if (nSize < 66) {
    KQEL::logMessage("BMP: file is too short");
    return false;
  }
  const uint32_t nRed = readLE32(lpData + 54), nGreen = readLE32(lpData + 58), nBlue = readLE32(lpData + 62);
  // Only these exact mask sets are accepted, since decodeRows has a fixed byte layout for each
  // kind and no general mask shifting.
  if (nBits == 16 && nRed == 0x7c00 && nGreen == 0x03e0 && nBlue == 0x001f) {
    *lpKind = k555;
  } else if (nBits == 16 && nRed == 0xf800 && nGreen == 0x07e0 && nBlue == 0x001f) {
    *lpKind = k565;
  } else if (nBits == 32 && nRed == 0xff000000u && nGreen == 0x00ff0000 && nBlue == 0x0000ff00) {
    *lpKind = kXbgr;
  } else if (nBits == 32 && nRed == 0x00ff0000 && nGreen == 0x0000ff00 && nBlue == 0x000000ff) {
    *lpKind = kBgra;
  } else {
    KQEL::logMessage("BMP: unsupported bit field masks %08x %08x %08x", nRed, nGreen, nBlue);
    return false;
  }
  return true;
}

// Bytes that hold pixels, without padding; rowStride rounds the same bits up to whole 4-byte
// units. Three 24-bit pixels are 72 bits, so 9 bytes in a stride of 12.
uint64_t rowBytes(const BmpLayout &layout) { return ((uint64_t)layout.nWidth * layout.nBitCount + 7) / 8; }
uint64_t rowStride(const BmpLayout &layout) { return ((uint64_t)layout.nWidth * layout.nBitCount + 31) / 32 * 4; }

// True when the data hold every stored row; the last one may lack its padding.
bool rowsFit(size_t nSize, const BmpLayout &layout) {
  const uint64_t nRowBytes = rowBytes(layout);
  if (layout.nHeight == 0 || nRowBytes == 0) return true;
  // The offset is compared first, as the unsigned subtraction would otherwise wrap.
  if (layout.nDataOffset > nSize || nSize - layout.nDataOffset < nRowBytes) return false;
  // Dividing avoids a product of stride and height that might overflow. With 9-byte rows, stride
  // 12, height 2 and offset 54, a 75-byte file leaves 12 / 12 = 1 and fits; 74 bytes leave 0 and
  // fail.
  return (nSize - layout.nDataOffset - nRowBytes) / rowStride(layout) >= (uint64_t)(layout.nHeight - 1);
}

// Does no bounds checks of its own: rowsFit must have returned true, and the output must hold
// width times height pixels.
void decodeRows(const unsigned char *lpData, const BmpLayout &layout, BmpRowKind eKind, uint32_t *lpPixels) {
  const int32_t nBits = layout.nBitCount;
  const uint64_t nStride = rowStride(layout);
  for (int64_t nRow = 0; nRow < layout.nHeight; nRow++) {
    const unsigned char *p = lpData + layout.nDataOffset + nRow * nStride;
    // With three rows stored bottom first, stored row 0 goes to output row 2.
    uint32_t *lpOut = lpPixels + (layout.bTopFirst ? nRow : layout.nHeight - 1 - nRow) * layout.nWidth;
    for (int64_t x = 0; x < layout.nWidth; x++) {
      switch (eKind) {
        case kIndexed: {
          uint64_t nBit = (uint64_t)x * nBits;
          // The leftmost pixel is in the highest bits. For 4-bit pixels, x = 3 starts at bit 12:
          // byte 1, shift 8 - 4 - 4 = 0, the low half. Depths 1, 4 and 8 divide a byte evenly, so
          // no index spans two bytes.
          uint32_t nIndex = (p[nBit / 8] >> (8 - nBits - nBit % 8)) & ((1u << nBits) - 1);
          lpOut[x] = layout.colorTable[nIndex];
          break;
        }
        case k555:
          lpOut[x] = pixelFrom555(readLE16(p + x * 2));
          break;
        case k565:
          lpOut[x] = pixelFrom565(readLE16(p + x * 2));
          break;
        case kBgr:
          lpOut[x] = packPixel(p[x * 3 + 2], p[x * 3 + 1], p[x * 3], 255);
          break;
        case kBgra:
          lpOut[x] = packPixel(p[x * 4 + 2], p[x * 4 + 1], p[x * 4], p[x * 4 + 3]);
          break;
        case kXbgr:
          // The first byte of each pixel belongs to none of the masks and is dropped.
          lpOut[x] = packPixel(p[x * 4 + 3], p[x * 4 + 2], p[x * 4 + 1], 255);
          break;
      }
    }
  }
}

// RLE8 and RLE4. Positions outside the picture are skipped; the data's end
// ends the picture.
void decodeRle(const unsigned char *lpData, size_t nSize, const BmpLayout &layout, uint32_t *lpPixels) {
  const bool bRle4 = layout.nCompression == 2;
  const int64_t nWidth = layout.nWidth, nHeight = layout.nHeight;
  // Every pixel gets a value before decoding, because escapes and data that end early leave some
  // unwritten.
  for (int64_t i = 0; i < nWidth * nHeight; i++) lpPixels[i] = layout.nFirstEntryAsStored;
  if (layout.nDataOffset >= nSize) return;

  // Pixels past the end of a row are dropped, as Windows does: encoders such
  // as ImageMagick's pad every row to a multiple of 4 pixels before its escape.
  int64_t x = 0, nRow = 0;
  // Column x keeps counting past the row's end, so surplus pixels are dropped and do not wrap onto
  // the next row; only the end-of-row escape resets it.
  auto put = [&](uint32_t nIndex) {
    if (x < nWidth && nRow < nHeight)
      lpPixels[(layout.bTopFirst ? nRow : nHeight - 1 - nRow) * nWidth + x] = layout.colorTable[nIndex];
    x++;
  };
  const unsigned char *p = lpData + layout.nDataOffset, *lpEnd = lpData + nSize;
  while (lpEnd - p >= 2 && nRow < nHeight) {
    uint32_t n = p[0], v = p[1];
    p += 2;
    if (n > 0) {
      // In RLE4 the two halves of the value byte alternate, high half first: count 5 with value
      // 0x12 gives 1, 2, 1, 2, 1.
      for (uint32_t i = 0; i < n; i++) put(bRle4 ? ((i & 1) ? v & 15 : v >> 4) : v);
    } else if (v == 0) {
      x = 0;
      nRow++;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (lpEnd - p < 2) break;
      // Both offsets are unsigned bytes, so a jump only goes right and onward through the rows;
      // put checks the new position.
      x += p[0];
      nRow += p[1];
      p += 2;
    } else {
      uint32_t nBytes = bRle4 ? (v + 1) / 2 : v;
      for (uint32_t i = 0; i < v; i++) {
        uint32_t nByte = bRle4 ? i / 2 : i;
        // Checked for each pixel, so a literal run cut off by the end of the data still paints the
        // pixels it has.
        if (lpEnd - p <= (ptrdiff_t)nByte) return;
        put(bRle4 ? ((i & 1) ? p[nByte] & 15 : p[nByte] >> 4) : p[nByte]);
      }
      // Literal runs are padded to an even length: 5 RLE4 pixels take 3 bytes and are followed by
      // one unused byte.
      nBytes += nBytes & 1;
      if (lpEnd - p < (ptrdiff_t)nBytes) return;
      p += nBytes;
    }
  }
}

}  // namespace

KImageHandlerBmp::KImageHandlerBmp() : KImageHandlerOfFormat(K_IMAGE_BMP, "bmp") {}

bool KImageHandlerBmp::decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) {
  std::unique_ptr<BmpLayout> lpLayout(new BmpLayout());
  if (!readLayout(lpData, nSize, lpLayout.get())) return false;
  const BmpLayout &layout = *lpLayout;

  const uint32_t nCompression = layout.nCompression;
  // The depth must match the method, because readLayout fills only 2 or 16 table entries for
  // smaller depths while RLE8 values reach 255.
  if (nCompression == 1 && layout.nBitCount != 8) {
    KQEL::logMessage("BMP: unsupported bit depth of %d for RLE8 method", layout.nBitCount);
    return false;
  }
  if (nCompression == 2 && layout.nBitCount != 4) {
    KQEL::logMessage("BMP: unsupported bit depth of %d for RLE4 method", layout.nBitCount);
    return false;
  }
  if (nCompression > 3) {
    KQEL::logMessage("BMP: unsupported compression method %d", (int)nCompression);
    return false;
  }
  const bool bRle = nCompression == 1 || nCompression == 2;
  BmpRowKind eKind = kIndexed;
  if (!bRle) {
    // Must come before the pixel limit below: it rejects a bit count of 0, which would otherwise
    // be a divisor there.
    if (!chooseRowKind(lpData, nSize, layout, &eKind)) return false;
    if (!rowsFit(nSize, layout)) {
      KQEL::logMessage("BMP: file is too short");
      return false;
    }
  }
  const uint64_t nDataBytes = layout.nDataOffset < nSize ? nSize - layout.nDataOffset : 0;
  // An upper bound for the allocation: 8 pixels per byte at 1 bit, 2 at 4 bits, and 1 from 8 bits
  // up, where wider pixels need even more data.
  const uint64_t nPixelsPerByte = bRle ? kRlePixelsPerByte : layout.nBitCount < 8 ? 8 / layout.nBitCount : 1;
  std::unique_ptr<uint32_t[]> lpPixels(
      allocImagePixels("BMP", layout.nWidth, layout.nHeight, nDataBytes, nPixelsPerByte));
  if (!lpPixels) return false;

  if (bRle)
    decodeRle(lpData, nSize, layout, lpPixels.get());
  else
    decodeRows(lpData, layout, eKind, lpPixels.get());
  // Only kBgra takes alpha from the file; the other row kinds write 255. The pixel array is
  // released from the smart pointer here, so this must stay the last use of it.
  storeDecodedImage(lpImage, (int32_t)layout.nWidth, (int32_t)layout.nHeight, lpPixels.release(), false,
                    !bRle && eKind == kBgra);
  return true;
}

bool KImageHandlerBmp::encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) {
  if (!hasPixelsToEncode("BMP", lpImage)) return false;
  const int32_t nWidth = lpImage->_nWidth, nHeight = lpImage->_nHeight;
  const bool bAlpha = lpImage->_bHasAlpha;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16.
  const uint64_t nStride = ((uint64_t)nWidth * (bAlpha ? 4 : 3) + 3) / 4 * 4;
  const uint64_t nFileSize = kFileHeaderSize + kInfoHeaderSize + nStride * nHeight;
  // The header stores the file size in 32 bits, so the 64-bit total is checked before it is
  // narrowed.
  if (nFileSize > 0xffffffffu) {
    KQEL::logMessage("BMP: image of %d x %d pixels is too large for the format", nWidth, nHeight);
    return false;
  }
  unsigned char *lpFile = allocFileImage("BMP", nFileSize);
  if (!lpFile) return false;

  // Zeroes the row padding and the header fields not set below, among them the compression method,
  // where 0 means uncompressed.
  memset(lpFile, 0, (size_t)nFileSize);
  unsigned char *h = lpFile;
  h[0] = 'B';
  h[1] = 'M';
  writeLE32(h + 2, (uint32_t)nFileSize);
  writeLE32(h + 10, kFileHeaderSize + kInfoHeaderSize);
  writeLE32(h + 14, kInfoHeaderSize);
  writeLE32(h + 18, (uint32_t)nWidth);
  // A positive height declares bottom row first, which the loop below follows by writing the
  // image's last row at offset 54.
  writeLE32(h + 22, (uint32_t)nHeight);
  writeLE16(h + 26, 1);
  writeLE16(h + 28, bAlpha ? 32 : 24);
  writeLE32(h + 38, 2835);  // 72 dots per inch
  writeLE32(h + 42, 2835);
  for (int32_t y = 0; y < nHeight; y++)
    writeBgrPixels(lpImage->_lpPixels + (size_t)(nHeight - 1 - y) * nWidth, nWidth, bAlpha,
                   lpFile + kFileHeaderSize + kInfoHeaderSize + nStride * y);
  *lpData = lpFile;
  *nSize = (size_t)nFileSize;
  return true;
}
