#include "player/CDeferredDeletes.h"

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"

CDeferredDeletes::CDeferredDeletes(CPlayer &player) : _player(player) {}

CDeferredDeletes::~CDeferredDeletes() {
  freeRetiredScenes();
  freeLeftSprites();
}

void CDeferredDeletes::keepSprite(CSprite *lpSprite) { _leftSprites.addToTail(lpSprite); }

void CDeferredDeletes::freeLeftSprites() {
  // Freeing runs no script: nothing is added while the list empties.
  while (CSprite *lpSprite = _leftSprites.getHead()) {
    _leftSprites.remove(lpSprite);
    if (lpSprite->bDeletedInDrop) _player.logAction("Game: %s: deferred delete", lpSprite->szName);
    // A state the sprite still points to is its own (a copy's, taken out of
    // its scene state); its destructor frees its anchor offsets.
    delete lpSprite->lpState;
    lpSprite->lpState = nullptr;
    delete lpSprite;
  }
}

void CDeferredDeletes::keepScene(CScene *lpScene) { _retiredScenes.addToTail(lpScene); }

void CDeferredDeletes::keepScripts(const std::vector<CScript *> &scripts) {
  _retiredScripts.insert(_retiredScripts.end(), scripts.begin(), scripts.end());
}

void CDeferredDeletes::freeRetiredScenes() {
  // Their finalizers may unload more scenes, to make room or not.
  while (!_retiredScripts.empty()) {
    std::vector<CScript *> closing;
    closing.swap(_retiredScripts);
    for (CScript *lpScript : closing) delete lpScript;
  }
  // Freeing a scene runs no script.
  while (CScene *lpScene = _retiredScenes.getHead()) {
    _retiredScenes.remove(lpScene);
    delete lpScene;
  }
}
