// The header reader sizes a picture at the sides its decoder makes of it,
// for files the decoders read past what a plain header walk expects: junk
// and stuffed bytes before a JPEG marker, a GIF whose image passes its
// screen, PNG chunks before the header. Each of these was sized otherwise,
// and a scene counting its pictures refused or under-counted it.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "image/KImage.h"
#include "image/KImageSize.h"
#include "image_test_util.h"
#include "tests/support/build_paths.h"

namespace {

// A file in memory whose reads are checked to go forward only: an archive
// entry read so is inflated once.
struct ForwardFile {
  Bytes bytes;
  uint64_t nReadTo = 0;
  bool bSteppedBack = false;
};

size_t readForward(void *lpUser, uint64_t nOffset, unsigned char *lpBuffer, size_t nLength) {
  ForwardFile &file = *static_cast<ForwardFile *>(lpUser);
  if (nOffset < file.nReadTo) file.bSteppedBack = true;
  if (nOffset >= file.bytes.size()) return 0;
  size_t nRead = std::min(nLength, file.bytes.size() - (size_t)nOffset);
  memcpy(lpBuffer, file.bytes.data() + nOffset, nRead);
  file.nReadTo = nOffset + nRead;
  return nRead;
}

Bytes seed(const std::string &name) { return readBytes(std::string(IMAGE_SEEDS) + "/" + name); }

// The baseline fixture with the bytes put before its first marker of the code.
Bytes jpegWithBefore(unsigned char nMarker, const Bytes &inserted) {
  Bytes jpeg = readBytes(fixturePath("jpg/baseline.jpg"));
  for (size_t i = 2; i + 1 < jpeg.size(); i++) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == nMarker) {
      jpeg.insert(jpeg.begin() + i, inserted.begin(), inserted.end());
      return jpeg;
    }
  }
  ADD_FAILURE() << "no marker " << (int)nMarker;
  return jpeg;
}

// Comments of no text, more than a walk of 4,096 segments reached.
Bytes manyComments() {
  Bytes comments;
  for (int n = 0; n < 5000; n++) comments.insert(comments.end(), {0xff, 0xfe, 0x00, 0x02});
  return comments;
}

struct SizeCase {
  const char *lpszWhat;
  int32_t nFormat;
  Bytes bytes;
};

TEST(HeaderSize, IsTheSizeTheDecoderMakes) {
  const SizeCase cases[] = {
      {"a JPEG with a junk byte before its frame", K_IMAGE_JPG, jpegWithBefore(0xc0, {0x14})},
      {"a JPEG with stuffed data, junk and fill before its frame", K_IMAGE_JPG,
       jpegWithBefore(0xc0, {0xff, 0x00, 0x55, 0xff})},
      {"a JPEG with a comment whose length counts less than itself", K_IMAGE_JPG,
       jpegWithBefore(0xc0, {0xff, 0xfe, 0x00, 0x00})},
      {"a JPEG with 5,000 comments before its frame", K_IMAGE_JPG, jpegWithBefore(0xc0, manyComments())},
      {"the JPEG seed of a Huffman code past its bits", K_IMAGE_JPG, seed("jpg/huffman-peeks-past-its-bits.jpg")},
      {"the JPEG seed of junk before the frame", K_IMAGE_JPG, seed("jpg/junk-before-the-frame-marker.jpg")},
      {"a GIF whose image passes its screen", K_IMAGE_GIF, seed("gif/frame-larger-than-its-screen.gif")},
      {"a CgBI PNG", K_IMAGE_PNG, seed("png/cgbi.png")},
      {"a PNG with ancillary chunks before its header", K_IMAGE_PNG,
       seed("png/ancillary-chunks-before-the-header.png")},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    KImage image;
    ASSERT_TRUE(decodeBytes(c.nFormat, c.bytes, &image));
    ForwardFile file;
    file.bytes = c.bytes;
    int64_t nWidth = 0, nHeight = 0;
    EXPECT_TRUE(kReadImageSize(c.nFormat, readForward, &file, &nWidth, &nHeight));
    EXPECT_EQ(nWidth, image._nWidth);
    EXPECT_EQ(nHeight, image._nHeight);
    EXPECT_FALSE(file.bSteppedBack);
  }
}

// The seeds show what they are named after.
TEST(HeaderSize, SeedsHaveTheirNamedForms) {
  KImage image;
  Bytes gif = seed("gif/frame-larger-than-its-screen.gif");
  ASSERT_GT(gif.size(), 10u);
  EXPECT_EQ(gif[6] | gif[7] << 8, 2);  // a screen of 2 x 1
  EXPECT_EQ(gif[8] | gif[9] << 8, 1);
  ASSERT_TRUE(decodeBytes(K_IMAGE_GIF, gif, &image));
  EXPECT_EQ(image._nWidth, 6);  // an image of 5 x 3 at (1, 2)
  EXPECT_EQ(image._nHeight, 5);
  Bytes cgbi = seed("png/cgbi.png");
  ASSERT_GT(cgbi.size(), 16u);
  EXPECT_EQ(memcmp(cgbi.data() + 12, "CgBI", 4), 0);
  ASSERT_TRUE(decodeBytes(K_IMAGE_PNG, cgbi, &image));
  EXPECT_EQ(image._nWidth, 3);
  EXPECT_EQ(image._nHeight, 2);
  ASSERT_TRUE(decodeBytes(K_IMAGE_JPG, seed("jpg/junk-before-the-frame-marker.jpg"), &image));
  EXPECT_EQ(image._nWidth, 16);
  EXPECT_EQ(image._nHeight, 16);
}

}  // namespace
