// An image from a PNG made by ImageMagick and a text element in DejaVu Sans,
// both built by a script with a game object's caches and drawn by the
// script's KUIElement_blitAll on a real Direct3D 9 device; the image's hit
// mask and the text shader on that device.
#include <gtest/gtest.h>

#include <string>

#include "core/KMiscTools.h"
#include "lua.h"
#include "resource/KResource.h"
#include "tests/bindings/test_rows.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/build_paths.h"
#include "tests/ui/draw_d3d9_support.h"
#include "tests/ui/test_game.h"
#include "text/KTrueText.h"

namespace {

int channel(uint32_t nPixel, int nShift) { return (int)(nPixel >> nShift & 0xff); }

class ClassesD3D9 : public D3D9Tree {
protected:
  void SetUp() override {
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
    D3D9Tree::SetUp();
    lpGame = new TestGame();
    lpGame->getGraphics()->setBaseFolder(BINDINGS_FIXTURES);
    lpGame->getFonts()->setBaseFolder("Z:/usr/share/fonts/truetype/dejavu");
    L = openTestState();
  }
  void TearDown() override {
    lua_close(L);
    D3D9Tree::TearDown();
    EXPECT_EQ(lpGame->getGraphics()->getCount(), 0);
    EXPECT_EQ(lpGame->getFonts()->getCount(), 0);
    lpGame->getGraphics()->clear();
    lpGame->getFonts()->clear();
    delete lpGame;
    KTrueText::cleanup();
  }

  lua_State *L = nullptr;
  TestGame *lpGame = nullptr;
};

TEST_F(ClassesD3D9, AScriptsImageAndTextDrawWhereTheyArePlaced) {
  ASSERT_EQ(runLua(L, "local root = KUIElement_getRootElement() "
                      "img = KUIImage(root, 40, 30, 'picture', nil, 'gradient.png') "
                      "txt = KUIText(root, 200, 100, 'label', 'Hello', 'DejaVuSans.ttf', 32) txt:setTextColor(0, 1, 0, 1) "
                      "return img:getCurrentVisual(), img:getFrameCount(), img:getWidth(), txt:getWidth() > 50, "
                      "txt:getHeight() > 20"),
            "ok: default, 1, 32, true, true");
  window->setWorldView(0, 0, 0, 1, true);
  ASSERT_EQ(runLua(L, "KUIElement_blitAll(0)"), "ok");
  BackBuffer buffer = readBackBuffer(window);

  // Red whose alpha falls from opaque at the left to clear at the right,
  // over black.
  for (int32_t y : {31, 45, 60}) {
    EXPECT_GT(channel(buffer.at(41, y), 16), 230) << y;
    EXPECT_LT(channel(buffer.at(56, y), 16), 160) << y;
    EXPECT_GT(channel(buffer.at(56, y), 16), 90) << y;
    EXPECT_LT(channel(buffer.at(71, y), 16), 20) << y;
    EXPECT_EQ(buffer.at(41, y) & 0xffff, 0u) << y;
  }
  EXPECT_EQ(buffer.at(39, 45), 0u);
  EXPECT_EQ(buffer.at(41, 63), 0u);

  // The text's green coverage lies in its box and nowhere else.
  int32_t nBoxW = (int32_t)lpGame->getFonts()->getHead()->_lpFont->getStringWidth("Hello", 0, 1, -1, nullptr, true);
  int nInside = 0, nOutside = 0;
  for (int32_t y = 0; y < 300; y++)
    for (int32_t x = 150; x < 450; x++) {
      bool bInBox = x >= 200 && x < 200 + nBoxW + 2 && y >= 100 && y < 100 + 40;
      if (channel(buffer.at(x, y), 8) > 64) (bInBox ? nInside : nOutside)++;
    }
  EXPECT_GT(nInside, 150);
  EXPECT_EQ(nOutside, 0);
  ASSERT_EQ(runLua(L, "img, txt = nil collectgarbage()"), "ok");
}

TEST_F(ClassesD3D9, FileConstructorsMasksAndTheTextShader) {
  for (const auto &one : std::vector<std::pair<const char *, const char *>>{
           // At 7 arguments a number then a name is a sequence, a name then a number an image with a hit mask.
           {"local root = KUIElement_getRootElement() masked = KUIImage(root, 0, 0, 'm', 'v', 'gradient.png', 128) "
            "return masked:checkMask(1, 16), masked:checkMask(30, 16), masked:getCurrentVisual()",
            "ok: true, false, v"},
           {"local s = KUIImage(KUIElement_getRootElement(), 0, 0, 's', 'walk', 3, 'anim_1.png') "
            "return s:getFrameCount(), s:getCurrentVisual(), s:isVisualAnimating('walk')",
            "ok: 3, walk, false"},
           {"local s = KUIImage(KUIElement_getRootElement(), 0, 0, 's', 'run', 0, 'anim_1.png', 20, false, true) "
            "local v = KUIImageVisual() s:getVisualData('run', v) return s:getFrameCount(), v.fFrameDuration, v.bGoForward, v.bLoops",
            "ok: 3, 20, false, true"},
           // A mask read from the image serves a frame of its size only.
           {"local r = KUIImageFrame() masked:getFrameData(0, r) masked:setFrameGraphic(1, r.lpGraphic, 0, 0, 32, 32, r.lpHitMask) "
            "masked:setFrameGraphic(2, r.lpGraphic, 0, 0, 32, 32, r.lpHitMask, 64, 64) local a, b = KUIImageFrame(), KUIImageFrame() "
            "masked:getFrameData(1, a) masked:getFrameData(2, b) return swig_type(a.lpHitMask), b.lpHitMask",
            "ok: unsigned char *, nil"},
           {"local t = KUIText(KUIElement_getRootElement()) return t:enableTextShader(true), t:enableTextShader(false)",
            "ok: true, true"},
           {"masked = nil collectgarbage()", "ok"},
       })
    EXPECT_EQ(runLua(L, one.first), one.second) << one.first;
}

}  // namespace
