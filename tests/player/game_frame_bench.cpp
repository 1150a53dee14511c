// The sample game's busiest scene, the garden (sprites on paths, a particle
// emitter, bitmap-font text, the overlay's hint line and pointer), played by
// the real player on each renderer in turn: Direct3D 9, Direct3D 8, OpenGL
// and Direct3D 11, one after the other in this process. Each run starts the
// player on the game data built beside orvane.exe (copied into this
// program's folder) with its renderer setting, cuts to the garden as the
// debug jump does, lets the scene run a while, then times whole frames of
// the player (window events, tick, draw pass, function keys, flip). The
// window is the game's own: its mode and its frame-rate setting (0) are the
// player's, so every back end ends its frames as it does in the game, a
// full-screen one waiting for the device to finish the frame. In full
// screen that setting runs no frame limiter on any back end, and this
// machine's virtual display has no vertical blank to wait for; a windowed
// game is held to the display's rate by Direct3D 8, so the run says which
// mode it had. It prints each renderer's median frame time and its ratio to
// Direct3D 9's; the figures never fail the run, only a renderer that gives
// no window, no garden or no frames does.
// Usage: player_game_frame_bench [frames]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "bindings/KBindingModule.h"
#include "core/KMiscTools.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CScript.h"
#include "render/KRendererFactory.h"
#include "render/KWindow.h"
#include "render/d3d11/KWindowD3D11.h"
#include "render/d3d8/KWindowD3D.h"
#include "render/d3d9/KWindowD3D9.h"
#include "render/gl/KWindowGL.h"
#include "resource/KResource.h"
#include "tests/render/bench_support.h"

namespace {

const char kDeveloper[] = "TarnwellGameFrameBench";
const char kScene[] = "garden";
// Before the timed frames: at least this much game time in the garden (the
// sparkles live 0.5 to 1 s, so the emitter is full) and at least this many
// frames.
const double kWarmUpMillis = 1000;
const int kWarmUpFrames = 60;
// A renderer that has not shown the garden after this many frames failed.
const int kMostFramesToScene = 2000;

struct RendererRun {
  const char *lpszName;
  const char *lpszSetting;  // the "renderer" setting the player reads
  Erenderer eExpected;      // the back end the run must end up on
};

// Direct3D 11 is never the player's choice: its run keeps the OpenGL setting
// and the bench's window factory answers with a Direct3D 11 window.
const RendererRun kRuns[] = {
    {"Direct3D 9", "dx9", K_DIRECTX9},
    {"Direct3D 8", "dx8", K_DIRECTX},
    {"OpenGL", "opengl", K_OPENGL},
    {"Direct3D 11", "opengl", K_DIRECTX11},
};

// The bench's factory while the player opens its window: windows only (the
// player's window opening makes no graphics, batches or shaders), of the
// type asked for, but Direct3D 11 in place of OpenGL for that run.
bool g_bD3D11Run = false;
KWindow *newBenchWindow(Erenderer eType, bool bDepthBuffer, bool bStencilBuffer) {
  if (eType == K_OPENGL && g_bD3D11Run) eType = K_DIRECTX11;
  switch (eType) {
    case K_DIRECTX9: return new (std::nothrow) KWindowD3D9(bDepthBuffer, bStencilBuffer);
    case K_DIRECTX: return new (std::nothrow) KWindowD3D(bDepthBuffer, bStencilBuffer);
    case K_OPENGL: return new (std::nothrow) KWindowGL(bDepthBuffer, bStencilBuffer);
    case K_DIRECTX11:
      // As the play test's Direct3D 11 game: under Wine a level-9 device runs
      // the programs without their constants and draws nothing but the clear.
      KWindowD3D11::_seams.nFeatureLevel = D3D_FEATURE_LEVEL_10_0;
      return new (std::nothrow) KWindowD3D11(bDepthBuffer, bStencilBuffer);
    default: return nullptr;
  }
}
KGraphic *noGraphic(Erenderer) { return nullptr; }
KBatch *noBatch(Erenderer) { return nullptr; }
KPixelShader *noPixelShader(Erenderer) { return nullptr; }
const KRendererTable kBenchWindows = {newBenchWindow, noGraphic, noBatch, noPixelShader};

// The game with a state folder of the bench's own, whose settings it writes
// just before the window opens: the renderer of the run, the window as the
// play test has it (windowed asked for, full screen with side bars when the
// desktop is too small).
class BenchPlayer : public CPlayer {
public:
  explicit BenchPlayer(const RendererRun &run) : _run(run) {}
  const char *getSafeDeveloperName() override { return kDeveloper; }

  KWindow *createGameWindow() override {
    std::string settings = std::string(getStateFolder()) + "\\settings.ini";
    std::string text = std::string("[settings]\nrenderer=") + _run.lpszSetting + "\nfullscreen=0\nstretch=0\n";
    FILE *lpFile = fopen(settings.c_str(), "wb");
    if (!lpFile || fwrite(text.data(), 1, text.size(), lpFile) != text.size()) {
      if (lpFile) fclose(lpFile);
      printf("cannot write %s\n", settings.c_str());
      return nullptr;
    }
    fclose(lpFile);

    g_bD3D11Run = _run.eExpected == K_DIRECTX11;
    KQEL::registerRenderers(&kBenchWindows);
    KWindow *lpWindow = CPlayer::createGameWindow();
    // Everything else comes from the back ends' own table, of the window's type.
    kRegisterRenderers();
    if (lpWindow && g_bD3D11Run) KQEL::_renderer = _eRenderer = K_DIRECTX11;
    return lpWindow;
  }

