#include "player/sprites/CUIEmitter.h"

#include <algorithm>
#include <cmath>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "render/KBatch.h"
#include "render/KGraphic.h"
#include "render/KWindow.h"
#include "ui/KGame.h"

namespace {

const double kStepMillis = 10;
// A long frame is not caught up: at most 20 steps.
const double kMaxOwedMillis = 200;

float clampUnit(float f) { return std::min(1.0f, std::max(0.0f, f)); }

}  // namespace

CUIEmitter::CUIEmitter(KUIElement *lpParentElement)
    : KUIImage(lpParentElement), _bActive(1), _fClipMargin(0), _fTimeScale(1), _dTimeBudget(0) {
  addClass("CUIEmitter");
  // The tree sets no blending before drawing: each burst binds its own.
  _bWorldMatrix = false;
}

CUIEmitter::~CUIEmitter() { _emitters.clear(); }

CUIEmitter *CUIEmitter::fromElement(KUIElement *lpElement) {
  // The real class, not the class name: any script can add that to a plain element.
  return dynamic_cast<CUIEmitter *>(lpElement);
}

void CUIEmitter::addEmitter(CEmitter *lpEmitter) {
  if (!lpEmitter) return;
  updateAbsMatrix();
  lpEmitter->_placement = getLocalMatrix();
  _emitters.add(lpEmitter);
}

void CUIEmitter::move() {
  // The game's time, scaled as the game runs; a tree without a game (a tool,
  // a test) runs on the window's frame time.
  KGame *lpGame = KGame::getGame();
  KWindow *lpWindow = getKWindow();
  advance(lpGame ? lpGame->getElapsedTime() : lpWindow ? lpWindow->getFrameTime() : 0);
}

void CUIEmitter::cull() {
  // Without a sprite of a scene whose brush emits, there is no origin to
  // judge by: the element stays as it was.
  CSprite *lpSprite = CPlayer::getElementSprite(this);
  CScene *lpScene = lpSprite ? lpSprite->lpScene : nullptr;
  if (!lpScene || lpSprite->nBrushIndex < 0 || lpSprite->nBrushIndex >= lpScene->nBrushes) return;
  const CBrush &brush = lpScene->lpBrushes[lpSprite->nBrushIndex];
  if (brush.nParticles <= 0) return;
  KUIElement *lpRoot = getRootElement();
  if (!lpRoot) return;
  float fX, fY;
  getAbsPosition(brush.fPivotX - brush.fTexSrcX1, brush.fPivotY - brush.fTexSrcY1, fX, fY);
  KRectangle screen = lpRoot->getAbsBoundingRect();
  float m = _fClipMargin;
  bool bNear = fX >= screen.x1 - m && fX <= screen.x2 + m && fY >= screen.y1 - m && fY <= screen.y2 + m;
  _bActive = bNear ? 1 : 0;
}

void CUIEmitter::advance(double dElapsed) {
  if (_fClipMargin > 0) cull();
  if (!_bActive) return;
  _dTimeBudget -= _fTimeScale * dElapsed;
  // A scale or frame time that is not a number would stop the bursts for good.
  if (!std::isfinite(_dTimeBudget)) _dTimeBudget = 0;
  _dTimeBudget = std::max(_dTimeBudget, -kMaxOwedMillis);
  if (_dTimeBudget >= 0) return;
  int32_t nSteps = (int32_t)(-_dTimeBudget / kStepMillis);
  _dTimeBudget += nSteps * kStepMillis;
  for (int32_t i = 0; i < nSteps; i++) _emitters.step();
}

void CUIEmitter::blit(float fBlend, KMatrix *lpMatrix) {
  if (!_bActive || !_emitters.holdsBursts()) return;
  KUIElement *lpParent = getParentElement();
  _emitters._matrix = lpParent ? lpParent->getAbsMatrix() : KMatrix();
  float fL = _fLightness;
  _emitters._fColor[0] = clampUnit(_fColor[0] * fL);
  _emitters._fColor[1] = clampUnit(_fColor[1] * fL);
  _emitters._fColor[2] = clampUnit(_fColor[2] * fL);
  _emitters._fColor[3] = clampUnit(_fColor[3] * fBlend);
  for (CEmitter *lpBurst = _emitters._bursts.getHead(); lpBurst; lpBurst = KList<CEmitter>::next(lpBurst))
    drawBurst(lpBurst);
}

