// 1,000 sprites a frame on every renderer, each measure beside a floor of
// the same device calls written by hand (tests/render/sprite_bench.h), in
// one run:
// - a frame of immediate blits from four pictures, a quarter of them turned
//   and blended, against the calls the graphic makes for each blit;
// - one kind 1 batch of 1,000 quads, against a plain loop that works the
//   6,000 vertices out into the device's buffer and draws them once;
// - where the renderer brings its floor, makePictureFromArray of 1024 x 768
//   pixels into its texture, against the bare upload of the same array.
// Median wall time of the main thread over the frames, and for the blits the
// main thread's processor time (Wine runs much of the device's work on its
// own thread). Each run is presented untimed, and the runs alternate so that
// both sides meet the same machine.
// Usage: sprite_bench [frames]
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "tests/render/bench_support.h"
#include "tests/render/d3d11/d3d11_harness.h"
#include "tests/render/sprite_bench.h"

namespace {

struct SpriteRenderer {
  const char *lpszName;
  Erenderer eRenderer;
  SpriteFloor *(*lpMakeFloor)(KWindow *lpWindow);
};

// Direct3D 11 on the tests' 10_0 device, where Wine brings the constants to the shaders.
const SpriteRenderer kRenderers[] = {{"Direct3D 9", K_DIRECTX9, makeD3D9SpriteFloor},
                                     {"Direct3D 8", K_DIRECTX, makeD3D8SpriteFloor},
                                     {"Direct3D 11", K_DIRECTX11, makeD3D11SpriteFloor},
                                     {"OpenGL", K_OPENGL, makeGLSpriteFloor}};

// One run of work timed (wall and this thread's processor time) with what
// the device must finish, the drawing state put at rest, the frame presented.
template <class Work>
void timeRun(KWindow *lpWindow, SpriteFloor *lpFloor, Work work, Timing *lpWall, std::vector<double> *lpCpu) {
  double t = threadMicros();
  timeWork([&] { work(), lpFloor->finish(); }, lpWall);
  if (lpCpu) lpCpu->push_back(threadMicros() - t);
  lpFloor->rest();
  lpWindow->flipBackBuffer(false, true);
}

void report(const SpriteRenderer &renderer, const char *lpszWhat, Timing &engine, Timing &floor, int nFrames) {
  std::string what = std::string(renderer.lpszName) + ": " + lpszWhat;
  reportAgainstFloor(what.c_str(), engine, floor, nFrames);
}

bool runRenderer(const SpriteRenderer &renderer, int nFrames) {
  const int nSprites = 1000;
  useTestFeatureLevel();
  KWindow *lpWindow = KQEL::createKWindow(renderer.eRenderer, false, false);
  if (!lpWindow->createGameWindow(800, 600, 32, true)) {
    printf("%s: the window could not be made\n", renderer.lpszName);
    delete lpWindow;
    return false;
  }
  lpWindow->setMaxFrameRate(-1);
  SpriteFloor *lpFloor = renderer.lpMakeFloor(lpWindow);

  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0x80000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphic *lpPictures[4];
  for (KGraphic *&lpPicture : lpPictures) {
    lpPicture = KQEL::createKGraphic();
    lpPicture->makePictureFromArray(pixels.data(), 64, 64, true, true, false, nullptr);
  }
  std::vector<BenchSprite> sprites;
  for (int i = 0; i < nSprites; i++) {
    sprites.push_back({i % 4, (float)(i * 37 % 760), (float)(i * 53 % 560), (float)i, i % 4 == 3});
  }
  auto engineBlits = [&]() {
    for (const BenchSprite &s : sprites) {
      KGraphic *g = lpPictures[s.nPicture];
      if (s.bTurned) {
        g->blitRectTransformedBlendedF(0, 0, 32, 32, s.x, s.y, s.fAngle, 1, 0.5f, false, false, 0, 0);
      } else {
        g->blitRectF(0, 0, 32, 32, s.x, s.y, false, false);
      }
    }
  };
  auto floorBlits = [&]() { lpFloor->blits(lpPictures, sprites); };

  KBatch *lpBatch = KQEL::createKBatch();
  lpBatch->allocateQuads(nSprites);
  auto engineBatch = [&]() {
    lpBatch->beginBatch(lpPictures[0]);
    for (int i = 0; i < nSprites; i++)
      lpBatch->blitRect(0, 0, 8, 8, (float)(i % 40) * 20, (float)(i / 40) * 24, false, false);
    lpBatch->endBatch();
  };
  auto floorBatch = [&]() { lpFloor->batch(lpPictures[0], nSprites); };

  // A 1024 x 768 picture into its 1024 x 1024 texture.
  std::vector<uint32_t> big((size_t)1024 * 768);
  for (size_t i = 0; i < big.size(); i++) big[i] = 0xff000000u | (uint32_t)(i * 2654435761u >> 8);
  KGraphic *lpUpload = KQEL::createKGraphic();
  lpUpload->makePictureFromArray(big.data(), 1024, 768, true, false, false, nullptr);
  bool bUpload = lpFloor->upload(lpUpload, big.data(), 1024, 768);
  auto engineUpload = [&]() { lpUpload->makePictureFromArray(big.data(), 1024, 768, true, false, false, nullptr); };
  auto floorUpload = [&]() { lpFloor->upload(lpUpload, big.data(), 1024, 768); };

  engineBlits();
  engineBatch();
  Timing blits, blitFloor, batch, batchFloor, uploads, uploadFloor;
  std::vector<double> blitCpu, blitFloorCpu;
  for (int i = 0; i < nFrames; i++) {
    timeRun(lpWindow, lpFloor, engineBlits, &blits, &blitCpu);
    timeRun(lpWindow, lpFloor, floorBlits, &blitFloor, &blitFloorCpu);
    timeRun(lpWindow, lpFloor, engineBatch, &batch, nullptr);
    timeRun(lpWindow, lpFloor, floorBatch, &batchFloor, nullptr);
    if (bUpload) {
      timeRun(lpWindow, lpFloor, engineUpload, &uploads, nullptr);
      timeRun(lpWindow, lpFloor, floorUpload, &uploadFloor, nullptr);
    }
  }
  report(renderer, "1,000 sprites as immediate blits", blits, blitFloor, nFrames);
  double fEngine = mean(blitCpu), fFloor = mean(blitFloorCpu);
  printf("%s: 1,000 sprites as immediate blits: engine %.0f us, hand-written floor %.0f us, ratio %.2f (mean "
         "main-thread processor time of %d frames)\n",
         renderer.lpszName, fEngine, fFloor, fEngine / fFloor, nFrames);
  report(renderer, "1,000 sprites in one batch", batch, batchFloor, nFrames);
  if (bUpload) report(renderer, "makePictureFromArray of 1024 x 768", uploads, uploadFloor, nFrames);

  delete lpBatch;
  delete lpUpload;
  for (KGraphic *lpPicture : lpPictures) delete lpPicture;
  delete lpFloor;
  delete lpWindow;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  bool bAll = true;
  for (const SpriteRenderer &renderer : kRenderers) bAll = runRenderer(renderer, nFrames) && bAll;
  return bAll ? 0 : 1;
}
