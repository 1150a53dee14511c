// Render targets and saving of the Direct3D 9 graphic on the real device.
#include <string>

#include "graphic_d3d9_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

using D3D9Target = D3D9Graphic;

// A target of w x h filled with one opaque colour (0xRRGGBB).
KGraphicD3D9 *filledTarget(std::vector<KGraphicD3D9 *> &owned, int32_t w, int32_t h, uint32_t nRGB) {
  KGraphicD3D9 *lpTarget = new KGraphicD3D9();
  owned.push_back(lpTarget);
  EXPECT_TRUE(lpTarget->makeRenderTarget(w, h, true, true, false));
  lpTarget->beginRenderToTarget();
  lpTarget->fillRect(0, 0, (float)w, (float)h, (float)((nRGB >> 16) & 255) / 255.0f,
                     (float)((nRGB >> 8) & 255) / 255.0f, (float)(nRGB & 255) / 255.0f, 1);
  lpTarget->endRenderToTarget();
  return lpTarget;
}

TEST_F(D3D9Target, DrawingIntoATargetAndBlittingIt) {
  _lpWindow->_bNonSquareTextures = false;
  KGraphicD3D9 target;
  ASSERT_TRUE(target.makeRenderTarget(100, 30, true, true, false));
  EXPECT_EQ(target._textures[0].fWidth, 128);
  EXPECT_EQ(target._textures[0].fHeight, 128);
  _lpWindow->_bNonSquareTextures = _savedNonSquare;
  if (_savedNonSquare) {
    ASSERT_TRUE(target.makeRenderTarget(100, 30, true, true, false));
    EXPECT_EQ(target._textures[0].fHeight, 64);
  }
  RefPicture picture = pattern(40, 20);
  KGraphicD3D9 *g = make(picture);
  _lpWindow->setWorldView(30, 0, 0, 1, false);  // forgotten once the target ends
  target.beginRenderToTarget();
  EXPECT_TRUE(_lpWindow->_bRenderingToTarget);
  EXPECT_FALSE(KGraphicD3D9::_screenMapping.bEnabled);
  g->blitRect(0, 0, 40, 20, 5, 5, false, false);
  target.endRenderToTarget();
  EXPECT_FALSE(_lpWindow->_bRenderingToTarget);
  clear(0x0000ff);
  target.blitRectBlended(0, 0, 100, 30, 200, 100, false, false);
  BackBuffer b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(205, 105), picture.argbAt(0, 0) & 0xffffff);
  EXPECT_EQ(b.at(244, 124), picture.argbAt(39, 19) & 0xffffff);
  EXPECT_EQ(b.at(202, 102), 0x0000ffu);  // cleared to transparent black, blended away
  EXPECT_EQ(b.at(299, 129), 0x0000ffu);

  // Saved as PNG, it decodes to what was drawn; GIF has no encoder.
  std::string path = workFile("target.png");
  ASSERT_TRUE(target.savePicture(path.c_str(), K_IMAGE_PNG));
  std::string bytes = readFile(path);
  KImage saved;
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(saved._nWidth, 100);
  EXPECT_EQ(saved._lpPixels[5 * 100 + 5], picture.rgba[0]);
  EXPECT_EQ(saved._lpPixels[0], 0u);
  LogCapture log;
  EXPECT_FALSE(target.savePicture(workFile("target.gif").c_str(), K_IMAGE_GIF));
  EXPECT_EQ(log.count("D3D9: failed to encode image in format 4 for savePicture"), 1);
  EXPECT_FALSE(target.savePicture(workFile("no/such/folder/target.png").c_str(), K_IMAGE_PNG));
  EXPECT_EQ(log.count("for savePicture, ERROR"), 1);

  // No texture: a transparent picture of the graphic's size.
  KGraphicD3D9 empty;
  empty.makeEditablePicture(8, 4, false);
  ASSERT_TRUE(empty.savePicture(path.c_str(), K_IMAGE_PNG));
  bytes = readFile(path);
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(saved._nWidth, 8);
  EXPECT_EQ(saved._lpPixels[3 * 8 + 7], 0u);
  // A view saves its own region.
  KGraphicD3D9 view;
  view.setSourceGraphic(&target, 5, 5, 10, 10);
  ASSERT_TRUE(view.savePicture(path.c_str(), K_IMAGE_PNG));
  bytes = readFile(path);
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  EXPECT_EQ(saved._lpPixels[0], picture.rgba[0]);
}

