#ifndef D3D9_TEXTURES_H
#define D3D9_TEXTURES_H

#include <stdint.h>

#include <vector>

#include "render/d3d9/KGraphicD3D9.h"

// A graphic of w x h pixels given as 0xAARRGGBB words, row after row, with
// nearest sampling and, unless told otherwise, its alpha channel kept.
KGraphicD3D9 *makeGraphic(const std::vector<uint32_t> &pixels, int32_t nWidth, int32_t nHeight, bool bAlpha = true);

#endif
