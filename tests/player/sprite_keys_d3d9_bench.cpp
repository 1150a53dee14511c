// 1,000 animated sprites on one atlas page (four-key looping linear paths,
// four brush frames at 10 frames per second, a colour per key), each frame
// moved on by the player (sprite update and colours) and drawn by the tree
// (moveAll, blitAll), against the renderer calls of one such frame issued
// directly. Also printed: the tree's part alone against the same calls, the
// figure the landed element tree gives. Medians of the main thread's time
// per frame, the flips untimed. Before timing, one frame of each is read
// back: the recorded calls must draw the tree's pixels.
// Usage: player_sprite_keys_d3d9_bench [frames]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "render/KBatch.h"
#include "tests/player/sprite_test_keys.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/d3d9/d3d9_textures.h"
#include "tests/ui/d3d9_bench_frames.h"
#include "tests/ui/draw_d3d9_support.h"
#include "ui/KUIImage.h"

namespace {

const int kColumns = 40, kRows = 25, kFrames = 4;
const float kSide = 16, kStep = 1000.0f / 60;

// One scene in memory: a brush of four 16 x 16 frames on one page and the sprites.
struct Bench {
  CPlayer *lpPlayer;
  CScene *lpScene;
  CSceneState *lpState;
  KGraphic *lpPage;
  std::vector<CSprite *> sprites;
};

Bench buildBench() {
  Bench bench;
  bench.lpPlayer = new CPlayer();
  std::vector<uint32_t> pixels(256 * 256);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xff000000u | (uint32_t)i * 2654435761u >> 8;
  bench.lpPage = makeGraphic(pixels, 256, 256);
  CScene *lpScene = bench.lpScene = new CScene();
  strcpy(lpScene->szName, "bench");
  lpScene->nLayer = 0;
  lpScene->lpContainer = new KUIElement(KUIElement::getRootElement());
  lpScene->lpContainer->setSize(800, 600);
  lpScene->nAtlases = 1;
  lpScene->lpAtlases = new KGraphic *[1]{bench.lpPage};
  lpScene->nBrushes = 1;
  lpScene->lpBrushes = new CBrush[1];
  CBrush &brush = lpScene->lpBrushes[0];
  brush.nId = 10;
  brush.nFrames = kFrames;
  brush.fAnimRate = 10;
  brush.nSrcBlend = K_ALPHAOP_SRCALPHA, brush.nDstBlend = K_ALPHAOP_INVSRCALPHA;
  brush.fTexSrcX2 = brush.fTexSrcY2 = kSide;
  brush.fPivotX = brush.fPivotY = kSide / 2;
  bench.lpState = new CSceneState("bench");
  bench.lpState->fader.fCurrent = 1;
  lpScene->lpSceneState = bench.lpState;

  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kColumns; c++) {
      CSprite *lpSprite = new CSprite();
      lpSprite->nId = (uint32_t)(r * kColumns + c + 1);
      snprintf(lpSprite->szName, sizeof(lpSprite->szName), "s%d", (int)lpSprite->nId);
      lpSprite->nBrushId = 10;
      lpSprite->nBrushIndex = 0;
      lpSprite->bOptions[CSPRITE_OPT_LOOPKEYS] = 1;
      lpSprite->nAtlasFrames = kFrames;
      lpSprite->lpAtlasFrames = new CSpriteAtlasFrame[kFrames];
      for (int f = 0; f < kFrames; f++) {
        int nPicture = (c * kFrames + f) % 256;
        float x = (float)(nPicture % 16) * kSide, y = (float)(nPicture / 16) * kSide;
        lpSprite->lpAtlasFrames[f] = {0, x, y, x + kSide, y + kSide, 0, 0};
      }
      // Three sides of a 10-pixel square, looping every 750 ms; each key a colour of its own.
      float x = 20 + (float)c * 19, y = 20 + (float)r * 22;
      CSpriteKey keys[4] = {makeKey(0, x, y), makeKey(250, x + 10, y), makeKey(500, x + 10, y + 10),
                            makeKey(750, x, y + 10)};
      for (int k = 0; k < 4; k++) {
        keys[k].nMaxBrushFrame = kFrames - 1;
        keys[k].fRed = 0.5f + 0.1f * (float)(k % 4);
        keys[k].fGreen = 1 - 0.1f * (float)(k % 4);
      }
      lpSprite->nKeys = 4;
      lpSprite->lpKeys = CSprite::copyKeys(keys, 4);
      lpScene->addSprite(lpSprite);
      lpSprite->lpState = bench.lpState->getSpriteState(lpSprite);
      lpSprite->lpState->fClock = (double)((r * 7 + c * 13) % 750);
      bench.lpPlayer->buildSpriteElements(lpScene, bench.lpState, lpSprite, 0);
      bench.sprites.push_back(lpSprite);
    }
  return bench;
}

void stepSprites(Bench &bench) {
  for (CSprite *lpSprite : bench.sprites) {
    bench.lpPlayer->updateSprite(lpSprite, kStep, true, false);
    bench.lpPlayer->applySpriteColors(lpSprite);
  }
}

struct Quad {
  float src[4];
  float corners[8];
  float color[4];
};

