/*
 * Works out where the game picture lies in the screen or window, and the rectangles that follow
 * from it. applyAspectCorrection starts from the game size already in the layout, fills in size,
 * offset and scale, and may change the caller's width and height. The clip, strip and bar
 * functions only read the layout, so they belong after it.
 */
#include "render/KPictureLayout.h"

#include <math.h>

#include "core/KQEL.h"

// Leaves bWidescreen alone; applyAspectCorrection sets that itself.
void KPictureLayout::reset(int32_t nWidth, int32_t nHeight) {
  nGameWidth = nActualWidth = nWidth;
  nGameHeight = nActualHeight = nHeight;
  nOffsetX = nOffsetY = 0;
  bCorrected = false;
  fScaleX = fScaleY = 1.0f;
}

void applyAspectCorrection(const char *lpszPrefix, KPictureLayout *lpLayout, const KAspectRequest &request,
                           int32_t nDesktopWidth, int32_t nDesktopHeight, int32_t *lpWidth, int32_t *lpHeight) {
  KPictureLayout &layout = *lpLayout;
  // Keeps the game size but drops an earlier correction, so repeated calls don't build on each
  // other.
  layout.reset(layout.nGameWidth, layout.nGameHeight);
  int32_t w = *lpWidth, h = *lpHeight;
  // Empty sizes give no ratio: they take the uncorrected path.
  bool bSizes = nDesktopWidth > 0 && nDesktopHeight > 0 && w > 0 && h > 0;
  float fDesktopRatio = bSizes ? (float)nDesktopWidth / (float)nDesktopHeight : 0.0f;
  float fGameRatio = bSizes ? (float)w / (float)h : 0.0f;
  // Equal ratios count as widescreen; a desktop twice as wide as high, or wider, does not.
  layout.bWidescreen = bSizes && fDesktopRatio >= fGameRatio && fDesktopRatio < 2.0f;

  if (request.bFullScreen && request.bFixedAspectRatio) {
    float fScale;
    if (layout.bWidescreen) {
      KQEL::logMessage("%sdesktop dimensions are %dx%d: widescreen", lpszPrefix, (int)nDesktopWidth,
                       (int)nDesktopHeight);
      // Height sets the scale: 800x600 on 1920x1080 gives 1.8, a 1440x1080 picture and side
      // offsets of 240.
      fScale = (float)nDesktopHeight / (float)h;
      layout.nActualWidth = (int32_t)floorf((float)w * fScale);
      layout.nActualHeight = (int32_t)floorf((float)h * fScale);
      layout.nOffsetX = (nDesktopWidth - layout.nActualWidth) / 2;
      layout.nOffsetY = 0;
    } else if (bSizes && fDesktopRatio < fGameRatio - 0.01f && fDesktopRatio > 0.5f) {
      KQEL::logMessage("%sdesktop dimensions are %dx%d: narrow", lpszPrefix, (int)nDesktopWidth,
                       (int)nDesktopHeight);
      // Width sets the scale: 800x600 on 1280x1024 gives 1.6, a 1280x960 picture and offsets of 32
      // above and below.
      fScale = (float)nDesktopWidth / (float)w;
      layout.nActualWidth = (int32_t)floorf((float)w * fScale);
      layout.nActualHeight = (int32_t)floorf((float)h * fScale);
      layout.nOffsetX = 0;
      layout.nOffsetY = (nDesktopHeight - layout.nActualHeight) / 2;
    } else {
      KQEL::logMessage("%sdesktop dimensions are %dx%d: 4:3 screen", lpszPrefix, (int)nDesktopWidth,
                       (int)nDesktopHeight);
      // Leaves the caller's width and height as requested and the layout uncorrected.
      return;
    }
    layout.bCorrected = true;
    layout.fScaleX = layout.fScaleY = fScale;
    *lpWidth = nDesktopWidth;
    *lpHeight = nDesktopHeight;
    KQEL::logMessage("%senabling 4:3 aspect correction, actual game window resized to %dx%d", lpszPrefix,
                     (int)layout.nActualWidth, (int)layout.nActualHeight);
  } else if (request.bFullScreen) {
    KQEL::logMessage("%sactual game window: %d x %d", lpszPrefix, (int)layout.nGameWidth, (int)layout.nGameHeight);
  } else if (request.bActualWindowedSize) {
    int32_t sw = request.nActualWindowedWidth, sh = request.nActualWindowedHeight;
    *lpWidth = layout.nActualWidth = sw;
    *lpHeight = layout.nActualHeight = sh;
    layout.bCorrected = true;
    // Each axis scales on its own, so the picture may be stretched; an empty game size gives 1
    // instead of a division by zero.
    layout.fScaleX = layout.nGameWidth ? (float)sw / (float)layout.nGameWidth : 1.0f;
    layout.fScaleY = layout.nGameHeight ? (float)sh / (float)layout.nGameHeight : 1.0f;
    KQEL::logMessage("%sactual game window: %d x %d", lpszPrefix, (int)sw, (int)sh);
  }
}

bool clipsPointerToPicture(const KPictureLayout &layout, bool bPointerHidden) {
  // A hidden pointer is held to the picture only when that is shorter than the game, such as 600
  // rows shown in 480.
  return layout.bCorrected && (!bPointerHidden || layout.nActualHeight < layout.nGameHeight);
}

KPointerClip getPointerClip(const KPictureLayout &layout, bool bPointerHidden) {
  if (clipsPointerToPicture(layout, bPointerHidden)) {
    // The far edges are inclusive: offset 240 and width 1440 give 240 to 1679.
    return {layout.nOffsetX, layout.nOffsetY, layout.nOffsetX + layout.nActualWidth - 1,
            layout.nOffsetY + layout.nActualHeight - 1};
  }
  return {0, 0, layout.nGameWidth - 1, layout.nGameHeight - 1};
}

void getEdgeStrips(const KPictureLayout &layout, KRectangle strips[2]) {
  float w = (float)layout.nGameWidth, h = (float)layout.nGameHeight;
  // Straddles the right edge: for a width of 800 it runs from 799.5 to 802.
  strips[0] = KRectangle(w - 0.5f, -1.0f, w + 2.0f, h + 1.0f);
  strips[1] = KRectangle(-1.0f, h - 0.5f, w + 1.0f, h + 2.0f);
}

bool hasBars(const KPictureLayout &layout) { return layout.nOffsetX > 0 || layout.nOffsetY > 0; }

void getBars(const KPictureLayout &layout, KRectangle bars[2]) {
  float ox = (float)layout.nOffsetX, oy = (float)layout.nOffsetY;
  float aw = (float)layout.nActualWidth, ah = (float)layout.nActualHeight;
  if (layout.nOffsetX > 0) {
    bars[0] = KRectangle(-1.0f, -1.0f, ox, ah + 1.0f);
    // The extra pixel covers an odd remainder: 5 spare columns give offset 2, and 2 + 2 + 1
    // reaches the last one.
    bars[1] = KRectangle(ox + aw, -1.0f, 2.0f * ox + aw + 1.0f, ah + 1.0f);
  } else {
    bars[0] = KRectangle(-1.0f, -1.0f, aw + 1.0f, oy);
    bars[1] = KRectangle(-1.0f, oy + ah, aw + 1.0f, 2.0f * oy + ah + 1.0f);
  }
}

KRectangle getGammaQuad(int32_t nWidth, int32_t nHeight) {
  return KRectangle(-1.0f, -1.0f, (float)nWidth + 1.0f, (float)nHeight + 1.0f);
}
