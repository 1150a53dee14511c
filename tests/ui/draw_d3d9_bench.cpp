// 2,000 elements (40 clipping containers of 50) drawn each frame from two
// atlas pages through the shared batch, against a loop that issues the same
// renderer calls directly: the same views, quads, world matrices and clip
// rectangles, computed once; and against the fair floor, a hand-written
// loop that works out each quad from its sprite's position (and, while the
// elements tween, steps the tweens and turns the corners) every frame. Each
// side is the main thread's time from the start of the frame up to the flip
// (the flip itself untimed), the median of the frames, for a still tree and
// for one where every element tweens.
// Usage: ui_draw_d3d9_bench [frames]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/KQEL.h"
#include "render/KBatch.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/render/d3d9/d3d9_textures.h"
#include "tests/ui/d3d9_bench_frames.h"
#include "tests/ui/draw_d3d9_support.h"

namespace {

const int kContainers = 40, kPerContainer = 50, kSide = 10;

// What the direct loop draws for one container.
struct ContainerCalls {
  KMatrix matrix;
  KRectangle clip;
  std::vector<KGraphic *> views;
  std::vector<float> corners;  // 8 per element
};

struct Scene {
  std::vector<KGraphic *> pages, views;
  std::vector<KUIElement *> containers;
  std::vector<BatchedElement *> elements;
};

// Two 256 x 256 pages of 16 x 16 pictures; container c draws from page c % 2.
Scene buildScene() {
  Scene scene;
  for (uint32_t nPage = 0; nPage < 2; nPage++) {
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xff000000u | (uint32_t)i * 2654435761u >> 8 | nPage << 7;
    scene.pages.push_back(makeGraphic(pixels, 256, 256));
  }
  KUIElement *lpRoot = KUIElement::getRootElement();
  for (int c = 0; c < kContainers; c++) {
    KUIElement *lpContainer = new KUIElement(lpRoot);
    lpContainer->setAsContainer(true);
    lpContainer->setPosition((float)(c % 8) * 100, (float)(c / 8) * 120);
    lpContainer->setSize(100, 120);
    lpContainer->enableClipping(true);
    scene.containers.push_back(lpContainer);
    for (int i = 0; i < kPerContainer; i++) {
      KGraphic *lpView = KQEL::createKGraphic();
      lpView->setSourceGraphic(scene.pages[c % 2], (i % 16) * 16, (i / 16) * 16, 16, 16);
      scene.views.push_back(lpView);
      scene.elements.push_back(new BatchedElement(lpContainer, lpView, (float)(i % kSide) * 10,
                                                  (float)(i / kSide) * 24, 9, 9));
    }
  }
  return scene;
}

// The renderer calls one frame of the tree makes, recorded once.
std::vector<ContainerCalls> recordCalls(const Scene &scene) {
  std::vector<ContainerCalls> calls;
  for (KUIElement *lpContainer : scene.containers) {
    ContainerCalls call;
    call.matrix = lpContainer->getAbsMatrix();
    lpContainer->getClippingRect(call.clip);
    for (KUIElement *lpChild = lpContainer->getFirstChildElement(); lpChild;
         lpChild = lpChild->getNextSiblingElement()) {
      BatchedElement *lpElement = (BatchedElement *)lpChild;
      call.views.push_back(lpElement->_lpGraphic);
      float c[8];
      quadCorners(lpElement->getAbsMatrix(), 9, 9, c);
      call.corners.insert(call.corners.end(), c, c + 8);
    }
    calls.push_back(call);
  }
  return calls;
}

// The renderer calls of one frame; quad i of a container gets the corners
// that corners(call, i, c) writes.
template <class Corners>
void drawContainers(KWindow *lpWindow, KBatch *lpBatch, const std::vector<ContainerCalls> &calls, Corners corners) {
  KMatrix identity;
  lpWindow->setWorldMatrix(&identity);
  for (const ContainerCalls &call : calls) {
    lpWindow->setClipRect(true, call.clip.x1, call.clip.y1, call.clip.x2, call.clip.y2);
    lpWindow->setWorldMatrix(const_cast<KMatrix *>(&call.matrix));
    lpWindow->setWorldMatrix(&identity);
    for (size_t i = 0; i < call.views.size(); i++) {
      KGraphic *lpView = call.views[i];
      float c[8];
      corners(call, i, c);
      lpView->setAlphaOp(K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA, K_ALPHAOP_SRCALPHA, K_ALPHAOP_INVSRCALPHA);
      lpBatch->beginBatch(lpView);
      lpBatch->blitQuad(0, 0, 16, 0, 16, 16, 0, 16, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 1);
    }
    lpBatch->endBatch();
    lpWindow->setWorldMatrix(const_cast<KMatrix *>(&call.matrix));
    lpWindow->setClipRect(false, 0, 0, 0, 0);
  }
  lpWindow->setWorldMatrix(&identity);
}

void drawDirect(KWindow *lpWindow, KBatch *lpBatch, const std::vector<ContainerCalls> &calls) {
  drawContainers(lpWindow, lpBatch, calls, [](const ContainerCalls &call, size_t i, float *c) {
    memcpy(c, &call.corners[i * 8], 8 * sizeof(float));
  });
}

// What a hand-written program keeps of the scene: each container's place,
// clip and matrix, each sprite's view and place inside it.
struct Sprites {
  std::vector<ContainerCalls> containers;
  std::vector<float> x, y;  // per sprite, container after container
  double fElapsed = 0;      // of the tweens
};

Sprites recordSprites(const Scene &scene, const std::vector<ContainerCalls> &calls) {
  Sprites sprites;
  sprites.containers = calls;
  for (BatchedElement *lpElement : scene.elements) {
    sprites.x.push_back(lpElement->getPositionX());
    sprites.y.push_back(lpElement->getPositionY());
  }
  return sprites;
}

// The fair floor: each frame, every sprite's corners from its position, moved
// by 1, 14 pixels over 1e9 ms and turned a full turn over 1e6 ms about its
// centre while tweening, as the elements are.
void drawFair(KWindow *lpWindow, KBatch *lpBatch, Sprites &sprites, bool bTweening) {
  const float fHalf = 4.5f, kDegreesToRadians = 3.1415927f / 180;  // the 9 x 9 quads' centre
  float fMove = 0, fCos = 1, fSin = 0;
  if (bTweening) {
    sprites.fElapsed += lpWindow->getFrameTime();
    fMove = (float)(sprites.fElapsed / 1e9);
    float fAngle = (float)(sprites.fElapsed / 1e6) * 360 * kDegreesToRadians;
    fCos = cosf(fAngle);
    fSin = sinf(fAngle);
  }
  const float dx[4] = {-fHalf, fHalf, fHalf, -fHalf}, dy[4] = {-fHalf, -fHalf, fHalf, fHalf};
  size_t nSprite = 0;
  drawContainers(lpWindow, lpBatch, sprites.containers, [&](const ContainerCalls &call, size_t, float *c) {
    float fPivotX = call.clip.x1 + sprites.x[nSprite] + fMove + fHalf;
    float fPivotY = call.clip.y1 + sprites.y[nSprite] + 14 * fMove + fHalf;
    nSprite++;
    for (int i = 0; i < 4; i++) {
      c[2 * i] = fPivotX + dx[i] * fCos - dy[i] * fSin;
      c[2 * i + 1] = fPivotY + dx[i] * fSin + dy[i] * fCos;
    }
  });
}

void printFrames(const char *lpszScene, const FrameTimes &t, int nFrames) {
  printf("%d elements, %s: %.1f us of the main thread per frame (moveAll %.1f us, blitAll %.1f us); the recorded "
         "renderer calls alone: %.1f us, ratio %.2f; the fair floor: %.1f us, ratio %.2f (median of %d frames)\n",
         kContainers * kPerContainer, lpszScene, t.fTree, t.fMove, t.fDraw, t.fDirect, t.fTree / t.fDirect, t.fFair,
         t.fTree / t.fFair, nFrames);
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  KWindowD3D9 *lpWindow = openBenchWindow("UI drawing benchmark");
  if (!lpWindow) return 1;
  KUIElement::setBatchVertexCount(6 * kPerContainer);
  Scene scene = buildScene();
  KUIElement::moveAll();
  std::vector<ContainerCalls> calls = recordCalls(scene);

  Sprites sprites = recordSprites(scene, calls);
  auto direct = [&] { drawDirect(lpWindow, KUIElement::getBatch(), calls); };
  FrameTimes t = timeTreeAgainstDirect(lpWindow, nFrames, direct,
                                       [&] { drawFair(lpWindow, KUIElement::getBatch(), sprites, false); });
  printFrames("still", t, nFrames);

  // Every element tweening: its matrix, corners and cell change every frame.
  for (size_t i = 0; i < scene.elements.size(); i++) {
    BatchedElement *lpElement = scene.elements[i];
    float x = lpElement->getPositionX(), y = lpElement->getPositionY();
    lpElement->animatePosition(x, y, x + 1, y + 14, 0, 1e9);
    lpElement->animateZAngle(0, 360, 0, 1e6);
  }
  t = timeTreeAgainstDirect(lpWindow, nFrames, direct,
                            [&] { drawFair(lpWindow, KUIElement::getBatch(), sprites, true); });
  printFrames("all tweening (recorded calls: the still tree's)", t, nFrames);

  KUIElement::cleanup();
  for (KGraphic *lpView : scene.views) delete lpView;
  for (KGraphic *lpPage : scene.pages) delete lpPage;
  delete lpWindow;
  return 0;
}
