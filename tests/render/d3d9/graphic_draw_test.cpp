// Loader threads decoding Direct3D 9 graphics while the main thread draws.
#include <atomic>
#include <thread>

#include "graphic_d3d9_support.h"

namespace {

using D3D9Draw = D3D9Graphic;

// Four threads decode 15 pictures each without uploading them, while the main thread draws 20
// frames; the uploads wait until the threads have ended.
TEST_F(D3D9Draw, LoaderThreadsDecodeWhileTheMainThreadDraws) {
  RefPicture picture = pattern(48, 24);
  std::vector<unsigned char> png = pictureBytes("pattern_48x24.png");
  const int kThreads = 4, kEach = 15;
  std::vector<KGraphicD3D9 *> decoded[kThreads];
  std::atomic<int> nFailures(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t]() {
      for (int i = 0; i < kEach; i++) {
        KGraphicD3D9 *g = new KGraphicD3D9();
        g->setTextureQuality(i % 2 == 0);
        if (!g->loadPictureFromPtr("p.png", png.data(), png.size(), true, false, false, K_LOAD_DECODE, nullptr)) nFailures++;
        // Each thread appends to its own list, so the lists need no lock; the failure count is
        // shared and therefore atomic.
        decoded[t].push_back(g);
        KGraphicD3D9 *lpThrowaway = new KGraphicD3D9();  // made and deleted off the main thread
        delete lpThrowaway;
      }
    });
  }
  KGraphicD3D9 *g = make(picture);
  for (int frame = 0; frame < 20; frame++) {
    clear(0x000000);
    g->blitRect(0, 0, 48, 24, 10, 10, false, false);
    _lpWindow->flipBackBuffer(false, false);
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(nFailures.load(), 0);
  clear(0x000000);
  int nPlaced = 0;
  for (auto &list : decoded) {
    for (KGraphicD3D9 *lpGraphic : list) {
      // No bytes are passed: the upload works from the pixels decoded earlier on the loader
      // thread.
      EXPECT_TRUE(lpGraphic->loadPictureFromPtr("p.png", nullptr, 0, true, false, false, K_LOAD_UPLOAD, nullptr));
      lpGraphic->blitRect(0, 0, 48, 24, (short)(nPlaced % 10 * 50), (short)(nPlaced / 10 * 30), false, false);
      nPlaced++;
    }
  }
  BackBuffer b = readBackBuffer(_lpWindow);
  // Sprites stand ten to a row, 50 x 30 pixels apart. Row 4, column 5 is number 45, the first
  // picture of the last thread, and the pixel read is (253, 122).
  EXPECT_EQ(b.at(5 * 50 + 3, 4 * 30 + 2), picture.argbAt(3, 2) & 0xffffff);
  for (auto &list : decoded)
    for (KGraphicD3D9 *lpGraphic : list) delete lpGraphic;
}

}  // namespace
