// A line of script run for a sprite: in the scripts attached to its
// container (the global, scene, brush and sprite scripts, in that order),
// stopping at the first that runs it, with the container as the caller.
#include "player/sprites/CSprite.h"

#include "ui/KUIElement.h"

void CSprite::executeScript(const char *lpszText) {
  if (lpContainer && lpszText) lpContainer->executeScript(lpszText, false);
}
