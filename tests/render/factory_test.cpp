/*
 * Checks the factory in KQEL and the bookkeeping that windows, batches and shaders share, across
 * four renderer back ends. Creating a window selects the renderer, and the graphics, batches and
 * shaders made afterwards follow that choice even once the window is deleted, which is why some
 * tests create a window only to delete it at once. The renderer choice, the game window, the
 * current window and the instance lists are static and outlast a test, so each test creates its
 * own window first and deletes what it made.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <typeinfo>

#include "tests/support/log_capture.h"
#include "core/KQEL.h"
#include "render/KBatch.h"
#include "render/KGraphic.h"
#include "render/KPixelShader.h"
#include "render/KWindow.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KWindowD3D11.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KWindowD3D.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
#include "render/gl/KBatchGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"
#include "tests/resource/resource_test_support.h"

namespace {

// What each renderer type must produce, and the log prefix of its back end.
struct Renderer {
  Erenderer nType;
  // References, because type_info cannot be copied; the objects typeid refers to live until the
  // program ends.
  const std::type_info &window, &graphic, &batch, &shader;
  const char *lpszPrefix;
};
// K_SOFT has no row, since the factory gives null for it. The tests that loop over the renderers
// take their cases from here.
const Renderer g_renderers[] = {
    {K_DIRECTX, typeid(KWindowD3D), typeid(KGraphicD3D), typeid(KBatchD3D), typeid(KPixelShaderD3D), "D3D8: "},
    {K_OPENGL, typeid(KWindowGL), typeid(KGraphicGL), typeid(KBatchGL), typeid(KPixelShaderGL), "OpenGL: "},
    {K_DIRECTX9, typeid(KWindowD3D9), typeid(KGraphicD3D9), typeid(KBatchD3D9), typeid(KPixelShaderD3D9), "D3D9: "},
    {K_DIRECTX11, typeid(KWindowD3D11), typeid(KGraphicD3D11), typeid(KBatchD3D11), typeid(KPixelShaderD3D11),
     "D3D11: "},
};

// typeid on a dereferenced base pointer gives the object's real class, so a factory that mixed up
// two back ends would fail here although the pointers are valid.
TEST(RendererFactory, EachTypeMakesItsBackEndAndRecordsTheGameWindow) {
  for (const Renderer &r : g_renderers) {
    SCOPED_TRACE(r.lpszPrefix);
    for (int nFlags = 0; nFlags < 4; nFlags++) {
      // Bit 0 is depth and bit 1 is stencil, so nFlags 2 asks for a stencil buffer without a depth
      // buffer.
      bool bDepth = nFlags & 1, bStencil = nFlags & 2;
      KWindow *lpWindow = KQEL::createKWindow(r.nType, bDepth, bStencil);
      ASSERT_NE(lpWindow, nullptr);
      EXPECT_EQ(typeid(*lpWindow), r.window);
      EXPECT_EQ(KQEL::getGameWindow(), lpWindow);
      EXPECT_EQ(KQEL::_renderer, r.nType);
      EXPECT_EQ(lpWindow->_bDepthBuffer, bDepth);
      EXPECT_EQ(lpWindow->_bStencilBuffer, bStencil);
      delete lpWindow;
    }
    // The last window is already deleted; these three rely on the renderer it left selected.
    KGraphic *lpGraphic = KQEL::createKGraphic();
    KBatch *lpBatch = KQEL::createKBatch();
    KPixelShader *lpShader = KQEL::createKPixelShader();
    ASSERT_TRUE(lpGraphic && lpBatch && lpShader);
    EXPECT_EQ(typeid(*lpGraphic), r.graphic);
    EXPECT_EQ(typeid(*lpBatch), r.batch);
    EXPECT_EQ(typeid(*lpShader), r.shader);
    delete lpGraphic;
    delete lpBatch;
    delete lpShader;
  }
}

// A refused type must leave both the renderer and the game window as they were, so that a caller
// can try one type and carry on with the window it has.
TEST(RendererFactory, TypesWithoutBackEndGiveNullAndTouchNothing) {
  KWindow *lpWindow = KQEL::createKWindow(K_OPENGL);
  ASSERT_NE(lpWindow, nullptr);
  // 5 is the first number after K_DIRECTX11, 7 lies further out and -1 lies below the range.
  const int32_t types[] = {K_SOFT, 7, -1, 5};
  for (int32_t nType : types) {
    SCOPED_TRACE(nType);
    EXPECT_EQ(KQEL::createKWindow((Erenderer)nType), nullptr);
    EXPECT_EQ(KQEL::_renderer, K_OPENGL);
    EXPECT_EQ(KQEL::getGameWindow(), lpWindow);
  }
  // The graphics still come from the last window's back end, also once that
  // window is gone; the game window is then none.
  delete lpWindow;
  EXPECT_EQ(KQEL::getGameWindow(), nullptr);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  ASSERT_NE(lpGraphic, nullptr);
  EXPECT_EQ(typeid(*lpGraphic), typeid(KGraphicGL));
  delete lpGraphic;
}

// Only the deletion of the game window itself clears it: deleting an older
// window leaves the newer one recorded.
TEST(RendererFactory, TheGameWindowIsForgottenWhenItIsDeleted) {
  // Both windows exist at once, so a destructor that cleared the record without comparing it with
  // itself would fail after the first deletion.
  KWindow *lpOlder = KQEL::createKWindow(K_OPENGL);
  KWindow *lpNewer = KQEL::createKWindow(K_DIRECTX9);
  ASSERT_TRUE(lpOlder && lpNewer);
  EXPECT_EQ(KQEL::getGameWindow(), lpNewer);
  delete lpOlder;
  EXPECT_EQ(KQEL::getGameWindow(), lpNewer);
  delete lpNewer;
  EXPECT_EQ(KQEL::getGameWindow(), nullptr);
}

// The window is never opened: the setters are checked by reading back the fields they fill, which
// needs no device.
TEST(RendererFactory, NewWindowHasTheCommonDefaults) {
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9, true, false);
  ASSERT_NE(lpWindow, nullptr);
  EXPECT_FALSE(lpWindow->_bFixedAspectRatio);
  EXPECT_FALSE(lpWindow->_bActualWindowedSize);
  EXPECT_EQ(lpWindow->_nActualWindowedWidth, 0);
  EXPECT_EQ(lpWindow->_nActualWindowedHeight, 0);
  EXPECT_EQ(lpWindow->_nMinTextureSize, 512);
  EXPECT_EQ(lpWindow->_nMinVideoMemory, 4194304u);
  EXPECT_EQ(lpWindow->_nRequiredFeatures, 0);
  EXPECT_STREQ(_VAXEL_DEFAULT_TITLE, "Vaxel game");

  lpWindow->setFixedAspectRatio(true);
  // The default video memory of 4194304 equals 4 << 20, so each value passed here differs from its
  // default and a setter that did nothing would show.
  lpWindow->setRequirements(1024, 64u << 20, K_WINDOW_FEATURE_RENDERTARGET);
  lpWindow->setActualWindowedSize(800, 600);
  EXPECT_TRUE(lpWindow->_bFixedAspectRatio);
  EXPECT_EQ(lpWindow->_nMinTextureSize, 1024);
  EXPECT_EQ(lpWindow->_nMinVideoMemory, 64u << 20);
  EXPECT_EQ(lpWindow->_nRequiredFeatures, K_WINDOW_FEATURE_RENDERTARGET);
  EXPECT_TRUE(lpWindow->_bActualWindowedSize);
  EXPECT_EQ(lpWindow->_nActualWindowedWidth, 800);
  EXPECT_EQ(lpWindow->_nActualWindowedHeight, 600);
  EXPECT_TRUE(lpWindow->getAccelerationCap());
  EXPECT_EQ(lpWindow->getScreenScale(), 1.0f);
  delete lpWindow;
}

// Until a back end's device code lands its window fails to open with one
// line, so the game's fall-back from one renderer to another runs.
TEST(RendererFactory, PlaceholderWindowsFailToOpenWithOneLine) {
  for (const Renderer &r : g_renderers) {
    SCOPED_TRACE(r.lpszPrefix);
#ifdef _WIN32
    // Real devices there: their own tests open them.
    if (r.nType == K_DIRECTX9 || r.nType == K_DIRECTX || r.nType == K_OPENGL || r.nType == K_DIRECTX11) continue;
#endif
    // On Windows the check above skips all four renderers, so the rest of the loop body runs on
    // other platforms only.
    KWindow *lpWindow = KQEL::createKWindow(r.nType);
    // Capturing starts after the window is made, so only what createGameWindow logs is counted.
    LogCapture log;
    EXPECT_FALSE(lpWindow->createGameWindow(768, 1024, 32, true));
    std::string text = log.text();
    EXPECT_EQ(log.count(r.lpszPrefix), 1) << text;
    EXPECT_NE(text.find(", ERROR\n"), std::string::npos) << text;
    delete lpWindow;
  }
}

// Gathers a class's instance list into a vector; T needs a static _instances whose forEach passes
// T pointers.
template <class T> std::vector<T *> listed() {
  std::vector<T *> items;
  T::_instances.forEach([&](T *lpItem) { items.push_back(lpItem); });
  return items;
}

// Objects join their class's list when created and leave it when deleted, so the links of their
// neighbours show both.
TEST(RendererFactory, NewBatchesAndShadersJoinTheirListsTail) {
  for (const Renderer &r : g_renderers) {
    SCOPED_TRACE(r.lpszPrefix);
    delete KQEL::createKWindow(r.nType);
    KBatch *lpFirst = KQEL::createKBatch(), *lpSecond = KQEL::createKBatch();
    KPixelShader *lpShader1 = KQEL::createKPixelShader(), *lpShader2 = KQEL::createKPixelShader();
    for (KBatch *lpBatch : {lpFirst, lpSecond}) {
      EXPECT_EQ(lpBatch->_nKind, K_BATCH_NONE);
      EXPECT_EQ(lpBatch->_nCapacity, 0);
      EXPECT_FALSE(lpBatch->isBufferLost());
    }
    EXPECT_EQ(lpSecond->_lpPrev, lpFirst);
    EXPECT_EQ(lpSecond->_lpNext, nullptr);
    EXPECT_EQ(lpShader2->_lpPrev, lpShader1);
    EXPECT_EQ(lpShader2->_lpNext, nullptr);
    delete lpFirst;
    // Null only if lpFirst was the head of the list, which also shows that no batch from an
    // earlier test was still linked.
    EXPECT_EQ(lpSecond->_lpPrev, nullptr);
    delete lpSecond;
    delete lpShader1;
    delete lpShader2;
  }
  // With all the objects deleted the lists must be empty; one batch class and one shader class are
  // looked at.
  EXPECT_TRUE(listed<KBatchD3D9>().empty());
  EXPECT_TRUE(listed<KPixelShaderGL>().empty());
}

// Looks at shaders before a program is loaded, then checks that loading fails while no window is
// open.
TEST(RendererFactory, ShadersStartEmpty) {
  delete KQEL::createKWindow(K_OPENGL);
  KPixelShaderGL *lpGL = static_cast<KPixelShaderGL *>(KQEL::createKPixelShader());
  EXPECT_EQ(lpGL->_nProgram, -1);
  EXPECT_EQ(lpGL->_nRectProgram, -1);
  for (auto &parameter : lpGL->_fParameters)
    for (float f : parameter) EXPECT_EQ(f, 0.0f);
  // Only 0 to 6 are parameters, and only of a loaded program.
  const float value[4] = {1, 2, 3, 4};
  // Index 7 is a row of the array but no parameter, and 6 is a parameter but needs a loaded
  // program, so each row stays zero for its own reason. Index 8 must be turned away as well.
  lpGL->setParameter(8, value);
  lpGL->setParameter(7, value);
  lpGL->setParameter(6, value);
  EXPECT_EQ(lpGL->_fParameters[7][3], 0.0f);
  EXPECT_EQ(lpGL->_fParameters[6][3], 0.0f);
  EXPECT_FALSE(lpGL->loadShaderFromPtr("!!ARBfp1.0\nEND\n", 16));  // no window with fragment programs
  delete lpGL;

  delete KQEL::createKWindow(K_DIRECTX11);
  KPixelShaderD3D11 *lpD3D11 = static_cast<KPixelShaderD3D11 *>(KQEL::createKPixelShader());
  EXPECT_EQ(lpD3D11->_lpProgram, nullptr);
  EXPECT_EQ(lpD3D11->_lpBytecode, nullptr);
  EXPECT_EQ(lpD3D11->_nBytecodeSize, 0);
  EXPECT_FALSE(lpD3D11->loadShaderFromPtr(nullptr, 0));
  delete lpD3D11;

  for (Erenderer nType : {K_DIRECTX, K_DIRECTX9}) {
    delete KQEL::createKWindow(nType);
    KPixelShader *lpShader = KQEL::createKPixelShader();
    EXPECT_FALSE(lpShader->loadShaderFromPtr(nullptr, 0));
    delete lpShader;
  }
}

// The current window is recorded apart from the game window: lpFirst is current here although
// lpSecond was created later, so deleting lpSecond must leave the current window alone.
TEST(RendererWindow, CurrentWindowClearsWhenItGoes) {
  KWindow *lpFirst = KQEL::createKWindow(K_DIRECTX9);
  KWindow *lpSecond = KQEL::createKWindow(K_DIRECTX9);
  KWindow::setCurrentWindow(lpFirst);
  delete lpSecond;
  EXPECT_EQ(KWindow::getCurrentWindow(), lpFirst);
  delete lpFirst;
  EXPECT_EQ(KWindow::getCurrentWindow(), nullptr);
}

// The event handler sees dispatched records; without one nothing happens.
KEvent *g_lpSeen = nullptr;
// Keeps the address and not a copy, so the test can tell that the handler received the caller's
// own record.
bool recordEvent(KEvent *lpEvent) {
  g_lpSeen = lpEvent;
  return true;
}

// The first dispatch has no handler and must simply return. g_lpSeen is global, so it is cleared
// beforehand to keep an old address from counting.
TEST(RendererWindow, DispatchEventGoesToTheHandlerWhenSet) {
  KWindow *lpWindow = KQEL::createKWindow(K_DIRECTX9);
  KEvent event;
  memset(&event, 0, sizeof(event));
  event.type = K_EVENT_TOUCH;
  g_lpSeen = nullptr;
  lpWindow->dispatchEvent(&event);
  EXPECT_EQ(g_lpSeen, nullptr);
  lpWindow->setQELCallBack(recordEvent);
  lpWindow->dispatchEvent(&event);
  EXPECT_EQ(g_lpSeen, &event);
  delete lpWindow;
}

}  // namespace
