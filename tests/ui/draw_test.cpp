// The drawing passes read from a window, graphic and batch that record what
// they are asked: order, clipping, stencil masks, pixel shaders, depth and
// the shared batch's flushes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Window calls and element hooks, one line each, in order.
std::vector<std::string> g_log;

// The format attribute lets the compiler check the arguments of each call against the format
// string. It sits on a separate declaration because GCC does not accept it in this position on a
// definition.
void note(const char *lpszFormat, ...) __attribute__((format(printf, 1, 2)));
void note(const char *lpszFormat, ...) {
  char szLine[200];
  va_list args;
  va_start(args, lpszFormat);
  // vsnprintf ends the text within the buffer, so a longer line is cut to 199 characters instead
  // of overrunning it.
  vsnprintf(szLine, sizeof(szLine), lpszFormat, args);
  va_end(args);
  g_log.push_back(szLine);
}

// Declared ahead because DrawWindow names shaders in its log, while the body needs the two
// placeholder shaders defined after that class.
std::string shaderName(KPixelShader *lpShader);

// Turns window calls into lines of g_log, the same list the element hooks write to, so one
// comparison checks how calls and hooks interleave. Depth values go to a vector instead, and world
// matrices are logged only when a test asks for them.
class DrawWindow : public RecordingWindow {
public:
  DrawWindow() : RecordingWindow(800, 600) {}
  void setWorldMatrix(KMatrix *lpMatrix) override {
    RecordingWindow::setWorldMatrix(lpMatrix);
    lastWorld = *lpMatrix;
    bool bIdentity = true;
    KMatrix identity;
    // An exact comparison with a default-constructed KMatrix: a matrix that is off by a rounding
    // error is logged by its x translation, m[12], and not as identity.
    for (int i = 0; i < 16; i++) bIdentity = bIdentity && lpMatrix->m[i] == identity.m[i];
    // The identity text has no placeholder; the extra argument is evaluated and ignored, which
    // printf formatting permits.
    if (bLogWorld) note(bIdentity ? "world identity" : "world x=%g", lpMatrix->m[12]);
  }
  void setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) override {
    if (bEnable) note("clip %g %g %g %g", fX1, fY1, fX2, fY2);
    else note("clip off");
  }
  void beginStencil(bool bClear, bool bWrite, float fThreshold, bool bInvert) override {
    note("stencil clear=%d write=%d threshold=%g invert=%d", bClear, bWrite, fThreshold, bInvert);
  }
  void endStencil() override { note("end stencil"); }
  void setPixelShader(KPixelShader *lpShader) override { note("shader %s", shaderName(lpShader).c_str()); }
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override {
    // Just the first component of register 0 is logged, enough to tell whose parameters are in
    // force.
    if (nRegister == 0) note("param0 %g", fValue[0]);
  }
  void setBlitDepth(float fDepth) override { depths.push_back(fDepth); }
  void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend) override {
    note("begin3d clear=%d write=%d culling=%d noblend=%d", bClearDepth, bWriteDepth, (int)nCulling, bNoBlend);
  }
  void end3d() override { note("end3d"); }

  KMatrix lastWorld;
  // Off by default, so that tests of other calls need no matrix lines in their lists; a test sets
  // it before it draws.
  bool bLogWorld = false;
  std::vector<float> depths;
};

// These are told apart by address alone, so they need no working shader behind them.
KPixelShaderPlaceholder g_shaderA, g_shaderB;
std::string shaderName(KPixelShader *lpShader) {
  // A null pointer means no shader. The question mark makes a pointer to some third shader visible
  // in a failed comparison.
  return lpShader == &g_shaderA ? "A" : lpShader == &g_shaderB ? "B" : lpShader ? "?" : "none";
}

// A graphic that is a view of a texture page, as atlas pictures are.
class PageView : public RecordingGraphic {
public:
  // The page is only pointed to, so it must outlive the view. Views that return the same page can
  // share a batch, which the batching tests below rely on.
  explicit PageView(KGraphic *lpPage) : lpPage(lpPage) {}
  KGraphic *getSourceGraphic() override { return lpPage; }
  KGraphic *lpPage;
};

