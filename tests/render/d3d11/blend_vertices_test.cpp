// What the Direct3D 11 back end decides without its device: the blend state
// its alpha rules choose, and the batch's vertices as its programs read them.
#include <gtest/gtest.h>

#include "render/KGraphic.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KBatchVerticesD3D11.h"
#include "render/d3d11/KBlendD3D11.h"

namespace {

const int32_t kSrcAlpha = K_BLEND_SRCALPHA, kInvSrcAlpha = K_BLEND_INVSRCALPHA, kOne = K_BLEND_ONE;

TEST(D3D11Blend, PresetsAndFactorsChooseTheirState) {
  // Pictures take the additive state with inverse source alpha for alpha,
  // coloured primitives with one: the same factors may need a custom state.
  struct Case {
    const char *lpszName;
    KBlendFactorsD3D11 factors;
    int32_t nPicture, nColoured;
  } cases[] = {
      {"mode 1", {}, K_D3D11_BLEND_ALPHA, K_D3D11_BLEND_ALPHA},
      {"mode 0", {}, K_D3D11_BLEND_ADDITIVE, K_D3D11_BLEND_CUSTOM},
      {"mode 4", {}, K_D3D11_BLEND_ADDITIVE, K_D3D11_BLEND_CUSTOM},
      {"mode 2", {}, K_D3D11_BLEND_CUSTOM, K_D3D11_BLEND_CUSTOM},
      {"op 11, 99, -1, -1", kAlphaOpFactorsD3D11(11, 99, -1, -1), K_D3D11_BLEND_ADDITIVE, K_D3D11_BLEND_CUSTOM},
      {"op one, one, one, one",
       kAlphaOpFactorsD3D11(K_ALPHAOP_ONE, K_ALPHAOP_ONE, K_ALPHAOP_ONE, K_ALPHAOP_ONE), K_D3D11_BLEND_CUSTOM,
       K_D3D11_BLEND_CUSTOM},
      {"op src alpha, one, src alpha, one",
       kAlphaOpFactorsD3D11(K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE),
       K_D3D11_BLEND_CUSTOM, K_D3D11_BLEND_ADDITIVE},
  };
  ASSERT_TRUE(kAlphaModeFactorsD3D11(1, &cases[0].factors));
  ASSERT_TRUE(kAlphaModeFactorsD3D11(0, &cases[1].factors));
  ASSERT_TRUE(kAlphaModeFactorsD3D11(4, &cases[2].factors));
  ASSERT_TRUE(kAlphaModeFactorsD3D11(2, &cases[3].factors));
  for (const Case &c : cases) {
    EXPECT_EQ(kBlendStateForD3D11(c.factors, kInvSrcAlpha), c.nPicture) << c.lpszName;
    EXPECT_EQ(kBlendStateForD3D11(c.factors, kOne), c.nColoured) << c.lpszName;
  }
}

TEST(D3D11Blend, AlphaFactorsFollowThisBackEndsRule) {
  // Every preset keeps normal blending's alpha factors.
  for (int32_t nMode = 0; nMode <= 5; nMode++) {
    KBlendFactorsD3D11 factors;
    ASSERT_TRUE(kAlphaModeFactorsD3D11(nMode, &factors));
    EXPECT_EQ(factors.nSrcAlpha, kSrcAlpha) << nMode;
    EXPECT_EQ(factors.nDstAlpha, kInvSrcAlpha) << nMode;
  }
  KBlendFactorsD3D11 untouched = {1, 2, 3, 4};
  EXPECT_FALSE(kAlphaModeFactorsD3D11(6, &untouched));
  EXPECT_FALSE(kAlphaModeFactorsD3D11(-1, &untouched));
  EXPECT_EQ(untouched.nSrc, 1);
  // Factors outside the table: sources read as source alpha, destinations as
  // one; negative alpha factors are those of normal blending.
  KBlendFactorsD3D11 f = kAlphaOpFactorsD3D11(11, 99, -1, -1);
  EXPECT_EQ(f.nSrc, kSrcAlpha);
  EXPECT_EQ(f.nDst, kOne);
  EXPECT_EQ(f.nSrcAlpha, kSrcAlpha);
  EXPECT_EQ(f.nDstAlpha, kInvSrcAlpha);
  f = kAlphaOpFactorsD3D11(K_ALPHAOP_ZERO, K_ALPHAOP_SRCCOLOR, 42, 42);
  EXPECT_EQ(f.nSrc, K_BLEND_ZERO);
  EXPECT_EQ(f.nDst, K_BLEND_SRCCOLOR);
  EXPECT_EQ(f.nSrcAlpha, kSrcAlpha);
  EXPECT_EQ(f.nDstAlpha, kOne);
}

// The programs read vertex colours as bytes red, green, blue, alpha: the
// batch core writes them so (its colours are checked with these answers in
// the core's tests), and kind 0's conversion keeps them.
TEST(D3D11BatchVertices, ColoursAreWrittenRedFirstAndKeptByTheConversion) {
  EXPECT_TRUE(kDirect3D11BatchAnswers.bRedFirstColors);
  EXPECT_EQ(kDirect3D11BatchAnswers.fPixelShift, 0.0f);
  const KBatchVertexTL in[2] = {{1, 2, 0.5f, 1, 0x80FF4010u, 0.25f, 0.75f}, {3, 4, 0, 1, 0xFF000000u, 1, 0}};
  KBatchVertexL out[2];
  kConvertScreenVertices(in, 2, out);
  EXPECT_EQ(out[0].nColor, 0x80FF4010u);
  EXPECT_EQ(out[1].nColor, 0xFF000000u);
  EXPECT_EQ(out[0].x, 1);
  EXPECT_EQ(out[0].y, -2);
  EXPECT_EQ(out[0].z, 0.5f);
  EXPECT_EQ(out[0].u, 0.25f);
  EXPECT_EQ(out[0].v, 0.75f);
}

TEST(D3D11BatchVertices, ScreenVerticesLandOnTheirPixelsOfTheOutput) {
  // Through the projection the batch draws them with, screen positions come
  // out at the same pixels of a back buffer of odd and even sizes.
  struct Output {
    int32_t nWidth, nHeight;
  } outputs[] = {{800, 600}, {801, 599}, {64, 32}};
  const KBatchVertexTL in[3] = {
      {10, 20, 0.25f, 2.0f, 0xFF00FF00u, 0, 0}, {300.5f, 40, 0, 1, 0x8000FF00u, 1, 0}, {0, 599, 0, 1, 0, 0, 1}};
  KBatchVertexL out[3];
  kConvertScreenVertices(in, 3, out);
  for (const Output &o : outputs) {
    KMatrix projection, view;
    kOutputPixelView(o.nWidth, o.nHeight, &projection, &view);
    for (int i = 0; i < 3; i++) {
      KVector3 clip = projection.transformPoint(view.transformPoint({out[i].x, out[i].y, out[i].z}));
      float fPixelX = (clip.x + 1) / 2 * (float)o.nWidth, fPixelY = (1 - clip.y) / 2 * (float)o.nHeight;
      EXPECT_NEAR(fPixelX, in[i].x, 0.01f) << o.nWidth << "x" << o.nHeight << " vertex " << i;
      EXPECT_NEAR(fPixelY, in[i].y, 0.01f) << o.nWidth << "x" << o.nHeight << " vertex " << i;
      EXPECT_EQ(clip.z, in[i].z);
    }
  }
  EXPECT_EQ(out[0].nColor, 0xFF00FF00u);
  EXPECT_EQ(out[1].u, 1);
  EXPECT_EQ(out[2].v, 1);
}

}  // namespace
