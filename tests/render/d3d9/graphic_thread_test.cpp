// Graphics on loader threads beside the main thread's drawing, on the real
// device: a graphic deleted on a loader hands its textures to the window,
// which releases them at its next flip; the views that borrowed them forget
// them; device work tried on a loader is refused with a line, decoding is not.
#include <vector>

#include "core/KSysThread.h"
#include "graphic_d3d9_support.h"
#include "tests/support/log_capture.h"

namespace {

typedef D3D9Graphic D3D9Threads;

struct Loader {
  std::vector<KGraphicD3D9 *> graphics;  // to delete
  const RefPicture *lpPicture = nullptr;  // to upload and draw, refused
  std::vector<unsigned char> file;        // to decode, allowed
  bool bUploaded = false, bDecoded = false;
};

void deleteGraphics(void *lpUser, int32_t) {
  for (KGraphicD3D9 *lpGraphic : static_cast<Loader *>(lpUser)->graphics) delete lpGraphic;
}

void tryDeviceWork(void *lpUser, int32_t) {
  Loader *lpLoader = static_cast<Loader *>(lpUser);
  KGraphicD3D9 graphic;
  lpLoader->bUploaded = graphic.makePictureFromArray(lpLoader->lpPicture->rgba.data(), lpLoader->lpPicture->nWidth,
                                                     lpLoader->lpPicture->nHeight, true, false, false, nullptr);
  graphic.blitRect(0, 0, 8, 8, 0, 0, false, false);
  KGraphicD3D9 *lpDecoded = lpLoader->graphics[0];
  lpLoader->bDecoded = lpDecoded->loadPictureFromPtr("x.png", lpLoader->file.data(), lpLoader->file.size(), true, true,
                                                     false, K_LOAD_DECODE, nullptr);
}

TEST_F(D3D9Threads, AGraphicDeletedOnALoaderWaitsForTheFlip) {
  Loader loader;
  loader.graphics.push_back(new KGraphicD3D9());
  RefPicture picture = pattern(64, 32);
  ASSERT_TRUE(loader.graphics[0]->makePictureFromArray(picture.rgba.data(), 64, 32, true, false, false, nullptr));
  { KSysThread thread(deleteGraphics, &loader, 0); }
  EXPECT_EQ(_lpWindow->getQueuedReleaseCount(), 1);
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(_lpWindow->getQueuedReleaseCount(), 0);
}

TEST_F(D3D9Threads, ALoaderDeletesUploadedGraphicsWhileTheMainThreadDrawsTheirViews) {
  RefPicture picture = pattern(32, 32);
  Loader loader;
  std::vector<KGraphicD3D9 *> views;
  for (int i = 0; i < 64; i++) {
    KGraphicD3D9 *lpSource = new KGraphicD3D9();
    ASSERT_TRUE(lpSource->makePictureFromArray(picture.rgba.data(), 32, 32, true, false, false, nullptr));
    loader.graphics.push_back(lpSource);
    KGraphicD3D9 *lpView = new KGraphicD3D9();
    _graphics.push_back(lpView);
    lpView->setSourceGraphic(lpSource, 0, 0, 16, 16);
    views.push_back(lpView);
  }
  LogCapture log;
  {
    KSysThread thread(deleteGraphics, &loader, 0);
    int nFrames = 0;
    while (!thread.isDone() || nFrames < 2) {
      clear(0x000000);
      for (size_t i = 0; i < views.size(); i++)
        views[i]->blitRect(0, 0, 16, 16, (short)(i % 16 * 20), (short)(i / 16 * 20), false, false);
      _lpWindow->flipBackBuffer(false, false);
      nFrames++;
    }
  }
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(_lpWindow->getQueuedReleaseCount(), 0);
  for (KGraphicD3D9 *lpView : views) {
    EXPECT_EQ(lpView->getSourceGraphic(), nullptr);
    EXPECT_EQ(lpView->getDeviceTexture(0), nullptr);
  }
  // A view whose source went draws nothing.
  clear(0x0000ff);
  views[0]->blitRect(0, 0, 16, 16, 0, 0, false, false);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(4, 4), 0x0000ffu);
  EXPECT_EQ(log.count("refused"), 0) << log.text();
}

TEST_F(D3D9Threads, DeviceWorkOnALoaderIsRefusedWithALineAndDecodingIsNot) {
  RefPicture picture = pattern(16, 16);
  Loader loader;
  loader.lpPicture = &picture;
  loader.file = pictureBytes("alpha_16x16.png");
  KGraphicD3D9 *lpDecoded = new KGraphicD3D9();
  _graphics.push_back(lpDecoded);
  loader.graphics.push_back(lpDecoded);
  LogCapture log;
  { KSysThread thread(tryDeviceWork, &loader, 0); }
  EXPECT_FALSE(loader.bUploaded);
  EXPECT_EQ(log.count("D3D9: upload off the window's thread, refused"), 1) << log.text();
  EXPECT_EQ(log.count("D3D9: drawing off the window's thread, refused"), 1) << log.text();
  // The decoded picture uploads on the window's thread.
  EXPECT_TRUE(loader.bDecoded);
  EXPECT_TRUE(lpDecoded->loadPictureFromPtr("x.png", nullptr, 0, true, true, false, K_LOAD_UPLOAD, nullptr));
  EXPECT_NE(lpDecoded->getDeviceTexture(0), nullptr);
}

}  // namespace
