/*
 * Gives the element tree's tests a renderer table whose factories return recording objects, or
 * null once the flag is off, and a fixture that builds a tree on such a window. Its teardown
 * checks that elements, graphics and batches are all gone.
 */
#include "tests/ui/ui_test_support.h"

#include "core/KQEL.h"

std::vector<DrawCall> g_drawCalls;
int RecordingGraphic::nLive = 0;
int RecordingBatch::nLive = 0;

namespace {
bool g_bRecording = true;

// The renderer of the element tree's test programs: no back end is linked.
const KRendererTable g_recordingRenderer = {
    [](Erenderer, bool, bool) -> KWindow * { return g_bRecording ? new RecordingWindow(800, 600) : nullptr; },
    [](Erenderer) -> KGraphic * { return g_bRecording ? new RecordingGraphic : nullptr; },
    [](Erenderer) -> KBatch * { return g_bRecording ? new RecordingBatch : nullptr; },
    [](Erenderer) -> KPixelShader * { return g_bRecording ? new KPixelShaderPlaceholder : nullptr; },
};
// Registers the table during static initialisation; the comma expression only gives the constant a
// value.
const bool g_bRegistered = (KQEL::registerRenderers(&g_recordingRenderer), true);
}  // namespace

void useRecordingRenderer(bool bRecording) {
  KQEL::registerRenderers(&g_recordingRenderer);
  g_bRecording = bRecording;
}

void UITree::SetUp() {
  useRecordingRenderer(true);
  window = new RecordingWindow(800, 600);
  KUIElement::initialize(window);
  ASSERT_NE(KUIElement::getRootElement(), nullptr);
}

void UITree::TearDown() {
  // The live counts mean something only after this call, and the window goes last because the tree
  // was initialised with it.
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
