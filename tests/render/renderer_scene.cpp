/*
 * Gives each scene its window and graphics and takes them back afterwards. SetUp skips what the
 * renderer cannot run, resets the event log, then reuses the shared window, makes a new one or
 * leaves that to the scene. TearDown frees the graphics and any window that is not shared. The
 * shared window outlives single tests through g_lpSharedWindow, until a scene fails, another kind
 * of scene needs its place or the program's tests end.
 */
#include "tests/render/renderer_scene.h"

#include "core/KQEL.h"
#include "image/KImage.h"

namespace {

// The window the drawing scenes share, ended before a scene makes its own
// and once the last scene has run.
KWindow *g_lpSharedWindow = nullptr;

void endSharedWindow() {
  delete g_lpSharedWindow;
  g_lpSharedWindow = nullptr;
}

class SharedWindowEnd : public testing::Environment {
public:
  void TearDown() override { endSharedWindow(); }
};
// GoogleTest owns and deletes the registered environment.
testing::Environment *const g_lpSharedWindowEnd = testing::AddGlobalTestEnvironment(new SharedWindowEnd);

}  // namespace

void RendererScene::SetUp() {
  const SuiteRenderer &renderer = suiteRenderer();
  if (!renderer.lpReadBack) GTEST_SKIP() << renderer.lpszName << " is still a placeholder";
  const testing::TestInfo *lpTest = testing::UnitTest::GetInstance()->current_test_info();
  std::string fixture = lpTest->test_suite_name(), scene = fixture + "." + lpTest->name();
  for (const auto &unsupported : renderer.unsupported)
    if (unsupported.first == fixture || unsupported.first == scene)
      GTEST_SKIP() << renderer.lpszName << " does not support " << unsupported.first << ": " << unsupported.second;
  KImage::registerHandlers();
  g_events = EventLog();
  if (_bOwnCreation) {
    endSharedWindow();
    return;
  }
  if (_bShared && g_lpSharedWindow) {
    _lpWindow = g_lpSharedWindow;
  } else {
    endSharedWindow();
    // The factory makes this renderer's graphics from here on (the pointer's picture among them).
    _lpWindow = KQEL::createKWindow(renderer.eRenderer, false, _bStencil);
    ASSERT_NE(_lpWindow, nullptr);
    // Stored before the game window is made: if that fails, TearDown sees the shared window and
    // ends it once. An unshared window leaves the global null.
    if (_bShared) g_lpSharedWindow = _lpWindow;
    _lpWindow->setQELCallBack(recordEvent);
    ASSERT_TRUE(madeGameWindow(_lpWindow, 800, 600, true, "renderer test"));
  }
  SetForegroundWindow((HWND)_lpWindow->getWindowHandle());
  pumpMessages(50);
}

void RendererScene::TearDown() {
  // This list also holds _lpShapes, which therefore needs no delete of its own.
  for (KGraphic *lpGraphic : _graphics) delete lpGraphic;
  // TearDown runs after a skip too; _lpWindow is then null, and a shared window stays open for the
  // next scene.
  if (_lpWindow != g_lpSharedWindow)
    delete _lpWindow;
  else if (HasFailure())
    endSharedWindow();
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
  // Made on first use and kept for the scene; GoogleTest builds a new fixture object per test, so
  // the pointer starts null each time.
  if (!_lpShapes) _lpShapes = newGraphic();
  _lpShapes->fillRect(fX1, fY1, fX2, fY2, fR, fG, fB, fA);
}
