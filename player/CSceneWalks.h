#ifndef CSCENEWALKS_H
#define CSCENEWALKS_H

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "player/sprites/CSpriteHandle.h"

class CScene;
class CSprite;
class KUIElement;

// The children of an element as they are now, and whether an element is
// still a child (compared, never read: it may be freed).
std::vector<KUIElement *> childElements(KUIElement *lpParent);
bool isChildElement(KUIElement *lpParent, const KUIElement *lpElement);

// Whether the element (itself or an element above it) is the scene's
// container or an element of one of the scene's sprites, wherever a script
// put that.
bool liesWithScene(const KUIElement *lpElement, const CScene *lpScene);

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

// The sprites of a scene by the parent id they name, in list order, found in
// one pass: a walk that takes a sprite and every sprite below it away asks
// for each next child here, and each sprite is looked at a fixed number of
// times however deep or wide the tree. A sprite taken is never given again
// (a damaged file may make a ring of parents). Sprites added to the scene
// after the pass are not known; none are while a tree goes.
class CSpritesBelow {
public:
  explicit CSpritesBelow(CScene *lpScene);

  // The first sprite naming nParentId as its parent that is not taken yet,
  // or null.
  CSprite *next(uint32_t nParentId);
  // Marks the sprite taken.
  void take(const CSprite *lpSprite) { _taken.insert(lpSprite); }

  // The ids of the sprites removed by the walks, whose action-log records go
  // in one pass when the last walk is done.
  std::unordered_set<int32_t> removedIds;
  // Entries looked at by next(), for the tests: at most the scene's sprites
  // and the calls.
  int64_t nLooks = 0;

private:
  struct Children {
    std::vector<CSprite *> sprites;
    size_t nNext = 0;  // those before it are all taken
  };
  std::unordered_map<uint32_t, Children> _byParent;
  std::unordered_set<const CSprite *> _taken;
};

#endif
