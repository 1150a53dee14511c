// The Direct3D 8 graphic where only this device shows it: the mipmap chain
// made on the processor, a target of 16-bit texels with alpha saved, the
// video-memory flush, and pictures, targets and batches across a reset.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/KQEL.h"
#include "render/d3d8/KBatchD3D.h"
#include "d3d8_harness.h"
#include "image/KImage.h"
#include "render/d3d8/KGraphicD3D.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

class D3D8Graphic : public testing::Test {
protected:
  void SetUp() override {
    KImage::registerHandlers();
    _lpWindow = openD3D8Window(320, 240);
    ASSERT_NE(_lpWindow, nullptr);
  }
  void TearDown() override {
    for (KGraphicD3D *lpGraphic : _graphics) delete lpGraphic;
    delete _lpWindow;
    KGraphicD3D::_seams = {0};
  }
  KGraphicD3D *newGraphic() {
    _graphics.push_back(new KGraphicD3D());
    return _graphics.back();
  }
  void clear(uint32_t nRGB) {
    _lpWindow->setClearColor((float)(nRGB >> 16 & 255) / 255, (float)(nRGB >> 8 & 255) / 255,
                             (float)(nRGB & 255) / 255, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
  }

  KWindowD3D *_lpWindow = nullptr;
  std::vector<KGraphicD3D *> _graphics;
};

TEST_F(D3D8Graphic, MipmappedPicturesGetTheirChainDownTo64) {
  struct {
    int32_t nSize;
    DWORD nLevels;
  } cases[] = {{50, 1}, {128, 2}, {300, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nSize);
    std::vector<uint32_t> pixels((size_t)c.nSize * c.nSize, 0xff2040c0u);  // bytes R, G, B, A
    KGraphicD3D *g = newGraphic();
    g->setMipmaps(true);
    ASSERT_TRUE(g->makePictureFromArray(pixels.data(), c.nSize, c.nSize, true, true, false, nullptr));
    IDirect3DTexture8 *lpTexture = g->getDeviceTexture(0);
    ASSERT_NE(lpTexture, nullptr);
    EXPECT_EQ(lpTexture->GetLevelCount(), c.nLevels);
    // The last level holds the halved picture, in the device's byte order.
    DWORD nLast = c.nLevels - 1;
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(lpTexture->LockRect(nLast, &locked, nullptr, D3DLOCK_READONLY)));
    EXPECT_EQ(*(const uint32_t *)locked.pBits, 0xffc04020u);
    lpTexture->UnlockRect(nLast);
  }
}

// True colour off, alpha on, one-bit alpha off: 4-bit alpha texels, which
// reading back does not handle; the saved picture stays transparent. Wine
// refuses such a render target, so a picture of those flags stands in for
// it there.
TEST_F(D3D8Graphic, SixteenBitAlphaTexelsSaveWithTheUnsupportedFormatLine) {
  LogCapture log;
  KGraphicD3D *t = newGraphic();
  KGraphicD3D *saved = t;
  if (t->makeRenderTarget(32, 16, false, true, false)) {
    t->beginRenderToTarget();
    t->fillRect(0, 0, 32, 16, 1, 0, 0, 1);
    t->endRenderToTarget();
  } else {
    EXPECT_EQ(log.count("D3D8: CreateSurface returned 0x"), 1);
    EXPECT_EQ(log.count(", size 64x64, pixel format 26, ERROR"), 1) << log.text();
    std::vector<uint32_t> red(32 * 16, 0xff0000ffu);
    saved = newGraphic();
    ASSERT_TRUE(saved->makePictureFromArray(red.data(), 32, 16, false, true, false, nullptr));
  }
  D3DSURFACE_DESC desc;
  ASSERT_TRUE(SUCCEEDED(saved->getDeviceTexture(0)->GetLevelDesc(0, &desc)));
  EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);

  std::string path = scratchFile("d3d8_a4r4g4b4.png");
  EXPECT_TRUE(saved->savePicture(path.c_str(), K_IMAGE_PNG));
  EXPECT_EQ(log.count("D3D8: unsupported texture format 0x1A in getPixels, ERROR"), 1) << log.text();
  std::string bytes = readFile(path);
  KImage image;
  ASSERT_TRUE(image.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  ASSERT_EQ(image._nWidth, 32);
  ASSERT_EQ(image._nHeight, 16);
  int nOpaque = 0;
  for (int i = 0; i < 32 * 16; i++) nOpaque += image._lpPixels[i] >> 24 != 0;
  EXPECT_EQ(nOpaque, 0);
}

