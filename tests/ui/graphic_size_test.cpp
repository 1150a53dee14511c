// A picture's size read from its header through the resource layer, before
// it is decoded: from an archive, what that costs of the archive's bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "resource/KResource.h"
#include "tests/resource/memory_archive.h"
#include "tests/support/zip_bytes.h"
#include "ui/KManagedGraphicList.h"

namespace {

// A JPEG of 48 x 32 whose frame header comes after a large segment and then
// many fill bytes and markers without a length: its walk takes hundreds of
// short steps back, each past the segment.
std::string walkedJpeg() {
  std::string jpeg = "\xff\xd8";
  const size_t nSegment = 12000;
  jpeg += std::string("\xff\xe1") + (char)((nSegment + 2) >> 8) + (char)((nSegment + 2) & 0xff);
  uint32_t nSeed = 99;
  for (size_t i = 0; i < nSegment; i++) {
    nSeed = nSeed * 1103515245u + 12345u;
    jpeg += (char)(nSeed >> 24);  // hardly compressed
  }
  for (int i = 0; i < 400; i++) jpeg += "\xff\xff\xd0";  // a fill byte, then a restart marker
  jpeg += std::string("\xff\xc0\x00\x11\x08\x00\x20\x00\x30\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 19);
  return jpeg + "\xff\xd9";
}

// However the header walk steps, an archived picture is read forward once:
// the archive's bytes read to size it are at most the archive's own. A load
// given up reads nothing.
TEST(PictureSize, AWalkedJpegInAZipIsReadOnceOver) {
  const std::string jpeg = walkedJpeg();
  for (bool bDeflate : {true, false}) {
    SCOPED_TRACE(bDeflate ? "deflated" : "stored");
    KResource::cleanup();
    KResource::createDirectArchive();
    MemoryArchive *lpMemory = new MemoryArchive();
    const std::string zip = zipArchiveBytes({{"pics/walk.jpg", jpeg}}, bDeflate);
    ASSERT_FALSE(zip.empty());
    lpMemory->files["walk.zip"] = zip;
    KResource::linkArchive(lpMemory);
    ASSERT_EQ(KResource::addArchive("walk.zip"), K_RES_OK);

    const int64_t nBefore = lpMemory->bytesRead->load();
    EXPECT_EQ(KManagedGraphicList::fileDecodeBytes("pics/walk.jpg"), 48 * 32 * 4);
    const int64_t nRead = lpMemory->bytesRead->load() - nBefore;
    EXPECT_GE(nRead, (int64_t)jpeg.size() / 2);
    EXPECT_LE(nRead, (int64_t)zip.size());

    std::atomic<bool> bCancel(true);
    const int64_t nCancelled = lpMemory->bytesRead->load();
    EXPECT_EQ(KManagedGraphicList::fileDecodeBytes("pics/walk.jpg", &bCancel), -1);
    EXPECT_EQ(lpMemory->bytesRead->load(), nCancelled);
  }
  KResource::cleanup();
  KResource::createDirectArchive();
}

}  // namespace