  // A file the game cannot do without ends the bench with a line, not with
  // the game's alert box, which would wait for a click.
  void abortOnFile(const char *lpszPath) override {
    printf("%s: the game cannot open %s\n", _run.lpszName, lpszPath);
    exit(1);
  }

  // Just before the flip: where the frame's own work ends.
  void onEndFrame() override { fBeforeFlip = nowMicros(); }
  double fBeforeFlip = 0;

private:
  const RendererRun &_run;
};

bool inserted(CScene *lpScene) { return lpScene && lpScene->nLoadState.load() == CSCENE_INSERTED; }

// The garden shown in the main layer, its cut from the title done.
bool gardenShown(CPlayer *lpPlayer) {
  CScene *lpScene = lpPlayer->findScene(kScene);
  return inserted(lpScene) && lpScene->nLayer == 0 && !inserted(lpPlayer->findScene("title"));
}

// Medians of one renderer's frames in microseconds: the whole frame, its
// part up to the flip (window events, tick, draw pass, function keys) and the
// flip. Zero frames when the run failed.
struct FrameTimes {
  size_t nFrames = 0;
  double fWhole = 0, fWork = 0, fFlip = 0;
  bool bFullScreen = false;  // the mode the player chose for the window
};

// One renderer's run; a line says why when it could not run.
FrameTimes timeRenderer(const RendererRun &run, int nFrames) {
  // The game's teardown closes the resource layer, file system included;
  // the next game of the process reads its settings and archive through it.
  KResource::createDirectArchive();
  BenchPlayer *lpPlayer = new BenchPlayer(run);
  FrameTimes times;
  if (!lpPlayer->initialize()) {
    printf("%s: the game window did not open\n", run.lpszName);
  } else if (lpPlayer->_eRenderer != run.eExpected) {
    printf("%s: the player fell back to another renderer (%d)\n", run.lpszName, (int)lpPlayer->_eRenderer);
  } else {
    KWindow *lpWindow = lpPlayer->getKWindow();
    times.bFullScreen = strcmp(lpPlayer->readSetting("fullscreen"), "0") != 0;
    SetForegroundWindow((HWND)lpWindow->getWindowHandle());
    CScene *lpTitle = lpPlayer->findScene("title");
    lpPlayer->switchSceneInLayer(lpTitle, lpPlayer->getSceneState("title"), kScene, 0, -1);
    int nFrame = 0;
    while (nFrame < kMostFramesToScene && !gardenShown(lpPlayer) && !lpWindow->isQuit()) {
      lpPlayer->renderFrame();
      nFrame++;
    }
    if (!gardenShown(lpPlayer)) {
      printf("%s: the garden was not shown after %d frames\n", run.lpszName, nFrame);
    } else {
      double fGameTime = 0;
      for (int i = 0; (i < kWarmUpFrames || fGameTime < kWarmUpMillis) && !lpWindow->isQuit(); i++) {
        lpPlayer->renderFrame();
        fGameTime += lpPlayer->getElapsedTime();
      }
      Timing whole, work, flip;
      for (int i = 0; i < nFrames && !lpWindow->isQuit(); i++) {
        double t0 = nowMicros();
        lpPlayer->renderFrame();
        double t1 = nowMicros();
        whole.frames.push_back(t1 - t0);
        work.frames.push_back(lpPlayer->fBeforeFlip - t0);
        flip.frames.push_back(t1 - lpPlayer->fBeforeFlip);
      }
      if ((int)whole.frames.size() < nFrames) {
        printf("%s: the window quit after %d frames\n", run.lpszName, (int)whole.frames.size());
      } else {
        times.nFrames = whole.frames.size();
        times.fWhole = whole.median();
        times.fWork = work.median();
        times.fFlip = flip.median();
      }
    }
  }
  if (!times.nFrames) printf("  the game's log: %s\\log.txt\n", lpPlayer->getStateFolder());
  lpPlayer->cleanup();
  delete lpPlayer;
  return times;
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 300;
  if (nFrames < 1) return 1;
  KMiscTools::initMiscTools();
  CScript::setModuleOpener(luaopen_engine);
  kRegisterRenderers();

  printf("The sample game's garden, the player's whole frame at the game's own settings, medians of %d frames "
         "(up to the flip + the flip):\n",
         nFrames);
  double fD3D9 = 0;
  for (const RendererRun &run : kRuns) {
    FrameTimes times = timeRenderer(run, nFrames);
    if (!times.nFrames) return 1;
    if (run.eExpected == K_DIRECTX9) fD3D9 = times.fWhole;
    printf("  %-12s %9.1f us (%9.1f + %9.1f)  ratio to Direct3D 9 %.2f (target 1.50 or less), %s\n",
           run.lpszName, times.fWhole, times.fWork, times.fFlip, times.fWhole / fD3D9,
           times.bFullScreen ? "full screen" : "windowed");
    fflush(stdout);
  }
  return 0;
}
