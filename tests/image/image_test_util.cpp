/*
 * Moves pictures between files, KImage and plain vectors, so that tests can compare whole pictures
 * with one ==.
 */
#include "image_test_util.h"

#include <algorithm>

#include "tests/support/build_paths.h"
#include "tests/support/test_files.h"

Bytes readBytes(const std::string &path) {
  std::string bytes = readFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

std::string fixturePath(const std::string &name) { return std::string(IMAGE_FIXTURES) + "/" + name; }

bool decodeBytes(int32_t nFormat, const Bytes &data, KImage *lpImage) {
  return lpImage->decode(nFormat, data.data(), data.size());
}

Bytes encodeImage(int32_t nFormat, KImage *lpImage) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!lpImage->encode(nFormat, &lpData, &nSize)) return Bytes();
  Bytes result(lpData, lpData + nSize);
  // The caller owns the array encode allocates; result already holds its own copy.
  delete[] lpData;
  return result;
}

void setPixels(KImage *lpImage, int32_t nWidth, int32_t nHeight, const std::vector<uint32_t> &pixels, bool bHasAlpha,
               bool bGreyscale) {
  lpImage->freePixels();
  lpImage->_nWidth = nWidth;
  lpImage->_nHeight = nHeight;
  lpImage->_bHasAlpha = bHasAlpha;
  lpImage->_bGreyscale = bGreyscale;
  // Sized by the vector, not the sides: with fewer than nWidth * nHeight values, pixelsOf would
  // read past the end.
  lpImage->_lpPixels = new uint32_t[pixels.size()];
  std::copy(pixels.begin(), pixels.end(), lpImage->_lpPixels);
}

std::vector<uint32_t> pixelsOf(const KImage &image) {
  if (!image._lpPixels) return std::vector<uint32_t>();
  // The cast widens the product before it can overflow int32_t.
  return std::vector<uint32_t>(image._lpPixels, image._lpPixels + (size_t)image._nWidth * image._nHeight);
}

void appendBe32(Bytes *lpOut, uint32_t v) {
  // nShift is signed so that the loop ends at -8; 0x0102 appends 0, 0, 1, 2.
  for (int nShift = 24; nShift >= 0; nShift -= 8) lpOut->push_back((unsigned char)(v >> nShift));
}