// An element that notes its drawing hooks, and may draw through the shared batch.
class DrawnElement : public KUIElement {
public:
  DrawnElement(KUIElement *lpParent, const char *lpszName, float fX, float fY, float fW = 50, float fH = 50)
      : KUIElement(lpParent) {
    setName(lpszName);
    setPosition(fX, fY);
    setSize(fW, fH);
  }
  void blit(float fBlend, KMatrix *lpMatrix) override {
    note("blit %s", getName());
    // nOp fills both source operations, so changing it on one element is enough to make that
    // element unable to join its neighbours' batch.
    if (lpBatched) setBatchedTextureExt(lpBatched, nOp, K_ALPHAOP_INVSRCALPHA, nOp, K_ALPHAOP_INVSRCALPHA);
  }
  void blitAfterChildren(float fBlend, KMatrix *lpMatrix) override { note("after %s", getName()); }
  // Consulted in the depth passes: an opaque element may be split into the two part hooks below,
  // and otherwise gets a plain blit.
  bool isOpaque() override { return bOpaque; }
  void blitOpaquePart(float fBlend, KMatrix *lpMatrix) override { note("opaque %s", getName()); }
  void blitTranslucentPart(float fBlend, KMatrix *lpMatrix) override { note("translucent %s", getName()); }

  // While this is null the element only notes its hooks and leaves the shared batch alone.
  KGraphic *lpBatched = nullptr;
  eVaxelAlphaOp nOp = K_ALPHAOP_SRCALPHA;
  bool bOpaque = false;
};

// Gives each test a fresh element tree on a DrawWindow. The tree is reached through static
// functions, so what one test left behind would leak into the next; TearDown therefore checks that
// no element or batch survives.
class DrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Switched on before initialize, so that what the tree creates for itself is recorded too.
    useRecordingRenderer(true);
    window = new DrawWindow;
    KUIElement::initialize(window);
    root = KUIElement::getRootElement();
    ASSERT_NE(root, nullptr);
    // Initialising may already have produced calls; clearing here makes both logs start with the
    // test's own drawing.
    g_log.clear();
    g_drawCalls.clear();
  }
  void TearDown() override {
    // The tree goes before the window it was given. Elements that a test made and did not delete
    // go with it, which is why the count must be 0.
    KUIElement::cleanup();
    EXPECT_EQ(KUIElement::getTotalElementsCount(), 0);
    EXPECT_EQ(RecordingBatch::nLive, 0);
    delete window;
  }
  // The lines of the log that start with one of the prefixes.
  std::vector<std::string> logOf(std::initializer_list<const char *> prefixes) {
    std::vector<std::string> lines;
    // The log order is kept whatever the order of the prefixes. A line is added once for each
    // prefix it matches, so prefixes must not overlap: "blit" with "blit a" would list "blit a"
    // twice.
    for (const std::string &line : g_log)
      for (const char *lpszPrefix : prefixes)
        if (line.compare(0, strlen(lpszPrefix), lpszPrefix) == 0) lines.push_back(line);
    return lines;
  }

  DrawWindow *window = nullptr;
  KUIElement *root = nullptr;
};

// Where a braced list appears inside a gtest macro it is wrapped in parentheses, since the
// preprocessor would otherwise split it at its commas.
typedef std::vector<std::string> Lines;

