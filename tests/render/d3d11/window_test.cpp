// The Direct3D 11 window under Wine (the pixel suite's window scenes open,
// fail and end it): the game's level-9 device with every built-in program and
// what it draws there, the depth and stencil buffer, vertical sync by the
// frame rate's sign, the window's place back from full screen, a user shader
// across a switch to full screen, the picture read back at the staging copy's
// row pitch, and the bars of a corrected full-screen picture, in the back
// buffer and on the display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KQEL.h"
#include "d3d11_harness.h"
#include "image/KImage.h"
#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KShaderProgramD3D11.h"
#include "tests/render/d3d11/KGameParamShader.h"
#include "tests/support/log_capture.h"
#include "tests/support/wine_host.h"

namespace {

// First of the file: the seams are still the game's own.
TEST(D3D11Window, TheGameDeviceIsLevel9_1AndTakesEveryProgram) {
  ASSERT_EQ(KWindowD3D11::_seams.nFeatureLevel, D3D_FEATURE_LEVEL_9_1);
  LogCapture log;
  KWindowD3D11 *lpWindow = static_cast<KWindowD3D11 *>(KQEL::createKWindow(K_DIRECTX11, false, false));
  ASSERT_TRUE(lpWindow->createGameWindow(320, 240, 32, true)) << log.text();
  EXPECT_EQ(lpWindow->_lpD3DDevice->GetFeatureLevel(), D3D_FEATURE_LEVEL_9_1);
  for (const KShaderProgramD3D11 *lpProgram : lpWindow->_lpPrograms) {
    ASSERT_NE(lpProgram, nullptr);
    EXPECT_TRUE(lpProgram->vertexShader && lpProgram->pixelShader && lpProgram->inputLayout);
  }
  EXPECT_EQ(log.count(" returned "), 0) << log.text();
  // What the game's device shows: under Wine its programs' level-9 parts read
  // every constant as 0, the matrices included, so a red square drawn over
  // blue leaves the clear colour.
  KGraphic *lpShapes = KQEL::createKGraphic();
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpShapes->fillRect(10, 10, 50, 50, 1, 0, 0, 1);
  EXPECT_EQ(readD3D11BackBuffer(lpWindow).at(30, 30), runningUnderWine() ? 0x0000ffu : 0xff0000u);
  delete lpShapes;
  lpWindow->flipBackBuffer(false, true);
  delete lpWindow;
}

TEST(D3D11Window, DepthAndStencilBufferOnlyWhenAskedFor) {
  struct Case {
    bool bDepth, bStencil, bView;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const Case &c : cases) {
    KWindowD3D11 *lpWindow = openD3D11Window(320, 240, c.bDepth, c.bStencil);
    ASSERT_NE(lpWindow, nullptr);
    EXPECT_EQ(lpWindow->_lpDepthStencilView != nullptr, c.bView) << c.bDepth << c.bStencil;
    // Clears and stencil modes skip a missing buffer.
    lpWindow->setWorldView(0, 0, 0, 1, true);
    lpWindow->beginStencil(true, true, 0.5f, false);
    lpWindow->endStencil();
    lpWindow->flipBackBuffer(false, true);
    delete lpWindow;
  }
}

TEST(D3D11Window, BackFromFullScreenTheWindowIsCentredWithItsCaption) {
  KWindowD3D11 *lpWindow = openD3D11Window(320, 240);
  ASSERT_NE(lpWindow, nullptr);
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  LogCapture log;
  EXPECT_TRUE(lpWindow->toggleFullScreen(true));
  EXPECT_EQ(log.count("D3D11: toggled to fullscreen mode, 320x240"), 1) << log.text();
  EXPECT_EQ(GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_TRUE(lpWindow->toggleFullScreen(false));
  pumpMessages(30);
  EXPECT_EQ(GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  RECT outer = {0, 0, 320, 240};
  AdjustWindowRect(&outer, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE);
  int32_t nWidth = outer.right - outer.left, nHeight = outer.bottom - outer.top;
  RECT rc;
  ASSERT_TRUE(GetWindowRect(hWnd, &rc));
  EXPECT_EQ(rc.right - rc.left, nWidth);
  EXPECT_EQ(rc.bottom - rc.top, nHeight);
  EXPECT_EQ(rc.left, (GetSystemMetrics(SM_CXSCREEN) - nWidth) / 2);
  EXPECT_EQ(rc.top, (GetSystemMetrics(SM_CYSCREEN) - nHeight) / 2);
  EXPECT_EQ(GetForegroundWindow(), hWnd);
  delete lpWindow;
}

TEST(D3D11Window, FrameRateSignChoosesVerticalSync) {
  KWindowD3D11 *lpWindow = openD3D11Window(320, 240);
  ASSERT_NE(lpWindow, nullptr);
  EXPECT_TRUE(lpWindow->_bVSync);
  struct Step {
    int32_t nFps;
    bool bVSync;
  } steps[] = {{0, true}, {-1, false}, {-5, false}, {5, true}, {60, true}};
  for (const Step &s : steps) {
    lpWindow->setMaxFrameRate(s.nFps);
    EXPECT_EQ(lpWindow->_bVSync, s.bVSync) << s.nFps;
  }
  delete lpWindow;
}

TEST(D3D11Window, UserShaderParametersSurviveAFullScreenSwitch) {
  KWindowD3D11 *lpWindow = openD3D11Window(320, 240);
  ASSERT_NE(lpWindow, nullptr);
  KPixelShader *lpShader = KQEL::createKPixelShader();
  ASSERT_TRUE(lpShader->loadShaderFromPtr(gameParamShader, sizeof(gameParamShader)));
  KGraphic *lpShapes = KQEL::createKGraphic();
  float fGreen[4] = {0, 1, 0, 1}, fRed[4] = {1, 0, 0, 1};

  // Without a user shader bound a parameter changes nothing.
  lpWindow->setPixelShaderParam(0, fRed);
  EXPECT_EQ(lpWindow->_fGameParam[0][0], 0.0f);
  lpWindow->setClearColor(0, 0, 0, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->setPixelShader(lpShader);
  lpWindow->setPixelShaderParam(0, fGreen);
  lpWindow->setPixelShaderParam(4, fRed);
  lpShapes->fillRect(10, 10, 50, 50, 1, 1, 1, 1);
  EXPECT_EQ(readD3D11BackBuffer(lpWindow).at(30, 30), 0x00ff00u);

  LogCapture log;
  EXPECT_TRUE(lpWindow->toggleFullScreen(true));
  EXPECT_TRUE(lpWindow->toggleFullScreen(false));
  EXPECT_EQ(log.count("D3D11: rendering resources created successfully"), 2) << log.text();
  pumpMessages(30);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->setPixelShader(lpShader);
  lpShapes->fillRect(10, 10, 50, 50, 1, 1, 1, 1);
  EXPECT_EQ(readD3D11BackBuffer(lpWindow).at(30, 30), 0x00ff00u);
  // Back to the built-in programs.
  lpWindow->setPixelShader(nullptr);
  lpShapes->fillRect(10, 10, 50, 50, 0, 0, 1, 1);
  EXPECT_EQ(readD3D11BackBuffer(lpWindow).at(30, 30), 0x0000ffu);
  delete lpShapes;
  delete lpShader;
  delete lpWindow;
}

// A shader loaded again gets a new program, often at the old one's address:
// set again, it is the one on the context.
TEST(D3D11Window, AReloadedShaderIsBoundWhenSetAgain) {
  KWindowD3D11 *lpWindow = openD3D11Window(320, 240);
  ASSERT_NE(lpWindow, nullptr);
  KPixelShaderD3D11 *lpShader = static_cast<KPixelShaderD3D11 *>(KQEL::createKPixelShader());
  auto boundPixelShader = [lpWindow]() {
    ID3D11PixelShader *lpBound = nullptr;
    lpWindow->_lpD3DContext->PSGetShader(&lpBound, nullptr, nullptr);
    if (lpBound) lpBound->Release();
    return lpBound;
  };
  for (int nLoad = 0; nLoad < 3; nLoad++) {
    ASSERT_TRUE(lpShader->loadShaderFromPtr(gameParamShader, sizeof(gameParamShader)));
    lpWindow->setPixelShader(lpShader);
    ASSERT_NE(lpShader->_lpProgram, nullptr);
    EXPECT_EQ(boundPixelShader(), lpShader->_lpProgram->pixelShader) << nLoad;
  }
  lpWindow->setPixelShader(nullptr);
  delete lpShader;
  delete lpWindow;
}

TEST(D3D11Window, PictureOfAnOddSizeReadsWholeRows) {
  KWindowD3D11 *lpWindow = openD3D11Window(803, 601);
  ASSERT_NE(lpWindow, nullptr);
  KGraphic *lpShapes = KQEL::createKGraphic();
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpShapes->fillRect(0, 0, 400, 300, 1, 0, 0, 1);
  KImage image;
  ASSERT_TRUE(lpWindow->getBackBufferAsImage(803, 601, &image));
  ASSERT_EQ(image._nWidth, 803);
  ASSERT_EQ(image._nHeight, 601);
  BackBuffer b = readD3D11BackBuffer(lpWindow);
  for (int32_t y : {0, 299, 300, 600}) {
    for (int32_t x : {0, 399, 400, 802}) {
      uint32_t nRGBA = image._lpPixels[(size_t)y * 803 + x];
      uint32_t nRGB = ((nRGBA & 0xff) << 16) | (nRGBA & 0xff00) | ((nRGBA >> 16) & 0xff);
      EXPECT_EQ(nRGB, b.at(x, y)) << x << "," << y;
      EXPECT_EQ(nRGBA >> 24, 255u);
    }
  }
  EXPECT_EQ(b.at(399, 299), 0xff0000u);
  EXPECT_EQ(b.at(400, 300), 0x0000ffu);
  delete lpWindow;
  // A graphic that outlives its window draws nothing.
  lpShapes->fillRect(0, 0, 10, 10, 1, 1, 1, 1);
  delete lpShapes;
}

// The back buffer as the decorations event finds it: bars drawn, not yet presented.
KWindowD3D11 *g_lpDecorated = nullptr;
BackBuffer g_decorated;
int g_nDecorationEvents = 0;
bool readAtDecorations(KEvent *lpEvent) {
  if (lpEvent->type != K_EVENT_DRAW_DECORATIONS) return true;
  g_nDecorationEvents++;
  g_decorated = readD3D11BackBuffer(g_lpDecorated);
  return true;
}

TEST(D3D11Window, FullScreenPictureGetsBarsInBackBufferPixels) {
  useTestFeatureLevel();
  LogCapture log;
  KWindowD3D11 *lpWindow = static_cast<KWindowD3D11 *>(KQEL::createKWindow(K_DIRECTX11, false, false));
  g_lpDecorated = lpWindow;
  lpWindow->setQELCallBack(readAtDecorations);
  lpWindow->setFixedAspectRatio(true);
  ASSERT_TRUE(lpWindow->createGameWindow(640, 480, 32, false)) << log.text();
  // A 1280 x 1024 desktop is narrower than 4:3: the picture is 1280 x 960, 32
  // rows down, its last column and row sealed by the edge strips.
  EXPECT_EQ(log.count("D3D11: switched to fullscreen mode, 1280x1024x32"), 1) << log.text();
  ASSERT_EQ(lpWindow->getActualWindowHeight(), 960);
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  KGraphic *lpShapes = KQEL::createKGraphic();
  lpShapes->fillRect(0, 0, 320, 240, 1, 0, 0, 1);
  g_nDecorationEvents = 0;
  lpWindow->flipBackBuffer(false, true);
  EXPECT_EQ(g_nDecorationEvents, 1);
  ASSERT_EQ(g_decorated.nWidth, 1280);
  ASSERT_EQ(g_decorated.nHeight, 1024);
  struct Probe {
    int32_t x, y;
    uint32_t nRGB;
  } probes[] = {{640, 0, 0}, {640, 31, 0}, {10, 40, 0xff0000}, {639, 511, 0xff0000}, {641, 513, 0x0000ff},
                {1277, 989, 0x0000ff}, {640, 992, 0}, {640, 1023, 0},
                // The picture's last column and row are its own.
                {1279, 500, 0x0000ff}, {1000, 991, 0x0000ff}, {1279, 991, 0x0000ff}};
  for (const Probe &p : probes) EXPECT_EQ(g_decorated.at(p.x, p.y), p.nRGB) << p.x << "," << p.y;
  delete lpShapes;
  delete lpWindow;
  g_lpDecorated = nullptr;
}

// The game's picture is 768 x 1024, taller than wide: on the 1280 x 1024
// display it is drawn at its own size 256 pixels from the left, with bars on
// both sides; the display itself must show it, not only the back buffer.
TEST(D3D11Window, PillarboxedFullScreenPictureReachesTheDisplay) {
  // At the game's 9_1 only the clear colour would show under Wine, bars included.
  useTestFeatureLevel();
  LogCapture log;
  KWindowD3D11 *lpWindow = static_cast<KWindowD3D11 *>(KQEL::createKWindow(K_DIRECTX11, false, false));
  lpWindow->setQELCallBack(recordEvent);
  lpWindow->setFixedAspectRatio(true);
  ASSERT_TRUE(lpWindow->createGameWindow(768, 1024, 32, false, "Direct3D 11 test")) << log.text();
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  KGraphic *lpShapes = KQEL::createKGraphic();
  for (int nFrame = 0; nFrame < 10; nFrame++) {
    pumpMessages(30);
    lpWindow->setClearColor(0, 0, 1, 1);
    lpWindow->setWorldView(0, 0, 0, 1, true);
    lpShapes->fillRect(0, 0, 384, 512, 1, 0, 0, 1);
    lpWindow->flipBackBuffer(false, true);
  }
  pumpMessages(100);
  BackBuffer screen = readScreen();
  ASSERT_EQ(screen.nWidth, 1280);
  ASSERT_EQ(screen.nHeight, 1024);
  struct Probe {
    int32_t x, y;
    uint32_t nRGB;
  } probes[] = {{100, 500, 0}, {300, 100, 0xff0000}, {800, 900, 0x0000ff}, {1200, 500, 0}};
  for (const Probe &p : probes) EXPECT_EQ(screen.at(p.x, p.y), p.nRGB) << p.x << "," << p.y << "\n" << log.text();
  delete lpShapes;
  delete lpWindow;
}

}  // namespace
