#ifndef CSCENEWALKS_H
#define CSCENEWALKS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "player/CSpriteHandle.h"

class CPlayer;
class CScene;
class CSprite;
class KUIElement;

// A walk over the player's inserted scenes that survives any change made
// while a scene is visited: it keeps only the serial of the node it visited
// last, and the next visit is the first node listed after it (nodes join at
// the tail with rising serials). A scene taken out meanwhile is not visited,
// one put in meanwhile is. Walks nest freely. Main thread only.
class CInsertedSceneWalk {
public:
  explicit CInsertedSceneWalk(CPlayer *lpPlayer) : _lpPlayer(lpPlayer), _nVisited(0) {}

  // The next inserted scene, or null at the end.
  CScene *next();

private:
  CPlayer *_lpPlayer;
  uint64_t _nVisited;  // the serial of the node visited last (0: none)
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
