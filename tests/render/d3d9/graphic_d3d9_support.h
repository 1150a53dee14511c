#ifndef GRAPHIC_D3D9_SUPPORT_H
#define GRAPHIC_D3D9_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/KImage.h"

#include "d3d9_harness.h"
#include "render/d3d9/KGraphicD3D9.h"

// A window for graphic tests: 800 x 600 windowed, every format on offer
// again after each test (tests take formats away through the window's flags).
class D3D9Graphic : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Clears the back buffer to an opaque colour (0xRRGGBB) in the default view.
  void clear(uint32_t nRGB);
  static RefPicture pattern(int32_t w, int32_t h, uint32_t nAlpha = 255) { return patternPicture(w, h, nAlpha); }
  // A graphic freed after the test.
  KGraphicD3D9 *newGraphic();
  // A graphic made from the picture's pixels.
  KGraphicD3D9 *make(const RefPicture &picture, bool bAlpha = false, bool bSplice = false);
  // Texels of texture entry nIndex read back as w x h pixels.
  std::vector<uint32_t> readTexels(KGraphicD3D9 *lpGraphic, int32_t w, int32_t h, int32_t nIndex = 0);

  KWindowD3D9 *_lpWindow = nullptr;
  std::vector<KGraphicD3D9 *> _graphics;
  bool _savedTextureFormats[K_PROBED_FORMAT_COUNT];
  bool _savedNonSquare = false;
};

#endif
