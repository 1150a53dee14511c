#ifndef KMIPCHAIN_H
#define KMIPCHAIN_H

// The mipmap chain a device without automatic mipmaps gets from the
// processor: levels halved down to 64 texels a side. Device-free.

#include <stdint.h>

#include "image/KImage.h"

// Levels of a mipmapped texture nSize texels a side: 1, plus one per halving
// until the side is 64 or less (128 gives 2, 1024 gives 5, 50 gives 1).
int32_t countMipLevels(int32_t nSize);

// The first level of the chain as an image: the picture's pixels, their
// alpha from the mask's green byte when a mask is given. Each further level
// is the image halved (KImage::halve). False when the pixels cannot be had.
bool makeMipBase(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight, KImage *lpImage);

#endif
