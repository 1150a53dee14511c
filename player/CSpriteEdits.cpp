/*
 * Makes the one shared table on first call, every entry null.
 */
#include "player/CSpriteEdits.h"

CSpriteEdits &spriteEdits() {
  static CSpriteEdits edits = {};
  return edits;
}
