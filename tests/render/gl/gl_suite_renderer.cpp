// OpenGL in the pixel suite: its own read-back of the back buffer, the frame
// as presented through the before-swap seam, an ARB fragment program. The
// scenes that draw into alpha render targets are left out: under the virtual
// display an alpha pbuffer either dies with an X BadMatch or keeps no alpha
// (gl_graphic_tests draw into RGB targets instead).
#include "gl_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readGLBackBuffer(static_cast<KWindowGL *>(lpWindow)); }
const char kAlphaPbuffer[] = "an alpha pbuffer does not draw under the virtual display";

BackBuffer g_presented;
void readBeforeSwap(KWindowGL *lpWindow) { g_presented = readGLBackBuffer(lpWindow); }
BackBuffer flipAndReadPresented(KWindow *lpWindow) {
  g_presented = BackBuffer();
  KWindowGL::_seams.lpBeforeSwap = readBeforeSwap;
  lpWindow->flipBackBuffer(false, false);
  KWindowGL::_seams.lpBeforeSwap = nullptr;
  return g_presented;
}

const char kScaleShader[] =
    "!!ARBfp1.0\n"
    "PARAM scale = {1, 0.50196078, 0.25098039, 1};\n"
    "TEMP texel;\n"
    "TEX texel, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL result.color, texel, scale;\n"
    "END\n";

void checkOpened(KWindow *lpWindow, const std::string &log) {
  EXPECT_EQ(KWindowGL::_lpCurrent, lpWindow);
  // Mesa renders in software, yet not through the system's generic driver.
  EXPECT_EQ(log.find("OpenGL: driver seems to do software rendering"), std::string::npos) << log;
  int32_t nMaxWidth = 0, nMaxHeight = 0;
  EXPECT_TRUE(lpWindow->getMaxTextureSize(nMaxWidth, nMaxHeight));
  EXPECT_GE(nMaxWidth, 2048);
  EXPECT_EQ(nMaxWidth, nMaxHeight);
  EXPECT_NE(g_glEntryPoints.glBlendFuncSeparate, nullptr);
  EXPECT_EQ(lpWindow->getVidMem(), -1);
}
void checkEnded(const std::string &) { EXPECT_EQ(KWindowGL::_lpCurrent, nullptr); }

SuiteRenderer makeRenderer() {
  SuiteRenderer renderer = {K_OPENGL, "OpenGL", "OpenGL: ", readBack,
                            {{"RendererTarget.DrawingIntoATargetAndBlittingIt", kAlphaPbuffer},
                             {"RendererTarget.NestingClearingAndEnding", kAlphaPbuffer}},
                            flipAndReadPresented,
                            {kScaleShader, (int32_t)(sizeof(kScaleShader) - 1)}};
  renderer.lpCheckOpened = checkOpened;
  renderer.lpCheckEnded = checkEnded;
  return renderer;
}
}  // namespace

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = makeRenderer();
  return renderer;
}