// Only pictures with textures of their own that their files can bring back
// are freed, oldest first, and exactly those come back.
TEST_F(D3D8Graphic, OutOfVideoMemoryFlushesOnlyFileBackedPicturesWithTextures) {
  std::string file = pictureFile("pattern_20x20.png");
  KGraphicD3D *waiting = newGraphic();  // decoded on a loader thread, its upload still to come
  ASSERT_TRUE(waiting->loadPicture(file.c_str(), true, false, false, K_LOAD_DECODE, nullptr));
  KGraphicD3D *view = newGraphic();
  std::vector<KGraphicD3D *> files;
  for (int i = 0; i < 3; i++) {
    files.push_back(newGraphic());
    ASSERT_TRUE(files[i]->loadPicture(file.c_str(), true, false, false, K_LOAD_DECODE_UPLOAD, nullptr));
  }
  view->setSourceGraphic(files[0], 2, 2, 8, 8);
  IDirect3DTexture8 *lpThird = files[2]->getDeviceTexture(0);

  LogCapture log;
  KGraphicD3D::_seams.nOutOfMemoryTargets = 2;  // the first try and the retry after one flush
  KGraphicD3D *target = newGraphic();
  ASSERT_TRUE(target->makeRenderTarget(64, 64, true, false, false));
  EXPECT_EQ(log.count("D3D8: out of VRAM for render target, size 64x64, pixel format"), 1);
  EXPECT_EQ(log.count("D3D8: render target created after flushing 2 textures"), 1) << log.text();
  EXPECT_EQ(files[2]->getDeviceTexture(0), lpThird);  // neither freed nor rebuilt
  EXPECT_NE(files[0]->getDeviceTexture(0), nullptr);
  EXPECT_NE(files[1]->getDeviceTexture(0), nullptr);
  // The waiting picture kept its decoded pixels and uploads them now.
  ASSERT_TRUE(waiting->loadPicture(file.c_str(), true, false, false, K_LOAD_UPLOAD, nullptr));
  EXPECT_NE(waiting->getDeviceTexture(0), nullptr);

  KGraphicD3D::_seams.nOutOfMemoryTargets = 100;
  EXPECT_FALSE(newGraphic()->makeRenderTarget(64, 64, true, false, false));
  EXPECT_EQ(log.count("after flushing managed textures, size 64x64"), 1);
}

// A reset by the frame-rate switch, then one by the flip after the device
// said it was lost: managed pictures stay, targets and batch buffers come
// back empty and say so once, and everything draws again.
TEST_F(D3D8Graphic, PicturesTargetsAndBatchesComeBackAfterAReset) {
  std::vector<uint32_t> green(16 * 16, 0xff00ff00u);
  KGraphicD3D *picture = newGraphic();
  ASSERT_TRUE(picture->makePictureFromArray(green.data(), 16, 16, true, false, false, nullptr));
  KGraphicD3D *target = newGraphic();
  ASSERT_TRUE(target->makeRenderTarget(16, 16, true, false, false));
  KBatchD3D batch;
  batch.allocateQuads(4);
  EXPECT_FALSE(batch.isBufferLost());
  EXPECT_FALSE(target->isRenderTargetLost());

  // The frame-rate switch resets the device; the flip's recovery resets it
  // again while drawing is refused.
  auto resetBySwitch = [&]() {
    _lpWindow->setMaxFrameRate(-1);
    _lpWindow->setMaxFrameRate(0);
  };
  auto resetByFlip = [&]() {
    g_nNotResetAnswers = 1;
    KWindowD3D::_seams.lpCooperativeLevel = answerNotReset;
    clear(0x0000ff);
    picture->blitRect(0, 0, 16, 16, 0, 0, false, false);  // refused: the device is lost
    EXPECT_TRUE(_lpWindow->_bDeviceLost);
    _lpWindow->flipBackBuffer(false, true);
    KWindowD3D::_seams.lpCooperativeLevel = nullptr;
  };
  for (auto reset : {std::function<void()>(resetBySwitch), std::function<void()>(resetByFlip)}) {
    IDirect3DTexture8 *lpManaged = picture->getDeviceTexture(0);
    int32_t nResets = _lpWindow->_nDeviceResets;
    reset();
    EXPECT_GT(_lpWindow->_nDeviceResets, nResets);
    EXPECT_FALSE(_lpWindow->_bDeviceLost);
    EXPECT_EQ(picture->getDeviceTexture(0), lpManaged);
    EXPECT_TRUE(batch.isBufferLost());
    EXPECT_FALSE(batch.isBufferLost());
    EXPECT_TRUE(target->isRenderTargetLost());
    EXPECT_FALSE(target->isRenderTargetLost());

    target->beginRenderToTarget();
    picture->blitRect(0, 0, 16, 16, 0, 0, false, false);
    target->endRenderToTarget();
    clear(0x0000ff);
    target->blitRect(0, 0, 16, 16, 10, 10, false, false);
    batch.beginBatch(picture);
    batch.blitRect(0, 0, 16, 16, 40, 10, false, false);
    batch.endBatch();
    BackBuffer b = readBackBuffer(_lpWindow);
    EXPECT_EQ(b.countOther(10, 10, 26, 26, 0x00ff00), 0);
    EXPECT_EQ(b.countOther(40, 10, 56, 26, 0x00ff00), 0);
    EXPECT_EQ(b.at(30, 15), 0x0000ffu);
    _lpWindow->flipBackBuffer(false, true);
  }
}

}  // namespace
