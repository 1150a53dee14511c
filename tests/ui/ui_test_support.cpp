#include "tests/ui/ui_test_support.h"

#include "core/KQEL.h"

std::vector<DrawCall> g_drawCalls;
int RecordingGraphic::nLive = 0;
int RecordingBatch::nLive = 0;

namespace {
bool g_bRecording = true;
KWindow *g_lpGameWindow = nullptr;
}  // namespace

void useRecordingRenderer(bool bRecording) { g_bRecording = bRecording; }

// The renderer factories of the test programs: no back end is linked.
Erenderer KQEL::_renderer = K_SOFT;
KWindow *KQEL::createKWindow(Erenderer renderer, bool bDepthBuffer, bool bStencilBuffer) {
  g_lpGameWindow = g_bRecording ? new RecordingWindow(800, 600) : nullptr;
  return g_lpGameWindow;
}
KGraphic *KQEL::createKGraphic() { return g_bRecording ? new RecordingGraphic : nullptr; }
KBatch *KQEL::createKBatch() { return g_bRecording ? new RecordingBatch : nullptr; }
KPixelShader *KQEL::createKPixelShader() { return g_bRecording ? new KPixelShaderPlaceholder : nullptr; }
KWindow *KQEL::getGameWindow() { return g_lpGameWindow; }

void UITree::SetUp() {
  useRecordingRenderer(true);
  window = new RecordingWindow(800, 600);
  KUIElement::initialize(window);
  ASSERT_NE(KUIElement::getRootElement(), nullptr);
}

void UITree::TearDown() {
  KUIElement::cleanup();
  EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
  EXPECT_EQ(KUIElement::getRootElement(), nullptr);
  EXPECT_EQ(RecordingGraphic::nLive, 0);
  EXPECT_EQ(RecordingBatch::nLive, 0);
  delete window;
}

void runFrames(int nFrames) {
  for (int i = 0; i < nFrames; i++) KUIElement::moveAll();
}
