#include "image/KImageSize.h"

#include <string.h>

#include "core/KByteOrder.h"
#include "image/KImage.h"

namespace {

// A file read forward through a window of its bytes: the walks below never
// step back, so an archive's entry is inflated once however short their steps.
class HeaderCursor {
public:
  HeaderCursor(KImageHeaderReader lpRead, void *lpUser) : _lpRead(lpRead), _lpUser(lpUser) {}

  // The next byte; false at the file's end or on an error.
  bool next(unsigned char *lpByte) {
    if (_nAt == _nHeld && !fill()) return false;
    *lpByte = _window[_nAt++];
    return true;
  }

  // The next nLength bytes; false when the file ends first.
  bool read(unsigned char *lpOut, size_t nLength) {
    for (size_t i = 0; i < nLength; i++) {
      if (!next(lpOut + i)) return false;
    }
    return true;
  }

  // Passes over nLength bytes; those past the window are not read at all.
  void skip(uint64_t nLength) {
    if (nLength <= _nHeld - _nAt) {
      _nAt += (size_t)nLength;
      return;
    }
    _nStart += _nAt + nLength;
    _nHeld = _nAt = 0;
  }

private:
  bool fill() {
    _nStart += _nHeld;
    _nAt = 0;
    _nHeld = _lpRead(_lpUser, _nStart, _window, sizeof(_window));
    if (_nHeld > sizeof(_window)) _nHeld = 0;
    return _nHeld > 0;
  }

