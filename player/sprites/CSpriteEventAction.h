#ifndef CSPRITEEVENTACTION_H
#define CSPRITEEVENTACTION_H

#include <stdint.h>

// An action a sprite runs on an event or when a key becomes current: a type
// (0 none) and its parameter, a heap string owned by the sprite, or null.
struct CSpriteEventAction {
  int32_t nType;
  char *lpszParam;
};

#endif
