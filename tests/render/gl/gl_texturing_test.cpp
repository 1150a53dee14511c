// What the OpenGL back end decides without its device: texture sides and
// targets, texture coordinates, screen-space batch vertices, and program
// text made ready for the rectangle target.
#include <gtest/gtest.h>

#include <string>

#include "render/KTexels.h"
#include "render/gl/KGLProgramText.h"
#include "render/gl/KGLTexturing.h"

namespace {

TEST(GLTexturing, PictureSizesChooseTheirTextureAndTarget) {
  struct Case {
    int32_t nWidth, nHeight;
    bool bRectangles, bForceSquare, bSpliced;
    int32_t nTextureWidth, nTextureHeight;
    bool bRectangleTarget;
  } cases[] = {
      {768, 1024, false, false, false, 1024, 1024, false},
      {768, 1024, true, false, false, 1024, 1024, false},  // both sides become 1024
      {300, 100, true, false, false, 512, 128, true},
      {300, 100, true, true, false, 512, 512, false},  // setForceSquareTextures
      {300, 100, false, false, false, 512, 512, false},
      {10, 10, true, false, false, 16, 16, false},
      {10, 10, true, false, true, 64, 64, false},  // a spliced piece is at least 64 a side
      {100, 300, true, false, true, 128, 512, true},  // a render target's size
      {100, 300, false, false, true, 512, 512, false},
  };
  for (const Case &c : cases) {
    KTextureLimits limits = getGLTextureLimits(c.bRectangles, c.bForceSquare, 4096);
    KTextureSize size = c.bSpliced ? getMinimumTextureSize(c.nWidth, c.nHeight, limits.bNonSquare)
                                   : getPictureTextureSize(c.nWidth, c.nHeight, limits.bNonSquare, false);
    EXPECT_EQ(size.nWidth, c.nTextureWidth) << c.nWidth << "x" << c.nHeight;
    EXPECT_EQ(size.nHeight, c.nTextureHeight) << c.nWidth << "x" << c.nHeight;
    EXPECT_EQ(isGLRectangleTexture(size.nWidth, size.nHeight), c.bRectangleTarget) << c.nWidth << "x" << c.nHeight;
  }
  EXPECT_EQ(getGLTextureLimits(true, false, 2048).nMaxWidth, 2048);
}

TEST(GLTexturing, TextureCoordinatesAreTexelsOnlyOnTheRectangleTarget) {
  // Source x 96 of a 512-texel texture drawn at scale 2.
  EXPECT_FLOAT_EQ(96 / getGLTexCoordDivisor(512, 2, false), 96.0f / 1024.0f);
  EXPECT_FLOAT_EQ(96 / getGLTexCoordDivisor(512, 2, true), 48.0f);
  EXPECT_FLOAT_EQ(96 / getGLTexCoordDivisor(512, 1, true), 96.0f);
}

TEST(GLTexturing, ScreenVerticesBecomeHomogeneousPositionsInTheYUpBox) {
  float out[4];
  convertScreenVertex({10, 20, 0.25f, 1, 0, 0, 0}, 600, out);
  EXPECT_FLOAT_EQ(out[0], 10);
  EXPECT_FLOAT_EQ(out[1], 580);
  EXPECT_FLOAT_EQ(out[2], -0.25f);
  EXPECT_FLOAT_EQ(out[3], 1);
  // rhw 0.5: everything times 2, so the division by w lands on the same pixel.
  convertScreenVertex({10, 20, 0.5f, 0.5f, 0, 0, 0}, 600, out);
  EXPECT_FLOAT_EQ(out[0] / out[3], 10);
  EXPECT_FLOAT_EQ(out[1] / out[3], 580);
  EXPECT_FLOAT_EQ(out[3], 2);
  convertScreenVertex({10, 20, 0, 0, 0, 0, 0}, 600, out);
  EXPECT_FLOAT_EQ(out[3], 1);
}

TEST(GLProgramText, RewritesForRectangleTextures) {
  struct Case {
    const char *lpszName;
    std::string text;
    int nRewrites;
    std::string expected;
  } cases[] = {
      {"sampler and texture instruction", "# sampler2D Tex0\nTEX r0, t, texture[0], 2D;\n", 2,
       "# samplerRECT Tex0\nTEX r0, t, texture[0], RECT;\n"},
      {"none", "MOV result.color, fragment.color;\n", 0, "MOV result.color, fragment.color;\n"},
      {"2D without a semicolon", "TEX r0, t, texture[0], 2D\n", 0, "TEX r0, t, texture[0], 2D\n"},
  };
  for (Case &c : cases) {
    EXPECT_EQ(rewriteForRectangleTextures(c.text), c.nRewrites) << c.lpszName;
    EXPECT_EQ(c.text, c.expected) << c.lpszName;
  }
  // At most 64 rewrites: the 65th target stays.
  std::string many;
  for (int i = 0; i < 65; i++) many += "TEX r0, t, texture[0], 2D;\n";
  EXPECT_EQ(rewriteForRectangleTextures(many), kMaxRectangleRewrites);
  EXPECT_EQ(many.find("2D;"), many.rfind("2D;"));
  EXPECT_EQ(many.size(), 65 * 27 + 64 * 2u);
}

TEST(GLProgramText, CopiesNeverReadPastTheGivenSize) {
  const char text[] = {'!', '!', 'A', 'R', 'B'};  // no terminator
  EXPECT_EQ(copyProgramText(text, sizeof(text)), "!!ARB");
  EXPECT_EQ(copyProgramText("MOV\0junk", 8), "MOV");
  EXPECT_EQ(copyProgramText("", 0), "");
}

}  // namespace
