// A scene's pictures on a real Direct3D 9 device under Wine: loaded by the
// loader thread, uploaded by the main thread, drawn and read back. The same
// pictures from the game folder and from an archive draw the same pixels,
// which match ImageMagick's own decoding of the background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "image/KImage.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "render/KGraphic.h"
#include "resource/KResource.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/reference_raster.h"
#include "tests/support/test_files.h"

namespace {

const int kWidth = 64, kHeight = 48;  // the background
const int kAtlasWidth = 32, kAtlasHeight = 16;  // the JPEG atlas with its alpha file

// A file the scene cannot do without fails the test instead of showing a box.
class DevicePlayer : public CPlayer {
public:
  void abortOnFile(const char *lpszPath) override { ADD_FAILURE() << "missing " << lpszPath; }
};

class SceneD3D9 : public testing::Test {
protected:
  void SetUp() override {
    KImage::registerHandlers();
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
    // The factory makes Direct3D 9 graphics from here on.
    delete KQEL::createKWindow(K_DIRECTX9);
    lpWindow = openWindow(800, 600, false);
    ASSERT_NE(lpWindow, nullptr);
    lpPlayer = new DevicePlayer();
    lpPlayer->getGraphics()->setBaseFolder(KMiscTools::makeFilePath("data/graphics"));
  }
  void TearDown() override {
    delete lpPlayer;
    KResource::cleanup();
    KResource::createDirectArchive();
    delete lpWindow;
  }

  // The picture drawn at (10, 10) over blue, read back as 0xRRGGBB pixels.
  std::vector<uint32_t> draw(KGraphic *lpGraphic, int nWidth, int nHeight) {
    lpWindow->setClearColor(0, 0, 1, 1);
    lpWindow->setWorldView(0, 0, 0, 1, true);
    lpGraphic->blitRectBlendedF(0, 0, (float)nWidth, (float)nHeight, 10, 10, false, false);
    BackBuffer b = readBackBuffer(lpWindow);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < nHeight; y++)
      for (int x = 0; x < nWidth; x++) pixels.push_back(b.at(10 + x, 10 + y));
    return pixels;
  }

  KWindowD3D9 *lpWindow = nullptr;
  CPlayer *lpPlayer = nullptr;
};

TEST_F(SceneD3D9, AnArchivedSceneDrawsTheSamePixelsAsTheFolder) {
  ASSERT_EQ(KResource::addArchive(KMiscTools::makeFilePath("pak/data.pak")), 0);
  CScene *lpFolder = lpPlayer->requestScene("plaza");
  lpPlayer->finishSceneLoad(lpFolder);
  CScene *lpArchived = lpPlayer->requestScene("crate");
  lpPlayer->finishSceneLoad(lpArchived);
  ASSERT_EQ(lpFolder->nLoadState.load(), CSCENE_FINISHED);
  ASSERT_EQ(lpArchived->nLoadState.load(), CSCENE_FINISHED);

  std::vector<uint32_t> folder = draw(lpFolder->lpBackground, kWidth, kHeight);
  EXPECT_EQ(draw(lpArchived->lpBackground, kWidth, kHeight), folder);
  // Against ImageMagick's decoding of the same JPEG.
  std::string reference = readFile(KMiscTools::makeFilePath("data/ref/background.rgba"));
  ASSERT_EQ(reference.size(), (size_t)kWidth * kHeight * 4);
  int nWrong = 0;
  for (int i = 0; i < kWidth * kHeight; i++) {
    const unsigned char *p = (const unsigned char *)reference.data() + i * 4;
    uint32_t nExpected = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    if (colourDistance(folder[i], nExpected) > 3 && nWrong++ < 3)
      ADD_FAILURE() << i % kWidth << "," << i / kWidth << ": " << std::hex << folder[i] << " for " << nExpected;
  }

  // The JPEG atlas with its JEM alpha file: drawn on the left half only.
  std::vector<uint32_t> atlas = draw(lpFolder->lpAtlases[1], kAtlasWidth, kAtlasHeight);
  EXPECT_EQ(draw(lpArchived->lpAtlases[1], kAtlasWidth, kAtlasHeight), atlas);
  EXPECT_NE(atlas[0], 0x0000ffu);
  EXPECT_EQ(atlas[kAtlasWidth - 1], 0x0000ffu);
}

}  // namespace
