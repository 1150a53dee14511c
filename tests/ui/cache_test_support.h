// The picture cache's tests without a device: the renderer factories hand out
// graphics that decode for real and record their uploads, either into a
// texture of their own or into the editable page they were pointed at, whose
// pixels the tests then read.
#ifndef CACHE_TEST_SUPPORT_H
#define CACHE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>

#include "render/KPlaceholders.h"
#include "tests/support/build_paths.h"
#include "ui/KManagedGraphicList.h"

class DecodingGraphic : public KGraphicPlaceholder {
public:
  DecodingGraphic() { nLive++; }
  ~DecodingGraphic() override {
    delete[] lpCommitted;
    nLive--;
  }
  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor,
                          bool bAlpha, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                  const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                  bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  void makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) override;
  bool commitEditablePicture() override;

  int nOwnUploads = 0;       // uploads into a texture of its own
  bool bSpliced = false;     // the last of them asked for splicing
  int nCommits = 0;          // editable pages: commits
  uint32_t *lpCommitted = nullptr;  // a committed page's pixels, kept for the tests (owned)
  static std::atomic<int> nLive;
  // A file whose decode runs out of memory (throws std::bad_alloc), or null.
  static std::atomic<const char *> lpszStarvedFile;

private:
  bool upload(bool bSplice);
};

// The page a cached picture was placed on, or null.
inline DecodingGraphic *pageOf(KGraphic *lpGraphic) {
  return static_cast<DecodingGraphic *>(lpGraphic->_lpSource);
}

// A cache of the fixture pictures, emptied after each test with a check that
// no graphic is left.
class PictureCache : public ::testing::Test {
protected:
  void SetUp() override { list.setBaseFolder(CACHE_FIXTURES); }
  void TearDown() override {
    list.clear();
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(DecodingGraphic::nLive, 0);
  }
  // A picture as the image element asks for it, without splicing.
  DecodingGraphic *get(const char *lpszName, int32_t nThreshold = -1) {
    return static_cast<DecodingGraphic *>(list.getGraphic(lpszName, true, true, false, nThreshold));
  }

  KManagedGraphicList list;
};

#endif
