// OpenGL in the pixel suite: its own read-back of the back buffer. The
// scenes that draw into alpha render targets are left out: under the virtual
// display an alpha pbuffer either dies with an X BadMatch or keeps no alpha
// (gl_graphic_tests draw into RGB targets instead).
#include "gl_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readGLBackBuffer(static_cast<KWindowGL *>(lpWindow)); }
const char kAlphaPbuffer[] = "an alpha pbuffer does not draw under the virtual display";
}  // namespace

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = {K_OPENGL, "OpenGL", "OpenGL: ", readBack,
                                         {{"RendererTarget.DrawingIntoATargetAndBlittingIt", kAlphaPbuffer},
                                          {"RendererTarget.NestingClearingAndEnding", kAlphaPbuffer}}};
  return renderer;
}
