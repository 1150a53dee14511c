// The main thread's part of a scene load: the pictures made resident, the
// brushes' fonts and videos, and the scene's, brushes' and sprites' scripts.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>

#include "core/KLoadingFile.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "media/KSound.h"
#include "media/KVideo.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneMedia.h"
#include "player/CScript.h"
#include "player/CSounds.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "render/KGraphic.h"
#include "text/KText.h"
#include "ui/KManagedGraphicList.h"

namespace {

// Pictures above this size in either direction are uploaded in pieces.
const float kLargePicture = 1024.0f;

// The saved table every scene script snapshots.
const char kSavedState[] = "_SavedState";

// A script loaded from its name, or null when it cannot be.
CScript *loadScript(const char *lpszName) {
  CScript *lpScript = new CScript();
  if (lpScript->load(lpszName)) return lpScript;
  delete lpScript;
  return nullptr;
}

// The bitmap font of a brush: its table, then its pages, the first named
// "_1" and the others counting up. False with the file at fault, as the
// game's data names it, in lpszFailed.
bool readBrushFont(KText *lpText, uint32_t nBrushId, const char *lpszSuffix, char *lpszFailed, size_t nFailedSize) {
  char szPath[K_MAXPATH_UTF8];
  brushFontFile(nBrushId, lpszSuffix, 0, lpszFailed, nFailedSize);
  KMiscTools::makeFilePathInBuffer(lpszFailed, szPath, sizeof(szPath));
  int32_t nPages = 0;
  if (!lpText->loadFontTable(szPath, &nPages, nullptr)) return false;
  brushFontFile(nBrushId, lpszSuffix, 1, lpszFailed, nFailedSize);
  KMiscTools::makeFilePathInBuffer(lpszFailed, szPath, sizeof(szPath));
  int32_t nLoaded = lpText->loadPages(szPath, nPages, true, false);
  if (nLoaded == nPages) return true;
  // Refused as a scene's picture that cannot be loaded is.
  brushFontFile(nBrushId, lpszSuffix, nLoaded + 1, lpszFailed, nFailedSize);
  KManagedGraphicList::logFailedPicture(lpszFailed);
  return false;
}

// The same in a new font, or null; memory running out fails the file being read.
KText *loadBrushFont(uint32_t nBrushId, const char *lpszSuffix, char *lpszFailed, size_t nFailedSize) {
  brushFontFile(nBrushId, lpszSuffix, 0, lpszFailed, nFailedSize);
  std::unique_ptr<KText> lpText;
  try {
    lpText.reset(new KText());
    if (readBrushFont(lpText.get(), nBrushId, lpszSuffix, lpszFailed, nFailedSize)) return lpText.release();
  } catch (const std::bad_alloc &) {
    KQEL::logMessage("Game: cannot load %s: out of memory", lpszFailed);
  }
  return nullptr;
}

// A brush's video, or null; memory running out fails its file.
KVideo *loadBrushVideo(KManagedVideoList *lpVideos, const char *lpszName, bool bLoop) {
  try {
    return lpVideos->getVideo(lpszName, bLoop);
  } catch (const std::bad_alloc &) {
    KQEL::logMessage("Game: cannot load %s: out of memory", lpszName);
  }
  return nullptr;
}

}  // namespace

void CPlayer::finishSceneLoad(CScene *lpScene) {
  // The scene's scripts run their first lines here.
  KGameBusy busy(this);
  if (!lpScene) return;
  // Whoever asked for it shows it next: no room is made with it while the
  // game code below runs (its scripts' first lines, a load making room).
  CSceneFlagScope finishing(lpScene->bFinishing);
  if (!joinSceneLoader(lpScene)) return;
  int32_t nState = lpScene->nLoadState.load();
  if (nState > CSCENE_PICTURES) return;
  if (nState < CSCENE_PICTURES) {
    // Only a load stopped on the way leaves a joined scene here: nothing to finish.
    KQEL::logMessage("Game: scene %s is not loaded, ERROR", lpScene->szName);
    return;
  }
  uploadScenePictures(lpScene);
  if (!loadSceneBrushMedia(lpScene)) return;
  loadSceneScripts(lpScene);
  if (!loadSpriteScripts(lpScene)) return;
  lpScene->nLoadState.store(CSCENE_FINISHED);
}

