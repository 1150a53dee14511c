#ifndef CSCENEWALKS_H
#define CSCENEWALKS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "player/CSpriteHandle.h"

class CInsertedScene;
class CPlayer;
class CScene;
class CSprite;
class KUIElement;

// A walk over the player's inserted scenes that survives any change made
// while a scene is visited: the cursor moves on before each visit, and taking
// out the node it points to moves it to the following node. Walks nest (a
// script called from one may start another); each registers with the player
// while it lives. Main thread only.
class CInsertedSceneWalk {
public:
  explicit CInsertedSceneWalk(CPlayer *lpPlayer);
  ~CInsertedSceneWalk();
  CInsertedSceneWalk(const CInsertedSceneWalk &) = delete;
  CInsertedSceneWalk &operator=(const CInsertedSceneWalk &) = delete;

  // The next inserted scene, or null at the end.
  CScene *next();
  // Called by the player before it unlinks a node from the inserted list.
  static void onRemove(CPlayer *lpPlayer, CInsertedScene *lpNode);

private:
  CPlayer *_lpPlayer;
  CInsertedScene *_lpNext;
  CInsertedSceneWalk *_lpOuter;  // the walk that was innermost before this one
};

// The children of an element as they are now, and whether an element is
// still a child (compared, never read: it may be freed).
std::vector<KUIElement *> childElements(KUIElement *lpParent);
bool isChildElement(KUIElement *lpParent, const KUIElement *lpElement);

// A walk over sprites by handle: the handles of a set of sprites are taken
// first, and each is resolved again just before its visit, so a visit may
// delete any sprite (the current one, the next ones) and the walk skips
// those; sprites added meanwhile are not visited.
class CSpriteIdWalk {
public:
  // Every sprite of the scene, in list order.
  explicit CSpriteIdWalk(CScene *lpScene);
  // The children of a sprite of the scene, in sibling order.
  CSpriteIdWalk(CScene *lpScene, CSprite *lpParent);

  // The next sprite still in the scene, or null at the end.
  CSprite *next();

private:
  std::vector<CSpriteHandle> _entries;
  size_t _nNext;
};

#endif