// The quads and colours one frame of the tree draws, recorded once.
std::vector<Quad> recordQuads(const Bench &bench) {
  std::vector<Quad> quads;
  for (CSprite *lpSprite : bench.sprites) {
    KUIImage *lpImage = lpSprite->lpImage;
    KUIImageFrame frame;
    lpImage->getFrameData(lpImage->getVisualCurrentFrame(nullptr), &frame);
    Quad quad;
    quad.src[0] = frame.rcSrcCoord.x1, quad.src[1] = frame.rcSrcCoord.y1;
    quad.src[2] = frame.rcSrcCoord.x2, quad.src[3] = frame.rcSrcCoord.y2;
    quadCorners(lpImage->getAbsMatrix(), kSide, kSide, quad.corners);
    lpImage->getColor(quad.color);
    for (int i = 0; i < 3; i++) quad.color[i] *= lpImage->getLightness();
    quads.push_back(quad);
  }
  return quads;
}

void drawDirect(KWindow *lpWindow, KBatch *lpBatch, KGraphic *lpPage, const std::vector<Quad> &quads) {
  KMatrix identity;
  lpWindow->setWorldMatrix(&identity);
  lpPage->setAlphaOp(K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, (eVaxelAlphaOp)-1, (eVaxelAlphaOp)-1);
  // One batch: beginning another would drop the quads pending in it.
  lpBatch->beginBatch(lpPage);
  for (const Quad &quad : quads) {
    const float *s = quad.src, *c = quad.corners;
    lpPage->setBlitColor(quad.color[0], quad.color[1], quad.color[2], quad.color[3]);
    lpBatch->blitQuad(s[0], s[1], s[2], s[1], s[2], s[3], s[0], s[3], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                      1);
  }
  lpBatch->endBatch();
}

// How many pixels of the tree's frame and of the recorded calls' frame
// differ: the calls must draw what the tree draws.
int32_t countDifferingPixels(KWindowD3D9 *lpWindow, const Bench &bench, const std::vector<Quad> &quads) {
  lpWindow->setWorldView(0, 0, 0, 1, true);
  KUIElement::blitAll(0);
  BackBuffer tree = readBackBuffer(lpWindow);
  lpWindow->flipBackBuffer(false, true);
  lpWindow->setWorldView(0, 0, 0, 1, true);
  drawDirect(lpWindow, KUIElement::getBatch(), bench.lpPage, quads);
  BackBuffer direct = readBackBuffer(lpWindow);
  lpWindow->flipBackBuffer(false, true);
  if (tree.pixels.size() != direct.pixels.size() || tree.pixels.empty()) return -1;
  int32_t nDiffering = 0;
  for (int32_t y = 0; y < tree.nHeight; y++)
    for (int32_t x = 0; x < tree.nWidth; x++) nDiffering += channelDistance(tree.at(x, y), direct.at(x, y)) > 1;
  return nDiffering;
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  KWindowD3D9 *lpWindow = openBenchWindow("Sprite benchmark");
  if (!lpWindow) return 1;
  KUIElement::setBatchVertexCount(6 * kColumns);
  Bench bench = buildBench();
  stepSprites(bench);
  KUIElement::moveAll();
  std::vector<Quad> quads = recordQuads(bench);
  int32_t nDiffering = countDifferingPixels(lpWindow, bench, quads);

  std::vector<double> whole, sprites, tree, moves, direct;
  for (int i = 0; i < nFrames; i++) {
    lpWindow->setWorldView(0, 0, 0, 1, true);
    double t0 = benchMicros();
    stepSprites(bench);
    double t1 = benchMicros();
    KUIElement::moveAll();
    double tMoved = benchMicros();
    KUIElement::blitAll(0);
    double t2 = benchMicros();
    lpWindow->flipBackBuffer(false, true);
    whole.push_back(t2 - t0);
    sprites.push_back(t1 - t0);
    tree.push_back(t2 - t1);
    moves.push_back(tMoved - t1);

    lpWindow->setWorldView(0, 0, 0, 1, true);
    double t3 = benchMicros();
    drawDirect(lpWindow, KUIElement::getBatch(), bench.lpPage, quads);
    direct.push_back(benchMicros() - t3);
    lpWindow->flipBackBuffer(false, true);
  }
  double fWhole = benchMedian(whole), fSprites = benchMedian(sprites), fTree = benchMedian(tree), fDirect = benchMedian(direct);
  printf("%d animated sprites: %.1f us of the main thread per frame (update and colours %.1f us, moveAll and "
         "blitAll %.1f us, of which moveAll %.1f us); the recorded renderer calls alone: %.1f us, ratio %.2f; the "
         "tree's part alone against them (the landed tree's figure): ratio %.2f (median of %d frames); pixels "
         "where the calls' frame differs from the tree's: %d\n",
         kColumns * kRows, fWhole, fSprites, fTree, benchMedian(moves), fDirect, fWhole / fDirect, fTree / fDirect,
         nFrames, (int)nDiffering);

  KUIElement::cleanup();
  delete bench.lpScene;
  delete bench.lpState;
  delete bench.lpPlayer;
  delete bench.lpPage;
  delete lpWindow;
  return 0;
}
