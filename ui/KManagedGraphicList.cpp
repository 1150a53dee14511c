#include "ui/KManagedGraphicList.h"

#include <string.h>

#include <chrono>
#include <thread>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "render/KGraphic.h"

KManagedGraphicList::KManagedGraphicList() : _bBaseFolderSet(false) { memset(_szBaseFolder, 0, sizeof(_szBaseFolder)); }

KManagedGraphicList::~KManagedGraphicList() {}

void KManagedGraphicList::makeKey(const char *lpszName, char *lpszKey) {
  kCopyText(lpszKey, K_MAXPATH, lpszName);
  for (char *p = lpszKey; *p; p++) *p = kAsciiLower(*p);
}

KManagedGraphic *KManagedGraphicList::findLoaded(const char *lpszKey) {
  // One entry per name at a time, but every atlas page shares its name.
  for (KObjectHashable *lpObj = _hash.hashFind(lpszKey); lpObj; lpObj = lpObj->_lpHashNext) {
    KManagedGraphic *lpEntry = static_cast<KManagedGraphic *>(lpObj);
    if (strcmp(lpEntry->_szName, lpszKey) != 0) continue;
    if (lpEntry->_bDecoding || lpEntry->isPage()) return nullptr;
    return lpEntry;
  }
  return nullptr;
}

KManagedGraphic *KManagedGraphicList::findByGraphic(KGraphic *lpGraphic) {
  if (!lpGraphic) return nullptr;
  for (KManagedGraphic *lpEntry = getHead(); lpEntry; lpEntry = next(lpEntry)) {
    if (lpEntry->_lpGraphic == lpGraphic) return lpEntry->isPage() ? nullptr : lpEntry;
  }
  return nullptr;
}

void KManagedGraphicList::unlink(KManagedGraphic *lpEntry) {
  remove(lpEntry);
  _hash.hashRemove(lpEntry);
}

KGraphic *KManagedGraphicList::getGraphic(const char *lpszName, bool bTrueColor, bool bAlpha, bool bSplice,
                                          int32_t nHitMaskThreshold, int32_t, const char *lpszAlphaSuffix, int32_t,
                                          int32_t, int32_t) {
  if (!lpszName || !lpszName[0]) return nullptr;
  char szKey[K_MAXPATH], szBase[K_MAXPATH];
  makeKey(lpszName, szKey);
  if (strcmp(szKey, K_ATLAS_PAGE_NAME) == 0) {
    KQEL::logMessage("Graphics: %s is the atlas pages' own name, ERROR", lpszName);
    return nullptr;
  }

  KManagedGraphic *lpEntry = nullptr;
  _lock.acquire();
  for (KObjectHashable *lpObj = _hash.hashFind(szKey); lpObj; lpObj = lpObj->_lpHashNext) {
    if (strcmp(static_cast<KManagedGraphic *>(lpObj)->_szName, szKey) == 0) {
      lpEntry = static_cast<KManagedGraphic *>(lpObj);
      break;
    }
  }
  if (lpEntry) {
    lpEntry->_nRefCount++;
    _lock.release();
    return waitForDecode(lpEntry);
  }
  // The entry holds the name while it decodes, so a second request for it
  // waits for this one instead of decoding the file again.
  lpEntry = new KManagedGraphic(szKey, bTrueColor, bAlpha, bSplice, nHitMaskThreshold);
  lpEntry->_bDecoding = true;
  _hash.hashInsert(lpEntry);
  kCopyText(szBase, sizeof(szBase), _szBaseFolder);
  _lock.release();

  bool bDecoded = decodeEntry(lpEntry, lpszName, szBase, lpszAlphaSuffix);

  bool bDelete = false;
  _lock.acquire();
  lpEntry->_bDecoding = false;
  if (bDecoded) {
    addToTail(lpEntry);
  } else {
    _hash.hashRemove(lpEntry);
    lpEntry->_bFailed = true;
    bDelete = --lpEntry->_nRefCount <= 0;
  }
  KGraphic *lpGraphic = lpEntry->_lpGraphic;
  _lock.release();
  if (bDecoded) return lpGraphic;
  // Requests that waited for this decode give their counts back; the last one deletes.
  if (bDelete) delete lpEntry;
  return nullptr;
}

