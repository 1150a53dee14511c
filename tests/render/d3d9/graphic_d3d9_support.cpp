#include "graphic_d3d9_support.h"

#include <string.h>

#include "tests/support/test_files.h"

std::string fixtureFile(const std::string &name) { return std::string(D3D9_FIXTURES) + "/" + name; }

std::vector<unsigned char> fixtureBytes(const std::string &name) {
  std::string bytes = readFile(fixtureFile(name));
  EXPECT_FALSE(bytes.empty()) << name;
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

void D3D9Graphic::SetUp() {
  KImage::registerHandlers();
  // The factory makes Direct3D 9 graphics from here on (the pointer's picture among them).
  delete KQEL::createKWindow(K_DIRECTX9);
  _lpWindow = openWindow(800, 600, false);
  ASSERT_NE(_lpWindow, nullptr);
  memcpy(_savedTextureFormats, _lpWindow->_bTextureFormats, sizeof(_savedTextureFormats));
  _savedNonSquare = _lpWindow->_bNonSquareTextures;
}

void D3D9Graphic::TearDown() {
  for (KGraphicD3D9 *lpGraphic : _graphics) delete lpGraphic;
  delete _lpWindow;
}

void D3D9Graphic::clear(uint32_t nRGB) {
  _lpWindow->setClearColor((float)((nRGB >> 16) & 255) / 255.0f, (float)((nRGB >> 8) & 255) / 255.0f,
                           (float)(nRGB & 255) / 255.0f, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
}

RefPicture D3D9Graphic::pattern(int32_t w, int32_t h, uint32_t nAlpha) {
  RefPicture picture;
  picture.nWidth = w;
  picture.nHeight = h;
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      picture.rgba.push_back((uint32_t)(x * 7 % 256) | ((uint32_t)(y * 13 % 256) << 8) |
                             ((uint32_t)((x + y) * 3 % 256) << 16) | (nAlpha << 24));
  return picture;
}

KGraphicD3D9 *D3D9Graphic::make(const RefPicture &picture, bool bAlpha, bool bSplice) {
  KGraphicD3D9 *lpGraphic = new KGraphicD3D9();
  _graphics.push_back(lpGraphic);
  EXPECT_TRUE(lpGraphic->makePictureFromArray(picture.rgba.data(), picture.nWidth, picture.nHeight, true, bAlpha,
                                              bSplice, nullptr));
  return lpGraphic;
}

std::vector<uint32_t> D3D9Graphic::readTexels(KGraphicD3D9 *lpGraphic, int32_t w, int32_t h, int32_t nIndex) {
  std::vector<uint32_t> out((size_t)w * h, 0x12345678u);
  lpGraphic->getPixels(lpGraphic->getDeviceTexture(nIndex), out.data(), 0, 0, w, h, 0, 0, w);
  return out;
}

int D3D9Graphic::countDifferences(const BackBuffer &b, const RefTarget &ref, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2, int32_t nTolerance) {
  int nDifferent = 0;
  for (int32_t y = y1; y < y2; y++)
    for (int32_t x = x1; x < x2; x++) {
      if (colourDistance(b.at(x, y), ref.at(x, y)) > nTolerance) {
        if (nDifferent < 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << b.at(x, y)
                                          << " not " << ref.at(x, y);
        nDifferent++;
      }
    }
  return nDifferent;
}