TEST_F(DrawTest, NestedClipsIntersectAndComeBack) {
  DrawnElement *lpOuter = new DrawnElement(root, "outer", 100, 100, 300, 300);
  lpOuter->enableScreenSpaceClipping(true, 100, 100, 400, 400);
  DrawnElement *lpInner = new DrawnElement(lpOuter, "inner", 200, 200, 400, 400);
  lpInner->enableClipping(true);  // its bounding rectangle: 300..700 on screen
  new DrawnElement(lpInner, "leaf", 0, 0);
  new DrawnElement(lpOuter, "sibling", 0, 0);
  KUIElement::blitAll(0);
  // The inner 300..700 meets the outer 100..400 in 300..400. Leaving the inner element sets the
  // outer rectangle again for the sibling, and clipping goes off once, after the outermost one.
  Lines expectedWithoutRoot = {"clip 100 100 400 400", "blit outer",           "clip 300 300 400 400", "blit inner",
                               "blit leaf",            "clip 100 100 400 400", "blit sibling",         "clip off"};
  EXPECT_EQ(logOf({"clip", "blit"}), expectedWithoutRoot);

  // Disjoint rectangles clip everything away rather than inverting.
  g_log.clear();
  lpInner->enableScreenSpaceClipping(true, 500, 500, 600, 600);
  KUIElement::blitAll(0);
  // Entry 0 is the outer clip. The intersection starts at max(100, 500) = 500 and would end at
  // min(400, 600) = 400; the end is raised to the start, which gives an empty rectangle at 500.
  EXPECT_EQ(logOf({"clip"})[1], "clip 500 500 500 500");
  KRectangle rc;
  ASSERT_TRUE(lpInner->getClippingRect(rc));
  EXPECT_EQ(rc.x1, 500);
  lpInner->enableScreenSpaceClipping(false, 0, 0, 0, 0);
  // The outer element still clips at this point, so getClippingRect answers for the element's own
  // clipping and not for what it inherits.
  EXPECT_FALSE(lpInner->getClippingRect(rc));
}

// Each mask takes two stencil calls: one writes its shape with its threshold, the next tests
// against it for the children with writing off. Only the outermost mask clears, or the inner one
// would wipe the outer's marks, and only the outermost ends the stencil.
TEST_F(DrawTest, NestedStencilMasksEndOnce) {
  DrawnElement *lpOuter = new DrawnElement(root, "outer", 0, 0, 200, 200);
  // The inversion belongs to the test and not to the shape, so it shows up in the second call of
  // the outer mask and not in the first.
  lpOuter->setAsStencilMask(true, 0.5f, true);
  DrawnElement *lpInner = new DrawnElement(lpOuter, "inner", 0, 0);
  lpInner->setAsStencilMask(true, 0.25f);
  new DrawnElement(lpInner, "leaf", 0, 0);
  new DrawnElement(root, "after", 0, 0);
  KUIElement::blitAll(0);
  Lines expected = {"stencil clear=1 write=1 threshold=0.5 invert=0",  "blit outer",
                    "stencil clear=0 write=0 threshold=0 invert=1",    "stencil clear=0 write=1 threshold=0.25 invert=0",
                    "blit inner",                                      "stencil clear=0 write=0 threshold=0 invert=0",
                    "blit leaf",                                       "end stencil",
                    "blit after"};
  EXPECT_EQ(logOf({"stencil", "end stencil", "blit"}), expected);
}

TEST_F(DrawTest, PixelShadersAreSavedAndRestored) {
  DrawnElement *lpOwn = new DrawnElement(root, "own", 0, 0);
  // The second argument decides whether the shader also covers the descendants. With false,
  // ownChild is drawn after the shader has been taken off again.
  lpOwn->setPixelShader(&g_shaderA, false);
  lpOwn->setPixelShaderParam(0, 7);
  new DrawnElement(lpOwn, "ownChild", 0, 0);
  DrawnElement *lpSubtree = new DrawnElement(root, "subtree", 0, 0);
  lpSubtree->setPixelShader(&g_shaderB, true);
  lpSubtree->setPixelShaderParam(0, 3);
  // The value must not turn up in register 0, the register the log shows.
  lpSubtree->setPixelShaderParam(4, 99);  // ignored
  DrawnElement *lpNested = new DrawnElement(lpSubtree, "nested", 0, 0);
  lpNested->setPixelShader(&g_shaderA, false);
  new DrawnElement(lpNested, "nestedChild", 0, 0);
  new DrawnElement(lpSubtree, "subtreeChild", 0, 0);
  KUIElement::blitAll(0);
  // The nested element sets no parameter and still gets param0 0, so its parent's 3 does not leak
  // into shader A. Behind it B comes back together with its 3, and subtreeChild needs no new call
  // because B is already in force.
  Lines expected = {"shader A",    "param0 7",     "blit own",     "shader none", "blit ownChild",
                    "shader B",    "param0 3",     "blit subtree", "shader A",    "param0 0",
                    "blit nested", "shader B",     "param0 3",     "blit nestedChild", "blit subtreeChild",
                    "shader none"};
  EXPECT_EQ(logOf({"shader", "param0", "blit"}), expected);
}

