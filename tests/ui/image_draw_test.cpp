// What an image element draws: the quads its frames give, through the shared
// batch or the graphic itself, with their blend operations and colours.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/ui/image_test_support.h"

namespace {

// Checks which quads an image element emits without needing a device: each test builds images
// under the root element, draws them and compares the recorded g_quads and g_maskedBlits with
// coordinates worked out by hand. The recorded lists are globals that grow with each draw, so a
// test clears them before a step whose count or indices it checks. Where a test calls a blit
// method itself instead of draw, it unbinds the shared batch with setBatchedTextureExt(nullptr)
// before reading the list. Graphics are locals of the test and images are deleted by hand before
// those graphics go out of scope.
typedef ImageTree ImageDrawTest;

// Source and destination corners of one expected quad. The first point is the quad's first corner,
// not its minimum, so a mirrored piece has sx1 greater than sx2: a 100 wide picture flipped in x
// runs from 100 to 0.
struct Piece {
  float sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2;
};

// An image at the origin, so that element space is the screen.
KUIImage *imageOf(float fWidth, float fHeight) {
  // The root element is the parent, but each test still deletes its own image, so that a later
  // draw or case does not meet it again.
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  lpImage->setSize(fWidth, fHeight);
  return lpImage;
}

// Compares in drawing order, so the expected pieces must be listed in the order the element emits
// them. Only two opposite corners of each quad are looked at; a test that cares about all four
// reads src or dst directly.
void expectPieces(const std::vector<Piece> &expected, const char *lpszCase) {
  SCOPED_TRACE(lpszCase);
  // The indexing below relies on equal sizes. A failed ASSERT returns from this helper only, and
  // the calling test carries on.
  ASSERT_EQ(g_quads.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(i);
    const Piece &p = expected[i];
    KRectangle src = g_quads[i].srcRect(), dst = g_quads[i].dstRect();
    EXPECT_FLOAT_EQ(src.x1, p.sx1);
    EXPECT_FLOAT_EQ(src.y1, p.sy1);
    EXPECT_FLOAT_EQ(src.x2, p.sx2);
    EXPECT_FLOAT_EQ(src.y2, p.sy2);
    EXPECT_FLOAT_EQ(dst.x1, p.dx1);
    EXPECT_FLOAT_EQ(dst.y1, p.dy1);
    EXPECT_FLOAT_EQ(dst.x2, p.dx2);
    EXPECT_FLOAT_EQ(dst.y2, p.dy2);
  }
}

// Table of frame set-ups on one image, each with the pieces it must give. Nine-slice keeps the
// outer parts at source size: bands 10 to 20 of a 30 wide source on a 200 wide element leave 10 at
// each side and stretch the middle over 10 to 190. With the sides stretched the middle keeps its
// 10 instead, centred from (200 - 10) / 2 = 95 to 105. A band end below its start is raised to it,
// so 25 and -5 give an empty source band that is still emitted as a piece.
TEST_F(ImageDrawTest, FrameSetUpsGiveTheirPieces) {
  struct Case {
    const char *lpszName;
    float fWidth, fHeight;  // the element
    KRectangle source;
    // Null for the plain cases; calling an empty std::function would throw, hence the test before
    // the call.
    std::function<void(KUIImage *)> setUp;
    std::vector<Piece> pieces;
  };
  const std::vector<Case> cases = {
      {"plain", 100, 50, {0, 0, 100, 50}, nullptr, {{0, 0, 100, 50, 0, 0, 100, 50}}},
      {"cropped at the right and bottom", 60, 30, {10, 5, 110, 55}, nullptr, {{10, 5, 70, 35, 0, 0, 60, 30}}},
      {"flipped: the source given reversed", 100, 50, {0, 0, 100, 50},
       [](KUIImage *i) { i->setFrameFlipping(0, true, true); }, {{100, 50, 0, 0, 0, 0, 100, 50}}},
      {"nine-slice", 200, 100, {0, 0, 30, 30},
       [](KUIImage *i) { i->setFrameStretching(0, true, 10, 20, true, 10, 20); },
       {{0, 0, 10, 10, 0, 0, 10, 10}, {10, 0, 20, 10, 10, 0, 190, 10}, {20, 0, 30, 10, 190, 0, 200, 10},
        {0, 10, 10, 20, 0, 10, 10, 90}, {10, 10, 20, 20, 10, 10, 190, 90}, {20, 10, 30, 20, 190, 10, 200, 90},
        {0, 20, 10, 30, 0, 90, 10, 100}, {10, 20, 20, 30, 10, 90, 190, 100}, {20, 20, 30, 30, 190, 90, 200, 100}}},
      {"nine-slice in x only keeps the height", 200, 100, {0, 0, 30, 30},
       [](KUIImage *i) { i->setFrameStretching(0, true, 10, 20, false, 0, 0); },
       {{0, 0, 10, 30, 0, 0, 10, 30}, {10, 0, 20, 30, 10, 0, 190, 30}, {20, 0, 30, 30, 190, 0, 200, 30}}},
      {"nine-slice with the sides stretched", 200, 100, {0, 0, 30, 30},
       [](KUIImage *i) { i->setFrameStretching(0, true, 10, 20, false, 0, 0, true); },
       {{0, 0, 10, 30, 0, 0, 95, 30}, {10, 0, 20, 30, 95, 0, 105, 30}, {20, 0, 30, 30, 105, 0, 200, 30}}},
      {"nine-slice band clamped to the source and reversed to nothing", 200, 30, {0, 0, 30, 30},
       [](KUIImage *i) { i->setFrameStretching(0, true, 25, -5, false, 0, 0); },
       {{0, 0, 25, 30, 0, 0, 25, 30}, {25, 0, 25, 30, 25, 0, 195, 30}, {25, 0, 30, 30, 195, 0, 200, 30}}},
      {"tiles, the last column and row cut", 70, 50, {0, 0, 30, 20},
       [](KUIImage *i) { i->setFrameTiling(0, true); },
       {{0, 0, 30, 20, 0, 0, 30, 20}, {0, 0, 30, 20, 30, 0, 60, 20}, {0, 0, 10, 20, 60, 0, 70, 20},
        {0, 0, 30, 20, 0, 20, 30, 40}, {0, 0, 30, 20, 30, 20, 60, 40}, {0, 0, 10, 20, 60, 20, 70, 40},
        {0, 0, 30, 10, 0, 40, 30, 50}, {0, 0, 30, 10, 30, 40, 60, 50}, {0, 0, 10, 10, 60, 40, 70, 50}}},
      {"reverse tiles from the bottom-right, cut at the top-left", 70, 30, {0, 0, 30, 20},
       [](KUIImage *i) { i->setFrameTiling(0, true, true); },
       {{0, 0, 30, 20, 40, 10, 70, 30}, {0, 0, 30, 20, 10, 10, 40, 30}, {20, 0, 30, 20, 0, 10, 10, 30},
        {0, 10, 30, 20, 40, 0, 70, 10}, {0, 10, 30, 20, 10, 0, 40, 10}, {20, 10, 30, 20, 0, 0, 10, 10}}},
      {"flipped tiles mirror the part they show", 40, 20, {0, 0, 30, 20},
       [](KUIImage *i) {
         // The mirrored tile is what gets cut, not the cut tile mirrored. On a 40 wide element the
         // second tile has 10 left and shows source 30 down to 20, the start of the mirrored
         // picture, rather than 10 down to 0.
         i->setFrameTiling(0, true);
         i->setFrameFlipping(0, true, false);
       },
       {{30, 0, 0, 20, 0, 0, 30, 20}, {30, 0, 20, 20, 30, 0, 40, 20}}},
      {"flipped reverse tiles", 40, 20, {0, 0, 30, 20},
       [](KUIImage *i) {
         // Reverse tiling puts the whole tile at the right, from 10 to 40, and the cut one at the
         // left shows the end of the mirrored picture, source 10 down to 0.
         i->setFrameTiling(0, true, true);
         i->setFrameFlipping(0, true, false);
       },
       {{30, 0, 0, 20, 10, 0, 40, 20}, {10, 0, 0, 20, 0, 0, 10, 20}}},
      {"frame offset", 100, 50, {0, 0, 100, 50}, [](KUIImage *i) { i->setFrameOffset(0, {5, 7}); },
       {{0, 0, 100, 50, 5, 7, 105, 57}}},
      {"global offset", 100, 50, {0, 0, 100, 50}, [](KUIImage *i) { i->setGlobalDstOffset({-3, 4}); },
       {{0, 0, 100, 50, -3, 4, 97, 54}}},
      {"arbitrary destination quad", 100, 50, {0, 0, 100, 50},
       [](KUIImage *i) { i->setFrameDstQuad(0, 10, 0, 90, 0, 100, 50, 0, 50); },
       {{10, 0, 100, 50, 10, 0, 100, 50}}},
  };
  for (const Case &c : cases) {
    g_quads.clear();
    // A fresh graphic and image for each case, so no frame setting leaks into the next one. The
    // picture is larger than every source rectangle in the table.
    QuadGraphic graphic(200, 100);
    KUIImage *lpImage = imageOf(c.fWidth, c.fHeight);
    lpImage->setGraphic(&graphic, c.source.x1, c.source.y1, c.source.x2, c.source.y2);
    if (c.setUp) c.setUp(lpImage);
    draw(lpImage);
    expectPieces(c.pieces, c.lpszName);
    // All these set-ups must go through the shared batch, since the graphic is neither spliced nor
    // masked.
    for (const DrawnQuad &quad : g_quads) EXPECT_TRUE(quad.bBatched) << c.lpszName;
    delete lpImage;
  }
}

// Covers frames with an arbitrary destination quad: how many cells they are split into, and how
// flip, scale and angle move the source corners.
TEST_F(ImageDrawTest, ArbitraryQuadsSubdivideAndTransformTheirSource) {
  QuadGraphic graphic(64, 64);
  KUIImage *lpImage = imageOf(64, 64);
  lpImage->setGraphic(&graphic, 0, 0, 64, 64);
  // The quad equals the element's own square, so source and destination coordinates coincide and
  // any later difference comes from the setting under test.
  lpImage->setFrameDstQuad(0, 0, 0, 64, 0, 64, 64, 0, 64);
  // Subdivisions: 1 and 2 both give a 2 x 2 grid; 6 is stored as 5.
  const struct {
    // From 2 upwards each step doubles the cells per side: 3 gives 4 x 4 = 16 and 5 gives 16 x 16
    // = 256. At 0 the quad stays whole.
    int32_t nSubdivisions, nQuads;
  } grids[] = {{0, 1}, {1, 4}, {2, 4}, {3, 16}, {4, 64}, {5, 256}, {6, 256}};
  for (const auto &grid : grids) {
    g_quads.clear();
    lpImage->setQuadSubdivisions(grid.nSubdivisions);
    draw(lpImage);
    EXPECT_EQ((int32_t)g_quads.size(), grid.nQuads) << grid.nSubdivisions;
  }
  // The last value set in the loop was 6, so this reads back the clamped one.
  EXPECT_EQ(lpImage->getQuadSubdivisions(), 5);
  // The 2 x 2 grid: the top-left cell maps the source's top-left quarter.
  g_quads.clear();
  lpImage->setQuadSubdivisions(1);
  draw(lpImage);
  expectPieces({{0, 0, 32, 32, 0, 0, 32, 32}, {32, 0, 64, 32, 32, 0, 64, 32}, {0, 32, 32, 64, 0, 32, 32, 64},
                {32, 32, 64, 64, 32, 32, 64, 64}},
               "2 x 2");

  // The source turns about its pivot (anchor + centre) and mirrors for flips.
  lpImage->setQuadSubdivisions(0);
  // The cases share one image and build on each other, so their order matters: each set-up first
  // undoes the transform of the one before.
  const struct {
    const char *lpszName;
    std::function<void()> setUp;
    float src[8];
  } sources[] = {
      {"flipped in x", [&] { lpImage->setFrameFlipping(0, true, false); }, {64, 0, 0, 0, 0, 64, 64, 64}},
      {"scaled by 0.5 about the centre", [&] {
         lpImage->setFrameFlipping(0, false, false);
         // The pivot is the centre, 32, and half of 32 is 16, so the corners land at 16 and 48.
         lpImage->setFrameSrcScaleXY(0, 0.5f, 0.5f);
       },
       {16, 16, 48, 16, 48, 48, 16, 48}},
      {"turned 90 degrees about a normalized anchor at the top-left", [&] {
         lpImage->setFrameSrcScaleXY(0, 1, 1);
         // With the pivot moved to (0, 0), a quarter turn sends (x, y) to (-y, x): the corner (64,
         // 64) becomes (-64, 64). Source coordinates may leave the picture; they are not clamped.
         lpImage->setNormalizedFrameSrcAnchor(0, 0, 0);
         lpImage->setFrameSrcZAngle(0, 90);
       },
       {0, 0, 0, 64, -64, 64, -64, 0}},
  };
  for (const auto &source : sources) {
    g_quads.clear();
    source.setUp();
    draw(lpImage);
    ASSERT_EQ(g_quads.size(), 1u) << source.lpszName;
    // A tolerance, because the sine and cosine of the turn are not exact in floating point.
    for (int i = 0; i < 8; i++) EXPECT_NEAR(g_quads[0].src[i], source.src[i], 1e-3) << source.lpszName << " " << i;
  }
  delete lpImage;
}

TEST_F(ImageDrawTest, PassesSetBlendOperationsAndColours) {
  QuadGraphic graphic(32, 32);
  KUIImage *lpImage = imageOf(32, 32);
  lpImage->setGraphic(&graphic, 0, 0, 32, 32);
  // Frame 1 uses a 16 wide source where frame 0 uses 32, so a recorded quad tells which frame it
  // came from.
  lpImage->setFrameGraphic(1, &graphic, 0, 0, 16, 16);
  // Alpha modes: 7 is the normal one, 4 the additive one as 0.
  const struct {
    int32_t nMode, nSrc, nDst;
  } modes[] = {{0, 4, 1}, {1, 4, 5}, {2, 1, 5}, {3, 0, 5}, {4, 4, 1}, {5, 0, 9}, {7, 4, 5}, {-1, 4, 5}};
  for (const auto &mode : modes) {
    g_quads.clear();
    lpImage->setAlphaMode(mode.nMode);
    EXPECT_EQ(lpImage->getAlphaSrcAlphaOp(), mode.nSrc);
    EXPECT_EQ(lpImage->getAlphaDstAlphaOp(), mode.nDst);
    draw(lpImage);
    ASSERT_EQ(g_quads.size(), 1u);
    EXPECT_EQ(g_quads[0].ops[0], mode.nSrc) << mode.nMode;
    EXPECT_EQ(g_quads[0].ops[1], mode.nDst) << mode.nMode;
  }
  // Back to operations 4 and 5, which the first pass below is expected to carry.
  lpImage->setAlphaMode(1);

  // Over-brightness: a second, additive pass with the alpha scaled; the
  // cross-blend frame over each pass with its factor.
  g_quads.clear();
  // The lightness scales only red, green and blue: 1, 0.5, 0.25 become 0.5, 0.25, 0.125. Alpha
  // stays 0.8 for the base pass and is 0.8 x 0.5 = 0.4 for the over-bright one; the cross-blend
  // frame takes a quarter of each, 0.2 and 0.1. The base frame is not dimmed in return.
  lpImage->setColor(1, 0.5f, 0.25f, 0.8f);
  lpImage->setLightness(0.5f);
  lpImage->setOverBrightness(0.5f);
  lpImage->setVisualCurrentFrame(nullptr, 0, 1, 0.25f);
  draw(lpImage, 0.9f);
  ASSERT_EQ(g_quads.size(), 4u);
  const struct {
    float fAlpha;
    int32_t nSrc, nDst;
    float fSourceWidth;
  } expected[] = {{0.8f, 4, 5, 32}, {0.2f, 4, 5, 16}, {0.4f, 4, 1, 32}, {0.1f, 4, 1, 16}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const DrawnQuad &quad = g_quads[i];
    EXPECT_FLOAT_EQ(quad.color[0], 0.5f);
    EXPECT_FLOAT_EQ(quad.color[1], 0.25f);
    EXPECT_FLOAT_EQ(quad.color[2], 0.125f);
    EXPECT_FLOAT_EQ(quad.color[3], expected[i].fAlpha);
    // In the batch the element's blend travels beside the colour and is not multiplied into its
    // alpha.
    EXPECT_FLOAT_EQ(quad.fAlpha, 0.9f);
    EXPECT_EQ(quad.ops[0], expected[i].nSrc);
    EXPECT_EQ(quad.ops[1], expected[i].nDst);
    EXPECT_FLOAT_EQ(quad.srcRect().x2, expected[i].fSourceWidth);
  }
  // The graphic gets its own operations and colour back once the batch moves on.
  float color[4];
  graphic.getBlitColor(color);
  EXPECT_FLOAT_EQ(color[3], 1);
  EXPECT_EQ(graphic.getDstAlphaOp(), 5);

  // A cross-blend frame past the frames is never read; at factor 0 it draws
  // nothing but still makes the image not opaque.
  lpImage->setOverBrightness(0);
  lpImage->setFrameOpaqueRect(0, true, 0, 0, 32, 32);
  lpImage->setColor(1, 1, 1, 1);
  lpImage->setVisualCurrentFrame(nullptr, 0);
  // Establishes that the image is opaque without a cross-blend frame, so the false results in the
  // loop can come only from that frame.
  EXPECT_TRUE(lpImage->isOpaque());
  for (int32_t nCross : {1000, 1}) {
    g_quads.clear();
    lpImage->setVisualCurrentFrame(nullptr, 0, nCross, nCross == 1 ? 0.0f : 0.5f);
    draw(lpImage);
    EXPECT_EQ(g_quads.size(), 1u) << nCross;
    EXPECT_FALSE(lpImage->isOpaque()) << nCross;
  }
  // A colour at alpha 0 draws nothing.
  lpImage->setVisualCurrentFrame(nullptr, 0);
  lpImage->setColor(1, 1, 1, 0);
  g_quads.clear();
  draw(lpImage);
  EXPECT_TRUE(g_quads.empty());
  delete lpImage;
}

// Both blits happen before the batch is unbound, so the second image follows the first on the same
// graphic. Green is compared because red is 1 for both: the tint has 0 there, and the plain image,
// which never sets a colour, must show 1.
TEST_F(ImageDrawTest, AnUncolouredImageAfterAColouredOneOnTheSameGraphicKeepsItsColour) {
  QuadGraphic graphic(32, 32);
  KUIImage *lpTinted = imageOf(32, 32), *lpPlain = imageOf(32, 32);
  lpTinted->setGraphic(&graphic, 0, 0, 32, 32);
  lpPlain->setGraphic(&graphic, 0, 0, 32, 32);
  lpTinted->setColor(1, 0, 0, 1);
  lpTinted->blit(1, nullptr);
  lpPlain->blit(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  ASSERT_EQ(g_quads.size(), 2u);
  EXPECT_FLOAT_EQ(g_quads[0].color[1], 0);
  EXPECT_FLOAT_EQ(g_quads[1].color[1], 1);
  delete lpTinted;
  delete lpPlain;
}

// Draws the same frame once through the batch and once directly, and expects equal corners.
// Offset, angle, scale, crop and flip are all in play, so a direct path that combined them
// differently would show up.
TEST_F(ImageDrawTest, SplicedAndMaskedPicturesDrawDirectlyWhereTheBatchWould) {
  QuadGraphic batched(64, 64), spliced(64, 64, true), mask(64, 64);
  KUIImage *lpImage = imageOf(48, 40);
  lpImage->setPosition(30, 20);
  lpImage->setZAngle(30);
  lpImage->setScale(1.5f);
  lpImage->setGraphic(&batched, 4, 4, 60, 60);
  lpImage->setFrameFlipping(0, true, false);
  draw(lpImage);
  // Only the graphic is replaced; the flip set earlier has to survive, or the source corners
  // compared below would not match.
  lpImage->setFrameGraphic(0, &spliced, 4, 4, 60, 60);
  lpImage->setColor(1, 1, 1, 0.5f);
  draw(lpImage);
  ASSERT_EQ(g_quads.size(), 2u);
  EXPECT_TRUE(g_quads[0].bBatched);
  EXPECT_FALSE(g_quads[1].bBatched);
  for (int i = 0; i < 8; i++) {
    EXPECT_NEAR(g_quads[0].src[i], g_quads[1].src[i], 1e-3) << i;
    EXPECT_NEAR(g_quads[0].dst[i], g_quads[1].dst[i], 1e-3) << i;
  }
  EXPECT_FLOAT_EQ(g_quads[1].color[3], 0.5f);
  float color[4];
  spliced.getBlitColor(color);
  EXPECT_FLOAT_EQ(color[3], 1);  // given back after the draw

  // A mask frame: the frame's matrix as world matrix around one masked blit,
  // the element's blend in the colour.
  int nWorldCalls = window->nWorldMatrixCalls;
  lpImage->setFrameMaskGraphic(0, &mask, 8, 8, 40, 40);
  lpImage->setFrameFlipping(0, false, true);
  lpImage->setColor(1, 1, 1, 1);
  g_quads.clear();
  draw(lpImage, 0.5f);
  EXPECT_TRUE(g_quads.empty());
  // A masked frame is recorded in its own list, not as a quad. The ASSERT guards the reference
  // taken to the first entry.
  ASSERT_EQ(g_maskedBlits.size(), 1u);
  const MaskedBlit &blit = g_maskedBlits[0];
  EXPECT_EQ(blit.lpMask, &mask);
  // The source starts at 4 and the element is 48 wide, so it ends at 52 instead of 60. The
  // destination stays in element space, 0 to 48, because the world matrix does the placing.
  EXPECT_FLOAT_EQ(blit.src.x2, 52);  // cropped to the element's width
  EXPECT_FLOAT_EQ(blit.dst.x2, 48);
  EXPECT_FLOAT_EQ(blit.dst.y2, 40);
  EXPECT_FLOAT_EQ(blit.mask.x1, 8);
  EXPECT_TRUE(blit.bFlipY);
  EXPECT_FLOAT_EQ(blit.color[3], 0.5f);
  EXPECT_GE(window->nWorldMatrixCalls - nWorldCalls, 2);
  delete lpImage;
}

// Checks that the two partial blits together cover the frame exactly once. In the first case the
// opaque piece is 80 x 40 = 3200 and the translucent strips are 2000 + 400 + 400 = 2800, together
// the 100 x 60 = 6000 of the cropped frame. The strip below the rectangle would be empty and gives
// no piece.
TEST_F(ImageDrawTest, OpaqueAndTranslucentPartsAddUpToTheFrame) {
  QuadGraphic graphic(100, 100);
  KUIImage *lpImage = imageOf(100, 60);
  lpImage->setGraphic(&graphic, 0, 0, 100, 80);
  lpImage->setFrameOpaqueRect(0, true, 10, 20, 90, 200);
  ASSERT_TRUE(lpImage->isOpaque());
  // The opaque rectangle is clipped to the cropped source (100 x 60).
  lpImage->blitOpaquePart(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  expectPieces({{10, 20, 90, 60, 10, 20, 90, 60}}, "opaque");
  g_quads.clear();
  lpImage->blitTranslucentPart(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  expectPieces({{0, 0, 100, 20, 0, 0, 100, 20}, {0, 20, 10, 60, 0, 20, 10, 60}, {90, 20, 100, 60, 90, 20, 100, 60}},
               "translucent");
  // Flipped in x, each piece is mirrored inside the frame.
  g_quads.clear();
  lpImage->setFrameFlipping(0, true, false);
  lpImage->blitOpaquePart(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  expectPieces({{90, 20, 10, 60, 10, 20, 90, 60}}, "opaque flipped");
  g_quads.clear();
  // The earlier rectangle lies symmetrically, so flipping leaves its destination in place. This
  // one touches the left edge and must move to the right: 100 - 30 = 70 to 100.
  lpImage->setFrameOpaqueRect(0, true, 0, 20, 30, 60);
  lpImage->blitOpaquePart(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  expectPieces({{30, 20, 0, 60, 70, 20, 100, 60}}, "opaque flipped at the left");

  // Stretched: the middle piece is the opaque part, the other eight translucent.
  lpImage->setFrameStretching(0, true, 10, 90, true, 10, 70);
  lpImage->setFrameOpaqueRect(0, true, 10, 10, 90, 70);
  ASSERT_TRUE(lpImage->isOpaque());
  g_quads.clear();
  lpImage->blitOpaquePart(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  expectPieces({{10, 10, 90, 70, 10, 10, 90, 50}}, "stretched opaque");
  g_quads.clear();
  lpImage->blitTranslucentPart(1, nullptr);
  KUIElement::setBatchedTextureExt(nullptr);
  EXPECT_EQ(g_quads.size(), 8u);
  // Strictly inside a stretched band, the rectangle does not count.
  lpImage->setFrameOpaqueRect(0, true, 20, 10, 80, 70);
  EXPECT_FALSE(lpImage->isOpaque());
  // A tiled frame does not count as opaque even when it has an opaque rectangle.
  lpImage->setFrameTiling(0, true);
  lpImage->setFrameOpaqueRect(0, true, 0, 0, 10, 10);
  EXPECT_FALSE(lpImage->isOpaque());
  delete lpImage;
}

TEST_F(ImageDrawTest, NothingIsDrawnWithoutAFrameToShow) {
  QuadGraphic graphic(32, 32);
  KUIImage *lpImage = imageOf(32, 32);
  draw(lpImage);  // no frames, no visual
  EXPECT_EQ(lpImage->getBounds(), nullptr);
  EXPECT_EQ(lpImage->getFrameCount(), 1);  // getBounds made frame 0
  // Unlike setGraphic, this fills the frame without selecting it as the current visual, so there
  // is still nothing to show.
  lpImage->setFrameGraphic(0, &graphic, 0, 0, 32, 32);
  draw(lpImage);  // a frame but no current visual
  lpImage->setGraphic(&graphic, 5, 5, 5, 20);
  draw(lpImage);  // an empty source
  lpImage->setGraphic(nullptr, 0, 0, 32, 32);
  draw(lpImage);
  // One check covers all four draws, because the list is not cleared between them.
  EXPECT_TRUE(g_quads.empty());
  delete lpImage;
}

}  // namespace
