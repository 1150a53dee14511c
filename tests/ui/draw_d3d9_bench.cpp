// 2,000 elements (40 clipping containers of 50) drawn each frame from two
// atlas pages through the shared batch, against a loop that issues the same
// renderer calls directly: the same views, quads, world matrices and clip
// rectangles, computed once. Each side is the main thread's time from the
// start of the frame up to the flip (the flip itself untimed), the median of
// the frames, for a still tree and for one where every element tweens.
// Usage: ui_draw_d3d9_bench [frames]
#include <stdio.h>
#include <stdlib.h>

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

void drawDirect(KWindow *lpWindow, KBatch *lpBatch, const std::vector<ContainerCalls> &calls) {
  KMatrix identity;
  lpWindow->setWorldMatrix(&identity);
  for (const ContainerCalls &call : calls) {
    lpWindow->setClipRect(true, call.clip.x1, call.clip.y1, call.clip.x2, call.clip.y2);
    lpWindow->setWorldMatrix(const_cast<KMatrix *>(&call.matrix));
    lpWindow->setWorldMatrix(&identity);
    for (size_t i = 0; i < call.views.size(); i++) {
      KGraphic *lpView = call.views[i];
      const float *c = &call.corners[i * 8];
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

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  KWindowD3D9 *lpWindow = openBenchWindow("UI drawing benchmark");
  if (!lpWindow) return 1;
  KUIElement::setBatchVertexCount(6 * kPerContainer);
  Scene scene = buildScene();
  KUIElement::moveAll();
  std::vector<ContainerCalls> calls = recordCalls(scene);

  auto direct = [&] { drawDirect(lpWindow, KUIElement::getBatch(), calls); };
  FrameTimes t = timeTreeAgainstDirect(lpWindow, nFrames, direct);
  printf("%d elements, still: %.1f us of the main thread per frame (moveAll %.1f us), the same renderer calls alone: "
         "%.1f us, ratio %.2f (median of %d frames)\n",
         kContainers * kPerContainer, t.fTree, t.fMove, t.fDirect, t.fTree / t.fDirect, nFrames);

  // Every element tweening: its matrix, corners and cell change every frame.
  for (size_t i = 0; i < scene.elements.size(); i++) {
    BatchedElement *lpElement = scene.elements[i];
    float x = lpElement->getPositionX(), y = lpElement->getPositionY();
    lpElement->animatePosition(x, y, x + 1, y + 14, 0, 1e9);
    lpElement->animateZAngle(0, 360, 0, 1e6);
  }
  t = timeTreeAgainstDirect(lpWindow, nFrames, direct);
  printf("%d elements, all tweening: %.1f us of the main thread per frame (moveAll %.1f us), the still tree's "
         "renderer calls alone: %.1f us, ratio %.2f (median of %d frames)\n",
         kContainers * kPerContainer, t.fTree, t.fMove, t.fDirect, t.fTree / t.fDirect, nFrames);

  KUIElement::cleanup();
  for (KGraphic *lpView : scene.views) delete lpView;
  for (KGraphic *lpPage : scene.pages) delete lpPage;
  delete lpWindow;
  return 0;
}
