// Calls into the scripts of scenes: at once in every inserted scene, or
// posted to one scene and made at the start of its next update.
#include <string.h>

#include "core/KList.h"
#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CScript.h"

namespace {

// Calls the function in every script slot of the scene, in slot order. A slot
// is read again before each call: a call may release the scene's scripts.
void callInScene(CScene *lpScene, const char *lpszFunction, const char *lpszArgument) {
  for (int32_t i = 0; i < CSCENE_SCRIPTS; i++) {
    CScript *lpScript = lpScene->lpScripts[i];
    if (!lpScript) continue;
    if (lpszArgument) {
      void *lpArgs[1] = {const_cast<char *>(lpszArgument)};
      lpScript->callVar(lpszFunction, 1, "s", lpArgs, 0, "", nullptr);
    } else {
      lpScript->callVar(lpszFunction, 0, "", nullptr, 0, "", nullptr);
    }
  }
}

}  // namespace

void CPlayer::callSceneScripts(const char *lpszFunction, const char *lpszArgument) {
  if (!lpszFunction) return;
  CInsertedSceneWalk walk(_layers);
  while (CScene *lpScene = walk.next()) callInScene(lpScene, lpszFunction, lpszArgument);
}

void CPlayer::postCallToSceneScript(CScene *lpScene, const char *lpszFunction, const char *lpszArgument) {
  if (!lpScene || !lpszFunction || !CPostedCall::isKept(lpScene->szName, lpScene->postedCalls.getCount())) return;
  lpScene->postedCalls.addToTail(new CPostedCall(lpszFunction, lpszArgument));
}

void CPlayer::runPostedCalls(CScene *lpScene) {
  if (!lpScene) return;
  // Calls posted while these run join the end of the queue and run in the
  // same pass, up to the cap; the rest wait for the next update in order.
  int32_t nRun = 0;
  while (CPostedCall *lpCall = lpScene->postedCalls.getHead()) {
    if (nRun == kPostedCallsPerPass) {
      // Logged once for a run of capped passes: a script that posts to its
      // own scene on every call hits the cap every frame.
      if (!lpScene->bPostedCallsCapped)
        KQEL::logMessage("Game: %s has more than %d posted calls in one update, the rest wait", lpScene->szName,
                         (int)kPostedCallsPerPass);
      lpScene->bPostedCallsCapped = 1;
      return;
    }
    lpScene->postedCalls.remove(lpCall);
    callInScene(lpScene, lpCall->szFunction, lpCall->szArgument);
    delete lpCall;
    nRun++;
    // A call that took its scene out of its layer ends the pass: the rest
    // wait, in order, for the scene's next update in a layer.
    if (lpScene->nLoadState.load() != CSCENE_INSERTED) return;
  }
  lpScene->bPostedCallsCapped = 0;
}

void CPlayer::formatGameFlags(uint32_t nFlags, char *lpszOut) {
  int32_t n = 0;
  for (int32_t nBit = 0; nBit < 32; nBit++) {
    if (!(nFlags & (1u << nBit))) continue;
    lpszOut[n++] = nBit < 26 ? (char)('A' + nBit) : (char)('0' + (nBit - 26));
  }
  lpszOut[n] = 0;
}
