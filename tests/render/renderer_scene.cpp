#include "tests/render/renderer_scene.h"

#include "core/KQEL.h"
#include "image/KImage.h"

void RendererScene::SetUp() {
  const SuiteRenderer &renderer = suiteRenderer();
  if (!renderer.lpReadBack) GTEST_SKIP() << renderer.lpszName << " is still a placeholder";
  const testing::TestInfo *lpTest = testing::UnitTest::GetInstance()->current_test_info();
  std::string fixture = lpTest->test_suite_name(), scene = fixture + "." + lpTest->name();
  for (const auto &unsupported : renderer.unsupported)
    if (unsupported.first == fixture || unsupported.first == scene)
      GTEST_SKIP() << renderer.lpszName << " does not support " << unsupported.first << ": " << unsupported.second;
  KImage::registerHandlers();
  // The factory makes this renderer's graphics from here on (the pointer's picture among them).
  _lpWindow = KQEL::createKWindow(renderer.eRenderer, false, _bStencil);
  ASSERT_NE(_lpWindow, nullptr);
  g_events = EventLog();
  _lpWindow->setQELCallBack(recordEvent);
  ASSERT_TRUE(_lpWindow->createGameWindow(800, 600, 32, true, "renderer test"));
  SetForegroundWindow((HWND)_lpWindow->getWindowHandle());
  pumpMessages(50);
}

void RendererScene::TearDown() {
  for (KGraphic *lpGraphic : _graphics) delete lpGraphic;
  delete _lpWindow;
}

void RendererScene::clear(uint32_t nRGB) {
  _lpWindow->setClearColor((float)((nRGB >> 16) & 255) / 255.0f, (float)((nRGB >> 8) & 255) / 255.0f,
                           (float)(nRGB & 255) / 255.0f, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
}

KGraphic *RendererScene::newGraphic() {
  KGraphic *lpGraphic = KQEL::createKGraphic();
  EXPECT_NE(lpGraphic, nullptr);
  _graphics.push_back(lpGraphic);
  return lpGraphic;
}

KGraphic *RendererScene::make(const RefPicture &picture, bool bAlpha, bool bSplice) {
  KGraphic *lpGraphic = newGraphic();
  EXPECT_TRUE(lpGraphic->makePictureFromArray(picture.rgba.data(), picture.nWidth, picture.nHeight, true, bAlpha,
                                              bSplice, nullptr));
  return lpGraphic;
}

void RendererScene::solidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (!_lpShapes) _lpShapes = newGraphic();
  _lpShapes->fillRect(fX1, fY1, fX2, fY2, fR, fG, fB, fA);
}
