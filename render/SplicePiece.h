#ifndef SPLICEPIECE_H
#define SPLICEPIECE_H

#include <stdint.h>

#define K_MAXSPLICEPIECES 32   // pieces of one layout, and textures of one graphic
#define K_SPLICETEXTURESIZE 512  // side of every texture a layout fills

// One piece of a spliced picture, or one entry of its draw list. All values
// are whole numbers held in floats.
struct SplicePiece {
  float fX1, fY1, fX2, fY2;  // rectangle in picture pixels; x2 and y2 excluded
  int32_t nTexture;          // texture index, 0 to 31
  float fTexX, fTexY;        // texel position of the rectangle's top-left corner
};

#endif
