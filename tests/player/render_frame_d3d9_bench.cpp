// The started game's whole frame against the element tree's: 300 sprites from
// one atlas on a 768 x 1024 background picture, the start scene of the real
// player on its Direct3D 9 window. Each frame of the player (renderFrame:
// window events, the tick that updates the scene, the draw pass of every
// layer, the function keys, the flip) is timed against the floor, moveAll and
// blitAll of the same tree followed by the same flip, the sides interleaved
// so that they see the same machine. The player's own part (its tick and draw
// pass) is also timed against moveAll and blitAll alone, since under Wine the
// software device's flip dwarfs both. Medians of the main thread's time per
// frame.
// Usage: player_render_frame_d3d9_bench [frames]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CSprite.h"
#include "render/d3d9/KWindowD3D9.h"
#include "resource/KResource.h"
#include "tests/support/test_files.h"
#include "tests/ui/d3d9_bench_frames.h"
#include "ui/KUIElement.h"

namespace {

const int kColumns = 15, kRows = 20, kSide = 32;
const double kStep = 1000.0 / 60;
const char kDeveloper[] = "TarnwellRenderFrameBench";

class BenchPlayer : public CPlayer {
public:
  const char *getSafeDeveloperName() override { return kDeveloper; }
};

// The start scene: the background sprite (brush 1) and the sprites in a grid,
// each its own 32 x 32 cell of the 256 x 256 atlas made at build time.
std::string benchScene() {
  std::string scene = "[scene]\nwidth=768\nheight=1024\nbrushes=bench_brushes\n[sprite1]\nbrush=1\nid=1\nname=back\n";
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kColumns; c++) {
      int n = r * kColumns + c + 2, nCell = (r * kColumns + c) % 64;
      int nSrcX = nCell % 8 * kSide, nSrcY = nCell / 8 * kSide;
      scene += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nname=s" +
               std::to_string(n) + "\natlas1index=1\natlas1srcx1=" + std::to_string(nSrcX) +
               "\natlas1srcy1=" + std::to_string(nSrcY) + "\natlas1srcx2=" + std::to_string(nSrcX + kSide) +
               "\natlas1srcy2=" + std::to_string(nSrcY + kSide) + "\nkey1anchorx=" + std::to_string(40 + c * 46) +
               "\nkey1anchory=" + std::to_string(40 + r * 48) + "\n";
    }
  return scene;
}

bool writeGame() {
  return writeGameFolderFile("data/game/game.ini", "[config]\nstartscene=bench\n") &&
         writeGameFolderFile("data/game/english.txt", "HELLO hello\n") &&
         writeGameFolderFile("data/brushes/objects.ini", "[brush1]\nid=1\n") &&
         writeGameFolderFile("data/brushes/bench_brushes.ini",
                       "[brush1]\nid=1\n[brush2]\nid=10\nframes=1\nanimrate=0\ntexsrcx2=32\ntexsrcy2=32\n"
                       "texpivotx=16\ntexpivoty=16\n") &&
         writeGameFolderFile("data/scenes/bench.ini", benchScene());
}

// Built sprites of the scene: every one must be in the tree that is drawn.
int builtSprites(CScene *lpScene) {
  int n = 0;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    n += lpSprite->lpContainer != nullptr;
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 500;
  if (nFrames < 1 || !writeGame()) return 1;
  KResource::createDirectArchive();
  BenchPlayer *lpPlayer = new BenchPlayer();
  if (!lpPlayer->initialize()) return 1;
  KWindow *lpWindow = lpPlayer->getKWindow();
  CScene *lpScene = lpPlayer->findScene("bench");
  if (!lpWindow || lpPlayer->_eRenderer != K_DIRECTX9 || !lpScene || !lpScene->lpBackground) {
    printf("the bench scene did not start on Direct3D 9\n");
    return 1;
  }
  // Frames as fast as they go, in the foreground (the flip waits for focus).
  lpWindow->setMaxFrameRate(-1);
  SetForegroundWindow(static_cast<KWindowD3D9 *>(lpWindow)->getWindowHandle());
  for (int i = 0; i < 20; i++) lpPlayer->renderFrame();

  // Three sides each frame: the player's whole frame; its own part of it
  // (the tick and the draw pass, without window events and flip); the floor
  // and its flip, timed apart.
  std::vector<double> whole, part, tree, flip;
  for (int i = 0; i < nFrames; i++) {
    double t0 = benchMicros();
    lpPlayer->renderFrame();
    whole.push_back(benchMicros() - t0);

    double t1 = benchMicros();
    lpPlayer->tick(kStep);
    lpPlayer->draw();
    part.push_back(benchMicros() - t1);
    lpWindow->flipBackBuffer(true, true);

    double t2 = benchMicros();
    KUIElement::moveAll();
    KUIElement::blitAll(0);
    double t3 = benchMicros();
    lpWindow->flipBackBuffer(true, true);
    tree.push_back(t3 - t2);
    flip.push_back(benchMicros() - t3);
  }
  double fWhole = benchMedian(whole), fPart = benchMedian(part), fTree = benchMedian(tree), fFlip = benchMedian(flip);
  printf("%d sprites on a 768 x 1024 background (%d built), medians of %d frames:\n"
         "  renderFrame %.1f us against the floor, moveAll and blitAll of the same tree and the same flip, %.1f us: "
         "ratio %.2f (target 1.30 or less)\n"
         "  without window events and flip: the player's tick and draw %.1f us against moveAll and blitAll %.1f us: "
         "ratio %.2f (the flip alone: %.1f us)\n",
         kColumns * kRows, builtSprites(lpScene) - 1, nFrames, fWhole, fTree + fFlip, fWhole / (fTree + fFlip), fPart,
         fTree, fPart / fTree, fFlip);

  std::string settings = std::string(lpPlayer->getStateFolder()) + "\\settings.ini";
  lpPlayer->cleanup();
  delete lpPlayer;
  DeleteFileA(settings.c_str());
  return 0;
}
