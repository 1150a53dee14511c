/*
 * Shares loaded fonts between users by key and pixel size. A request first looks for an entry and
 * raises its count; on a miss it loads the file and inserts a new entry, all under one hold of the
 * list's lock, so two threads asking for the same font cannot both load it.
 */
#include "ui/KManagedFontList.h"

#include <stdlib.h>
#include <string.h>

#include "text/KTrueText.h"
#include "ui/KGame.h"

KManagedFont::KManagedFont(const char *lpszKey, int32_t nSize)
    : KManagedEntry(lpszKey), _lpFont(nullptr), _nSize(nSize), _nVariant(0) {}

KManagedFont::~KManagedFont() { delete _lpFont; }

KManagedFont *KManagedFontList::find(const char *lpszKey, int32_t nSize) const {
  for (KManagedFont *lpEntry = firstInBucket(lpszKey); lpEntry; lpEntry = nextInBucket(lpEntry))
    if (lpEntry->_nSize == nSize && lpEntry->_nVariant == 0 && !strcmp(lpEntry->_szName, lpszKey)) return lpEntry;
  return nullptr;
}

KTrueText *KManagedFontList::getFont(const char *lpszName, int32_t nSize, int32_t, int32_t, int32_t, int32_t,
                                     int32_t, int32_t) {
  KSysLockScope hold(&_lock);
  const char *lpszKey = makeKey(lpszName);
  if (KManagedFont *lpEntry = find(lpszKey, nSize)) {
    lpEntry->_nRefCount++;
    return lpEntry->_lpFont;
  }

  // The file keeps the caller's case; the key is only for lookups.
  char szPath[K_MAXPATH_UTF8];
  KGame::composePath(_szBaseFolder, lpszName ? lpszName : "", szPath, (int32_t)sizeof(szPath));
  KManagedFont *lpEntry = new KManagedFont(lpszKey, nSize);
  lpEntry->_lpFont = new KTrueText();
  if (!lpEntry->_lpFont->loadFontFile(szPath)) {
    // The entry is not in the list yet, so deleting it, and its font with it, is the whole
    // cleanup; a later request tries the file again.
    delete lpEntry;
    return nullptr;
  }
  lpEntry->_lpFont->setPixelHeight(nSize);
  insertEntry(lpEntry);
  return lpEntry->_lpFont;
}

void KManagedFontList::releaseFont(const char *lpszName, int32_t nSize) {
  releaseFound([&] { return find(makeKey(lpszName), nSize); });
}

char *KManagedFontList::holdFontByAddress(const KTextFace *lpFont, int32_t *lpSize) {
  KSysLockScope hold(&_lock);
  for (KManagedFont *lpEntry = getHead(); lpEntry && lpFont; lpEntry = next(lpEntry)) {
    // The cast comes before the comparison because the KTextFace part of a font need not sit at
    // the font's own address.
    if (static_cast<const KTextFace *>(lpEntry->_lpFont) != lpFont) continue;
    lpEntry->_nRefCount++;
    *lpSize = lpEntry->_nSize;
    return strdup(lpEntry->_szName);
  }
  return nullptr;
}

void KManagedFontList::clear() {
  KSysLockScope hold(&_lock);
  // The head is read afresh each turn, since a deleted entry cannot lead to the next.
  while (KManagedFont *lpEntry = getHead()) {
    unlinkEntry(lpEntry);
    delete lpEntry;
  }
}
