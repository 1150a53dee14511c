// Render targets of the Direct3D 9 graphic: what only this device shows.
#include "graphic_d3d9_support.h"
#include "tests/support/log_capture.h"

namespace {

using D3D9Target = D3D9Graphic;

// The device's own state while drawing into targets: sizes forced by its
// texture flags, the rendering flag and the screen mapping.
TEST_F(D3D9Target, TargetSizesAndTheDeviceStateWhileDrawingIntoOne) {
  // With non-square textures off, the width 100 rounds up to 128 and the height has to match it,
  // though 30 would need far less.
  _lpWindow->_bNonSquareTextures = false;
  KGraphicD3D9 target;
  ASSERT_TRUE(target.makeRenderTarget(100, 30, true, true, false));
  EXPECT_EQ(target._textures[0].fWidth, 128);
  EXPECT_EQ(target._textures[0].fHeight, 128);
  _lpWindow->_bNonSquareTextures = _savedNonSquare;
  // Runs only where the device offered non-square textures at the start; the height is then sized
  // apart from the width and comes to 64.
  if (_savedNonSquare) {
    ASSERT_TRUE(target.makeRenderTarget(100, 30, true, true, false));
    EXPECT_EQ(target._textures[0].fHeight, 64);
  }
  _lpWindow->setWorldView(30, 0, 0, 1, false);
  target.beginRenderToTarget();
  // While a target is open the window is flagged as rendering to it and the screen mapping is off,
  // so coordinates are the target's own.
  EXPECT_TRUE(_lpWindow->_bRenderingToTarget);
  EXPECT_FALSE(KGraphicD3D9::_screenMapping.bEnabled);
  target.endRenderToTarget();
  EXPECT_FALSE(_lpWindow->_bRenderingToTarget);
}

// The target stack behind the nesting the pixel suite draws.
TEST_F(D3D9Target, NestingKeepsTheFourLatestTargets) {
  std::vector<KGraphicD3D9 *> targets;
  const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
  for (uint32_t c : colours) targets.push_back(filledTarget(newGraphic(), 16, 16, c));
  for (KGraphicD3D9 *t : targets) t->beginRenderToTarget();
  EXPECT_EQ(KGraphicD3D9::_targets.depth(), 4);
  // The fifth begin pushed targets[0] off the stack, which holds four. Ending through it still
  // takes off the innermost entry, targets[4], so targets[3] is on top: the end acts on the stack,
  // not on the object it is called on. Four ends in all therefore empty it.
  targets[0]->endRenderToTarget();
  EXPECT_EQ(KGraphicD3D9::_targets.top(), targets[3]);
  targets[3]->endRenderToTarget();
  targets[2]->endRenderToTarget();
  targets[1]->endRenderToTarget();
  EXPECT_EQ(KGraphicD3D9::_targets.depth(), 0);
  // With the last target closed, the mapping is on again exactly when the window's layout is
  // corrected.
  EXPECT_TRUE(KGraphicD3D9::_screenMapping.bEnabled == _lpWindow->_layout.bCorrected);
  // A target left open is ended at the flip.
  targets[0]->beginRenderToTarget();
  _lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(KGraphicD3D9::_targets.depth(), 0);
}

TEST_F(D3D9Target, TargetsComeBackEmptyAfterAReset) {
  KGraphicD3D9 *t = filledTarget(newGraphic(), 32, 32, 0xff0000);
  EXPECT_FALSE(t->isRenderTargetLost());
  // Changing the rate from 0 to -1 alters the presentation interval, which resets the device and
  // loses the target's contents.
  _lpWindow->setMaxFrameRate(0);
  _lpWindow->setMaxFrameRate(-1);
  EXPECT_TRUE(t->isRenderTargetLost());
  EXPECT_FALSE(t->isRenderTargetLost());
  ASSERT_NE(t->getDeviceTexture(0), nullptr);
  clear(0x00ff00);
  t->blitRect(0, 0, 32, 32, 0, 0, false, false);
  // The red fill is gone, and black over the green clear shows that the re-created texture was
  // drawn.
  EXPECT_EQ(readBackBuffer(_lpWindow).at(5, 5), 0x000000u);
  _lpWindow->setMaxFrameRate(0);
}

TEST_F(D3D9Target, OutOfVideoMemoryFlushesFileBackedPictures) {
  RefPicture picture = pattern(20, 20);
  std::vector<KGraphicD3D9 *> files;
  for (int i = 0; i < 3; i++) {
    KGraphicD3D9 *g = new KGraphicD3D9();
    _graphics.push_back(g);
    ASSERT_TRUE(g->loadPicture(pictureFile("pattern_20x20.png").c_str(), true, false, false,
                               K_LOAD_DECODE_UPLOAD, nullptr));
    files.push_back(g);
  }
  KGraphicD3D9 *array = make(picture);
  IDirect3DTexture9 *lpArrayTexture = array->getDeviceTexture(0);
  IDirect3DTexture9 *lpThird = files[2]->getDeviceTexture(0);
  LogCapture log;
  // The first try fails and files[0] is flushed, the retry fails and files[1] is flushed, and the
  // third try succeeds. That is the 2 in the log, and why files[2] keeps its texture.
  KGraphicD3D9::_seams.nOutOfMemoryTargets = 2;  // the first try and the retry after one flush
  KGraphicD3D9 target;
  ASSERT_TRUE(target.makeRenderTarget(64, 64, true, false, false));
  EXPECT_EQ(log.count("D3D9: out of VRAM for render target, size 64x64, pixel format"), 1);
  EXPECT_EQ(log.count("D3D9: render target created after flushing 2 textures"), 1);
  EXPECT_EQ(files[2]->getDeviceTexture(0), lpThird);  // neither freed nor rebuilt
  // A picture made from an array has no file to be reloaded from, so it must not be flushed.
  EXPECT_EQ(array->getDeviceTexture(0), lpArrayTexture);
  // The flushed ones came back from their files.
  clear(0x000000);
  files[0]->blitRect(0, 0, 20, 20, 0, 0, false, false);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(3, 4), picture.argbAt(3, 4) & 0xffffff);

  // More refusals than there are pictures to flush, so the target cannot be made and the call
  // returns false.
  KGraphicD3D9::_seams.nOutOfMemoryTargets = 100;
  KGraphicD3D9 failing;
  EXPECT_FALSE(failing.makeRenderTarget(64, 64, true, false, false));
  EXPECT_EQ(log.count("after flushing managed textures, size 64x64"), 1);
  // The counter is static; left above zero it would refuse targets in later tests.
  KGraphicD3D9::_seams.nOutOfMemoryTargets = 0;
}

TEST(D3D9TargetWindow, RenderTargetRequirementIsChecked) {
  LogCapture log;
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9);  // the factory then makes Direct3D 9 graphics
  // Requirements come before createGameWindow, during which the device is checked against them and
  // the result logged.
  lpWindow->setRequirements(64, 0, K_WINDOW_FEATURE_RENDERTARGET);
  ASSERT_TRUE(lpWindow->createGameWindow(320, 240, 32, true, "targets"));
  EXPECT_EQ(log.count("D3D9: render targets are supported"), 1);
  delete lpWindow;
}

}  // namespace
