#ifndef KPICTURELAYOUT_H
#define KPICTURELAYOUT_H

// Where the game picture sits on the screen: the aspect correction that fits
// it into the desktop, the pointer clip that keeps the pointer on it and the
// black bars around it. Shared by every back end; device-free.

#include <stdint.h>

#include "core/KRectangle.h"

// The game size W x H and the picture AW x AH at (OX, OY) in the back buffer.
struct KPictureLayout {
  int32_t nGameWidth;     // W
  int32_t nGameHeight;    // H
  int32_t nActualWidth;   // AW
  int32_t nActualHeight;  // AH
  int32_t nOffsetX;       // OX
  int32_t nOffsetY;       // OY
  bool bCorrected;        // the picture is scaled or moved
  float fScaleX;          // AW / W
  float fScaleY;          // AH / H
  bool bWidescreen;       // the desktop is wider than the game, but not twice as wide as high

  // The uncorrected picture of a W x H game.
  void reset(int32_t nWidth, int32_t nHeight);
};

// What the window asks of the correction.
struct KAspectRequest {
  bool bFullScreen;
  bool bFixedAspectRatio;       // setFixedAspectRatio
  bool bActualWindowedSize;     // setActualWindowedSize
  int32_t nActualWindowedWidth;
  int32_t nActualWindowedHeight;
};

// Fits the game into a DW x DH desktop. *lpWidth, *lpHeight hold the game size
// and come back as the back-buffer size. Full screen with a fixed ratio fills
// the desktop's height (widescreen) or width (narrow) and centres the picture;
// windowed with an actual size scales the picture to that size. Logs its
// decision with the back end's prefix.
void applyAspectCorrection(const char *lpszPrefix, KPictureLayout *lpLayout, const KAspectRequest &request,
                           int32_t nDesktopWidth, int32_t nDesktopHeight, int32_t *lpWidth, int32_t *lpHeight);

// A pointer clip, corners included.
struct KPointerClip {
  int32_t nLeft;
  int32_t nTop;
  int32_t nRight;
  int32_t nBottom;
};

// Whether the pointer is kept on the corrected picture: always, unless the
// system pointer is hidden and the picture is at least as high as the game.
bool clipsPointerToPicture(const KPictureLayout &layout, bool bPointerHidden);
// The full-screen pointer clip: the picture by the rule above, else the game size.
KPointerClip getPointerClip(const KPictureLayout &layout, bool bPointerHidden);

// The two strips drawn past the right and bottom edges of a corrected
// picture, in game pixels, so no filtered edge shows through.
void getEdgeStrips(const KPictureLayout &layout, KRectangle strips[2]);
// Whether the corrected picture leaves bars in the back buffer.
bool hasBars(const KPictureLayout &layout);
// The two bars in back-buffer pixels: left and right (OX > 0) or top and bottom.
void getBars(const KPictureLayout &layout, KRectangle bars[2]);
// The quad that darkens a target of the given size for a gamma below 1.
KRectangle getGammaQuad(int32_t nWidth, int32_t nHeight);

#endif