TEST_F(DrawTest, SiblingsFirstDrawsEveryChildBeforeTheirChildren) {
  DrawnElement *lpParent = new DrawnElement(root, "parent", 0, 0, 200, 200);
  lpParent->enableDrawingSiblingsFirst(true);
  DrawnElement *lpA = new DrawnElement(lpParent, "a", 0, 0);
  new DrawnElement(lpA, "a1", 0, 0);
  DrawnElement *lpB = new DrawnElement(lpParent, "b", 60, 0);
  new DrawnElement(lpB, "b1", 0, 0);
  KUIElement::blitAll(0);
  // Both siblings draw first, then each child's subtree follows in turn. The after hook of a child
  // waits for its own children, so "after a" comes behind a1 and not straight behind "blit a".
  Lines expected = {"blit parent", "blit a",   "blit b",  "blit a1", "after a1", "after a",
                    "blit b1",     "after b1", "after b", "after parent"};
  EXPECT_EQ(logOf({"blit", "after"}), expected);
}

TEST_F(DrawTest, CullingLayersAndVisibility) {
  DrawnElement *lpAway = new DrawnElement(root, "away", -500, 0, 100, 100);
  // An element off the screen loses its own blit but not its subtree: -500 + 600 puts this child
  // back in view.
  new DrawnElement(lpAway, "back", 600, 0);  // on screen at 100
  DrawnElement *lpClipped = new DrawnElement(root, "clippedAway", -500, 0, 100, 100);
  lpClipped->enableClipping(true);  // clipping keeps it from being culled
  DrawnElement *lpHidden = new DrawnElement(root, "hidden", 0, 0);
  lpHidden->setVisibility(false);
  new DrawnElement(lpHidden, "hiddenChild", 0, 0);
  DrawnElement *lpTop = new DrawnElement(root, "top", 0, 0);
  // The layer passes down: topChild sets none, yet it is drawn with layer 1 and not with layer 0.
  lpTop->setLayer(1);
  new DrawnElement(lpTop, "topChild", 0, 0);
  DrawnElement *lpFaded = new DrawnElement(root, "faded", 0, 0);
  // A blend of 0 leaves nothing to see, so the element is skipped and not blitted with zero
  // strength.
  lpFaded->setBlend(0);

  KUIElement::blitAll(0);
  EXPECT_EQ(logOf({"blit"}), (Lines{"blit back", "blit clippedAway"}));
  EXPECT_EQ(KUIElement::getDrawnElementsCount(), 3);  // the root, back and clippedAway
  g_log.clear();
  KUIElement::blitAll(1);
  EXPECT_EQ(logOf({"blit"}), (Lines{"blit top", "blit topChild"}));
  // The count starts again with each blitAll: root, top and topChild make 3, not 6 together with
  // the first pass.
  EXPECT_EQ(KUIElement::getDrawnElementsCount(), 3);  // the root is drawn in every layer
}

TEST_F(DrawTest, WorldMatrixAndBounds) {
  window->bLogWorld = true;
  DrawnElement *lpElement = new DrawnElement(root, "rect", 100, 0, 40, 30);
  lpElement->enableDrawingBounds(true, 1, 0, 0, 1);
  DrawnElement *lpCircle = new DrawnElement(root, "circle", 300, 0, 40, 40);
  // Without this flag the element gets no matrix of its own before its blit; in the list below
  // x=300 appears only after "blit circle".
  lpCircle->_bWorldMatrix = false;
  KUIBounds *lpBounds = new KUIBounds();
  lpBounds->_shape.setCircle(20, 20, 20);
  lpCircle->setBounds(lpBounds);
  lpCircle->enableDrawingBounds(true, 0, 1, 0, 0.5f);
  KUIElement::blitAll(0);
  Lines expected = {"world identity", "world x=100",    "blit rect",     "world x=100",
                    "blit circle",    "world x=300",    "world identity", "world identity"};
  EXPECT_EQ(logOf({"world", "blit"}), expected);

  // The rectangle's four sides in its own coordinates, then the circle in
  // steps of 10 degrees, within one batch.
  ASSERT_GE(g_drawCalls.size(), 4u + 2u + 36u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_drawCalls[i].nKind, DrawCall::GRAPHIC_LINE);
  // Side 1 is the right one of the 40 by 30 rectangle: it starts at x = 40 and runs down to y =
  // 30.
  EXPECT_EQ(g_drawCalls[1].fX1, 40);
  EXPECT_EQ(g_drawCalls[1].fY2, 30);
  EXPECT_EQ(g_drawCalls[0].fR, 1);
  EXPECT_EQ(g_drawCalls[0].fG, 0);
  EXPECT_EQ(g_drawCalls[4].nKind, DrawCall::BATCH_BEGIN);
  EXPECT_EQ(g_drawCalls[5].nKind, DrawCall::BATCH_LINE);
  // The first chord starts at angle 0, at centre plus radius: 20 + 20 = 40.
  EXPECT_NEAR(g_drawCalls[5].fX1, 40, 1e-4);
  EXPECT_EQ(g_drawCalls[5].fA, 0.5f);
  EXPECT_EQ(g_drawCalls.back().nKind, DrawCall::BATCH_END);
}

