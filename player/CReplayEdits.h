#ifndef CREPLAYEDITS_H
#define CREPLAYEDITS_H

#include <stddef.h>
#include <stdint.h>

class CPlayer;
class CSprite;

// The sprite edits that a replayed action-log record carries out: copies,
// keys and brushes taken from another sprite, texts, key actions and scales,
// new parents. The sprite editing code fills the entries; a record whose
// entry is empty is skipped.
struct CReplayEdits {
  CSprite *(*copySprite)(CPlayer *lpPlayer, CSprite *lpSource, CSprite *lpParent, bool bKeep, uint32_t nId,
                         const char *lpszName, int32_t nExtra, const char *lpszHandler);
  void (*takeKeysFrom)(CPlayer *lpPlayer, CSprite *lpTarget, CSprite *lpSource);
  void (*takeBrushFrom)(CPlayer *lpPlayer, CSprite *lpTarget, CSprite *lpSource);
  void (*setText)(CSprite *lpSprite, const char *lpszText);
  void (*setKeyAction)(CSprite *lpSprite, int32_t nKey, int32_t nSlot, int32_t nType, const char *lpszParam);
  void (*setKeyScale)(CSprite *lpSprite, int32_t nKey, float fX, float fY);
  void (*reparent)(CSprite *lpSprite, uint32_t nParentId);
};
CReplayEdits &replayEdits();

// The text of a string-table record: the format (outside text, from the
// string table or a save file) with its arguments. Each "%s", with its flags,
// width and precision, takes the next argument ("" beyond them); "%%" gives
// "%"; every other sequence is copied as it stands. At most nSize - 1
// characters are kept.
#define CREPLAY_TEXTSIZE 2048
void formatReplayedStringText(char *lpszOut, size_t nSize, const char *lpszFormat, const char *const *lpszArgs,
                              int32_t nArgs);

#endif
