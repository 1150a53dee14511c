#ifndef CSPRITEACTIONS_H
#define CSPRITEACTIONS_H

// The action language: the actions keys and event slots carry, one record (a
// kind 1 to 34 and a parameter text) carried out for the sprite that owns it,
// as a table of rows (player/CPlayerActions.cpp).

#include <stdio.h>

#include "player/CActionTable.h"
#include "player/CPlayer.h"

class CScene;
class CSceneState;
class CSprite;
class CSpriteState;

// What a row's parse reads from the parameter text. Parameters come from scene
// files: every number is read leniently (the leading digits, 0 when none) and
// every name is cut to its field.
struct CSpriteActionArgs {
  const char *lpszText;           // the parameter as written, "" for none
  char szName[CPLAYER_PATHSIZE];  // the scene or sound name at its start
  int32_t n[3];                   // the numbers it gives, 0 for those it does not
  bool bPair;                     // "A,B": two numbers given
  double fFade;                   // a scene switch's fade, -1 for a cut
};

struct CSpriteActionCall;
typedef CActionRow<const char *, CSpriteActionArgs, CSpriteActionCall> CSpriteActionRow;

// One action being carried out: the row, the sprite and what it belongs to.
struct CSpriteActionCall {
  CPlayer *lpPlayer;
  const CSpriteActionRow *lpRow;
  CSprite *lpSprite;
  const char *lpszSprite;  // the sprite's name, as the log lines give it
  CSpriteState *lpState;
  CScene *lpScene;
  CSceneState *lpSceneState;

  // The log line of the row: "Game: <sprite>: " and the row's name, its
  // slots filled with the values; logAs gives another wording of the row.
  template <class... Values> void log(Values... values) const { logAs(lpRow->lpszName, values...); }
  template <class... Values> void logAs(const char *lpszWords, Values... values) const {
    char szFormat[128];
    snprintf(szFormat, sizeof(szFormat), "Game: %%s: %s", lpszWords);
    lpPlayer->logAction(szFormat, lpszSprite, values...);
  }
  // A line of the row that names no sprite: "Game: " and the filled name.
  template <class... Values> void logPlain(Values... values) const {
    char szFormat[128];
    snprintf(szFormat, sizeof(szFormat), "Game: %s", lpRow->lpszName);
    lpPlayer->logAction(szFormat, values...);
  }
  void acceptDrop() { lpPlayer->acceptDrop(lpSprite); }
};

// The row of the action kind, or null for kinds that do nothing.
const CSpriteActionRow *findSpriteAction(int32_t nKind);

#endif
