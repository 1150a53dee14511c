#include "player/CScene.h"

#include <string.h>

#include "core/KStringUtil.h"
#include "player/CBrush.h"

CPostedCall::CPostedCall(const char *lpszFunction, const char *lpszArgument) {
  kCopyText(szFunction, sizeof(szFunction), lpszFunction ? lpszFunction : "");
  kCopyText(szArgument, sizeof(szArgument), lpszArgument ? lpszArgument : "");
}

CQueuedLoad::CQueuedLoad(const char *lpszName, int32_t nTargetLayer) : nTargetLayer(nTargetLayer) {
  kCopyText(szName, sizeof(szName), lpszName ? lpszName : "");
}

CScene::CScene()
    : lpLoaderThread(nullptr), bCancel(false), nLoadState(CSCENE_NEW), nTargetLayer(CSCENE_LAYER_ANY),
      nFileTime(0), fWidth(1024), fHeight(768), nFlags(0), nFirst16BitAtlas(-1), bStreamBackground(0),
      lpBackground(nullptr), nBrushes(0), lpBrushes(nullptr), nAtlases(0), lpAtlases(nullptr), nLayer(-1),
      lpSceneState(nullptr), lpContainer(nullptr), lpMainSprite(nullptr), bPostedCallsCapped(0) {
  szName[0] = 0;
  szFolder[0] = 0;
  szFileBase[0] = 0;
  szDefaultMusic[0] = 0;
  memset(szScripts, 0, sizeof(szScripts));
  memset(lpScripts, 0, sizeof(lpScripts));
}

CScene::~CScene() {
  while (CSprite *lpSprite = sprites.getHead()) {
    sprites.remove(lpSprite);
    delete lpSprite;
  }
  spriteHash.clear();
  delete[] lpBrushes;
  delete[] lpAtlases;
  while (CPostedCall *lpCall = postedCalls.getHead()) {
    postedCalls.remove(lpCall);
    delete lpCall;
  }
}

CSprite *CScene::findSpriteById(uint32_t nId) const {
  // Sprites are hashed by id, new ones at the head of their bucket.
  return static_cast<CSprite *>(spriteHash.hashFind(nId));
}

void CScene::addSprite(CSprite *lpSprite) {
  sprites.addToTail(lpSprite);
  lpSprite->setHashKey(lpSprite->nId);
  spriteHash.hashInsert(lpSprite);
}

const char *CScene::namePart(const char *lpszName) {
  const char *lpszPart = lpszName;
  for (const char *p = lpszName; *p; p++) {
    if (*p == '/' || *p == '\\') lpszPart = p + 1;
  }
  return lpszPart;
}