void CPlayer::uploadScenePictures(CScene *lpScene) {
  KManagedGraphicList *lpGraphics = getGraphics();
  auto upload = [lpGraphics](KGraphic *lpGraphic) {
    if (!lpGraphic) return;
    bool bLarge = lpGraphic->getWidth() > kLargePicture || lpGraphic->getHeight() > kLargePicture;
    lpGraphics->uploadGraphic(lpGraphic, bLarge);
  };
  upload(lpScene->lpBackground);
  for (int32_t i = 0; i < lpScene->nAtlases; i++) upload(lpScene->lpAtlases[i]);
}

bool CPlayer::loadSceneBrushMedia(CScene *lpScene) {
  char szName[K_MAXPATH_UTF8];
  szName[0] = 0;
  KLoadingFile loading(szName);
  // The fonts and videos the load counted; making them runs no game code.
  CSceneMedia media;
  listSceneMedia(lpScene, &media);
  for (CBrush *lpBrush : media.fontBrushes) {
    if (lpBrush->lpText) continue;
    KText *lpText = loadBrushFont(lpBrush->nId, _szFontSuffix, szName, sizeof(szName));
    if (!lpText) {
      abortOnSceneFile(lpScene, szName);
      return false;
    }
    lpBrush->lpText = lpText;
  }
  for (CBrush *lpBrush : media.videoBrushes) {
    if (lpBrush->lpVideo) continue;
    KQEL::registerNewKSound(KSound::createInstance);
    KQEL::registerNewKVideo(KVideo::createInstance);
    brushVideoFile(lpBrush->nId, szName, sizeof(szName));
    KVideo *lpVideo = loadBrushVideo(getVideos(), szName, lpBrush->bLoopVideo != 0);
    if (!lpVideo) {
      abortOnSceneFile(lpScene, szName);
      return false;
    }
    setSoundVolume(lpVideo->getKSound(), _settings.getVolumeSetting(CPLAYER_SETTING_SFXVOLUME));
    lpVideo->pause();
    lpBrush->lpVideo = lpVideo;
  }
  return true;
}

void CPlayer::loadSceneScripts(CScene *lpScene) {
  bool bAnyLoaded = false;
  for (int32_t i = 0; i < CSCENE_SCRIPTS; i++) {
    if (!lpScene->szScripts[i][0]) continue;
    lpScene->lpScripts[i] = loadScript(lpScene->szScripts[i]);
    if (!lpScene->lpScripts[i]) continue;
    lpScene->lpScripts[i]->snapshotTable(kSavedState);
    bAnyLoaded = true;
  }
  if (bAnyLoaded) return;
  // Every scene has a script to keep its saved state in.
  CScript *lpScript = new CScript();
  lpScript->loadString("savedState", "_SavedState = {}");
  lpScript->snapshotTable(kSavedState);
  lpScene->lpScripts[0] = lpScript;
}

bool CPlayer::loadSpriteScripts(CScene *lpScene) {
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    // A copy's slots stay empty, as when it was made, also when its scene
    // loads again: a copy is freed without them.
    if (lpSprite->nKind != CSPRITE_KIND_DEFINITION) continue;
    const char(*lpszBrushScripts)[CPLAYER_NAMESIZE] =
        lpSprite->nBrushIndex >= 0 ? lpScene->lpBrushes[lpSprite->nBrushIndex].szScripts : nullptr;
    for (int32_t nList = 0; nList < 2; nList++) {
      const char(*lpszNames)[CPLAYER_NAMESIZE] = nList == 0 ? lpszBrushScripts : lpSprite->szScripts;
      CScript **lpScripts = nList == 0 ? lpSprite->lpBrushScripts : lpSprite->lpSpriteScripts;
      if (!lpszNames) continue;
      for (int32_t i = 0; i < CSPRITE_SCRIPTS; i++) {
        if (!lpszNames[i][0] || lpScripts[i]) continue;
        lpScripts[i] = loadScript(lpszNames[i]);
        if (!lpScripts[i]) {
          abortOnSceneFile(lpScene, lpszNames[i]);
          return false;
        }
        lpScripts[i]->snapshotTable(kSavedState);
      }
    }
  }
  return true;
}
