// The replay of a scene's action log: the run-time changes made again, in
// order, when the scene is rebuilt or a save is restored.
#include <stdlib.h>
#include <string.h>

#include <unordered_set>
#include <vector>

#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "player/CActionTable.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CTextFormat.h"
#include "ui/KUIElement.h"

namespace {

enum {
  kCopied = 1, kKeysTaken = 2, kBrushTaken = 3, kMovedToBack = 4, kMovedToFront = 5, kTextSet = 6,
  kEventSlot = 7, kKeyAction = 8, kNothing = 9, kLoopingSound = 10, kKeyScale = 11, kReparented = 12,
  kMovedBefore = 13, kMovedAfter = 14, kTableText = 15,
};

// A scene whose definition the main thread may read.
CScene *parsedScene(CPlayer *lpPlayer, const char *lpszName) {
  CScene *lpScene = lpPlayer->findScene(lpszName);
  if (!lpScene || lpScene->lpLoaderThread || lpScene->nLoadState.load() < CSCENE_PARSED) return nullptr;
  return lpScene;
}

// A text of a record, terminated whatever the record holds.
struct RecordText {
  explicit RecordText(const char (&lpszField)[100]) { kCopyText(sz, sizeof(sz), lpszField, sizeof(lpszField)); }
  char sz[100];
};

// A record as its run reads it: its texts terminated.
struct ReplayArgs {
  explicit ReplayArgs(const CSceneAction &record)
      : action(record), text1(record.szText1), text2(record.szText2) {}
  const CSceneAction &action;
  RecordText text1, text2;
};

// The replay of one record: the scene it is made in and the sprite it names
// (null when there is none of that identifier).
struct ReplayCall {
  CPlayer *lpPlayer;
  CScene *lpScene;
  CSprite *lpSprite;
  // Copies refused for the depth of their tree: the copies recorded below
  // them are refused with them, not made at the top level.
  std::unordered_set<uint32_t> &refused;
};

typedef CActionRow<const CSceneAction &, ReplayArgs, ReplayCall> ReplayRow;

ReplayArgs readRecord(const CSceneAction &record) { return ReplayArgs(record); }

constexpr ReplayRow replayed(int32_t nKind, const char *lpszName, void (*run)(ReplayCall &, const ReplayArgs &)) {
  return {nKind, lpszName, readRecord, run};
}

void replayCopy(ReplayCall &c, const ReplayArgs &a) {
  const CSceneAction &action = a.action;
  const uint32_t nId = (uint32_t)action.nSpriteId;
  CSprite *lpSource = c.lpScene->findSpriteById((uint32_t)action.nValue[0]);
  // A copy whose identifier is taken already was made by an earlier replay.
  if (!lpSource || c.lpSprite) return;
  CSprite *lpParent = action.nValue[1] ? c.lpScene->findSpriteById((uint32_t)action.nValue[1]) : nullptr;
  if ((!lpParent && action.nValue[1] && c.refused.count((uint32_t)action.nValue[1])) ||
      CSprite::levelBelow(lpParent) > CSPRITE_MAXDEPTH) {
    if (c.refused.empty()) CSprite::logTooDeep(nId, lpParent);
    c.refused.insert(nId);
    return;
  }
  // The game records the source's own display handler; a file may name
  // another (the mini-game's screen on a plain sprite): the copy takes its
  // source's, whatever the record says.
  c.lpPlayer->copySprite(lpSource, lpParent, action.nValue[2] != 0, nId, a.text1.sz, action.nValue[3], nullptr);
}

// The source is read again when it was unloaded: keys taken come back
// whatever else went meanwhile. A take that does not come back (its source
// cannot be read, or has no such sprite: a changed or damaged file) costs
// only its keys, with a line saying why; the scene shown goes on. A take
// the scene's keys or the budget refuse gets their line, then its own.
void replayKeysTaken(ReplayCall &c, const ReplayArgs &a) {
  if (!c.lpSprite) return;
  const uint32_t nId = c.lpSprite->nId, nSourceId = (uint32_t)a.action.nValue[0];
  char szScene[sizeof(c.lpScene->szName)];
  memcpy(szScene, c.lpScene->szName, sizeof(szScene));
  CScene *lpSourceScene = c.lpPlayer->readSceneForReplay(a.text1.sz);
  // The read may have ended loads and unloaded scenes: found again.
  CScene *lpScene = parsedScene(c.lpPlayer, szScene);
  CSprite *lpSprite = lpScene ? lpScene->findSpriteById(nId) : nullptr;
  if (!lpSprite) return;
  if (!lpSourceScene) {
    KQEL::logMessage("Game: sprite %08lx of scene %s does not take its keys again: scene %s cannot be read",
                     (unsigned long)nId, szScene, a.text1.sz);
    return;
  }
  CSprite *lpSource = lpSourceScene->findSpriteById(nSourceId);
  if (!lpSource) {
    KQEL::logMessage("Game: sprite %08lx of scene %s does not take its keys again: scene %s has no sprite %08lx",
                     (unsigned long)nId, szScene, a.text1.sz, (unsigned long)nSourceId);
    return;
  }
  // The refusal's own line does not name the source.
  char szSource[sizeof(a.action.szText1)];
  snprintf(szSource, sizeof(szSource), "%s", a.text1.sz);
  if (!c.lpPlayer->takeKeysOf(lpSprite, lpSource))
    KQEL::logMessage("Game: sprite %08lx of scene %s does not take its keys again: the keys of scene %s are refused",
                     (unsigned long)nId, szScene, szSource);
}

void replayBrushTaken(ReplayCall &c, const ReplayArgs &a) {
  CSprite *lpSource = c.lpScene->findSpriteById((uint32_t)a.action.nValue[0]);
  if (c.lpSprite && lpSource) c.lpPlayer->takeBrushFrom(c.lpSprite, lpSource);
}

// To the back or the front of its siblings.
void replayMovedToEnd(ReplayCall &c, const ReplayArgs &a) {
  CSprite *lpSprite = c.lpSprite;
  if (!lpSprite || !lpSprite->lpState || !lpSprite->lpContainer) return;
  if (a.action.nKind == kMovedToBack)
    lpSprite->lpContainer->moveToHead();
  else
    lpSprite->lpContainer->moveToTail();
}

void replayTextSet(ReplayCall &c, const ReplayArgs &a) {
  if (c.lpSprite) c.lpSprite->setText(a.text1.sz);
}

void replayEventSlot(ReplayCall &c, const ReplayArgs &a) {
  const CSceneAction &action = a.action;
  if (c.lpSprite && action.nValue[0] >= 0 && action.nValue[0] < CSPRITE_EVENTS)
    c.lpPlayer->setSpriteEventAction(c.lpSprite, action.nValue[0], action.nValue[1], a.text1.sz, a.text2.sz);
}

void replayKeyAction(ReplayCall &c, const ReplayArgs &a) {
  const CSceneAction &action = a.action;
  CSprite *lpSprite = c.lpSprite;
  if (lpSprite && action.nValue[0] >= 0 && action.nValue[0] < lpSprite->nKeys &&
      (action.nValue[1] == 0 || action.nValue[1] == 1))
    lpSprite->setKeyAction(action.nValue[0], action.nValue[1], action.nValue[2], a.text1.sz);
}

void replayNothing(ReplayCall &, const ReplayArgs &) {}

void replayLoopingSound(ReplayCall &c, const ReplayArgs &a) {
  if (a.text1.sz[0] && !c.lpPlayer->isSoundPlaying(a.text1.sz))
    c.lpPlayer->playSound(a.text1.sz, true, a.action.nValue[0]);
}

// The scale comes as two floats at the start of the first text.
void replayKeyScale(ReplayCall &c, const ReplayArgs &a) {
  const CSceneAction &action = a.action;
  CSprite *lpSprite = c.lpSprite;
  if (!lpSprite || !lpSprite->lpState || action.nValue[0] < 0 || action.nValue[0] >= lpSprite->nKeys) return;
  float fX, fY;
  memcpy(&fX, action.szText1, sizeof(float));
  memcpy(&fY, action.szText1 + sizeof(float), sizeof(float));
  lpSprite->setKeyScale(action.nValue[0], fX, fY);
}

void replayReparented(ReplayCall &c, const ReplayArgs &a) {
  if (c.lpSprite && c.lpSprite->lpState) c.lpSprite->reparent((uint32_t)a.action.nValue[0]);
}

// Before or after a sibling.
void replayMovedBeside(ReplayCall &c, const ReplayArgs &a) {
  CSprite *lpSprite = c.lpSprite;
  CSprite *lpSibling = c.lpScene->findSpriteById((uint32_t)a.action.nValue[0]);
  if (!lpSprite || !lpSibling || !lpSprite->lpState || !lpSibling->lpState || !lpSprite->lpContainer ||
      !lpSibling->lpContainer)
    return;
  if (a.action.nKind == kMovedBefore)
    lpSprite->lpContainer->moveBeforeSibling(lpSibling->lpContainer);
  else
    lpSprite->lpContainer->moveAfterSibling(lpSibling->lpContainer);
}

// The string table's format (or the key itself) filled with the three texts.
void replayTableText(ReplayCall &c, const ReplayArgs &a) {
  if (!c.lpSprite) return;
  const char *lpszFormat = c.lpPlayer->getString(a.text1.sz);
  RecordText text3(a.action.szText3), text4(a.action.szText4);
  const char *lpszArgs[3] = {a.text2.sz, text3.sz, text4.sz};
  char szText[CTEXTFORMAT_TEXTSIZE];
  formatWithTexts(szText, sizeof(szText), lpszFormat ? lpszFormat : a.text1.sz, lpszArgs, 3);
  c.lpSprite->setText(szText);
}

const ReplayRow kReplays[] = {
    replayed(kCopied, "copied", replayCopy),
    replayed(kKeysTaken, "keys taken", replayKeysTaken),
    replayed(kBrushTaken, "brush taken", replayBrushTaken),
    replayed(kMovedToBack, "moved to back", replayMovedToEnd),
    replayed(kMovedToFront, "moved to front", replayMovedToEnd),
    replayed(kTextSet, "text set", replayTextSet),
    replayed(kEventSlot, "event slot", replayEventSlot),
    replayed(kKeyAction, "key action", replayKeyAction),
    replayed(kNothing, "nothing", replayNothing),
    replayed(kLoopingSound, "looping sound", replayLoopingSound),
    replayed(kKeyScale, "key scale", replayKeyScale),
    replayed(kReparented, "reparented", replayReparented),
    replayed(kMovedBefore, "moved before", replayMovedBeside),
    replayed(kMovedAfter, "moved after", replayMovedBeside),
    replayed(kTableText, "table text", replayTableText),
};

}  // namespace