TEST_F(DrawTest, OnePageSharesOneBatch) {
  RecordingGraphic page;
  std::vector<PageView *> views;
  std::vector<DrawnElement *> elements;
  for (int i = 0; i < 50; i++) {
    views.push_back(new PageView(&page));
    // Ten columns and five rows, 60 apart, reach 590 by 290 at most. All 50 elements are inside
    // the 800 by 600 window, so culling cannot lower the counts.
    DrawnElement *lpElement = new DrawnElement(root, "e", (float)(i % 10) * 60, (float)(i / 10) * 60);
    lpElement->lpBatched = views.back();
    lpElement->_bWorldMatrix = false;  // as images draw
    elements.push_back(lpElement);
  }
  KUIElement::resetBatchingOpsCount();
  KUIElement::blitAll(0);
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 1);

  // Other operations end the batch, and start another.
  elements[25]->nOp = K_ALPHAOP_ONE;
  KUIElement::resetBatchingOpsCount();
  KUIElement::blitAll(0);
  // Elements 0 to 24, element 25 alone, and 26 to 49: a single odd one in the middle costs two
  // more batches.
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 3);

  // With the world-matrix flag every element ends the batch before it.
  elements[25]->nOp = K_ALPHAOP_SRCALPHA;
  for (DrawnElement *lpElement : elements) lpElement->_bWorldMatrix = true;
  KUIElement::resetBatchingOpsCount();
  KUIElement::blitAll(0);
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 50);

  // Views of different pages never share.
  RecordingGraphic otherPage;
  PageView other(&otherPage);
  for (DrawnElement *lpElement : elements) lpElement->_bWorldMatrix = false;
  elements[10]->lpBatched = &other;
  KUIElement::resetBatchingOpsCount();
  KUIElement::blitAll(0);
  // Again three runs, 0 to 9, 10 and 11 to 49, this time split by the page while the operations
  // are equal.
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 3);

  // The elements hold pointers to the views, and the pages are local to this test, so the elements
  // must be gone before either; TearDown would come too late.
  for (DrawnElement *lpElement : elements) delete lpElement;
  for (PageView *lpView : views) delete lpView;
}

