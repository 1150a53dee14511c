#ifndef KVIDEOCONVERT_H
#define KVIDEOCONVERT_H

#include <stdint.h>

// A decoded picture: its planes, and where the shown rectangle lies in them.
struct KVideoPicture {
  const unsigned char *lpY, *lpU, *lpV;  // first row of each plane
  int32_t nYStride, nUVStride;           // bytes from a row to the next (may be negative)
  int32_t nOffsetX, nOffsetY;            // top-left of the picture in the luma plane
  int32_t nWidth, nHeight;               // picture size
  int32_t nShiftX, nShiftY;              // 1 where the chroma planes are halved
};

// Pixel forms of a frame slot.
enum KVideoPixelForm {
  K_VIDEO_FORM_RGB,     // R, G, B computed here
  K_VIDEO_FORM_PACKED,  // U, V, Y bytes for the YUV shader
  K_VIDEO_FORM_ALPHA,   // a companion's alpha-table entries
};

// One pixel of each form, bytes R, G, B, A in memory.
uint32_t kVideoRgbPixel(int32_t y, int32_t u, int32_t v, uint32_t nAlpha);
uint32_t kVideoPackedPixel(int32_t y, int32_t u, int32_t v, uint32_t nAlpha);
// The red channel of the RGB form: the index into a companion's alpha table.
int32_t kVideoAlphaValue(int32_t y, int32_t v);
// 256 entries of alpha (top byte) from a contrast factor and a brightness offset.
void kVideoBuildAlphaTable(uint32_t *lpTable, float fContrast, float fOffset);

// Fills width x height pixels, rows packed, in that form; nAlpha is the
// alpha byte of the colour forms, lpAlphaTable the table of the alpha form.
void kVideoConvertPicture(const KVideoPicture &picture, KVideoPixelForm eForm, uint32_t nAlpha,
                          const uint32_t *lpAlphaTable, uint32_t *lpOut);
// ORs the companion's pixels into the frame, over the rows and columns both have.
void kVideoMergeAlpha(uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, const uint32_t *lpAlpha,
                      int32_t nAlphaWidth, int32_t nAlphaHeight);

#endif
