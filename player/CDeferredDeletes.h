#ifndef CDEFERREDDELETES_H
#define CDEFERREDDELETES_H

#include <stdint.h>

#include <vector>

#include "core/KList.h"

class CPlayer;
class CScene;
class CScript;
class CSprite;

// What dies while callers up the stack may still hold it, freed later at a
// point where no walk, action or script is under way: sprites that left
// their scene (hidden from every handle, their elements gone), scene
// objects emptied because their file was read again or to make room, and
// the scripts of scenes unloaded to make room, whose finalizers are game
// code the unload's caller may not run.
class CDeferredDeletes {
public:
  explicit CDeferredDeletes(CPlayer &player);
  ~CDeferredDeletes();
  CDeferredDeletes(const CDeferredDeletes &) = delete;
  CDeferredDeletes &operator=(const CDeferredDeletes &) = delete;

  // Takes a retired sprite, already out of its scene and its elements.
  void keepSprite(CSprite *lpSprite);
  // Frees the sprites kept, with any state of their own.
  void freeLeftSprites();
  // Takes an emptied scene, already out of the scene list.
  void keepScene(CScene *lpScene);
  // Takes scripts already out of their slots, to be closed later.
  void keepScripts(const std::vector<CScript *> &scripts);
  // Closes the scripts kept (their finalizers may retire more), then frees
  // the scenes kept.
  void freeRetiredScenes();

  int32_t leftSpriteCount() const { return _leftSprites.getCount(); }
  CSprite *firstLeftSprite() const { return _leftSprites.getHead(); }
  CSprite *lastLeftSprite() const { return _leftSprites.getTail(); }
  int32_t retiredSceneCount() const { return _retiredScenes.getCount(); }

private:
  CPlayer &_player;
  KList<CSprite> _leftSprites;
  KList<CScene> _retiredScenes;
  std::vector<CScript *> _retiredScripts;
};

#endif