KGraphic *KManagedGraphicList::waitForDecode(KManagedGraphic *lpEntry) {
  _lock.acquire();
  while (lpEntry->_bDecoding) {
    _lock.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    _lock.acquire();
  }
  if (!lpEntry->_bFailed) {
    KGraphic *lpGraphic = lpEntry->_lpGraphic;
    _lock.release();
    return lpGraphic;
  }
  bool bDelete = --lpEntry->_nRefCount <= 0;
  _lock.release();
  if (bDelete) delete lpEntry;
  return nullptr;
}

bool KManagedGraphicList::uploadEntry(KManagedGraphic *lpEntry) {
  KGraphic *lpGraphic = lpEntry->_lpGraphic;
  if (lpEntry->_bAlphaCompanion) {
    return lpGraphic->loadPictureWithMask(nullptr, nullptr, lpEntry->_bTrueColor, lpEntry->_bSplice, K_LOAD_UPLOAD,
                                          nullptr);
  }
  return lpGraphic->loadPicture(nullptr, lpEntry->_bTrueColor, lpEntry->_bAlpha, lpEntry->_bSplice, K_LOAD_UPLOAD,
                                nullptr);
}

void KManagedGraphicList::uploadGraphic(KGraphic *lpGraphic, bool bSplice) {
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findByGraphic(lpGraphic);
  if (!lpEntry || lpEntry->_bUploaded) return;
  if (bSplice) lpEntry->_bSplice = true;
  if (!uploadEntry(lpEntry)) KQEL::logMessage("Graphics: %s could not be uploaded, ERROR", lpEntry->_szName);
  // The decoded pixels are spent either way: a second upload has nothing to send.
  lpEntry->_bUploaded = true;
}

KGraphic *KManagedGraphicList::findGraphic(const char *lpszName) {
  if (!lpszName) return nullptr;
  char szKey[K_MAXPATH];
  makeKey(lpszName, szKey);
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findLoaded(szKey);
  return lpEntry ? lpEntry->_lpGraphic : nullptr;
}

const unsigned char *KManagedGraphicList::getHitMask(KGraphic *lpGraphic) {
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findByGraphic(lpGraphic);
  return lpEntry ? lpEntry->_lpHitMask : nullptr;
}

int32_t KManagedGraphicList::getHitMaskThreshold(KGraphic *lpGraphic) {
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findByGraphic(lpGraphic);
  return lpEntry ? lpEntry->_nHitMaskThreshold : 0;
}

void KManagedGraphicList::releaseGraphic(const char *lpszName) {
  if (!lpszName) return;
  char szKey[K_MAXPATH];
  makeKey(lpszName, szKey);
  _lock.acquire();
  KManagedGraphic *lpEntry = findLoaded(szKey);
  if (!lpEntry) {
    _lock.release();
    return;
  }
  releaseLocked(lpEntry);
}

void KManagedGraphicList::releaseGraphic(KGraphic *lpGraphic) {
  _lock.acquire();
  KManagedGraphic *lpEntry = findByGraphic(lpGraphic);
  if (!lpEntry) {
    _lock.release();
    return;
  }
  releaseLocked(lpEntry);
}

void KManagedGraphicList::releaseLocked(KManagedGraphic *lpEntry) {
  if (lpEntry->_nRefCount > 0) lpEntry->_nRefCount--;
  if (lpEntry->_nRefCount > 0) {
    _lock.release();
    return;
  }
  unlink(lpEntry);
  KManagedGraphic *lpPage = lpEntry->_lpPage;
  if (lpPage) {
    if (lpPage->_nRefCount > 0) lpPage->_nRefCount--;
    if (lpPage->_nRefCount > 0) {
      lpPage = nullptr;
    } else {
      unlink(lpPage);
    }
  }
  _lock.release();
  // The picture is a view of its page: it goes first.
  delete lpEntry;
  delete lpPage;
}

void KManagedGraphicList::clear() {
  for (;;) {
    _lock.acquire();
    KManagedGraphic *lpEntry = getHead();
    if (lpEntry) unlink(lpEntry);
    _lock.release();
    if (!lpEntry) return;
    delete lpEntry;
  }
}
