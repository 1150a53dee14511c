// 2,000 image elements, each showing a frame of a four-frame looping visual
// cut from two atlas pages, drawn each frame through the shared batch, against
// a loop that issues the same renderer calls directly: the same views, blend
// operations and quads, with the corners computed once; and against the fair
// floor, a hand-written loop that steps each sprite's four-frame animation
// by the frame time, picks its view and works out its quad every frame. Each
// side is the main thread's time from the start of the frame up to the flip
// (the flip itself untimed), the median of the frames.
// Usage: ui_image_d3d9_bench [frames]
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/d3d9/d3d9_textures.h"
#include "tests/ui/d3d9_bench_frames.h"
#include "tests/ui/draw_d3d9_support.h"
#include "ui/KUIImage.h"

namespace {

const int kColumns = 50, kRows = 40, kFrames = 4;
const float kCellWidth = 16, kCellHeight = 15, kSide = 12;

struct Scene {
  std::vector<KGraphic *> pages, views;
  std::vector<KUIImage *> images;
};

// Two 256 x 256 pages of 16 x 16 pictures; the images of a row take their
// four frames from one page, alternating pages from row to row.
Scene buildScene() {
  Scene scene;
  for (uint32_t nPage = 0; nPage < 2; nPage++) {
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xff000000u | (uint32_t)i * 2654435761u >> 8 | nPage << 7;
    scene.pages.push_back(makeGraphic(pixels, 256, 256));
  }
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kColumns; c++) {
      KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
      lpImage->setPosition((float)c * kCellWidth, (float)r * kCellHeight);
      lpImage->setSize(kSide, kSide);
      for (int f = 0; f < kFrames; f++) {
        int nPicture = (c * kFrames + f) % 256;
        KGraphic *lpView = KQEL::createKGraphic();
        lpView->setSourceGraphic(scene.pages[r % 2], nPicture % 16 * 16, nPicture / 16 * 16, 16, 16);
        scene.views.push_back(lpView);
        lpImage->setFrameGraphic(f, lpView, 0, 0, kSide, kSide);
      }
      lpImage->setVisualSequence("loop", 0, kFrames - 1, 40, true, true, false);
      lpImage->setVisualCurrentFrame("loop", (r + c) % kFrames);
      lpImage->startVisualAnim("loop");
      scene.images.push_back(lpImage);
    }
  return scene;
}

struct Quad {
  KGraphic *lpView;
  float corners[8];
};

// The quads one frame of the tree draws, recorded once.
std::vector<Quad> recordQuads(const Scene &scene) {
  std::vector<Quad> quads;
  for (KUIImage *lpImage : scene.images) {
    Quad quad;
    KUIImageFrame frame;
    lpImage->getFrameData(lpImage->getVisualCurrentFrame(nullptr), &frame);
    quad.lpView = frame.lpGraphic;
    quadCorners(lpImage->getAbsMatrix(), kSide, kSide, quad.corners);
    quads.push_back(quad);
  }
  return quads;
}

void drawDirect(KWindow *lpWindow, KBatch *lpBatch, const std::vector<Quad> &quads) {
  KMatrix identity;
  lpWindow->setWorldMatrix(&identity);
  for (const Quad &quad : quads) {
    const float *c = quad.corners;
    quad.lpView->setAlphaOp(K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, (eVaxelAlphaOp)-1, (eVaxelAlphaOp)-1);
    lpBatch->beginBatch(quad.lpView);
    lpBatch->blitQuad(0, 0, kSide, 0, kSide, kSide, 0, kSide, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 1);
  }
  lpBatch->endBatch();
}

// What a hand-written program keeps of each sprite: its place, its four
// views, the frame shown and the time left until the next.
struct Sprite {
  float x, y;
  KGraphic *lpViews[kFrames];
  int32_t nFrame;
  double fCountdown;
};

std::vector<Sprite> recordSprites(const Scene &scene) {
  std::vector<Sprite> sprites;
  for (size_t i = 0; i < scene.images.size(); i++) {
    KUIImage *lpImage = scene.images[i];
    Sprite sprite;
    sprite.x = lpImage->getPositionX();
    sprite.y = lpImage->getPositionY();
    for (int f = 0; f < kFrames; f++) sprite.lpViews[f] = scene.views[i * kFrames + f];
    sprite.nFrame = lpImage->getVisualCurrentFrame(nullptr);
    sprite.fCountdown = 40;
    sprites.push_back(sprite);
  }
  return sprites;
}

void drawFair(KWindow *lpWindow, KBatch *lpBatch, std::vector<Sprite> &sprites) {
  double dt = lpWindow->getFrameTime();
  KMatrix identity;
  lpWindow->setWorldMatrix(&identity);
  for (Sprite &sprite : sprites) {
    sprite.fCountdown -= dt;
    if (sprite.fCountdown <= 0) {
      while (sprite.fCountdown <= 0) sprite.fCountdown += 40;
      sprite.nFrame = (sprite.nFrame + 1) % kFrames;
    }
    KGraphic *lpView = sprite.lpViews[sprite.nFrame];
    float x1 = sprite.x, y1 = sprite.y, x2 = x1 + kSide, y2 = y1 + kSide;
    lpView->setAlphaOp(K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, (eVaxelAlphaOp)-1, (eVaxelAlphaOp)-1);
    lpBatch->beginBatch(lpView);
    lpBatch->blitQuad(0, 0, kSide, 0, kSide, kSide, 0, kSide, x1, y1, x2, y1, x2, y2, x1, y2, 1);
  }
  lpBatch->endBatch();
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  KWindowD3D9 *lpWindow = openBenchWindow("Image drawing benchmark");
  if (!lpWindow) return 1;
  KUIElement::setBatchVertexCount(6 * kColumns);
  Scene scene = buildScene();
  KUIElement::moveAll();
  std::vector<Quad> quads = recordQuads(scene);
  std::vector<Sprite> sprites = recordSprites(scene);

  KUIElement::resetBatchingOpsCount();
  FrameTimes t = timeTreeAgainstDirect(lpWindow, nFrames, [&] { drawDirect(lpWindow, KUIElement::getBatch(), quads); },
                                       [&] { drawFair(lpWindow, KUIElement::getBatch(), sprites); });
  printf("%d image elements on atlas frames, visuals running: %.1f us of the main thread per frame (moveAll %.1f us, "
         "blitAll %.1f us); the recorded renderer calls alone: %.1f us, ratio %.2f (blitAll alone %.2f); the fair "
         "floor: %.1f us, ratio %.2f (median of %d frames, %d batch flushes a frame)\n",
         kColumns * kRows, t.fTree, t.fMove, t.fDraw, t.fDirect, t.fTree / t.fDirect, t.fDraw / t.fDirect, t.fFair,
         t.fTree / t.fFair, nFrames, KUIElement::getBatchingOpsCount() / nFrames);

  KUIElement::cleanup();
  for (KGraphic *lpView : scene.views) delete lpView;
  for (KGraphic *lpPage : scene.pages) delete lpPage;
  delete lpWindow;
  return 0;
}
