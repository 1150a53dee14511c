// The picture cache on a real Direct3D 9 device under Wine, where uploads
// make textures: atlas frames and JPEG-and-alpha pictures drawn and read back,
// and a loader thread decoding while the main thread uploads, draws and releases.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "image/KImage.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/build_paths.h"
#include "ui/KManagedGraphicList.h"

namespace {

// The window opens before each test and closes after it. The list is a member, so it is destroyed
// only after TearDown has deleted the window; TearDown must therefore empty it while the device
// still exists.
class D3D9PictureCache : public ::testing::Test {
protected:
  void SetUp() override {
    KImage::registerHandlers();
    // The factory makes Direct3D 9 graphics from here on.
    delete KQEL::createKWindow(K_DIRECTX9);
    _lpWindow = openWindow(800, 600, false);
    ASSERT_NE(_lpWindow, nullptr);
    // Taken once the window is open, so graphics that opening it may create belong to the baseline
    // and do not count as leaks.
    _nGraphicsBefore = KGraphicD3D9::_instances.getCount();
    list.setBaseFolder(CACHE_FIXTURES);
  }
  void TearDown() override {
    list.clear();
    EXPECT_EQ(KGraphicD3D9::_instances.getCount(), _nGraphicsBefore);
    delete _lpWindow;
  }
  void clear(uint32_t nRGB) {
    // Each byte of 0xRRGGBB is scaled to 0..1, so 0x0000ff becomes 0, 0, 1. The colour has to be
    // set before setWorldView is called.
    _lpWindow->setClearColor((float)((nRGB >> 16) & 255) / 255.0f, (float)((nRGB >> 8) & 255) / 255.0f,
                             (float)(nRGB & 255) / 255.0f, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
  }

  KWindowD3D9 *_lpWindow = nullptr;
  int32_t _nGraphicsBefore = 0;
  KManagedGraphicList list;
};

// A fixture pixel as the back buffer shows it (0xRRGGBB).
uint32_t fixtureRGB(int x, int y, int nShade) {
  // Each channel wraps at 256. For x 25, y 1 and shade 6, red is 281 % 256 = 25, green 13 and blue
  // 32, giving 0x190d20.
  return (uint32_t)((x * 11 + nShade) % 256) << 16 | (uint32_t)((y * 7 + nShade) % 256) << 8 |
         (uint32_t)((x + y + nShade) % 256);
}

// Largest channel difference.
int distance(uint32_t a, uint32_t b) {
  int nMost = 0;
  for (int nShift = 0; nShift < 24; nShift += 8) {
    // The channels become signed before the subtraction, since an unsigned difference below zero
    // would wrap. For 0xc8285a and 0xc62b5a the differences are 0, 3 and 2, so the result is 3.
    int d = abs((int)((a >> nShift) & 255) - (int)((b >> nShift) & 255));
    if (d > nMost) nMost = d;
  }
  return nMost;
}

TEST_F(D3D9PictureCache, AtlasFramesDrawTheirPicturesPixels) {
  ASSERT_EQ(list.getGraphicSequence("tall.png", 3), 3);
  list.uploadSequence("tall.png", 3, nullptr, nullptr, true, false, false, 40);
  KGraphicD3D9 *lpTall = static_cast<KGraphicD3D9 *>(list.findGraphic("tall.png"));
  KGraphicD3D9 *lpTall2 = static_cast<KGraphicD3D9 *>(list.findGraphic("tall2.png"));
  KGraphicD3D9 *lpTall3 = static_cast<KGraphicD3D9 *>(list.findGraphic("tall3.png"));
  // Checked first, because two null textures would also pass the equality below.
  ASSERT_NE(lpTall2->getDeviceTexture(0), nullptr);
  EXPECT_EQ(lpTall->getDeviceTexture(0), lpTall2->getDeviceTexture(0));  // one page
  EXPECT_NE(lpTall3->getDeviceTexture(0), lpTall2->getDeviceTexture(0));  // below its bottom: the next

  struct Case {
    KGraphicD3D9 *lpGraphic;
    int nShade, nWidth, nHeight;
  } cases[] = {{lpTall, 6, 300, 250}, {lpTall2, 7, 300, 250}, {lpTall3, 8, 100, 259}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nShade);
    clear(0x0000ff);
    // The source rectangle is relative to the picture, not to the page. The second picture starts
    // further down its page, so this shows its own corner only if the graphic adds its offset.
    c.lpGraphic->blitRectF(0, 0, (float)c.nWidth, (float)c.nHeight, 20, 30, false, false);
    BackBuffer b = readBackBuffer(_lpWindow);
    // Samples every fifth column and seventh row with a tolerance of 2 per channel. The counter
    // moves only on a mismatch and is tested before it grows, so at most three failures are
    // reported per picture.
    int nWrong = 0;
    for (int y = 0; y < c.nHeight; y += 7)
      for (int x = 0; x < c.nWidth; x += 5)
        if (distance(b.at(20 + x, 30 + y), fixtureRGB(x, y, c.nShade)) > 2 && nWrong++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << b.at(20 + x, 30 + y);
    // The last pixel falls between the samples: for 300 x 250 it is 299, 249, and neither divides
    // by its step. It must match exactly, since a slightly shifted source rectangle shows first at
    // this corner.
    EXPECT_EQ(distance(b.at(20 + c.nWidth - 1, 30 + c.nHeight - 1), fixtureRGB(c.nWidth - 1, c.nHeight - 1, c.nShade)),
              0);
    // Nothing of the gutter or a neighbour shows around it.
    EXPECT_EQ(b.at(19, 30), 0x0000ffu);
    EXPECT_EQ(b.at(20 + c.nWidth, 30), 0x0000ffu);
    EXPECT_EQ(b.at(20, 30 + c.nHeight), 0x0000ffu);
  }
  list.releaseSequence("tall.png", 3);
  // Pages count as entries too, so zero means that both pages went with their pictures.
  EXPECT_EQ(list.getCount(), 0);
}

TEST_F(D3D9PictureCache, AJpegWithItsAlphaFileDrawsBlended) {
  // There is no title.png to read, so the request falls back to the JPEG and its alpha file, which
  // takes the alpha argument being true.
  KGraphic *lpTitle = list.getGraphic("title.png", true, true, false, 128);
  ASSERT_NE(lpTitle, nullptr);
  list.uploadGraphic(lpTitle, false);
  clear(0x0000ff);
  lpTitle->blitRectBlendedF(0, 0, 24, 16, 100, 100, false, false);
  BackBuffer b = readBackBuffer(_lpWindow);
  // The picture lies at 100, 100, so this is its pixel 3, 8, inside the opaque left eight columns,
  // and the next check reads pixel 15, 8 outside them. The tolerance of 6 allows for JPEG loss.
  EXPECT_LE(distance(b.at(103, 108), 0xc8285a), 6);  // the JPEG's colour where the alpha file is white
  EXPECT_EQ(b.at(115, 108), 0x0000ffu);              // the background where it is black
  list.releaseGraphic(lpTitle);
}

const int kStressPictures = 200;

TEST_F(D3D9PictureCache, ALoaderDecodesWhileTheMainThreadUploadsDrawsAndReleases) {
  // Guards the queue only. Both threads call the list without holding it.
  std::mutex queueLock;
  std::deque<KGraphic *> decoded;
  std::atomic<int> nFailures{0};
  std::atomic<bool> bSequenceLoaded{false};
  std::thread loader([&] {
    if (list.getGraphicSequence("walk.png", 0) != 12) nFailures++;
    // Set after the whole sequence is decoded, so a main thread that reads true finds all twelve
    // pictures in the cache.
    bSequenceLoaded = true;
    for (int i = 1; i <= kStressPictures; i++) {
      char szName[32];
      snprintf(szName, sizeof(szName), "stress%03d.png", i);
      // The requests vary: even numbers ask for splicing and multiples of three for a hit mask, so
      // picture 6 asks for both and picture 1 for neither.
      KGraphic *lpGraphic = list.getGraphic(szName, true, true, i % 2 == 0, i % 3 ? -1 : 128);
      if (!lpGraphic) nFailures++;
      std::lock_guard<std::mutex> hold(queueLock);
      // A failed request is queued as null as well. The main loop counts entries taken, and would
      // never end if one were left out.
      decoded.push_back(lpGraphic);
    }
  });

  bool bSequenceUploaded = false;
  for (int nHandled = 0; nHandled < kStressPictures;) {
    // The flag is set before the first picture is queued, so the sequence is uploaded by the time
    // the second one is taken, at the latest.
    if (!bSequenceUploaded && bSequenceLoaded) {
      list.uploadSequence("walk.png", 12, nullptr, nullptr, true, false, false, 40);
      bSequenceUploaded = true;
    }
    KGraphic *lpGraphic = nullptr;
    {
      // The lock covers only the queue access and is gone before the upload and drawing, so the
      // loader can keep queueing meanwhile.
      std::lock_guard<std::mutex> hold(queueLock);
      if (!decoded.empty()) {
        lpGraphic = decoded.front();
        decoded.pop_front();
        nHandled++;
      }
    }
    if (!lpGraphic) {
      std::this_thread::yield();
      continue;
    }
    list.uploadGraphic(lpGraphic, true);
    EXPECT_NE(static_cast<KGraphicD3D9 *>(lpGraphic)->getDeviceTexture(0), nullptr);
    clear(0x000000);
    lpGraphic->blitRectBlendedF(0, 0, lpGraphic->getWidth(), lpGraphic->getHeight(), 10, 10, false, false);
    // Looked up afresh on each pass, so the search runs while the loader may be adding entries.
    if (bSequenceUploaded) list.findGraphic("walk5.png")->blitRectF(0, 0, 10, 10, 100, 10, false, false);
    _lpWindow->flipBackBuffer(false, false);
    list.releaseGraphic(lpGraphic);
  }
  // The loader uses this function's locals by reference, so it must end before they go and before
  // its failures are read.
  loader.join();
  EXPECT_EQ(nFailures, 0);
  list.releaseSequence("walk.png", 12);
  EXPECT_EQ(list.getCount(), 0);
}

}  // namespace
