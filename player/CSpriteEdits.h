#ifndef CSPRITEEDITS_H
#define CSPRITEEDITS_H

#include <stddef.h>
#include <stdint.h>

class CPlayer;
class CSprite;

// The sprite editing operations that the replay of action-log records and
// the game's script functions reach: copies, keys and brushes taken from
// another sprite, texts, key actions and scales, new parents, drawing order.
// The sprite editing code fills the entries; while an entry is empty, a
// record that needs it is skipped and a script call does nothing.
struct CSpriteEdits {
  CSprite *(*copySprite)(CPlayer *lpPlayer, CSprite *lpSource, CSprite *lpParent, bool bKeep, uint32_t nId,
                         const char *lpszName, int32_t nExtra, const char *lpszHandler);
  void (*takeKeysFrom)(CPlayer *lpPlayer, CSprite *lpTarget, CSprite *lpSource);
  void (*takeBrushFrom)(CPlayer *lpPlayer, CSprite *lpTarget, CSprite *lpSource);
  void (*setText)(CSprite *lpSprite, const char *lpszText);
  void (*setKeyAction)(CSprite *lpSprite, int32_t nKey, int32_t nSlot, int32_t nType, const char *lpszParam);
  void (*setKeyScale)(CSprite *lpSprite, int32_t nKey, float fX, float fY);
  void (*reparent)(CSprite *lpSprite, uint32_t nParentId);
  // The logged forms that scripts call.
  CSprite *(*copyAt)(CPlayer *lpPlayer, CSprite *lpSprite, bool bScreen, bool bKeep, const char *lpszName, float fX,
                     float fY);
  void (*applyBrush)(CPlayer *lpPlayer, CSprite *lpSprite, CSprite *lpSource);
  void (*applyKeys)(CPlayer *lpPlayer, CSprite *lpSprite, CSprite *lpSource);
  void (*applySpriteText)(CPlayer *lpPlayer, CSprite *lpSprite, const char *lpszText, bool bReplace);
  void (*moveToBack)(CPlayer *lpPlayer, CSprite *lpSprite, bool bReplace);
  void (*moveToFront)(CPlayer *lpPlayer, CSprite *lpSprite, bool bReplace);
};
CSpriteEdits &spriteEdits();

// The text of a string-table record: the format (outside text, from the
// string table or a save file) with its arguments. Each "%s", with its flags,
// width and precision, takes the next argument ("" beyond them); "%%" gives
// "%"; every other sequence is copied as it stands. At most nSize - 1
// characters are kept.
#define CREPLAY_TEXTSIZE 2048
void formatReplayedStringText(char *lpszOut, size_t nSize, const char *lpszFormat, const char *const *lpszArgs,
                              int32_t nArgs);

#endif
