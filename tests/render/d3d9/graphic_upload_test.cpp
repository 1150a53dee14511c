// Pictures from arrays on a real Direct3D 9 device under Wine: the texels
// read back from the textures against the caller's pixels, for sizes that
// leave part of the texture unused and for updates of part of the picture.
#include <gtest/gtest.h>

#include <vector>

#include "graphic_d3d9_support.h"

namespace {

class D3D9Upload : public D3D9Graphic {
protected:
  // w x h pixels whose every pixel differs, alpha 1..255 (never transparent).
  static std::vector<uint32_t> pixelsOf(int32_t w, int32_t h) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        pixels.push_back((uint32_t)(x * 7 % 256) | ((uint32_t)(y * 13 % 256) << 8) |
                         ((uint32_t)((x + y) * 3 % 256) << 16) | ((uint32_t)(1 + (x * 5 + y) % 255) << 24));
    return pixels;
  }
  // The picture's pixels as its textures hold them, piece by piece when spliced.
  std::vector<uint32_t> readPicture(KGraphicD3D9 *g, int32_t w, int32_t h) {
    if (g->_nPieceCount == 0) return readTexels(g, w, h);
    std::vector<uint32_t> out((size_t)w * h, 0x12345678u);
    for (int32_t i = 0; i < g->_nPieceCount; i++) {
      const SplicePiece &p = g->_pieces[i];
      int32_t u = (int32_t)p.fTexX, v = (int32_t)p.fTexY;
      g->getPixels(g->getDeviceTexture(p.nTexture), out.data(), u, v, u + (int32_t)(p.fX2 - p.fX1),
                   v + (int32_t)(p.fY2 - p.fY1), (int32_t)p.fX1, (int32_t)p.fY1, w);
    }
    return out;
  }
  // Pixels that differ, the first few reported.
  static int countWrong(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, int32_t w,
                        bool bAlpha) {
    int nWrong = 0;
    for (size_t i = 0; i < want.size(); i++) {
      uint32_t nWant = bAlpha ? want[i] : want[i] | 0xff000000u;
      if (got[i] == nWant) continue;
      if (nWrong++ < 5)
        ADD_FAILURE() << "pixel " << i % (size_t)w << "," << i / (size_t)w << " is " << std::hex << got[i] << " not "
                      << nWant;
    }
    return nWrong;
  }
};

// An odd-sized picture fills its texture's top-left corner exactly; the rest
// of the texture stays transparent black.
TEST_F(D3D9Upload, OddSizedPictureReadsBackExactly) {
  const int32_t w = 1023, h = 767;
  std::vector<uint32_t> pixels = pixelsOf(w, h);
  for (bool bAlpha : {true, false}) {
    KGraphicD3D9 *g = new KGraphicD3D9();
    _graphics.push_back(g);
    ASSERT_TRUE(g->makePictureFromArray(pixels.data(), w, h, true, bAlpha, false, nullptr));
    ASSERT_EQ(g->_textures[0].fWidth, 1024);
    ASSERT_EQ(g->_textures[0].fHeight, 1024);
    EXPECT_EQ(countWrong(readTexels(g, w, h), pixels, w, bAlpha), 0) << bAlpha;
    std::vector<uint32_t> whole = readTexels(g, 1024, 1024);
    uint32_t nEmpty = bAlpha ? 0u : 0xff000000u;
    int nWritten = 0;
    for (int32_t y = 0; y < 1024; y++)
      for (int32_t x = 0; x < 1024; x++) nWritten += (x >= w || y >= h) && whole[(size_t)y * 1024 + x] != nEmpty;
    EXPECT_EQ(nWritten, 0) << bAlpha;
  }
}

// The caller changes a rectangle of its array that touches one edge of the
// picture (or none, or all): after the update the textures hold the new
// pixels everywhere, for one texture and for pieces of a splice list.
TEST_F(D3D9Upload, UpdateOfARectangleTouchingEachEdge) {
  const int32_t w = 37, h = 29;
  struct {
    const char *lpszName;
    int32_t x1, y1, x2, y2;
  } cases[] = {
      {"top", 5, 0, 20, 3},      {"bottom", 5, 26, 20, 29}, {"left", 0, 4, 3, 20}, {"right", 34, 4, 37, 20},
      {"corner", 36, 28, 37, 29}, {"whole", 0, 0, 37, 29},   {"none", 0, 0, 0, 0},
  };
  // Four pieces in two textures, split across the middle of the picture.
  const SplicePiece pieces[] = {{0, 0, 20, 15, 0, 0, 0},   {20, 0, 37, 15, 0, 0, 16},
                                {0, 15, 20, 29, 1, 3, 0},  {20, 15, 37, 29, 1, 3, 20},
                                {0, 0, 0, 0, 0, 0, 0}};
  for (bool bSplice : {false, true})
    for (const auto &c : cases) {
      std::vector<uint32_t> pixels = pixelsOf(w, h);
      KGraphicD3D9 *g = new KGraphicD3D9();
      _graphics.push_back(g);
      ASSERT_TRUE(g->makePictureFromArray(pixels.data(), w, h, true, true, bSplice, bSplice ? pieces : nullptr));
      ASSERT_EQ(g->_nPieceCount, bSplice ? 4 : 0);
      for (int32_t y = c.y1; y < c.y2; y++)
        for (int32_t x = c.x1; x < c.x2; x++) pixels[(size_t)y * w + x] ^= 0x00ffffffu;
      g->updatePictureFromArray();
      EXPECT_EQ(countWrong(readPicture(g, w, h), pixels, w, true), 0) << c.lpszName << " splice " << bSplice;
    }
}

// A transparent pixel takes its colour from an opaque neighbour: changing
// only the neighbour changes the transparent texel too, as a picture made
// afresh from the same pixels has it.
TEST_F(D3D9Upload, UpdateCarriesNeighbourColourIntoTransparentPixels) {
  const int32_t w = 9, h = 7;
  std::vector<uint32_t> pixels = pixelsOf(w, h);
  pixels[3 * w + 4] &= 0x00ffffffu;  // transparent, below it (4, 4) lends its colour
  KGraphicD3D9 *g = new KGraphicD3D9();
  _graphics.push_back(g);
  ASSERT_TRUE(g->makePictureFromArray(pixels.data(), w, h, true, true, false, nullptr));
  pixels[4 * w + 4] = 0xff102030u;
  g->updatePictureFromArray();
  KGraphicD3D9 *lpFresh = new KGraphicD3D9();
  _graphics.push_back(lpFresh);
  ASSERT_TRUE(lpFresh->makePictureFromArray(pixels.data(), w, h, true, true, false, nullptr));
  std::vector<uint32_t> fresh = readTexels(lpFresh, w, h);
  EXPECT_EQ(fresh[3 * w + 4], 0x00102030u);
  EXPECT_EQ(countWrong(readTexels(g, w, h), fresh, w, true), 0);
}

}  // namespace
