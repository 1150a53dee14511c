// OpenGL in the pixel suite: its own read-back of the back buffer. The
// window's scenes run; the scenes that blit pictures, draw shapes and
// batches or render into targets wait for the back end's textures.
#include "gl_harness.h"
#include "tests/render/renderer_scene.h"

namespace {
BackBuffer readBack(KWindow *lpWindow) { return readGLBackBuffer(static_cast<KWindowGL *>(lpWindow)); }
const char kNoTextures[] = "its textures, drawing, batch and render targets are not built yet";
}  // namespace

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = {K_OPENGL, "OpenGL", "OpenGL: ", readBack,
                                         {{"RendererBlit", kNoTextures},
                                          {"RendererShape", kNoTextures},
                                          {"RendererBatch", kNoTextures},
                                          {"RendererTarget", kNoTextures}}};
  return renderer;
}
