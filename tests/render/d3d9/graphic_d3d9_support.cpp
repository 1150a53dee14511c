/*
 * Gives each graphic test a window, a way to clear it, and graphics it need not free. SetUp saves
 * the window's texture flags so that a test can change them and put them back.
 */
#include "graphic_d3d9_support.h"

#include <string.h>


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
  // The fixture owns whatever newGraphic and make returned, so tests must not delete those; they
  // go before the window.
  for (KGraphicD3D9 *lpGraphic : _graphics) delete lpGraphic;
  delete _lpWindow;
}

void D3D9Graphic::clear(uint32_t nRGB) {
  _lpWindow->setClearColor((float)((nRGB >> 16) & 255) / 255.0f, (float)((nRGB >> 8) & 255) / 255.0f,
                           (float)(nRGB & 255) / 255.0f, 1);
  _lpWindow->setWorldView(0, 0, 0, 1, true);
}

KGraphicD3D9 *D3D9Graphic::newGraphic() {
  _graphics.push_back(new KGraphicD3D9());
  return _graphics.back();
}

KGraphicD3D9 *D3D9Graphic::make(const RefPicture &picture, bool bAlpha, bool bSplice) {
  KGraphicD3D9 *lpGraphic = newGraphic();
  EXPECT_TRUE(lpGraphic->makePictureFromArray(picture.rgba.data(), picture.nWidth, picture.nHeight, true, bAlpha,
                                              bSplice, nullptr));
  return lpGraphic;
}

std::vector<uint32_t> D3D9Graphic::readTexels(KGraphicD3D9 *lpGraphic, int32_t w, int32_t h, int32_t nIndex) {
  // The filler value makes texels that getPixels did not write stand out in a comparison.
  std::vector<uint32_t> out((size_t)w * h, 0x12345678u);
  lpGraphic->getPixels(lpGraphic->getDeviceTexture(nIndex), out.data(), 0, 0, w, h, 0, 0, w);
  return out;
}