TEST_F(DrawTest, BatchedGraphicsGetTheirOperationsAndColourBack) {
  RecordingGraphic page;
  PageView a(&page), b(&page);
  a.setAlphaOp(K_ALPHAOP_ONE, K_ALPHAOP_ZERO, K_ALPHAOP_ONE, K_ALPHAOP_ZERO);
  a.setBlitColor(0.5f, 0.5f, 0.5f, 1);
  // The two true flags ask for the graphic's operations and its colour to be saved, so that they
  // can be put back when another graphic takes over.
  KUIElement::setBatchedTexture(&a, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, true, true);
  EXPECT_EQ(a.getDstAlphaOp(), K_ALPHAOP_ONE);
  // Changed while batched, so the colour that comes back must be the one saved, not the one last
  // set.
  a.setBlitColor(1, 0, 0, 1);
  // b shares the page: a gets its own state back without a flush.
  KUIElement::resetBatchingOpsCount();
  // Page and operations match the pending batch, so taking over restores a but draws nothing yet,
  // hence the count of 0.
  KUIElement::setBatchedTexture(&b, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE);
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 0);
  EXPECT_EQ(a.getSrcAlphaOp(), K_ALPHAOP_ONE);
  EXPECT_EQ(a.getDstAlphaOp(), K_ALPHAOP_ZERO);
  float color[4];
  a.getBlitColor(color);
  EXPECT_EQ(color[0], 0.5f);
  EXPECT_EQ(color[1], 0.5f);
  // Null flushes what is pending while the local graphics still exist.
  KUIElement::setBatchedTexture(nullptr);
  EXPECT_EQ(KUIElement::getBatchingOpsCount(), 1);
  // Called without the save flags, so b keeps the operations it was given for the batch.
  EXPECT_EQ(b.getDstAlphaOp(), K_ALPHAOP_ONE);  // b saved nothing
}

TEST_F(DrawTest, BatchVertexCountBelowOneQuadIsRefused) {
  KBatch *lpBatch = KUIElement::getBatch();
  ASSERT_NE(lpBatch, nullptr);
  EXPECT_EQ(lpBatch->_nCapacity, 100);
  LogCapture log;
  // A quad takes two triangles, 6 vertices, so 5 is the largest value refused. A refusal is logged
  // and leaves both the stored count and the batch as they were.
  for (int32_t nBad : {5, 0, -6}) KUIElement::setBatchVertexCount(nBad);
  EXPECT_EQ(log.count("refused"), 3);
  EXPECT_EQ(KUIElement::getBatchVertexCount(), 100);
  EXPECT_EQ(lpBatch->_nCapacity, 100);
  KUIElement::setBatchVertexCount(6);
  // Read through the pointer fetched at the start: the accepted count resizes the existing batch
  // and does not replace it.
  EXPECT_EQ(lpBatch->_nCapacity, 6);
  KUIElement::setBatchVertexCount(100);
  EXPECT_EQ(lpBatch->_nCapacity, 100);
  EXPECT_NE(KUIElement::getBoxGraphic(), nullptr);
}

TEST_F(DrawTest, DepthStepsDownTheTree) {
  std::vector<KUIElement *> elements;
  for (int i = 0; i < 97; i++) {
    // Every third element hangs from the root and the next two each go below the one before,
    // giving chains three deep, so the depths are checked across levels as well as siblings.
    KUIElement *lpParent = i % 3 == 0 || elements.empty() ? root : elements.back();
    elements.push_back(new DrawnElement(lpParent, "e", 0, 0));
  }
  // The 97 made here, the root and the orphan container.
  ASSERT_EQ(KUIElement::getTotalElementsCount(), 99);
  KUIElement::beginDepthBufferBlit();
  EXPECT_TRUE(KUIElement::isDepthBufferBlit());
  // Tree order: the root, the orphan container (its first child), then the added ones.
  std::vector<float> depths;
  // Parent first, then children in sibling order. It is a std::function captured by reference
  // because a plain lambda cannot name itself to recurse.
  std::function<void(KUIElement *)> walk = [&](KUIElement *lpElement) {
    depths.push_back(lpElement->_fDepth);
    for (KUIElement *lpChild = lpElement->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement())
      walk(lpChild);
  };
  walk(root);
  ASSERT_EQ(depths.size(), 99u);
  // The expected depth falls by 0.01 an element, so the last of 99 gets 1 - 0.98 = 0.02 and stays
  // above 0. Later elements, which are drawn on top, have the smaller depth.
  for (size_t i = 0; i < depths.size(); i++) EXPECT_NEAR(depths[i], 1.0f - 0.01f * (float)i, 1e-4) << i;
  EXPECT_NEAR(depths.back(), 0.02f, 1e-4);
  KUIElement::endDepthBufferBlit();
  EXPECT_EQ(logOf({"begin3d", "end3d"}),
            (Lines{"begin3d clear=1 write=1 culling=0 noblend=1", "end3d"}));
  // No pass runs in this test, so no element's depth is among these values.
  EXPECT_EQ(window->depths, (std::vector<float>{0, 0}));
}

