#include "d3d9_textures.h"

KGraphicD3D9 *makeGraphic(const std::vector<uint32_t> &pixels, int32_t nWidth, int32_t nHeight, bool bAlpha) {
  // Picture words hold red, green, blue, alpha in memory order.
  std::vector<uint32_t> picture;
  for (uint32_t n : pixels) picture.push_back((n & 0xff00ff00u) | (n >> 16 & 0xff) | (n & 0xff) << 16);
  KGraphicD3D9 *lpGraphic = new KGraphicD3D9();
  if (!lpGraphic->makePictureFromArray(picture.data(), nWidth, nHeight, true, bAlpha, false, nullptr)) {
    delete lpGraphic;
    return nullptr;
  }
  return lpGraphic;
}