bool CPlayer::recordReachesOutside(const CSceneAction &action) {
  RecordText param(action.szText1);
  return (action.nKind == kEventSlot && actionReachesOutside(action.nValue[1], param.sz)) ||
         (action.nKind == kKeyAction && actionReachesOutside(action.nValue[2], param.sz)) ||
         (action.nKind == kLoopingSound && CScene::nameReachesOutside(param.sz)) ||
         (action.nKind == kKeysTaken && CScene::nameReachesOutside(param.sz));
}

void CPlayer::replayActionLog(CSceneState *lpState) {
  if (!lpState || lpState->nActions <= 0 || !lpState->lpActions) return;
  // A copy: the replay itself appends and removes records.
  std::vector<CSceneAction> actions(lpState->lpActions, lpState->lpActions + lpState->nActions);
  std::unordered_set<uint32_t> refused;

  for (const CSceneAction &action : actions) {
    CScene *lpScene = parsedScene(this, lpState->szName);
    if (!lpScene) continue;
    // Kinds no operation writes are passed over.
    const ReplayRow *lpRow = findActionRow(kReplays, action.nKind);
    if (!lpRow) continue;
    ReplayCall call = {this, lpScene, lpScene->findSpriteById((uint32_t)action.nSpriteId), refused};
    lpRow->run(call, lpRow->parse(action));
  }
}
