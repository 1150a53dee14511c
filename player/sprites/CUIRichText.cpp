/*
 * Answers the rich text's requests for fonts and inline pictures from the scene that owns the
 * element's sprite. Both lookups compare names without regard to ASCII case, and both write their
 * results only once every check has passed, so a false return leaves the caller's variables
 * untouched.
 */
#include "player/sprites/CUIRichText.h"

#include <stdio.h>

#include <algorithm>

#include "core/KAsciiText.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "text/KText.h"

namespace {

// The scene of the element's sprite, or null.
CScene *sceneOf(const KUIElement *lpElement) {
  CSprite *lpSprite = CPlayer::getElementSprite(lpElement);
  return lpSprite ? lpSprite->lpScene : nullptr;
}

}  // namespace

bool CUIRichText::resolveFont(const char *lpszFace, KTextFace **lpFont, float *lpHeight, float *lpLineHeight) {
  CScene *lpScene = sceneOf(this);
  if (!lpScene || !lpszFace || !lpszFace[0]) return false;
  for (int32_t i = 0; i < lpScene->nBrushes; i++) {
    const CBrush &brush = lpScene->lpBrushes[i];
    // The first brush with the name decides: if it has no font or a zero height, the lookup fails
    // without trying later brushes of the same name.
    if (!kAsciiEqualNoCase(brush.szName, lpszFace)) continue;
    if (!brush.lpText || brush.nFontHeight == 0) return false;
    *lpFont = brush.lpText;
    *lpHeight = (float)brush.nFontHeight;
    *lpLineHeight = (float)brush.nFontBaseline;
    return true;
  }
  return false;
}

// The height reported is the part of the picture above its pivot: a pivot at 40 with a source top
// at 8 gives 32.
bool CUIRichText::resolveImage(const char *lpszName, int32_t nFrame, KGraphic **lpGraphic, float *lpSrcRect,
                               float *lpHeight, bool *lpFlipX, bool *lpFlipY) {
  CScene *lpScene = sceneOf(this);
  if (!lpScene || !lpszName || !lpszName[0]) return false;
  char szTag[CPLAYER_NAMESIZE];
  snprintf(szTag, sizeof(szTag), "__texttag_%s", lpszName);
  CSprite *lpTag = lpScene->sprites.getHead();
  while (lpTag && !kAsciiEqualNoCase(lpTag->szName, szTag)) lpTag = KList<CSprite>::next(lpTag);
  if (!lpTag || !lpTag->lpScene) return false;

  CScene *lpTagScene = lpTag->lpScene;
  // The index counts in the brush table of the tag's own scene, so it is checked against that
  // scene's count.
  if (lpTag->nBrushIndex < 0 || lpTag->nBrushIndex >= lpTagScene->nBrushes) return false;
  const CBrush &brush = lpTagScene->lpBrushes[lpTag->nBrushIndex];
  if (brush.lpText || brush.bVideo || brush.nFrames < 1 || !lpTag->lpAtlasFrames) return false;
  // With 4 frames, a request for 9 becomes 3 and one for -2 becomes 0. The check for at least one
  // frame above keeps the upper bound from going negative.
  nFrame = std::min(std::max(nFrame, 0), brush.nFrames - 1);
  // The atlas table was made for the brush's frames; a shorter one is not read past.
  if (nFrame >= lpTag->nAtlasFrames) return false;
  const CSpriteAtlasFrame &frame = lpTag->lpAtlasFrames[nFrame];
  if (frame.nAtlas < 0 || frame.nAtlas >= lpTagScene->nAtlases || !lpTagScene->lpAtlases) return false;
  // An empty page would make the run text: its "*" would show in the font.
  KGraphic *lpPage = lpTagScene->lpAtlases[frame.nAtlas];
  if (!lpPage) return false;

  *lpGraphic = lpPage;
  lpSrcRect[0] = frame.fSrcX1;
  lpSrcRect[1] = frame.fSrcY1;
  lpSrcRect[2] = frame.fSrcX2;
  lpSrcRect[3] = frame.fSrcY2;
  *lpHeight = brush.fPivotY - brush.fTexSrcY1;
  *lpFlipX = lpTag->bOptions[CSPRITE_OPT_XFLIP] != 0;
  *lpFlipY = lpTag->bOptions[CSPRITE_OPT_YFLIP] != 0;
  return true;
}
