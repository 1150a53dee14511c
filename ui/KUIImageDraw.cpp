// The image element's drawing.
#include "ui/KUIImage.h"

struct KUIImage::DrawState {};

bool KUIImage::isOpaque() { return false; }
void KUIImage::blit(float fBlend, KMatrix *lpMatrix) {}
void KUIImage::blitOpaquePart(float fBlend, KMatrix *lpMatrix) {}
void KUIImage::blitTranslucentPart(float fBlend, KMatrix *lpMatrix) {}
