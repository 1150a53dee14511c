// The window scenes of the pixel suite: a window opened with its creation
// lines in order and ended, creations that fail and what they leave, the
// software fallback of a refused device, and full screen with bars beside
// the picture and back. Each makes its own windows.
#include <string>
#include <vector>

#include "core/KQEL.h"
#include "image/KImage.h"
#include "render/KFrameEnd.h"
#include "tests/render/renderer_scene.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

class RendererWindow : public RendererScene {
protected:
  RendererWindow() : RendererScene(false, false, true) {}
  // A game window of the suite's renderer with the recorder installed, not yet created.
  KWindow *newWindow() {
    g_events = EventLog();
    KWindow *lpWindow = KQEL::createKWindow(suiteRenderer().eRenderer, false, false);
    lpWindow->setQELCallBack(recordEvent);
    return lpWindow;
  }
};

// What each back end's window logs and checks.
struct WindowLines {
  // What a windowed 800 x 600 creation logs, in order: each line after the
  // prefix, or as it stands when it starts with a space.
  std::vector<std::string> creation;
  bool bChecksTextureSize, bChecksVideoMemory;  // the requirements the creation checks
  const char *lpszMissingLibrary;  // a creation without the library (its seam)
  const char *lpszRefused;         // a creation whose device was refused twice (its seam)
  const char *lpszToWindowed;      // a switch from full screen to windowed; null when it logs none
  bool bDesktopDepth;              // a depth of -1 gives the desktop's
};

WindowLines windowLines(const SuiteRenderer &renderer) {
  switch (renderer.eRenderer) {
    case K_DIRECTX9:
    case K_DIRECTX: {
      bool b9 = renderer.eRenderer == K_DIRECTX9;
      return {{"cleaned up",
               "creating 800x600 game window (windowed mode)",
               "display adapter is '",
               "display driver is '",
               "device created successfully",
               "display adapter uses ",
               "non-square textures are supported",
               "display adapter supports ",
               // Wine reports 4,289,724,415 bytes.
               "4289724415 bytes (4091 MB) of VRAM available",
               "X1R5G5B5 textures are ",
               "A8R8G8B8 textures are supported",
               "X1R5G5B5 render targets are ",
               "A8R8G8B8 render targets are supported",
               "game window successfully created, actual size is 800x600"},
              true,
              true,
              b9 ? "couldn't open d3d9.dll, ERROR" : "couldn't open d3d8.dll, ERROR",
              b9 ? "CreateDevice returned 0x8876086A, ERROR" : "CreateDevice returned 0x8876086A for pixel format ",
              "toggling display mode to windowed, 768x1024, depth 32",
              true};
    }
    case K_OPENGL:
      // The driver tells no video memory.
      return {{"creating 800x600 game window (windowed mode)", "system supports version ", "display adapter is '",
               "display adapter supports ", "game window successfully created, actual size is 800x600",
               "non-square textures are ", "wait for vertical blank is ", "multitexturing is supported",
               "clamp to edge is supported", "render targets are ", "VBOs are supported", "pixel shaders are "},
              true,
              false,
              nullptr,
              nullptr,
              "toggling to windowed mode",
              true};
    case K_DIRECTX11:
      // Its window checks no requirements.
      return {{"creating 800x600 game window (windowed mode)", "device created successfully",
               "rendering resources created successfully", " MB of VRAM available",
               "game window successfully created, actual size is 800x600"},
              false,
              false,
              "couldn't open d3d11.dll, ERROR",
              nullptr,
              nullptr,
              // It reports the depth asked for.
              false};
    default:
      return {{}, false, false, nullptr, nullptr, nullptr, false};
  }
}

