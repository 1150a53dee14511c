// The Direct3D 11 graphic where only Direct3D 11 shows it, on Wine's device:
// 16-bit textures read back, spliced arrays uploaded again, mip chains on
// array pictures, the pictures that live through a switch to full screen
// (atlases committed or still edited, mode-1 decodes awaiting their upload,
// arrays whose caller's pixels changed since, render targets) or are refused while the device objects are being made
// again, render targets left open at the flip, and loader threads decoding
// while the main thread draws and switches.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/KQEL.h"
#include "d3d11_harness.h"
#include "image/KImage.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "tests/render/reference_raster.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

class D3D11Graphic : public RendererScene {
protected:
  KWindowD3D11 *window() { return static_cast<KWindowD3D11 *>(_lpWindow); }
  // The whole of a picture drawn at (0, 0) on black: the pixels that differ
  // from the picture's opaque colours.
  int32_t countDrawnMismatches(KGraphic *g, const RefPicture &picture) {
    clear(0x000000);
    g->blitRect(0, 0, (float)picture.nWidth, (float)picture.nHeight, 0, 0, false, false);
    BackBuffer b = readBack();
    int32_t nMismatches = 0;
    for (int32_t y = 0; y < picture.nHeight; y++)
      for (int32_t x = 0; x < picture.nWidth; x++) nMismatches += b.at(x, y) != (picture.argbAt(x, y) & 0xffffff);
    return nMismatches;
  }
  void readSaved(KGraphic *g, const char *lpszName, KImage *lpImage) {
    std::string path = workFile(lpszName);
    ASSERT_TRUE(g->savePicture(path.c_str(), K_IMAGE_PNG));
    std::string bytes = readFile(path);
    ASSERT_TRUE(lpImage->decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  }
  void toggleTwice() {
    ASSERT_TRUE(window()->toggleFullScreen(true));
    ASSERT_TRUE(window()->toggleFullScreen(false));
    pumpMessages(30);
  }
};

TEST_F(D3D11Graphic, SixteenBitPicturesReadBackToTheirBits) {
  LogCapture log;
  RefPicture picture = patternPicture(37, 21, 200);
  struct Case {
    bool bAlpha;
    int nBits[4];  // kept bits of red, green, blue, alpha
  } cases[] = {{true, {4, 4, 4, 4}}, {false, {5, 6, 5, 8}}};
  for (const Case &c : cases) {
    KGraphic *g = newGraphic();
    ASSERT_TRUE(g->makePictureFromArray(picture.rgba.data(), 37, 21, false, c.bAlpha, false, nullptr));
    KImage image;
    readSaved(g, "d3d11_sixteen_bits.png", &image);
    ASSERT_EQ(image._nWidth, 37);
    // A device without the 16-bit format keeps the picture's own bytes.
    bool bFellBack = log.count("not supported, used R8G8B8A8") > 0;
    for (int32_t i = 0; i < 37 * 21; i++) {
      // An opaque picture's alpha is not compared.
      for (int nChannel = 0; nChannel < (c.bAlpha ? 4 : 3); nChannel++) {
        int nBits = bFellBack ? 8 : c.nBits[nChannel];
        int nWritten = (int)((picture.rgba[i] >> (8 * nChannel)) & 0xff);
        int nRead = (int)((image._lpPixels[i] >> (8 * nChannel)) & 0xff);
        // The kept bits, widened again by repeating their top.
        int nKept = nWritten >> (8 - nBits);
        int nExpected = (nKept << (8 - nBits)) | (nKept >> (2 * nBits - 8));
        ASSERT_EQ(nRead, nExpected) << "pixel " << i << " channel " << nChannel << " alpha " << c.bAlpha;
      }
    }
  }
  EXPECT_EQ(log.count("ERROR"), 0) << log.text();
}

TEST_F(D3D11Graphic, ASplicedArrayUploadedAgainKeepsEveryPiece) {
  RefPicture picture = patternPicture(300, 200);
  KGraphic *g = newGraphic();
  std::vector<uint32_t> pixels = picture.rgba;
  ASSERT_TRUE(g->makePictureFromArray(pixels.data(), 300, 200, true, false, true, nullptr));
  EXPECT_EQ(countDrawnMismatches(g, picture), 0);
  // The caller's array changes and is read again: every piece shows it.
  for (uint32_t &nPixel : pixels) nPixel ^= 0x00ffffff;
  for (uint32_t &nPixel : picture.rgba) nPixel ^= 0x00ffffff;
  g->updatePictureFromArray();
  EXPECT_EQ(countDrawnMismatches(g, picture), 0);
}

TEST_F(D3D11Graphic, AMipmappedArrayPictureLoadsAndDraws) {
  LogCapture log;
  RefPicture picture = patternPicture(300, 200);
  KGraphic *g = newGraphic();
  g->setMipmaps(true);
  ASSERT_TRUE(g->makePictureFromArray(picture.rgba.data(), 300, 200, true, false, false, nullptr));
  EXPECT_EQ(countDrawnMismatches(g, picture), 0);
  EXPECT_EQ(log.count("ERROR"), 0) << log.text();
}

TEST_F(D3D11Graphic, AnUploadDuringTheRebuildIsRefusedWithTheWaitLine) {
  // What a message handled inside toggleFullScreen would meet.
  RefPicture picture = patternPicture(16, 16);
  KGraphic *g = newGraphic();
  LogCapture log;
  window()->_bResetting = true;
  bool bMade = g->makePictureFromArray(picture.rgba.data(), 16, 16, true, false, false, nullptr);
  window()->_bResetting = false;
  EXPECT_FALSE(bMade);
  EXPECT_EQ(log.count("D3D11: device lost, waiting for reset"), 1) << log.text();
  ASSERT_TRUE(g->makePictureFromArray(picture.rgba.data(), 16, 16, true, false, false, nullptr));
  EXPECT_EQ(countDrawnMismatches(g, picture), 0);
}

TEST_F(D3D11Graphic, PicturesLiveThroughASwitchToFullScreen) {
  RefPicture picture = patternPicture(48, 40);
  // An atlas committed before the switch, and one still being edited.
  KGraphic *committed = newGraphic();
  committed->makeEditablePicture(64, 64, false);
  KGraphic *committedView = newGraphic();
  committedView->setSourceGraphic(committed, 0, 0, 0, 0);
  ASSERT_TRUE(committedView->makePictureFromArray(picture.rgba.data(), 48, 40, true, false, false, nullptr));
  ASSERT_TRUE(committed->commitEditablePicture());
  KGraphic *editing = newGraphic();
  editing->makeEditablePicture(64, 64, false);
  KGraphic *editingView = newGraphic();
  editingView->setSourceGraphic(editing, 0, 0, 0, 0);
  ASSERT_TRUE(editingView->makePictureFromArray(picture.rgba.data(), 48, 40, true, false, false, nullptr));
  // A picture from a file decoded, not yet uploaded; one from an array.
  KGraphic *saved = make(picture);
  std::string path = workFile("d3d11_mode_two.png");
  ASSERT_TRUE(saved->savePicture(path.c_str(), K_IMAGE_PNG));
  KGraphic *decoded = newGraphic();
  ASSERT_TRUE(decoded->loadPicture(path.c_str(), true, false, false, K_LOAD_DECODE, nullptr));

  toggleTwice();
  ASSERT_TRUE(editing->commitEditablePicture());
  ASSERT_TRUE(decoded->loadPicture(path.c_str(), true, false, false, K_LOAD_UPLOAD, nullptr));
  for (KGraphic *g : {committedView, editingView, saved, decoded}) EXPECT_EQ(countDrawnMismatches(g, picture), 0);
}

// A picture from an array keeps through a switch to full screen the pixels
// it was made from, whatever the caller's array holds by then: one texture of
// each format, with transparent pixels and a colour key, and a spliced one.
// Read again afterwards, the array shows.
TEST_F(D3D11Graphic, ArrayPicturesKeepTheirPixelsThroughASwitch) {
  struct Case {
    const char *lpszWhat;
    bool bTrueColor, bAlpha, bSplice, bKey;
  } cases[] = {{"opaque", true, false, false, false},       {"alpha", true, true, false, false},
               {"keyed", true, true, false, true},          {"16-bit alpha", false, true, false, false},
               {"16-bit opaque", false, false, false, false}, {"spliced", true, true, true, false}};
  const size_t nCases = sizeof(cases) / sizeof(cases[0]);
  RefPicture picture = patternPicture(300, 200);
  // Transparent pixels, whose colour comes from their neighbours.
  for (size_t i = 0; i < picture.rgba.size(); i += 7) picture.rgba[i] &= 0x00ffffffu;
  uint32_t nKeyed = picture.rgba[1];
  std::vector<std::vector<uint32_t>> arrays(nCases, picture.rgba), before(nCases);
  std::vector<KGraphic *> graphics;
  auto saved = [&](KGraphic *g) {
    KImage image;
    readSaved(g, "d3d11_array_switch.png", &image);
    return std::vector<uint32_t>(image._lpPixels, image._lpPixels + (size_t)image._nWidth * image._nHeight);
  };
  for (size_t i = 0; i < nCases; i++) {
    const Case &c = cases[i];
    KGraphic *g = newGraphic();
    graphics.push_back(g);
    if (c.bKey) g->setColorKey(true, (nKeyed >> 16) & 0xff, (nKeyed >> 8) & 0xff, nKeyed & 0xff);
    ASSERT_TRUE(g->makePictureFromArray(arrays[i].data(), 300, 200, c.bTrueColor, c.bAlpha, c.bSplice, nullptr))
        << c.lpszWhat;
    before[i] = saved(g);
    for (uint32_t &nPixel : arrays[i]) nPixel ^= 0x80ffffffu;
  }
  toggleTwice();
  for (size_t i = 0; i < nCases; i++) EXPECT_TRUE(saved(graphics[i]) == before[i]) << cases[i].lpszWhat;
  graphics[0]->updatePictureFromArray();
  std::vector<uint32_t> after = saved(graphics[0]);
  for (size_t i = 0; i < after.size(); i++)
    ASSERT_EQ(after[i] & 0xffffff, arrays[0][i] & 0xffffff) << "pixel " << i << " read again";
}

TEST_F(D3D11Graphic, OpenTargetsAreEndedAtTheFlipOncePerTarget) {
  // Five begins: the stack keeps the four newest, each ended once.
  KGraphic *targets[5];
  for (KGraphic *&t : targets) {
    t = newGraphic();
    ASSERT_TRUE(t->makeRenderTarget(32, 32, true, true, false));
  }
  LogCapture log;
  for (KGraphic *t : targets) t->beginRenderToTarget();
  EXPECT_EQ(KGraphicD3D11::_targets.depth(), 4);
  _lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(log.count("D3D11: missing endRenderToTarget"), 4) << log.text();
  EXPECT_EQ(KGraphicD3D11::_targets.depth(), 0);
  EXPECT_FALSE(window()->_bRenderingToTarget);
  _lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(log.count("D3D11: missing endRenderToTarget"), 4);
}

TEST_F(D3D11Graphic, ATargetIsMadeAgainAfterASwitchAndDrawsInto) {
  KGraphic *target = newGraphic();
  ASSERT_TRUE(target->makeRenderTarget(100, 30, true, false, false));
  EXPECT_FALSE(target->isRenderTargetLost());
  toggleTwice();
  // Its contents went with the device objects; it takes drawing again.
  EXPECT_TRUE(target->isRenderTargetLost());
  EXPECT_EQ(target->getWidth(), 100.0f);
  target->beginRenderToTarget();
  target->fillRect(0, 0, 100, 30, 0, 1, 0, 1);
  target->endRenderToTarget();
  clear(0x000000);
  target->blitRect(0, 0, 100, 30, 10, 10, false, false);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(10, 10), 0x00ff00u);
  EXPECT_EQ(b.at(109, 39), 0x00ff00u);
  EXPECT_EQ(b.at(110, 40), 0u);
}

