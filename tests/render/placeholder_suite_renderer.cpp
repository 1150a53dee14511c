// A renderer still a placeholder in the pixel suite: no read-back yet, so
// every scene is skipped. The program is compiled once per such renderer
// with SUITE_RENDERER, SUITE_RENDERER_NAME and SUITE_RENDERER_PREFIX; the
// back end's own file, with its read-back, takes this one's place when it
// lands.
#include "tests/render/renderer_scene.h"

const SuiteRenderer &suiteRenderer() {
  static const SuiteRenderer renderer = {SUITE_RENDERER, SUITE_RENDERER_NAME, SUITE_RENDERER_PREFIX, nullptr, {}};
  return renderer;
}
