// Elements that a script arranges, masks and clips, drawn by the script's
// KUIElement_blitAll on a real Direct3D 9 device: the back buffer matches
// the same calls made from C++, and both match the expected picture.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "tests/bindings/test_rows.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/d3d9/d3d9_textures.h"
#include "tests/ui/draw_d3d9_support.h"

namespace {

const uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u;

// Pictures made in C++ (scripts cannot draw on their own), placed nowhere yet.
struct Pictures {
  PictureElement *lpMask, *lpMasked, *lpClipped;
};

class ElementsD3D9 : public D3D9Tree {
protected:
  void SetUp() override {
    D3D9Tree::SetUp();
    L = openTestState();
    // Opaque left half, clear right half: the mask keeps the left half.
    std::vector<uint32_t> halves(16 * 16, 0x00ffffffu);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 8; x++) halves[y * 16 + x] = 0xffffffffu;
    lpHalves = keep(makeGraphic(halves, 16, 16));
    lpRed = keep(solid(kRed));
    lpGreen = keep(solid(kGreen));
  }
  void TearDown() override {
    lua_close(L);
    D3D9Tree::TearDown();
  }
  Pictures makePictures() {
    Pictures pictures = {new PictureElement(nullptr, lpHalves, 0, 0, 80, 80), new PictureElement(nullptr, lpRed, 0, 0, 200, 200),
                         new PictureElement(nullptr, lpGreen, 0, 0, 300, 300)};
    for (auto global : {std::make_pair("mask", pictures.lpMask), std::make_pair("masked", pictures.lpMasked),
                        std::make_pair("clipped", pictures.lpClipped)}) {
      SWIG_Lua_NewPointerObj(L, global.second, swig_types[kType_p_KUIElement], 0);
      lua_setglobal(L, global.first);
    }
    return pictures;
  }
  BackBuffer drawnBy(const std::function<void()> &draw) {
    window->setWorldView(0, 0, 0, 1, true);
    draw();
    return readBackBuffer(window);
  }

  lua_State *L = nullptr;
  KGraphic *lpHalves = nullptr, *lpRed = nullptr, *lpGreen = nullptr;
};

TEST_F(ElementsD3D9, AScriptsMaskAndClipDrawAsTheSameCallsFromCpp) {
  Pictures cpp = makePictures();
  KUIElement *lpClip = new KUIElement(root);
  cpp.lpMask->setParentElement(root);
  cpp.lpMask->setPosition(100, 100);
  cpp.lpMask->setAsStencilMask(true, 0.01f, false);
  cpp.lpMasked->setParentElement(cpp.lpMask);
  cpp.lpMasked->setPosition(-50, -50);
  lpClip->setAsContainer(true);
  lpClip->enableScreenSpaceClipping(true, 300, 100, 400, 200);
  cpp.lpClipped->setParentElement(lpClip);
  cpp.lpClipped->setPosition(250, 50);
  BackBuffer fromCpp = drawnBy([] { KUIElement::blitAll(0); });
  delete cpp.lpMask;
  delete lpClip;

  makePictures();
  ASSERT_EQ(runLua(L, "local root = KUIElement_getRootElement() clip = KUIElement(root) "
                      "mask:setParentElement(root) mask:setPosition(100, 100) mask:setAsStencilMask(true) "
                      "masked:setParentElement(mask) masked:setPosition(-50, -50) "
                      "clip:setAsContainer(true) clip:enableScreenSpaceClipping(true, 300, 100, 400, 200) "
                      "clipped:setParentElement(clip) clipped:setPosition(250, 50)"),
            "ok");
  BackBuffer fromScript = drawnBy([this] { ASSERT_EQ(runLua(L, "KUIElement_blitAll(0)"), "ok"); });

  ASSERT_EQ(fromScript.pixels.size(), fromCpp.pixels.size());
  size_t nDiffering = 0;
  for (size_t i = 0; i < fromCpp.pixels.size(); i++) nDiffering += (fromCpp.pixels[i] & 0xffffff) != (fromScript.pixels[i] & 0xffffff);
  EXPECT_EQ(nDiffering, 0u);
  // The masked red shows only over the mask's opaque left half (100..140),
  // the green only inside the clip (300..400 x 100..200).
  for (const BackBuffer *lpBuffer : {&fromCpp, &fromScript}) {
    const BackBuffer &b = *lpBuffer;
    EXPECT_EQ(b.at(110, 150), 0xff0000u);
    EXPECT_EQ(b.at(135, 170), 0xff0000u);
    EXPECT_EQ(b.at(150, 150), 0u);
    EXPECT_EQ(b.at(90, 150), 0u);
    EXPECT_EQ(b.at(110, 190), 0u);
    EXPECT_EQ(b.at(310, 110), 0x00ff00u);
    EXPECT_EQ(b.at(395, 195), 0x00ff00u);
    EXPECT_EQ(b.at(405, 150), 0u);
    EXPECT_EQ(b.at(350, 205), 0u);
    EXPECT_EQ(b.at(290, 150), 0u);
  }
  ASSERT_EQ(runLua(L, "mask, masked, clipped, clip = nil collectgarbage()"), "ok");
}

}  // namespace