// A picture of one texture is written whole through a discarding map; the
// pieces of a spliced one share textures and keep the default road.
TEST_F(D3D11Graphic, SingleTexturePicturesAreDynamicAndSplicedOnesAreNot) {
  auto usageOf = [](KGraphic *g) {
    ID3D11ShaderResourceView *lpView = (ID3D11ShaderResourceView *)g->_textures[0].lpTexture;
    D3D11_TEXTURE2D_DESC desc = {};
    if (!lpView) return (D3D11_USAGE)-1;
    ID3D11Resource *lpResource = nullptr;
    lpView->GetResource(&lpResource);
    static_cast<ID3D11Texture2D *>(lpResource)->GetDesc(&desc);
    lpResource->Release();
    return desc.Usage;
  };
  RefPicture picture = patternPicture(48, 40);
  KGraphic *single = make(picture), *spliced = make(picture, false, true);
  EXPECT_EQ(usageOf(single), D3D11_USAGE_DYNAMIC);
  EXPECT_EQ(usageOf(spliced), D3D11_USAGE_DEFAULT);
  EXPECT_EQ(countDrawnMismatches(spliced, picture), 0);
  // Made again every frame, the same texture takes each frame whole.
  for (int nFrame = 0; nFrame < 3; nFrame++) {
    for (uint32_t &n : picture.rgba) n ^= 0x00302010u;
    ASSERT_TRUE(single->makePictureFromArray(picture.rgba.data(), 48, 40, true, false, false, nullptr));
    EXPECT_EQ(countDrawnMismatches(single, picture), 0) << nFrame;
  }
  EXPECT_EQ(usageOf(single), D3D11_USAGE_DYNAMIC);
}

