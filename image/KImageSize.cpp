#include "image/KImageSize.h"

#include "core/KByteOrder.h"
#include "image/KImage.h"

namespace {

// The markers of a JPEG frame header: SOF0 to SOF15 but DHT, JPG and DAC.
bool isFrameMarker(unsigned char nMarker) {
  return nMarker >= 0xc0 && nMarker <= 0xcf && nMarker != 0xc4 && nMarker != 0xc8 && nMarker != 0xcc;
}

// A JPEG's size sits in its frame header, after any number of segments
// (Exif and colour profiles may fill many kilobytes): walked, not read whole.
bool readJpegSize(KImageHeaderReader lpRead, void *lpUser, int64_t *lpWidth, int64_t *lpHeight) {
  const int32_t kMostSegments = 4096;
  unsigned char head[9];
  if (lpRead(lpUser, 0, head, 2) != 2 || head[0] != 0xff || head[1] != 0xd8) return false;
  uint64_t nOffset = 2;
  for (int32_t n = 0; n < kMostSegments; n++) {
    if (lpRead(lpUser, nOffset, head, 4) != 4 || head[0] != 0xff) return false;
    unsigned char nMarker = head[1];
    if (nMarker == 0xff) {  // a fill byte
      nOffset++;
      continue;
    }
    if (nMarker == 0x01 || (nMarker >= 0xd0 && nMarker <= 0xd8)) {  // markers without a length
      nOffset += 2;
      continue;
    }
    if (nMarker == 0xda || nMarker == 0xd9) return false;  // the scan, or the end, before any frame
    if (isFrameMarker(nMarker)) {
      if (lpRead(lpUser, nOffset, head, 9) != 9) return false;
      *lpHeight = readBE16(head + 5);
      *lpWidth = readBE16(head + 7);
      return true;
    }
    nOffset += 2 + readBE16(head + 2);
  }
  return false;
}

}  // namespace

bool kReadImageSize(int32_t nFormat, KImageHeaderReader lpRead, void *lpUser, int64_t *lpWidth, int64_t *lpHeight) {
  if (nFormat == K_IMAGE_JPG) return readJpegSize(lpRead, lpUser, lpWidth, lpHeight);
  unsigned char head[26];
  size_t nHead = lpRead(lpUser, 0, head, sizeof(head));
  switch (nFormat) {
  case K_IMAGE_BMP:
    if (nHead < 26 || head[0] != 'B' || head[1] != 'M') return false;
    if (readLE32(head + 14) == 12) {  // the old core header: 16-bit sides
      *lpWidth = readLE16(head + 18);
      *lpHeight = readLE16(head + 20);
    } else {
      *lpWidth = (int32_t)readLE32(head + 18);
      *lpHeight = (int32_t)readLE32(head + 22);
      if (*lpHeight < 0) *lpHeight = -*lpHeight;  // rows from the top
    }
    return *lpWidth >= 0;
  case K_IMAGE_PNG:  // the signature, then IHDR first
    if (nHead < 24 || head[0] != 0x89 || head[1] != 'P') return false;
    *lpWidth = readBE32(head + 16);
    *lpHeight = readBE32(head + 20);
    return true;
  case K_IMAGE_TGA:
    if (nHead < 16) return false;
    *lpWidth = readLE16(head + 12);
    *lpHeight = readLE16(head + 14);
    return true;
  case K_IMAGE_GIF:  // the logical screen, which frames every image of the file
    if (nHead < 10 || head[0] != 'G' || head[1] != 'I' || head[2] != 'F') return false;
    *lpWidth = readLE16(head + 6);
    *lpHeight = readLE16(head + 8);
    return true;
  case K_IMAGE_JEM:
    if (nHead < 16 || head[0] != 'J' || head[1] != 'E' || head[2] != 'M') return false;
    *lpWidth = (int32_t)readLE32(head + 8);
    *lpHeight = (int32_t)readLE32(head + 12);
    return *lpWidth >= 0 && *lpHeight >= 0;
  default:
    return false;
  }
}
