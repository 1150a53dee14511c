#include "player/game_entry.h"

#include "player/CPlayer.h"
#include "player/CScript.h"
#include "render/KRendererFactory.h"

// Fixed for the life of the game: two installed copies must find each other.
#define ORVANE_INSTANCE_ID "5b1d9c3e-8a47-4f02-b6e1-2c7d0f9a4e35"

int runGame(CScriptModuleOpener lpModuleOpener) {
  // Every back end can make the game window.
  kRegisterRenderers();
  CScript::setModuleOpener(lpModuleOpener);
  int nResult = CPlayer::startGame(ORVANE_INSTANCE_ID);
  if (nResult != 0) return nResult;
  CPlayer::getPlayer()->run();
  CPlayer::stopGame();
  return 0;
}