void CUIEmitter::drawBurst(CEmitter *lpBurst) {
  KGraphic *lpGraphic = lpBurst->_lpTexture;
  if (!lpGraphic) return;
  KMatrix matrix = lpBurst->_placement.multiply(_emitters._matrix);
  eVaxelAlphaOp nSrc = (eVaxelAlphaOp)lpBurst->_nSrcAlphaOp, nDst = (eVaxelAlphaOp)lpBurst->_nDstAlphaOp;

  // A spliced picture draws its own pieces: the batch is flushed and the
  // graphic draws each particle with the burst's blending.
  KBatch *lpBatch = nullptr;
  eVaxelAlphaOp savedOps[4] = {};
  if (lpGraphic->isSpliced()) {
    setBatchedTextureExt(nullptr);
    KMatrix identity;
    if (getKWindow()) getKWindow()->setWorldMatrix(&identity);
    savedOps[0] = lpGraphic->getSrcAlphaOp();
    savedOps[1] = lpGraphic->getDstAlphaOp();
    savedOps[2] = lpGraphic->getAlphaSrcAlphaOp();
    savedOps[3] = lpGraphic->getAlphaDstAlphaOp();
    lpGraphic->setAlphaOp(nSrc, nDst, nSrc, nDst);
  } else {
    lpBatch = getBatch();
    if (!lpBatch) return;
    setBatchedTextureExt(lpGraphic, nSrc, nDst, nSrc, nDst);
  }
  // Each quad takes the tint when it is queued: the graphic gets its own
  // colour back at the end.
  float savedColor[4];
  lpGraphic->getBlitColor(savedColor);

  const float *tint = _emitters._fColor;
  float fHalfW = (lpBurst->_fSrcX2 - lpBurst->_fSrcX1) / 2, fHalfH = (lpBurst->_fSrcY2 - lpBurst->_fSrcY1) / 2;
  for (int32_t i = 0; i < lpBurst->_nSpawned; i++) {
    const CParticle &p = lpBurst->_lpParticles[i];
    if (!p.bAlive) continue;
    float fOpacity = lpBurst->opacityAt(p.fAge);
    if (!(fOpacity > 0)) continue;
    lpGraphic->setBlitColor(p.fRed * tint[0], p.fGreen * tint[1], p.fBlue * tint[2], p.fAlpha * tint[3]);
    float fX = p.fX + lpBurst->_fOriginX, fY = p.fY + lpBurst->_fOriginY;
    if (lpBatch)
      lpBatch->blitTransformed(lpBurst->_fSrcX1, lpBurst->_fSrcY1, lpBurst->_fSrcX2, lpBurst->_fSrcY2, fX - fHalfW,
                               fY - fHalfH, fX + fHalfW, fY + fHalfH, matrix.m, p.fAngle, p.fScale, p.fScale, 0, 0,
                               fOpacity, false, false, 0, 0);
    else
      lpGraphic->blitTransformed(lpBurst->_fSrcX1, lpBurst->_fSrcY1, lpBurst->_fSrcX2, lpBurst->_fSrcY2, fX - fHalfW,
                                 fY - fHalfH, fX + fHalfW, fY + fHalfH, &matrix, p.fAngle, p.fScale, p.fScale, 0, 0,
                                 fOpacity, false, false, 0, 0);
  }

  lpGraphic->setBlitColor(savedColor[0], savedColor[1], savedColor[2], savedColor[3]);
  if (!lpBatch) lpGraphic->setAlphaOp(savedOps[0], savedOps[1], savedOps[2], savedOps[3]);
}
