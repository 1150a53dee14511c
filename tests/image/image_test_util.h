#ifndef IMAGE_TEST_UTIL_H
#define IMAGE_TEST_UTIL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "image/KImage.h"
#include "tests/support/log_capture.h"

typedef std::vector<unsigned char> Bytes;

// Whole file, or empty when it cannot be read.
Bytes readBytes(const std::string &path);
// A fixture made by make_fixtures.py, e.g. "png/rgba.png".
std::string fixturePath(const std::string &name);

// Decodes bytes into a fresh image; the result tells whether it succeeded.
bool decodeBytes(int32_t nFormat, const Bytes &data, KImage *lpImage);
// Encodes an image and returns the file image (empty on failure).
Bytes encodeImage(int32_t nFormat, KImage *lpImage);
// Gives an image a copy of the pixels.
void setPixels(KImage *lpImage, int32_t nWidth, int32_t nHeight, const std::vector<uint32_t> &pixels,
               bool bHasAlpha = false, bool bGreyscale = false);
std::vector<uint32_t> pixelsOf(const KImage &image);
// Appends the value most significant byte first, as PNG writes its numbers.
void appendBe32(Bytes *lpOut, uint32_t v);

#endif