TEST_F(D3D9Target, NestingClearingAndEnding) {
  std::vector<KGraphicD3D9 *> targets;
  const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
  for (uint32_t c : colours) targets.push_back(filledTarget(_graphics, 16, 16, c));
  // Five nested: the oldest falls off; ending the fifth goes back to the fourth.
  for (KGraphicD3D9 *t : targets) t->beginRenderToTarget();
  EXPECT_EQ(KGraphicD3D9::_nTargetDepth, 4);
  targets[0]->endRenderToTarget();  // ends the current one, whichever is called
  EXPECT_EQ(KGraphicD3D9::_lpTargets[0], targets[3]);
  targets[3]->fillRect(0, 0, 4, 4, 1, 1, 1, 1);  // still drawn into the fourth, which is not cleared again
  targets[3]->endRenderToTarget();
  targets[2]->endRenderToTarget();
  targets[1]->endRenderToTarget();
  EXPECT_EQ(KGraphicD3D9::_nTargetDepth, 0);
  EXPECT_TRUE(KGraphicD3D9::_screenMapping.bEnabled == _lpWindow->_layout.bCorrected);
  clear(0x000000);
  targets[3]->blitRect(0, 0, 16, 16, 0, 0, false, false);
  BackBuffer b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(1, 1), 0xffffffu);
  EXPECT_EQ(b.at(8, 8), 0xffff00u);

  // clearRenderTarget clears once at the next begin.
  targets[4]->clearRenderTarget();
  targets[4]->beginRenderToTarget();
  targets[4]->endRenderToTarget();
  targets[4]->beginRenderToTarget();
  targets[4]->fillRect(0, 0, 2, 2, 1, 0, 0, 1);
  targets[4]->endRenderToTarget();
  clear(0x0000ff);
  targets[4]->blitRect(0, 0, 16, 16, 0, 0, false, false);
  b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(1, 1), 0xff0000u);
  EXPECT_EQ(b.at(8, 8), 0x000000u);

  // A target left open is ended at the flip, with a line.
  LogCapture log;
  targets[0]->beginRenderToTarget();
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(log.count("D3D9: missing endRenderToTarget"), 1);
  EXPECT_EQ(KGraphicD3D9::_nTargetDepth, 0);
}

TEST_F(D3D9Target, TargetsComeBackEmptyAfterAReset) {
  KGraphicD3D9 *t = filledTarget(_graphics, 32, 32, 0xff0000);
  EXPECT_FALSE(t->isRenderTargetLost());
  _lpWindow->setMaxFrameRate(0);
  _lpWindow->setMaxFrameRate(-1);
  EXPECT_TRUE(t->isRenderTargetLost());
  EXPECT_FALSE(t->isRenderTargetLost());
  ASSERT_NE(t->getDeviceTexture(0), nullptr);
  clear(0x00ff00);
  t->blitRect(0, 0, 32, 32, 0, 0, false, false);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(5, 5), 0x000000u);
  _lpWindow->setMaxFrameRate(0);
}

TEST_F(D3D9Target, OutOfVideoMemoryFlushesFileBackedPictures) {
  RefPicture picture = pattern(20, 20);
  std::vector<KGraphicD3D9 *> files;
  for (int i = 0; i < 3; i++) {
    KGraphicD3D9 *g = new KGraphicD3D9();
    _graphics.push_back(g);
    ASSERT_TRUE(g->loadPicture(fixtureFile("pattern_20x20.png").c_str(), true, false, false,
                               K_LOAD_DECODE_UPLOAD, nullptr));
    files.push_back(g);
  }
  KGraphicD3D9 *array = make(picture);
  IDirect3DTexture9 *lpArrayTexture = array->getDeviceTexture(0);
  IDirect3DTexture9 *lpThird = files[2]->getDeviceTexture(0);
  LogCapture log;
  KGraphicD3D9::_seams.nOutOfMemoryTargets = 2;  // the first try and the retry after one flush
  KGraphicD3D9 target;
  ASSERT_TRUE(target.makeRenderTarget(64, 64, true, false, false));
  EXPECT_EQ(log.count("D3D9: out of VRAM for render target, size 64x64, pixel format"), 1);
  EXPECT_EQ(log.count("D3D9: render target created after flushing 2 textures"), 1);
  EXPECT_EQ(files[2]->getDeviceTexture(0), lpThird);  // neither freed nor rebuilt
  EXPECT_EQ(array->getDeviceTexture(0), lpArrayTexture);
  // The flushed ones came back from their files.
  clear(0x000000);
  files[0]->blitRect(0, 0, 20, 20, 0, 0, false, false);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(3, 4), picture.argbAt(3, 4) & 0xffffff);

  KGraphicD3D9::_seams.nOutOfMemoryTargets = 100;
  KGraphicD3D9 failing;
  EXPECT_FALSE(failing.makeRenderTarget(64, 64, true, false, false));
  EXPECT_EQ(log.count("after flushing managed textures, size 64x64"), 1);
  KGraphicD3D9::_seams.nOutOfMemoryTargets = 0;
}

TEST_F(D3D9Target, BackBufferPictureEqualsTheFrame) {
  RefPicture picture = pattern(64, 64);
  KGraphicD3D9 *g = make(picture);
  clear(0x203040);
  g->blitRect(0, 0, 64, 64, 100, 50, false, false);
  BackBuffer frame = readBackBuffer(_lpWindow);
  KGraphicD3D9 copy;
  ASSERT_TRUE(copy.makePictureFromBackBuffer(false, nullptr));
  EXPECT_EQ(copy.getWidth(), 800);
  clear(0x000000);
  copy.blitRect(0, 0, 800, 600, 0, 0, false, false);
  BackBuffer b = readBackBuffer(_lpWindow);
  int nWrong = 0;
  for (int32_t y = 0; y < 600; y += 3)
    for (int32_t x = 0; x < 800; x += 3) nWrong += b.at(x, y) != frame.at(x, y);
  EXPECT_EQ(nWrong, 0);
}

TEST(D3D9TargetWindow, RenderTargetRequirementIsChecked) {
  LogCapture log;
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9);  // the factory then makes Direct3D 9 graphics
  lpWindow->setRequirements(64, 0, K_WINDOW_FEATURE_RENDERTARGET);
  ASSERT_TRUE(lpWindow->createGameWindow(320, 240, 32, true, "targets"));
  EXPECT_EQ(log.count("D3D9: render targets are supported"), 1);
  delete lpWindow;
}

}  // namespace
