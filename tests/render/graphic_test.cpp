/*
 * Checks the drawing and loading code that a graphic shares across back ends, without a window or
 * device. A recording subclass overrides the two load calls and the quad call, so paths, modes and
 * transforms run through the shared bodies and end up as plain values the tests compare. State
 * tests set factors, keys, scale or sources and read the fields directly. Load tests link an
 * archive first, then ask for names inside it. Transform tests compare the recorded corners with
 * figures worked out by hand.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "render/KPlaceholders.h"
#include "tests/resource/memory_archive.h"
#include "tests/resource/resource_test_support.h"

namespace {

// A graphic that records what the common bodies hand to the back end.
class RecordingGraphic : public KGraphicPlaceholder {
public:
  // Four corners as x, y pairs, kept in the order they were passed, so index 2 * i is the x of
  // corner i in both arrays.
  struct Quad {
    float source[8], dest[8], fAlpha;
  };

  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor,
                          bool bAlpha, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override {
    nLoads++;
    bytes = lpData ? std::string((const char *)lpData, nSize) : "<none>";
    nLastMode = nMode;
    return true;
  }
  // The mode is not recorded here, so nLastMode only speaks for loads without a mask.
  bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                  const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                  bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override {
    nLoads++;
    bytes = lpData ? std::string((const char *)lpData, nSize) : "<none>";
    maskBytes = lpMaskData ? std::string((const char *)lpMaskData, nMaskSize) : "<none>";
    return true;
  }
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3, float fDX4, float fDY4,
                float fAlpha) override {
    quads.push_back({{fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4},
                     {fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4},
                     fAlpha});
  }

  int nLoads = 0;
  // Starts at -1, which differs from the modes 0, 1 and 2 that the tests see accepted.
  int32_t nLastMode = -1;
  std::string bytes, maskBytes;
  std::vector<Quad> quads;
};

// Order matters to the expected lists: colour source, colour destination, alpha source, alpha
// destination.
std::vector<int32_t> blendCodes(KGraphic &g) {
  return {g._nSrcBlend, g._nDstBlend, g._nAlphaSrcBlend, g._nAlphaDstBlend};
}

TEST(GraphicCommon, StartsEmptyWithItsDefaults) {
  RecordingGraphic g;
  EXPECT_EQ(g.getWidth(), 0);
  EXPECT_EQ(g.getScaleX(), 1.0f);
  EXPECT_FALSE(g._bScaleEnabled);
  EXPECT_FALSE(g.getTextureQuality());
  EXPECT_EQ(blendCodes(g), (std::vector<int32_t>{5, 6, 5, 6}));
  EXPECT_EQ(g.getTextureWrap(), 0);
  float color[4];
  g.getBlitColor(color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_FALSE(g._bColorKeyEnabled);
  EXPECT_EQ(g._nTextureCount, 0);
  // A texture slot with nothing in it is marked by format -1, not by 0.
  for (const KGraphicTexture &texture : g._textures) EXPECT_EQ(texture.nFormat, -1);
  EXPECT_FALSE(g.isSpliced());
  EXPECT_EQ(g.getSourceGraphic(), nullptr);
  EXPECT_STREQ(g._szFileName, "");
  EXPECT_FALSE(g.isRenderTargetLost());
}

TEST(GraphicCommon, AlphaOpsMapThroughTheFactorTable) {
  struct Case {
    int32_t args[4];
    std::vector<int32_t> codes;
    std::vector<int32_t> readBack;
  };
  // Each op becomes a stored code, for example 4 to 5 and 9 to 3. An op outside the table falls
  // back by side: source to code 5, destination to code 2, so 11, 11 gives 5, 2. In the alpha
  // pair, -1 follows the colour pair: the first row gets 5, 6 and the third 5, 2.
  const Case cases[] = {
      {{4, 5, -1, -1}, {5, 6, 5, 6}, {4, 5, 4, 5}},
      {{11, 11, 11, 11}, {5, 2, 5, 2}, {4, 1, 4, 1}},
      {{-5, -5, -1, -1}, {5, 2, 5, 2}, {4, 1, 4, 1}},
      {{0, 1, 2, 3}, {1, 2, 9, 10}, {0, 1, 2, 3}},
      {{6, 7, 8, 9}, {7, 8, 11, 3}, {6, 7, 8, 9}},
      {{10, 10, 1, 0}, {4, 4, 2, 1}, {10, 10, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.args[0] << ", " << c.args[1] << ", " << c.args[2] << ", " << c.args[3]);
    RecordingGraphic g;
    g.setAlphaOp((eVaxelAlphaOp)c.args[0], (eVaxelAlphaOp)c.args[1], (eVaxelAlphaOp)c.args[2],
                 (eVaxelAlphaOp)c.args[3]);
    EXPECT_EQ(blendCodes(g), c.codes);
    EXPECT_EQ((std::vector<int32_t>{g.getSrcAlphaOp(), g.getDstAlphaOp(), g.getAlphaSrcAlphaOp(),
                                    g.getAlphaDstAlphaOp()}),
              c.readBack);
  }
  RecordingGraphic g;
  g._nSrcBlend = 12;  // a code outside the table reads as source alpha
  // Reading back has one fallback for both sides, source alpha, unlike setting, where an unknown
  // destination op becomes code 2.
  g._nDstBlend = 0;
  EXPECT_EQ(g.getSrcAlphaOp(), K_ALPHAOP_SRCALPHA);
  EXPECT_EQ(g.getDstAlphaOp(), K_ALPHAOP_SRCALPHA);
}

TEST(GraphicCommon, AlphaModePresets) {
  struct Case {
    int32_t nMode;
    std::vector<int32_t> codes;  // from the default factors 5, 6, 5, 6 after setAlphaOp(1, 0, 4, 4)
  };
  // The setup leaves codes 2, 1, 5, 5. Modes 9 and -1 match no preset: the colour pair stays 2, 1
  // and the alpha pair is made to follow it, giving 2, 1, 2, 1.
  const Case cases[] = {
      {0, {5, 2, 5, 2}}, {1, {5, 6, 5, 6}}, {2, {2, 6, 2, 6}}, {3, {1, 6, 1, 6}},
      {4, {5, 2, 5, 2}}, {5, {1, 3, 1, 3}}, {9, {2, 1, 2, 1}}, {-1, {2, 1, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nMode);
    RecordingGraphic g;
    g.setAlphaOp(K_ALPHAOP_ONE, K_ALPHAOP_ZERO, K_ALPHAOP_SRCALPHA, K_ALPHAOP_SRCALPHA);
    g.setAlphaMode(c.nMode);
    EXPECT_EQ(blendCodes(g), c.codes);
  }
}

TEST(GraphicCommon, ColorKeyWrapBlitColorAndScale) {
  RecordingGraphic g;
  g.setColorKey(true, 0, 0, 255);
  EXPECT_TRUE(g._bColorKeyEnabled);
  // Image pixels keep red in their lowest byte: pure red is keyed out.
  const uint32_t red = 0xff0000ffu;
  // The key holds no alpha, so the pixel's top byte is masked off before comparing.
  EXPECT_EQ(red & 0xffffff, g._nColorKey);
  g.setColorKey(false, 1, 2, 3);
  // Switching the key off also zeroes it; the 1, 2, 3 passed along are ignored.
  EXPECT_EQ(g._nColorKey, 0u);
  g.setColorKey(true, 1, 2, 3);
  EXPECT_EQ(g._nColorKey, 0x010203u);

  // The rows run in order on one graphic. A value out of range leaves the wrap as it was: 7 comes
  // after 0 and reads 0, -1 comes after 1 and reads 1. Reordering the rows would change the
  // expected results.
  const int32_t wraps[][2] = {{1, 1}, {2, 2}, {0, 0}, {7, 0}, {1, 1}, {-1, 1}};
  for (const auto &w : wraps) {
    g.setTextureWrap(w[0]);
    EXPECT_EQ(g.getTextureWrap(), w[1]) << w[0];
  }

  // Each component is clamped to 0..1, and NaN, which fails ordinary comparisons, must come out as
  // 0.
  g.setBlitColor(1.5f, -1, 0.5f, NAN);
  float color[4];
  g.getBlitColor(color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 0, 0.5f, 0}));

  g._fWidth = 512;
  g._fHeight = 100;
  g._textures[0].fWidth = 512;
  g._textures[0].fHeight = 128;
  // Scale applies to the reported sizes only: 512 * 2 = 1024 and 100 * 0.5 = 50, while the raw
  // texture width stays 512. With the flag off, the factors have no effect on the sizes.
  g.setScale(2, 0.5f, true);
  EXPECT_EQ(g.getWidth(), 1024);
  EXPECT_EQ(g.getHeight(), 50);
  EXPECT_EQ(g.getTextureWidth(), 1024);
  EXPECT_EQ(g.getRawTextureWidth(), 512);
  g.setScale(2, 0.5f, false);
  EXPECT_EQ(g.getWidth(), 512);
  EXPECT_EQ(g.getTextureHeight(), 128);
}

TEST(GraphicCommon, SourceGraphicViewsOrPends) {
  RecordingGraphic atlas, view, pending;
  atlas._nTextureCount = 2;
  atlas._textures[0] = {&atlas, 21, 1024, 512};
  // The second slot points at another graphic on purpose, to show that the view takes over the
  // pointer unchanged.
  atlas._textures[1] = {&view, 26, 64, 64};
  atlas._nPieceCount = 3;

  // A width of 0 means the rectangle is not known yet, so the source and position are only noted
  // and no textures are taken over.
  pending.setSourceGraphic(&atlas, 10, 20, 0, 50);
  EXPECT_EQ(pending._lpSource, nullptr);
  EXPECT_EQ(pending._lpPendingSource, &atlas);
  EXPECT_EQ(pending._nPendingX, 10);
  EXPECT_EQ(pending._nPendingY, 20);
  EXPECT_EQ(pending._nTextureCount, 0);
  EXPECT_EQ(pending.getSourceGraphic(), &atlas);

  view.setScale(2, 3, false);
  view.setSourceGraphic(&atlas, 10, 20, 30, 40);
  EXPECT_EQ(view._lpSource, &atlas);
  // The offset is multiplied by the view's scale even though scaling is disabled: 10 * 2 = 20 and
  // 20 * 3 = 60. Width and height stay unscaled.
  EXPECT_EQ(view._fSourceOffsetX, 20);
  EXPECT_EQ(view._fSourceOffsetY, 60);
  EXPECT_EQ(view._fWidth, 30);
  EXPECT_EQ(view._fHeight, 40);
  EXPECT_EQ(view._nTextureCount, 2);
  EXPECT_EQ(view._textures[1].lpTexture, &view);
  EXPECT_EQ(view._textures[1].nFormat, 26);
  EXPECT_EQ(view._nPieceCount, 0);  // the layout stays the source's
  EXPECT_EQ(view.getSourceGraphic(), &atlas);
}

TEST(GraphicCommon, RenderTargetFlags) {
  RecordingGraphic g;
  g._bContentsLost = true;
  EXPECT_FALSE(g.isRenderTargetLost());  // not a render target
  g._bIsRenderTarget = true;
  // Asking consumes the loss: the first call answers true and clears the flag, so the second
  // answers false. The earlier call, made while this was no target, left the flag alone.
  EXPECT_TRUE(g.isRenderTargetLost());
  EXPECT_FALSE(g.isRenderTargetLost());
  g.clearRenderTarget();
  EXPECT_TRUE(g._bClearOnBegin);
}

class GraphicLoad : public ResourceTest {};

TEST_F(GraphicLoad, PictureFilesAreReadAndHandedOn) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  RecordingGraphic g;
  // Modes 3 and -1 are refused before the back end is called, and the file name stays empty.
  EXPECT_FALSE(g.loadPicture("data/a.txt", true, true, false, 3, nullptr));
  EXPECT_FALSE(g.loadPicture("data/a.txt", true, true, false, -1, nullptr));
  EXPECT_EQ(g.nLoads, 0);
  EXPECT_STREQ(g._szFileName, "");

  EXPECT_FALSE(g.loadPicture("data/missing.png", true, true, false, 0, nullptr));
  EXPECT_EQ(g.nLoads, 0);
  EXPECT_STREQ(g._szFileName, "");

  for (int32_t nMode : {0, 1}) {
    EXPECT_TRUE(g.loadPicture("data/a.txt", true, true, false, nMode, nullptr));
    EXPECT_EQ(g.bytes, "zip a");
    EXPECT_EQ(g.nLastMode, nMode);
    EXPECT_STREQ(g._szFileName, "data/a.txt");
  }
  // Mode 2 reads no file: the back end is still called, but with null data, which makes this the
  // third load.
  EXPECT_TRUE(g.loadPicture("data/a.txt", true, true, false, 2, nullptr));
  EXPECT_EQ(g.bytes, "<none>");
  EXPECT_EQ(g.nLoads, 3);
}

TEST_F(GraphicLoad, MaskFilesAreReadInPairs) {
  ASSERT_EQ(KResource::addArchive(fixture("data.zip").c_str()), K_RES_OK);
  RecordingGraphic g;
  // Both files must be found before anything is handed on, so a missing mask leaves the load count
  // and the alpha flag untouched.
  EXPECT_FALSE(g.loadPictureWithMask("data/a.txt", "data/missing.txt", false, false, 0, nullptr));
  EXPECT_EQ(g.nLoads, 0);
  EXPECT_FALSE(g._bAlpha);
  EXPECT_FALSE(g.loadPictureWithMask("data/a.txt", "data/sub/b.txt", false, false, 3, nullptr));

  EXPECT_TRUE(g.loadPictureWithMask("data/a.txt", "data/sub/b.txt", true, false, 0, nullptr));
  EXPECT_EQ(g.bytes, "zip a");
  EXPECT_EQ(g.maskBytes, "zip b");
  EXPECT_STREQ(g._szFileName, "data/a.txt");
  EXPECT_STREQ(g._szMaskFileName, "data/sub/b.txt");
  // The call takes no alpha argument; loading with a mask turns alpha on by itself.
  EXPECT_TRUE(g._bAlpha);
  EXPECT_TRUE(g._bTrueColor);
}

// A path the buffer cannot hold is never cut, which would load or later
// reload another file: the lookup is refused and the graphic keeps what it had.
TEST_F(GraphicLoad, OverlongPathsAreNotCut) {
  MemoryArchive *lpArchive = new MemoryArchive();
  std::string longPath = "data/" + std::string(300, 'x') + ".png";
  lpArchive->files[longPath] = "long";
  // The name as a cut buffer would hold it also exists, so a lookup that truncated the path would
  // succeed and be caught.
  lpArchive->files[longPath.substr(0, K_MAXPATH - 1)] = "cut";
  KResource::linkArchive(lpArchive);
  // The longest name that fits: K_MAXPATH - 1 characters, 5 of them "data/", with one place left
  // for the terminator.
  std::string fitting = "data/" + std::string(K_MAXPATH - 1 - 5, 'y');
  lpArchive->files[fitting] = "fits";

  RecordingGraphic g;
  EXPECT_TRUE(g.loadPicture(fitting.c_str(), true, true, false, 0, nullptr));
  EXPECT_EQ(std::string(g._szFileName), fitting);
  LogCapture log;
  EXPECT_FALSE(g.loadPicture(longPath.c_str(), true, true, false, 0, nullptr));
  EXPECT_EQ(g.bytes, "fits");
  EXPECT_EQ(std::string(g._szFileName), fitting);
  EXPECT_EQ(log.count("is too long for an archive name"), 1) << log.text();
}

TEST(GraphicTransform, CornersFollowTheFreeTransform) {
  KMatrix identity;
  RecordingGraphic g;
  // The turned example: a 100 x 50 source into (300, 200)-(400, 250) at 90 degrees.
  g.blitTransformed(10, 20, 110, 70, 300, 200, 400, 250, &identity, 90, 1, 1, 0, 0, 0.5f, false, false, 0, 0);
  // Plain: the source stretched into the destination; flips exchange the source corners.
  g.blitTransformed(10, 20, 110, 70, 0, 0, 200, 100, &identity, 0, 1, 1, 0, 0, 1, true, true, 0, 0);
  // A destination of no width keeps its corners on one line.
  g.blitTransformed(0, 0, 10, 10, 5, 5, 5, 15, &identity, 0, 2, 2, 0, 0, 1, false, false, 0, 0);
  ASSERT_EQ(g.quads.size(), 3u);
  // The turn is about the centre (350, 225) and takes an offset (x, y) to (y, -x). The first
  // corner, at (-50, -25), moves to (-25, 50), which is (325, 275).
  const float turned[8] = {325, 275, 325, 175, 375, 175, 375, 275};
  const float plain[8] = {0, 0, 200, 0, 200, 100, 0, 100};
  // With both flips the first destination corner takes the source's opposite corner (110, 70)
  // instead of (10, 20); the destination itself does not change.
  const float flipped[8] = {110, 70, 10, 70, 10, 20, 110, 20};
  // Scale 2 about the pivot (10, 10): x = 10 + (5 - 10) * 2 = 0.
  const float thin[8] = {0, 0, 0, 0, 0, 20, 0, 20};
  for (int i = 0; i < 8; i++) {
    EXPECT_NEAR(g.quads[0].dest[i], turned[i], 1e-3) << i;
    EXPECT_EQ(g.quads[1].dest[i], plain[i]) << i;
    EXPECT_EQ(g.quads[1].source[i], flipped[i]) << i;
    EXPECT_NEAR(g.quads[2].dest[i], thin[i], 1e-4) << i;
  }
  EXPECT_EQ(g.quads[0].fAlpha, 0.5f);

  // A matrix whose w comes out 0 for a corner leaves that corner undivided.
  KMatrix projection;
  projection.m[3] = 1.0f / 300;  // w = x / 300: 0 at x = 0, 2 at x = 600
  projection.m[15] = 0;
  // The three earlier quads are dropped so that index 0 is the projected one.
  g.quads.clear();
  g.blitTransformed(0, 0, 10, 10, 0, 0, 600, 30, &projection, 0, 1, 1, 0, 0, 1, false, false, 0, 0);
  ASSERT_EQ(g.quads.size(), 1u);
  // At x = 600, w is 2, so (600, 30) becomes (300, 15). At x = 0, w is 0 and (0, 30) stays as it
  // is, where a division would give infinity or NaN.
  const float projected[8] = {0, 0, 300, 0, 300, 15, 0, 30};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(g.quads[0].dest[i], projected[i], 1e-3) << i;
}

}  // namespace
