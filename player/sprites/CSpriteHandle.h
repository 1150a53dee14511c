#ifndef CSPRITEHANDLE_H
#define CSPRITEHANDLE_H

#include <stdint.h>

class CSprite;

// A sprite kept across anything that can run a script, an action, a frame or
// a load. The sprite takes a serial number the first time a handle is made of
// it, one never given to another sprite; get() finds the sprite again by it
// and answers null once the sprite is freed or has left its scene to be
// freed. Handles are made and resolved on the main thread only (a loader
// thread makes sprites, never handles of them).
class CSpriteHandle {
public:
  CSpriteHandle() : _nSerial(0) {}
  explicit CSpriteHandle(CSprite *lpSprite);

  // The sprite while it lives in its scene, or null.
  CSprite *get() const;
  // Whether the handle names this sprite, even while it is being retired
  // (compared, never read).
  bool names(const CSprite *lpSprite) const;
  // The number that stands for the sprite (0: none), and the handle of such a
  // number again (a script keeps the number).
  uint32_t serial() const { return _nSerial; }
  static CSpriteHandle fromSerial(uint32_t nSerial) {
    CSpriteHandle handle;
    handle._nSerial = nSerial;
    return handle;
  }
  // The sprite of the serial even when it has left its scene and waits to be
  // freed; null once it is freed.
  static CSprite *findAllocated(uint32_t nSerial);

  // Called by the sprite's destructor: every handle of it resolves to null.
  static void forget(CSprite *lpSprite);

private:
  uint32_t _nSerial;
};

#endif
