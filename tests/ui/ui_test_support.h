// A device-free renderer for the element tree's tests: a window whose size,
// frame time and touch screen the test sets, and a graphic and a batch that
// record what the tree asks of them. The renderer factories of the test
// programs hand these out (or null, when a test asks for no renderer).
#ifndef UI_TEST_SUPPORT_H
#define UI_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/KPlaceholders.h"
#include "ui/KUIElement.h"

class RecordingWindow : public KWindowPlaceholder {
public:
  RecordingWindow(int32_t nWidth, int32_t nHeight) : KWindowPlaceholder(false, false, "Test: "), nWidth(nWidth), nHeight(nHeight) {}

  int32_t getWindowWidth() override { return nWidth; }
  int32_t getWindowHeight() override { return nHeight; }
  double getFrameTime() override { return dFrameTime; }
  bool isTouchscreen() override { return bTouchscreen; }
  void setWorldMatrix(KMatrix *lpMatrix) override { nWorldMatrixCalls++; }

  int32_t nWidth, nHeight;
  double dFrameTime = 1000.0 / 60.0;
  bool bTouchscreen = false;
  int nWorldMatrixCalls = 0;
};

// What the recording graphic and batch were asked to draw, in order.
struct DrawCall {
  enum Kind { GRAPHIC_LINE, BATCH_BEGIN, BATCH_LINE, BATCH_END } nKind;
  float fX1, fY1, fX2, fY2, fR, fG, fB, fA;
};
extern std::vector<DrawCall> g_drawCalls;

class RecordingGraphic : public KGraphicPlaceholder {
public:
  RecordingGraphic() { nLive++; }
  ~RecordingGraphic() override { nLive--; }
  void setTextureQuality(bool bBilinear) override {
    KGraphicPlaceholder::setTextureQuality(bBilinear);
    bQualitySet = bBilinear;
  }
  void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override {
    g_drawCalls.push_back({DrawCall::GRAPHIC_LINE, fX1, fY1, fX2, fY2, fR, fG, fB, fA});
  }

  bool bQualitySet = false;
  static int nLive;
};

class RecordingBatch : public KBatchPlaceholder {
public:
  RecordingBatch() { nLive++; }
  ~RecordingBatch() override { nLive--; }
  bool allocateBuffer(int32_t nVertices, int32_t nKind) override {
    _nCapacity = nVertices;
    _nKind = nKind;
    return true;
  }
  void beginBatch(KGraphic *lpGraphic) override { g_drawCalls.push_back({DrawCall::BATCH_BEGIN, 0, 0, 0, 0, 0, 0, 0, 0}); }
  void endBatch() override { g_drawCalls.push_back({DrawCall::BATCH_END, 0, 0, 0, 0, 0, 0, 0, 0}); }
  void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override {
    g_drawCalls.push_back({DrawCall::BATCH_LINE, fX1, fY1, fX2, fY2, fR, fG, fB, fA});
  }

  static int nLive;
};

// What the factories hand out: recording objects, or null as for a renderer
// type without a back end.
void useRecordingRenderer(bool bRecording);

// A tree on an 800 x 600 recording window, torn down after each test with a
// check that no element is left.
class UITree : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  RecordingWindow *window = nullptr;
};

// An element whose frame hooks run a test's code.
class HookedElement : public KUIElement {
public:
  explicit HookedElement(KUIElement *lpParent = nullptr) : KUIElement(lpParent) {}

  std::function<void(HookedElement *)> onMove, onDone;
  std::function<void(HookedElement *, KUIElement *)> onCollision;
  std::vector<KUIElement *> collisions;
  int nDoneCalls = 0;

  // Each hook runs from a copy: it may delete this element, and the hook with it.
  void move() override {
    if (auto hook = onMove) hook(this);
  }
  void onDoneAnimating() override {
    nDoneCalls++;
    if (auto hook = onDone) hook(this);
  }
  void onCollisionWith(KUIElement *lpOther) override {
    collisions.push_back(lpOther);
    if (auto hook = onCollision) hook(this, lpOther);
  }
};

// Frames of the tree's pass at the window's frame time.
void runFrames(int nFrames);

#endif