TEST_F(D3D11Graphic, LoaderThreadsDecodeWhileTheMainThreadDrawsAndSwitches) {
  RefPicture picture = patternPicture(48, 40);
  KGraphic *saved = make(picture);
  std::string path = workFile("d3d11_loader_threads.png");
  ASSERT_TRUE(saved->savePicture(path.c_str(), K_IMAGE_PNG));
  // Each thread makes, decodes and deletes graphics, and leaves its last
  // decode for the main thread to upload.
  const int kRounds = 40;
  KGraphic *kept[2] = {nullptr, nullptr};
  std::atomic<int> nDecoded(0);
  std::vector<std::thread> loaders;
  for (int t = 0; t < 2; t++) {
    loaders.emplace_back([&, t]() {
      for (int i = 0; i < kRounds; i++) {
        KGraphic *g = KQEL::createKGraphic();
        if (g->loadPicture(path.c_str(), true, false, false, K_LOAD_DECODE, nullptr)) nDecoded++;
        if (i + 1 < kRounds)
          delete g;
        else
          kept[t] = g;
      }
    });
  }
  for (int nFrame = 0; nFrame < 30; nFrame++) {
    clear(0x000000);
    saved->blitRect(0, 0, 48, 40, 0, 0, false, false);
    _lpWindow->flipBackBuffer(false, true);
    if (nFrame == 1 || nFrame == 20) toggleTwice();
  }
  for (std::thread &loader : loaders) loader.join();
  EXPECT_EQ(nDecoded.load(), 2 * kRounds);
  for (KGraphic *g : kept) {
    ASSERT_NE(g, nullptr);
    _graphics.push_back(g);
    ASSERT_TRUE(g->loadPicture(path.c_str(), true, false, false, K_LOAD_UPLOAD, nullptr));
    EXPECT_EQ(countDrawnMismatches(g, picture), 0);
  }
  EXPECT_EQ(countDrawnMismatches(saved, picture), 0);
}

}  // namespace
