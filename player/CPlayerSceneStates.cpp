// The states the player keeps of scenes by name, for the whole game.
#include "core/KAsciiText.h"
#include "player/CPlayer.h"
#include "player/CSceneState.h"

CSceneState *CPlayer::findSceneState(const char *lpszName) {
  if (!lpszName) return nullptr;
  for (CSceneState *lpState = _sceneStates.getHead(); lpState; lpState = KList<CSceneState>::next(lpState)) {
    if (kAsciiEqualNoCase(lpState->szName, lpszName)) return lpState;
  }
  return nullptr;
}
