// The started game on a real Direct3D 9 window under Wine, showing a brush of
// sparkles that emits a burst every step (period 0) whose particles never age
// out: once the burst cap is full, the process's memory holds still however
// long the game plays. Play time comes from the frames alone: the window
// reports 200 ms a frame, the longest step the player takes, so 100 frames
// are 20 s of play and 600 frames two minutes, whatever the machine's pace.
// Bursts are small and their quads 2 pixels wide, so that the software
// device draws them quickly; the cap counts bursts, whatever their size.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <new>
#include <string>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CEmitter.h"
#include "render/KBatch.h"
#include "render/KRendererFactory.h"
#include "render/d3d9/KWindowD3D9.h"
#include "resource/KResource.h"
#include "tests/support/test_files.h"

namespace {

const double kFrameMillis = 200;
const int kFramesOf20Seconds = 100, kFramesOf2Minutes = 600;
const int kParticles = 128;
const int kCap = 500;  // the player's cap on live bursts
const char kDeveloper[] = "TarnwellSparklesD3D9Tests";

// The player's own Direct3D 9 window, but its frames last what the test says.
class SteppedWindow : public KWindowD3D9 {
public:
  using KWindowD3D9::KWindowD3D9;
  double getFrameTime() override { return kFrameMillis; }
};

KWindow *newSteppedWindow(Erenderer eType, bool bDepthBuffer, bool bStencilBuffer) {
  return eType == K_DIRECTX9 ? new (std::nothrow) SteppedWindow(bDepthBuffer, bStencilBuffer) : nullptr;
}
KGraphic *noGraphic(Erenderer) { return nullptr; }
KBatch *noBatch(Erenderer) { return nullptr; }
KPixelShader *noPixelShader(Erenderer) { return nullptr; }
const KRendererTable kSteppedWindows = {newSteppedWindow, noGraphic, noBatch, noPixelShader};

// The game in a window of its own settings, the rest from the real back end.
class SteppedPlayer : public CPlayer {
public:
  const char *getSafeDeveloperName() override { return kDeveloper; }
  KWindow *createGameWindow() override {
    writeFile(std::string(getStateFolder()) + "\\settings.ini", "[settings]\nrenderer=dx9\nfullscreen=0\n");
    KQEL::registerRenderers(&kSteppedWindows);
    KWindow *lpWindow = CPlayer::createGameWindow();
    kRegisterRenderers();
    return lpWindow;
  }
  void abortOnFile(const char *lpszPath) override { ADD_FAILURE() << "missing " << lpszPath; }
};

// A white 16 x 16 picture, 24 bits a pixel, rows bottom up.
std::string whiteBitmap() {
  const uint32_t nSide = 16, nPixelBytes = nSide * nSide * 3;
  std::string b(54 + nPixelBytes, '\xff');
  auto put = [&](size_t nAt, uint32_t nValue, int nBytes) {
    for (int i = 0; i < nBytes; i++) b[nAt + i] = (char)(nValue >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, (uint32_t)b.size(), 4), put(6, 0, 4), put(10, 54, 4);
  put(14, 40, 4), put(18, nSide, 4), put(22, nSide, 4), put(26, 1, 2), put(28, 24, 2);
  put(30, 0, 4), put(34, nPixelBytes, 4), put(38, 2835, 4), put(42, 2835, 4), put(46, 0, 4), put(50, 0, 4);
  return b;
}

// One sprite of sparkles: a burst at every step, particles that never age,
// fully opaque at every age, spread within 30 pixels of the sprite.
bool writeGame() {
  const std::string brushes =
      "[brush1]\nid=21\nname=sparkle\ntexsrcx2=2\ntexsrcy2=2\nsrcalphaop=src_alpha\ndstalphaop=one\n"
      "particles=" + std::to_string(kParticles) +
      "\nparticleemitterperiod=0\nparticleemitmaxradius=30\nparticleemitmaxradius2=30\n"
      "blend0=1\nblend1=1\nblend2=1\nblend3=1\nblend4=1\nagestepmin=0\nagestepmax=0\nscalemin=1\nscalemax=1\n"
      "colorminred=1\ncolormingreen=1\ncolorminblue=1\ncolorminalpha=1\n"
      "colormaxred=1\ncolormaxgreen=1\ncolormaxblue=1\ncolormaxalpha=1\n";
  const std::string scene =
      "[scene]\nwidth=768\nheight=1024\nbrushes=sparkles_brushes\n[sprite1]\nbrush=21\nid=4\nname=Sparkles\n"
      "keys=1\nkey1anchorx=100\nkey1anchory=100\nkey1color=FFFFFFFF\n"
      "atlas1index=1\natlas1srcx2=2\natlas1srcy2=2\n";
  return writeGameFolderFile("data/game/game.ini", "[config]\nstartscene=sparkles\n") &&
         writeGameFolderFile("data/game/english.txt", "HELLO hello\n") &&
         writeGameFolderFile("data/brushes/objects.ini", "[brush1]\nid=10\n") &&
         writeGameFolderFile("data/brushes/sparkles_brushes.ini", brushes) &&
         writeGameFolderFile("data/scenes/sparkles.ini", scene) &&
         writeGameFolderFile("data/graphics/scene_sparkles_atlas1.bmp", whiteBitmap());
}

// The process's private bytes.
double privateMegabytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return -1;
  return (double)counters.PagefileUsage / 1048576.0;
}

TEST(SparklesD3D9, BurstsThatNeverAgeHoldStillInMemoryOnceTheCapIsFull) {
  ASSERT_TRUE(writeGame());
  KResource::createDirectArchive();
  SteppedPlayer *lpPlayer = new SteppedPlayer();
  ASSERT_TRUE(lpPlayer->initialize());
  KWindow *lpWindow = lpPlayer->getKWindow();
  ASSERT_EQ(lpPlayer->_eRenderer, K_DIRECTX9);
  ASSERT_NE(lpPlayer->findScene("sparkles"), nullptr);
  // No frame limiter; in the foreground, where the flip does not wait.
  lpWindow->setMaxFrameRate(-1);
  SetForegroundWindow(static_cast<KWindowD3D9 *>(lpWindow)->getWindowHandle());

  int nFrame = 0;
  auto playUntil = [&](int nFrames) {
    while (nFrame < nFrames) {
      lpPlayer->renderFrame();
      nFrame++;
    }
  };
  playUntil(kFramesOf20Seconds);
  EXPECT_EQ(CEmitter::getLiveCount(), kCap);
  double fAfter20Seconds = privateMegabytes();
  playUntil(kFramesOf2Minutes);
  EXPECT_EQ(CEmitter::getLiveCount(), kCap);
  double fAfter2Minutes = privateMegabytes();

  // The cap bounds what a frame draws: its quads' vertices. The device may
  // hold a frame's vertices more than once while it draws them, and under
  // Wine the memory its driver took for them stays with the process at its
  // peak: the bound allows two frames of them and room for the driver's own.
  const double fFrameVertices =
      (double)kCap * kParticles * 6 * KBatch::getVertexSize(K_BATCH_DYNL) / 1048576.0;
  const double fSlack = 2 * fFrameVertices + 32;
  ASSERT_GT(fAfter20Seconds, 0);
  EXPECT_LE(fAfter2Minutes, fAfter20Seconds + fSlack)
      << "private bytes after 20 s of play " << fAfter20Seconds << " MB, after 2 minutes " << fAfter2Minutes
      << " MB";
  printf("private bytes after 20 s of play %.1f MB, after 2 minutes %.1f MB (bound %.1f MB)\n", fAfter20Seconds,
         fAfter2Minutes, fAfter20Seconds + fSlack);

  lpPlayer->cleanup();
  delete lpPlayer;
}

}  // namespace