TEST_F(DrawTest, DepthPassesSplitOpaqueAndTranslucentParts) {
  DrawnElement *lpBack = new DrawnElement(root, "back", 0, 0, 200, 200);
  lpBack->bOpaque = true;
  DrawnElement *lpHalf = new DrawnElement(root, "half", 0, 0);
  lpHalf->bOpaque = true;
  // Opaque by its own answer but half blended, so it cannot be drawn without what lies behind it:
  // the front pass skips it and the back pass blits it whole.
  lpHalf->setBlend(0.5f);
  DrawnElement *lpFront = new DrawnElement(root, "front", 0, 0);
  lpFront->bOpaque = true;
  // A shader is set and removed in both passes, since each of them draws a part of this element.
  lpFront->setPixelShader(&g_shaderA, false);
  DrawnElement *lpMask = new DrawnElement(root, "mask", 0, 0);
  lpMask->setAsStencilMask(true);
  DrawnElement *lpMasked = new DrawnElement(lpMask, "masked", 0, 0);
  lpMasked->bOpaque = true;

  KUIElement::beginDepthBufferBlit();
  KUIElement::blitAllFront(0);
  KUIElement::blitAll(0);
  KUIElement::endDepthBufferBlit();
  // The front pass writes depth with blending off, nearest first, so covered pixels behind can be
  // rejected. The second begin3d keeps that depth without clearing or writing it and turns
  // blending on for the translucent parts, which go back to front.
  Lines expected = {"begin3d clear=1 write=1 culling=0 noblend=1",
                    "shader A",  // front-most first
                    "opaque front",
                    "shader none",
                    "opaque back",
                    "begin3d clear=0 write=0 culling=0 noblend=0",
                    "translucent back",
                    "blit half",
                    "shader A",
                    "translucent front",
                    "shader none",
                    "blit mask",
                    "blit masked",  // inside a mask the front pass draws nothing
                    "end3d"};
  EXPECT_EQ(logOf({"begin3d", "end3d", "opaque", "translucent", "blit", "shader"}), expected);
  // The back pass gives every drawn element its depth.
  EXPECT_NEAR(window->depths[2], lpBack->_fDepth, 1e-6);
  EXPECT_FALSE(KUIElement::isDepthBufferBlit());
  // Outside depth mode the front pass does nothing and blitAll draws whole elements.
  g_log.clear();
  KUIElement::blitAllFront(0);
  KUIElement::blitAll(0);
  // The same tree now produces no part hooks, so the split depends on the mode and not on isOpaque
  // alone.
  EXPECT_EQ(logOf({"opaque", "translucent", "begin3d"}), Lines{});
}

TEST_F(DrawTest, BlitElementsDrawsASubtreeUnderAnotherMatrix) {
  window->bLogWorld = true;
  DrawnElement *lpElement = new DrawnElement(root, "moved", 10, 0);
  new DrawnElement(lpElement, "child", 5, 0);
  KMatrix shifted;
  shifted.setTranslation(200, 0, 0);
  // The given matrix stands in for the parent's: 200 + 10 = 210 for the element and 210 + 5 = 215
  // for its child. On the way out the matrices are set again innermost first, and identity ends
  // the call.
  lpElement->blitElements(0, &shifted);
  EXPECT_EQ(logOf({"world", "blit"}), (Lines{"world x=210", "blit moved", "world x=215", "blit child", "world x=215",
                                              "world x=210", "world identity"}));
  // The next update puts it back under its real parent.
  EXPECT_EQ(lpElement->getAbsMatrix().m[12], 10);
}

TEST_F(DrawTest, NothingWithoutATree) {
  KUIElement::cleanup();
  KUIElement::blitAll(0);
  KUIElement::beginDepthBufferBlit();
  // Without a tree the mode is not entered, so the passes and the end call that follow have
  // nothing to undo.
  EXPECT_FALSE(KUIElement::isDepthBufferBlit());
  KUIElement::blitAllFront(0);
  KUIElement::endDepthBufferBlit();
  // Builds a tree again, so that TearDown finds the state SetUp would have left.
  KUIElement::initialize(window);
}

}  // namespace
