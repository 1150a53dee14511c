#ifndef RENDERER_SCENE_H
#define RENDERER_SCENE_H

// The pixel suite: contract scenes written once and run on every renderer.
// Each renderer's test program defines suiteRenderer(), which brings the
// back end's own read-back and the scenes it does not support; the scenes
// are the same sources in every program.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Erenderer.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"
#include "tests/render/renderer_harness.h"

// A pixel shader in the back end's own language, as loadShaderFromPtr takes
// it: bytecode for Direct3D, program text for OpenGL.
struct SuiteShader {
  const void *lpData;
  int32_t nSize;
};

// One renderer under test.
struct SuiteRenderer {
  Erenderer eRenderer;
  const char *lpszName;    // for skip reasons, such as "Direct3D 9"
  const char *lpszPrefix;  // the back end's log prefix, such as "D3D9: "
  // The back buffer read with the back end's own device calls; null while the
  // back end is a placeholder, whose every scene is then skipped.
  BackBuffer (*lpReadBack)(KWindow *lpWindow);
  // Scenes the back end does not support: a fixture name ("RendererBatch") or
  // a whole test name ("RendererFrame.StencilLimitsDrawingToMarkedPixels"),
  // each with its reason.
  std::vector<std::pair<std::string, std::string>> unsupported;
  // Ends the frame with flipBackBuffer and reads it as the flip presents it,
  // after the frame end's last drawing (the gamma quad), with the back end's
  // own calls; null skips the scenes that need it.
  BackBuffer (*lpFlipAndReadPresented)(KWindow *lpWindow) = nullptr;
  // A shader that draws each texel times (1, 128/255, 64/255, 1), the
  // constant held in the shader itself (Direct3D 8 takes no parameters);
  // empty skips the shader scene.
  SuiteShader scaleShader = {nullptr, 0};

  // The window scenes (window_scenes.cpp): the back end's own checks of a
  // windowed 800 x 600 window just made, with the lines its creation logged
  // (the back end's current window among them), and of the lines its end
  // logged once it is deleted.
  void (*lpCheckOpened)(KWindow *lpWindow, const std::string &log) = nullptr;
  void (*lpCheckEnded)(const std::string &log) = nullptr;
  // Points the back end at a library that does not exist (true) or back at
  // its own; null where the back end has no such seam.
  void (*lpMissingLibrary)(bool bMissing) = nullptr;
  // Makes the next nCount device creations fail as refused; null where the
  // back end has no such seam.
  void (*lpRefuseDevices)(int32_t nCount) = nullptr;
};
// Defined by each renderer's test program.
const SuiteRenderer &suiteRenderer();

// A scene on the suite's renderer: an 800 x 600 windowed game window from
// KQEL::createKWindow with the event recorder installed, and graphics from
// KQEL::createKGraphic freed after the test. A placeholder renderer, or a
// scene the renderer does not support, is skipped with the reason.
// A window costs seconds to make under Wine, so scenes that only draw and
// read back share one (DrawingScene); a scene that changes the window itself
// makes its own, and the shared one is ended first, so that one window is
// open at a time. A drawing scene that fails ends the shared window, so that
// what it left does not reach the next scene.
class RendererScene : public testing::Test {
protected:
  // bOwnCreation: the scene makes its window itself (_lpWindow, ended after
  // the test).
  explicit RendererScene(bool bStencil = false, bool bShared = false, bool bOwnCreation = false)
      : _bStencil(bStencil), _bShared(bShared), _bOwnCreation(bOwnCreation) {}
  void SetUp() override;
  void TearDown() override;

  BackBuffer readBack() { return suiteRenderer().lpReadBack(_lpWindow); }
  // The back end's log line: its prefix, then the text.
  static std::string line(const char *lpszText) { return std::string(suiteRenderer().lpszPrefix) + lpszText; }
  // Clears the back buffer to an opaque colour (0xRRGGBB) in the default view.
  void clear(uint32_t nRGB);
  // A graphic of the renderer, freed after the test.
  KGraphic *newGraphic();
  // A graphic made from the picture's pixels.
  KGraphic *make(const RefPicture &picture, bool bAlpha = false, bool bSplice = false);
  // An untextured quad of one colour in the current view, blended by its alpha.
  void solidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);

  KWindow *_lpWindow = nullptr;
  std::vector<KGraphic *> _graphics;

private:
  bool _bStencil;
  bool _bShared;
  bool _bOwnCreation;
  KGraphic *_lpShapes = nullptr;  // draws solidQuad
};

// A scene that draws and reads back and leaves the window as it found it
// but for the back buffer, which every scene clears first: it takes the
// shared window.
class DrawingScene : public RendererScene {
protected:
  DrawingScene() : RendererScene(false, true) {}
};

#endif