  KImageHeaderReader _lpRead;
  void *_lpUser;
  uint64_t _nStart = 0;  // the file offset of the window's first byte
  size_t _nHeld = 0;     // bytes in the window
  size_t _nAt = 0;       // the next of them
  unsigned char _window[4096];
};

// The markers of a JPEG frame header: SOF0 to SOF15 but DHT, JPG and DAC.
bool isFrameMarker(unsigned char nMarker) {
  return nMarker >= 0xc0 && nMarker <= 0xcf && nMarker != 0xc4 && nMarker != 0xc8 && nMarker != 0xcc;
}

// The next marker's code, found as libjpeg finds it: bytes before its FF,
// fill bytes (FF) and stuffed data (FF 00) are passed over, which the decoder
// does with a warning ("extraneous bytes before marker").
bool nextJpegMarker(HeaderCursor *lpFile, unsigned char *lpMarker) {
  unsigned char c;
  do {
    do {
      if (!lpFile->next(&c)) return false;
    } while (c != 0xff);
    do {
      if (!lpFile->next(&c)) return false;
    } while (c == 0xff);
  } while (c == 0);
  *lpMarker = c;
  return true;
}

// A JPEG's size sits in its frame header, after any number of segments
// (Exif and colour profiles may fill many kilobytes): walked, not read
// whole, as far as the decoder reads before it. Every step moves forward,
// so the file's end bounds the walk.
bool readJpegSize(HeaderCursor *lpFile, int64_t *lpWidth, int64_t *lpHeight) {
  unsigned char head[7];
  if (!lpFile->read(head, 2) || head[0] != 0xff || head[1] != 0xd8) return false;
  for (;;) {
    unsigned char nMarker;
    if (!nextJpegMarker(lpFile, &nMarker)) return false;
    if (nMarker == 0x01 || (nMarker >= 0xd0 && nMarker <= 0xd7)) continue;  // markers without a length
    // A second start, the end or the scan before any frame: the decoder refuses those.
    if (nMarker == 0xd8 || nMarker == 0xd9 || nMarker == 0xda) return false;
    if (!lpFile->read(head, 2)) return false;
    if (isFrameMarker(nMarker)) {
      if (!lpFile->read(head + 2, 5)) return false;  // precision, height, width
      *lpHeight = readBE16(head + 3);
      *lpWidth = readBE16(head + 5);
      return true;
    }
    // The length counts its own two bytes; a shorter one passes over nothing more.
    const uint32_t nLength = readBE16(head);
    if (nLength > 2) lpFile->skip(nLength - 2);
  }
}

// A GIF decodes to its first image on its logical screen, grown to hold the
// image where it lies: its descriptor is found past the colour table and the
// extensions before it, walked as the decoder walks them.
bool readGifSize(HeaderCursor *lpFile, int64_t *lpWidth, int64_t *lpHeight) {
  unsigned char head[13];
  if (!lpFile->read(head, sizeof(head)) || memcmp(head, "GIF", 3) != 0) return false;
  if (head[10] & 0x80) lpFile->skip(3 * ((uint64_t)2 << (head[10] & 7)));
  for (;;) {
    unsigned char nBlock, nLabel, nLength;
    if (!lpFile->next(&nBlock)) return false;
    if (nBlock == 0x2c) break;
    if (nBlock != 0x21 || !lpFile->next(&nLabel)) return false;
    if (nLabel == 0xf9) {  // a graphic control: one sub-block and its terminator
      if (!lpFile->next(&nLength)) return false;
      lpFile->skip((uint64_t)nLength + 1);
      continue;
    }
    do {  // sub-blocks up to an empty one
      if (!lpFile->next(&nLength)) return false;
      lpFile->skip(nLength);
    } while (nLength != 0);
  }
  unsigned char image[8];  // left, top, width, height
  if (!lpFile->read(image, sizeof(image))) return false;
  const int64_t nRight = (int64_t)readLE16(image) + readLE16(image + 4);
  const int64_t nBottom = (int64_t)readLE16(image + 2) + readLE16(image + 6);
  const int64_t nScreenWidth = readLE16(head + 6), nScreenHeight = readLE16(head + 8);
  *lpWidth = nScreenWidth > nRight ? nScreenWidth : nRight;
  *lpHeight = nScreenHeight > nBottom ? nScreenHeight : nBottom;
  return true;
}

// A PNG's size is in its header chunk. The decoder drops a first "CgBI"
// chunk (Apple's variant), whatever its length, and libpng passes over
// ancillary chunks before the header; any other chunk there it refuses.
bool readPngSize(HeaderCursor *lpFile, int64_t *lpWidth, int64_t *lpHeight) {
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  unsigned char head[8];
  if (!lpFile->read(head, sizeof(head)) || memcmp(head, kSignature, sizeof(kSignature)) != 0) return false;
  for (bool bFirst = true;; bFirst = false) {
    if (!lpFile->read(head, 8)) return false;  // length, type
    if (memcmp(head + 4, "IHDR", 4) == 0) {
      if (!lpFile->read(head, 8)) return false;
      *lpWidth = readBE32(head);
      *lpHeight = readBE32(head + 4);
      return true;
    }
    const bool bAncillary = (head[4] & 0x20) != 0;
    if (!bAncillary && !(bFirst && memcmp(head + 4, "CgBI", 4) == 0)) return false;
    lpFile->skip((uint64_t)readBE32(head) + 4);  // the data and the CRC
  }
}

}  // namespace

bool kReadImageSize(int32_t nFormat, KImageHeaderReader lpRead, void *lpUser, int64_t *lpWidth, int64_t *lpHeight) {
  if (nFormat == K_IMAGE_JPG || nFormat == K_IMAGE_GIF || nFormat == K_IMAGE_PNG) {
    HeaderCursor file(lpRead, lpUser);
    if (nFormat == K_IMAGE_JPG) return readJpegSize(&file, lpWidth, lpHeight);
    if (nFormat == K_IMAGE_GIF) return readGifSize(&file, lpWidth, lpHeight);
    return readPngSize(&file, lpWidth, lpHeight);
  }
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
  case K_IMAGE_TGA:
    if (nHead < 16) return false;
    *lpWidth = readLE16(head + 12);
    *lpHeight = readLE16(head + 14);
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
