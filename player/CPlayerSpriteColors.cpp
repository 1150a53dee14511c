// The colour a sprite is finally drawn with: its key colour, its state's
// multipliers, the scene's fade and the colours of its ancestors.
#include <algorithm>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIRichText.h"
#include "ui/KUIImage.h"
#include "ui/KUIVideo.h"

void CPlayer::applySpriteColors(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpSceneState) return;
  const CSpriteState *lpState = lpSprite->lpState;
  const float *lpCurrent = lpState->fCurrentColor;  // red, green, blue, alpha, lightness
  const float *lpMul = lpState->fColorMul;          // lightness, red, green, blue, alpha
  float r = lpCurrent[0] * lpMul[1], g = lpCurrent[1] * lpMul[2], b = lpCurrent[2] * lpMul[3];
  float a = lpCurrent[3] * lpMul[4], l = lpCurrent[4] * lpMul[0];

  const CSceneState *lpSceneState = lpSprite->lpSceneState;
  float fFader = lpSceneState->fader.fCurrent;
  const CScene *lpScene = lpSprite->lpScene;
  if (lpScene && lpScene->nLayer != 0) a *= fFader;
  else if (lpSceneState->fFadeTime >= 0) l *= fFader;
  else l = 1;  // left by a cut: no fade from or to black

  if (!lpState->bDragged) {
    // A parent cycle would never end the walk: no chain of ancestors is
    // longer than the scene has sprites, nor than sprite trees are deep.
    int32_t nLeft = lpScene ? std::min(lpScene->sprites.getCount(), (int32_t)CSPRITE_MAXDEPTH) : 0;
    for (const CSprite *lpAncestor = lpSprite->lpParent; lpAncestor && nLeft-- > 0; lpAncestor = lpAncestor->lpParent) {
      const CSpriteState *lpOther = lpAncestor->lpState;
      if (!lpOther) return;
      r *= lpOther->fCurrentColor[0] * lpOther->fColorMul[1];
      g *= lpOther->fCurrentColor[1] * lpOther->fColorMul[2];
      b *= lpOther->fCurrentColor[2] * lpOther->fColorMul[3];
      a *= lpOther->fCurrentColor[3] * lpOther->fColorMul[4];
      l *= lpOther->fCurrentColor[4];
      if (lpOther->bDragged) break;
    }
  }
  float *lpFinal = lpSprite->lpState->fFinalColor;
  lpFinal[0] = r, lpFinal[1] = g, lpFinal[2] = b, lpFinal[3] = a, lpFinal[4] = l;

  if (!lpSprite->lpContainer || !lpSprite->getBrush()) return;
  if (KUIImage *lpImage = lpSprite->lpImage) {
    lpImage->setColor(r, g, b, a);
    if (l > 1) {
      lpImage->setLightness(1);
      lpImage->setOverBrightness(l - 1);
    } else {
      lpImage->setLightness(l);
      lpImage->setOverBrightness(0);
    }
  }
  // The text colour only reaches runs when the markup is set; the multiplier
  // is applied as they are drawn, to coloured runs and pictures as well.
  if (CUIRichText *lpText = static_cast<CUIRichText *>(lpSprite->lpRichText))
    lpText->setColorMultiplier(l * r, l * g, l * b, a);
  if (KUIVideo *lpVideo = static_cast<KUIVideo *>(lpSprite->lpVideo)) {
    // Clamped as an image's colour and lightness are.
    auto unit = [](float f) { return f > 0 ? (f < 1 ? f : 1) : 0; };
    lpVideo->_bColorSet = true;
    lpVideo->_fColor[0] = unit(r), lpVideo->_fColor[1] = unit(g), lpVideo->_fColor[2] = unit(b);
    lpVideo->_fColor[3] = unit(a);
    lpVideo->_fLightness = unit(l);
  }
}
