#include "player/CSceneState.h"

#include <stdlib.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "player/CSprite.h"

void CSavedDataBlock::clear() {
  free(data);
  data = nullptr;
  nSize = 0;
  szName[0] = 0;
}

CSpriteState::CSpriteState() : lpAnchorOffsets(nullptr), lpHandlerData(nullptr) {
  initFromSprite(nullptr);
}

CSpriteState::~CSpriteState() {
  free(lpAnchorOffsets);
  free(lpHandlerData);
}

void CSpriteState::initFromSprite(const CSprite *lpSprite) {
  nPlayMode = lpSprite && lpSprite->bOptions[CSPRITE_OPT_NOAUTOPLAYKEYS] ? 0 : 1;
  bVisibilityOverride = bHidden = 0;
  fClock = 0;
  fTargetTime = -1;
  nKeyOffset = 0;
  nCurrentKey = -1;
  fScaleX = fScaleY = 1;
  fAngleOffset = 0;
  nBrushFrameOffset = 0;
  fReserved[0] = fReserved[1] = 0;
  fOffsetX = fOffsetY = 0;
  for (float &f : fRectAdjust) f = 0;
  fSavedOffsetX = fSavedOffsetY = 0;
  for (float &f : fColorMul) f = 1;
  fRate = 1;
  for (int32_t &n : nGameParams) n = 0;
  // A sprite without keys reads as one constant key: no flags, colour 1.
  const CSpriteKey *lpFirst = lpSprite && lpSprite->nKeys > 0 ? &lpSprite->lpKeys[0] : nullptr;
  nCurrentKeyFlags = lpFirst ? lpFirst->nFlags : 0;
  nNotifiedFlags = 0;
  fParticleExtraInterval = 0;
  fParticleCountdown = 0;
  fParticleAngleMin = 0;
  fParticleAngleMax = 360;
  bFireSettingEvents = 1;
  bReserved = 0;
  bFollowsPointer = bIsCursor = bIsSecondCursor = bDragged = bClickToDrop = 0;
  bReserved2[0] = bReserved2[1] = 0;
  bVideoPaused = bInputBlocked = bEnabledOnlyWhileDragging = 0;
  fDragStartX = fDragStartY = 0;
  szDropName[0] = 0;
  fCurrentColor[0] = lpFirst ? lpFirst->fRed : 1;
  fCurrentColor[1] = lpFirst ? lpFirst->fGreen : 1;
  fCurrentColor[2] = lpFirst ? lpFirst->fBlue : 1;
  fCurrentColor[3] = lpFirst ? lpFirst->fAlpha : 1;
  fCurrentColor[4] = lpFirst ? lpFirst->fLightness : 1;
  for (float &f : fFinalColor) f = 0;
  memset(bReserved3, 0, sizeof(bReserved3));
  free(lpHandlerData);
  lpHandlerData = nullptr;
  nHandlerDataSize = 0;
  free(lpAnchorOffsets);
  lpAnchorOffsets = (float *)calloc(2, sizeof(float));
  nAnchorOffsets = 1;
  for (CSavedDataBlock &block : brushScriptBlocks) block.clear();
  for (CSavedDataBlock &block : spriteScriptBlocks) block.clear();
}

CGlobalVariable::CGlobalVariable(const char *lpszName, const char *lpszValue) {
  kCopyText(szName, sizeof(szName), lpszName);
  setValue(lpszValue);
}

void CGlobalVariable::setValue(const char *lpszValue) {
  memset(szValue, 0, sizeof(szValue));
  kCopyText(szValue, sizeof(szValue), lpszValue ? lpszValue : "");
}

void CPlayer::setGlobalVariable(const char *lpszName, const char *lpszValue) {
  if (!lpszName) return;
  for (CGlobalVariable *lpVariable = _globalVariables.getHead(); lpVariable;
       lpVariable = KList<CGlobalVariable>::next(lpVariable)) {
    if (kAsciiEqualNoCase(lpVariable->szName, lpszName)) {
      lpVariable->setValue(lpszValue);
      return;
    }
  }
  _globalVariables.addToTail(new CGlobalVariable(lpszName, lpszValue));
}

void CPlayer::freeGlobalVariables() {
  while (CGlobalVariable *lpVariable = _globalVariables.getHead()) {
    _globalVariables.remove(lpVariable);
    delete lpVariable;
  }
}