TEST_F(RendererWindow, OpensWithItsLinesInOrderAndCleansUp) {
  const SuiteRenderer &renderer = suiteRenderer();
  LogCapture log;
  KWindow *lpWindow = newWindow();
  _lpWindow = lpWindow;
  ASSERT_TRUE(lpWindow->createGameWindow(800, 600, 32, true, "window test")) << log.text();
  std::string text = log.text();
  size_t nFrom = 0;
  for (const std::string &expected : windowLines(renderer).creation) {
    std::string wanted = expected[0] == ' ' ? expected : line(expected.c_str());
    size_t nAt = text.find(wanted, nFrom);
    ASSERT_NE(nAt, std::string::npos) << wanted << " (in order)\n" << text;
    nFrom = nAt + wanted.size();
  }
  EXPECT_EQ(log.count(", ERROR"), 0) << text;
  EXPECT_EQ(lpWindow->getWindowWidth(), 800);
  EXPECT_EQ(KWindow::getCurrentWindow(), lpWindow);
  EXPECT_FALSE(lpWindow->isQuit());
  // The adapter's name, cut to the buffer.
  char szName[8];
  lpWindow->getAdapterName(szName, sizeof(szName));
  EXPECT_EQ(strlen(szName), 7u);
  if (renderer.lpCheckOpened) renderer.lpCheckOpened(lpWindow, text);

  // Opening again closes the first window first.
  HWND hFirst = (HWND)lpWindow->getWindowHandle();
  ASSERT_TRUE(lpWindow->createGameWindow(640, 480, 32, true));
  EXPECT_FALSE(IsWindow(hFirst));
  EXPECT_TRUE(IsWindow((HWND)lpWindow->getWindowHandle()));
  EXPECT_EQ(lpWindow->getWindowWidth(), 640);
  EXPECT_FALSE(lpWindow->isQuit());

  LogCapture end;
  HWND hWnd = (HWND)lpWindow->getWindowHandle();
  delete lpWindow;
  _lpWindow = nullptr;
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(end.count(line("cleaned up")), 1) << end.text();
  EXPECT_EQ(KWindow::getCurrentWindow(), nullptr);
  if (renderer.lpCheckEnded) renderer.lpCheckEnded(end.text());
}

TEST_F(RendererWindow, FailuresLogTheirLineAndRestoreTheQuitFlag) {
  const SuiteRenderer &renderer = suiteRenderer();
  WindowLines lines = windowLines(renderer);
  struct FailureCase {
    const char *lpszName;
    bool bApplies;
    int32_t nMinTexture;
    uint32_t nMinMemory;
    void (*lpMissingLibrary)(bool bMissing);
    int32_t nRefusedDevices;
    std::string line;
  };
  const FailureCase cases[] = {
      {"texture minimum", lines.bChecksTextureSize, 1 << 20, 0, nullptr, 0,
       line("minimum requirement of 1048576x1048576 textures not met, ERROR")},
      // 32-bit sums would wrap on Wine's nearly 4 GiB.
      {"memory minimum", lines.bChecksVideoMemory, 512, 4294967295u, nullptr, 0,
       line("minimum requirement of 4096 MB of VRAM not met, ERROR")},
      {"no library", renderer.lpMissingLibrary != nullptr, 0, 0, renderer.lpMissingLibrary, 0,
       lines.lpszMissingLibrary ? line(lines.lpszMissingLibrary) : ""},
      {"device refused twice", renderer.lpRefuseDevices != nullptr, 0, 0, nullptr, 2,
       lines.lpszRefused ? line(lines.lpszRefused) : ""},
  };
  KWindow *lpWindow = newWindow();
  _lpWindow = lpWindow;
  for (const FailureCase &c : cases) {
    if (!c.bApplies) continue;  // the back end has no such requirement or seam
    SCOPED_TRACE(c.lpszName);
    // The failed creation puts the quit flag back as it was, set or not, and
    // takes away the window class it registered.
    for (bool bQuit : {false, true}) {
      lpWindow->setRequirements(c.nMinTexture, c.nMinMemory, 0);
      if (c.lpMissingLibrary) c.lpMissingLibrary(true);
      if (c.nRefusedDevices) renderer.lpRefuseDevices(c.nRefusedDevices);
      lpWindow->setQuit(bQuit);
      LogCapture log;
      EXPECT_FALSE(lpWindow->createGameWindow(800, 600, 32, true));
      if (c.lpMissingLibrary) c.lpMissingLibrary(false);
      if (c.nRefusedDevices) renderer.lpRefuseDevices(0);
      EXPECT_EQ(log.count(c.line), 1) << log.text();
      if (c.lpMissingLibrary) {
        EXPECT_EQ(log.count(line("device created successfully")), 0) << log.text();
      }
      EXPECT_GE(log.count(line("cleaned up")), 1) << log.text();
      EXPECT_EQ(lpWindow->getWindowHandle(), nullptr);
      EXPECT_EQ(lpWindow->isQuit(), bQuit);
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof(wc);
      EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), KQEL::getWindowClassName(), &wc));
    }
  }
  // A later creation that meets the requirements works, at the desktop's depth.
  lpWindow->setQuit(false);
  lpWindow->setRequirements(512, 4194304, 0);
  LogCapture log;
  EXPECT_TRUE(lpWindow->createGameWindow(640, 480, -1, true)) << log.text();
  EXPECT_FALSE(lpWindow->isQuit());
  if (lines.bDesktopDepth) {
    EXPECT_GT(lpWindow->getWindowDepth(), 8);
  }
}

TEST_F(RendererWindow, OneRefusedDeviceFallsBackToSoftwareVertexProcessing) {
  const SuiteRenderer &renderer = suiteRenderer();
  // Only the Direct3D 9 and 8 devices have a vertex-processing choice to fall back in.
  if (!renderer.lpRefuseDevices) GTEST_SKIP() << renderer.lpszName << " makes its device in one try";
  renderer.lpRefuseDevices(1);
  LogCapture log;
  _lpWindow = newWindow();
  bool bCreated = _lpWindow->createGameWindow(800, 600, 32, true);
  renderer.lpRefuseDevices(0);
  ASSERT_TRUE(bCreated) << log.text();
  EXPECT_EQ(log.count(line("display adapter uses software vertex processing")), 1) << log.text();
}

// Reads the frame while the game may draw into the bars: bars and picture
// are in place, nothing else is drawn after them without a gamma.
KWindow *g_lpDecorated = nullptr;
BackBuffer g_decorated;
bool readAtDecorations(KEvent *lpEvent) {
  if (lpEvent->type == K_EVENT_DRAW_DECORATIONS && g_decorated.nWidth == 0)
    g_decorated = suiteRenderer().lpReadBack(g_lpDecorated);
  return recordEvent(lpEvent);
}

// The virtual display is 1280 x 1024: a 768 x 1024 game in full screen with a
// fixed ratio keeps the display's mode and shows bars beside the picture.
TEST_F(RendererWindow, PillarboxAtTheDisplaysOwnSizeAndBack) {
  KWindow *lpWindow = newWindow();
  _lpWindow = lpWindow;
  lpWindow->setQELCallBack(readAtDecorations);
  g_lpDecorated = lpWindow;
  g_decorated = BackBuffer();
  lpWindow->setFixedAspectRatio(true);
  ASSERT_EQ(lpWindow->getDesktopWidth(), 1280);
  ASSERT_EQ(lpWindow->getDesktopHeight(), 1024);
  LogCapture log;
  ASSERT_TRUE(lpWindow->createGameWindow(768, 1024, 32, false)) << log.text();
  EXPECT_EQ(log.count(line("desktop dimensions are 1280x1024: widescreen")), 1) << log.text();
  if (log.count(line("failed to switch to fullscreen, continuing in windowed mode")))
    GTEST_SKIP() << "the display refused its own mode";
  EXPECT_EQ(log.count(line("switched to fullscreen mode, 1280x1024x32")), 1) << log.text();
  const KPictureLayout &layout = dynamic_cast<KFrameEnd *>(lpWindow)->_layout;
  EXPECT_EQ(lpWindow->getActualWindowWidth(), 768);
  EXPECT_EQ(layout.nOffsetX, 256);
  EXPECT_TRUE(layout.bCorrected);
  SetForegroundWindow((HWND)lpWindow->getWindowHandle());
  pumpMessages(30);

  lpWindow->setClearColor(1, 1, 1, 1);
  for (int nFrame = 0; nFrame < 3; nFrame++) {
    g_events.events.clear();
    lpWindow->setWorldView(0, 0, 0, 1, true);
    lpWindow->flipBackBuffer(false, false);
    EXPECT_EQ(g_events.count(K_EVENT_DRAW_DECORATIONS), 1) << nFrame;
    if (nFrame == 0) {
      // Black bars, the white picture between them, the back buffer the display's size.
      const BackBuffer &b = g_decorated;
      ASSERT_EQ(b.nWidth, 1280);
      ASSERT_EQ(b.nHeight, 1024);
      EXPECT_EQ(b.at(10, 500), 0u);
      EXPECT_EQ(b.at(255, 500), 0u);
      EXPECT_EQ(b.at(256, 500), 0xffffffu);
      EXPECT_EQ(b.at(1023, 500), 0xffffffu);
      EXPECT_EQ(b.at(1024, 500), 0u);
      EXPECT_EQ(b.at(600, 1023), 0xffffffu);  // the strips seal outside the picture only
    }
  }

  // A clip reaching past the game stops at its edge, inside the picture.
  lpWindow->setClearColor(0, 0, 1, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->setClipRect(true, -50, -50, 100, 100);
  KGraphic *lpGraphic = newGraphic();
  lpGraphic->fillRect(-100, -100, 900, 1100, 1, 0, 0, 1);
  lpWindow->setClipRect(false, 0, 0, 0, 0);
  BackBuffer b = readBack();
  EXPECT_EQ(b.at(256, 0), 0xff0000u);
  EXPECT_EQ(b.at(355, 99), 0xff0000u);
  EXPECT_EQ(b.at(356, 50), 0x0000ffu);
  EXPECT_EQ(b.at(300, 100), 0x0000ffu);
  EXPECT_NE(b.at(255, 50), 0xff0000u);
  lpWindow->flipBackBuffer(false, false);

  // Saved between frames, as a script in the game's tick saves it: the
  // presented picture at the game's size, without the bars.
  lpWindow->setClearColor(64 / 255.0f, 128 / 255.0f, 192 / 255.0f, 1);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  lpWindow->flipBackBuffer(false, false);
  std::string path = workFile("between.png");
  ASSERT_TRUE(lpWindow->saveBackBuffer(path.c_str(), K_IMAGE_PNG));
  std::string bytes = readFile(path);
  KImage saved;
  ASSERT_TRUE(saved.decode(K_IMAGE_PNG, (const unsigned char *)bytes.data(), bytes.size()));
  ASSERT_EQ(saved._nWidth, 768);
  ASSERT_EQ(saved._nHeight, 1024);
  for (int32_t nAt : {0, 384 * 768 + 512, 768 * 1024 - 1})
    EXPECT_EQ(saved._lpPixels[nAt] & 0xffffff, 0xc08040u) << nAt;  // R, G, B in memory order

  LogCapture windowed;
  ASSERT_TRUE(lpWindow->toggleFullScreen(false));
  const char *lpszToWindowed = windowLines(suiteRenderer()).lpszToWindowed;
  if (lpszToWindowed) {
    EXPECT_EQ(windowed.count(line(lpszToWindowed)), 1) << windowed.text();
  }
  EXPECT_FALSE(layout.bCorrected);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  EXPECT_EQ(readBack().nWidth, 768);
  g_events.events.clear();
  lpWindow->flipBackBuffer(false, false);
  EXPECT_EQ(g_events.count(K_EVENT_DRAW_DECORATIONS), 0);
  LogCapture again;
  EXPECT_TRUE(lpWindow->toggleFullScreen(false));  // already windowed
  EXPECT_EQ(again.count(suiteRenderer().lpszPrefix), 0) << again.text();
  g_lpDecorated = nullptr;
}

}  // namespace
