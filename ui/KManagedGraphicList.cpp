/*
 * Hands out shared pictures and keeps count of their users. A first request puts a decoding entry
 * in the hash, decodes outside the lock and then ends the decode, which moves the entry into the
 * list or drops it; requests that come meanwhile raise the count and poll until the decoding flag
 * falls. Uploading is a later, separate step that finds the entry by its graphic. Flags, counts,
 * hash and list change under the lock, while an entry is deleted only after it has been unlinked
 * and the lock released.
 */
#include "ui/KManagedGraphicList.h"

#include <string.h>

#include <chrono>
#include <new>
#include <thread>

#include "core/KLoadingFile.h"
#include "core/KStringUtil.h"
#include "render/KGraphic.h"

KManagedGraphic *KManagedGraphicList::findAny(const char *lpszKey) {
  // One entry per picture name at a time; the pages all share theirs.
  for (KManagedGraphic *lpEntry = firstInBucket(lpszKey); lpEntry; lpEntry = nextInBucket(lpEntry)) {
    if (!strcmp(lpEntry->_szName, lpszKey)) return lpEntry->isPage() ? nullptr : lpEntry;
  }
  return nullptr;
}

KManagedGraphic *KManagedGraphicList::findLoaded(const char *lpszKey) {
  KManagedGraphic *lpEntry = findAny(lpszKey);
  return lpEntry && !lpEntry->_bDecoding ? lpEntry : nullptr;
}

// Searches the list, not the hash, so an entry still decoding is not found by its graphic.
KManagedGraphic *KManagedGraphicList::findByGraphic(KGraphic *lpGraphic) {
  if (!lpGraphic) return nullptr;
  for (KManagedGraphic *lpEntry = getHead(); lpEntry; lpEntry = next(lpEntry)) {
    if (lpEntry->_lpGraphic == lpGraphic) return lpEntry->isPage() ? nullptr : lpEntry;
  }
  return nullptr;
}

KGraphic *KManagedGraphicList::getGraphic(const char *lpszName, bool bTrueColor, bool bAlpha, bool bSplice,
                                          int32_t nHitMaskThreshold, int32_t, const char *lpszAlphaSuffix, int32_t,
                                          int32_t, int32_t) {
  char szFailed[K_MAXPATH];
  return acquireGraphic(lpszName, bTrueColor, bAlpha, bSplice, nHitMaskThreshold, lpszAlphaSuffix, szFailed);
}

KGraphic *KManagedGraphicList::getGraphicNamingFailure(const char *lpszName, bool bTrueColor, bool bAlpha,
                                                       bool bSplice, int32_t nHitMaskThreshold,
                                                       const char *lpszAlphaSuffix, char *lpszFailed,
                                                       size_t nFailedSize) {
  char szFailed[K_MAXPATH];
  KGraphic *lpGraphic =
      acquireGraphic(lpszName, bTrueColor, bAlpha, bSplice, nHitMaskThreshold, lpszAlphaSuffix, szFailed);
  // On success the caller's buffer is left untouched.
  if (!lpGraphic) kCopyText(lpszFailed, nFailedSize, szFailed);
  return lpGraphic;
}

KGraphic *KManagedGraphicList::acquireGraphic(const char *lpszName, bool bTrueColor, bool bAlpha, bool bSplice,
                                              int32_t nHitMaskThreshold, const char *lpszAlphaSuffix,
                                              char *lpszFailed) {
  // Filled before anything can fail, so every null return has a name to report.
  kCopyText(lpszFailed, K_MAXPATH, lpszName ? lpszName : "");
  if (!lpszName || !lpszName[0]) return nullptr;
  char szBase[K_MAXPATH];
  _lock.acquire();
  const char *lpszKey = makeKey(lpszName);
  // findAny hides pages, so without this test a picture could be entered under the name they
  // share.
  if (!strcmp(lpszKey, K_ATLAS_PAGE_NAME)) {
    _lock.release();
    KQEL::logMessage("Graphics: %s is the atlas pages' own name, ERROR", lpszName);
    return nullptr;
  }
  KManagedGraphic *lpEntry = findAny(lpszKey);
  if (lpEntry) {
    // Raised before the lock is let go: the count keeps a failed entry alive until this request
    // has read the outcome.
    lpEntry->_nRefCount++;
    _lock.release();
    return waitForDecode(lpEntry);
  }
  // The entry holds the name while it decodes, so a second request for it
  // waits for this one instead of decoding the file again.
  lpEntry = new KManagedGraphic(lpszKey, bTrueColor, bAlpha, bSplice, nHitMaskThreshold);
  lpEntry->_bDecoding = true;
  _hash.hashInsert(lpEntry);
  // The folder is copied under the lock because the decode reads it after the release.
  kCopyText(szBase, sizeof(szBase), _szBaseFolder);
  _lock.release();

  bool bDecoded = false;
  // Memory that runs out here with nothing to catch it ends the game naming the picture.
  KLoadingFile loading(lpszName);
  try {
    bDecoded = decodeEntry(lpEntry, lpszName, szBase, lpszAlphaSuffix, lpszFailed);
  } catch (const std::bad_alloc &) {
    // Requests waiting for this decode would wait for ever: they learn it
    // failed, and the caller hears why.
    endDecode(lpEntry, false);
    throw;
  }
  if (!bDecoded) logFailedPicture(lpszFailed);
  return endDecode(lpEntry, bDecoded);
}

// The first request's count and two waiting ones make 3. After a failed decode this call leaves 2,
// the waiters take it to 1 and 0, and whoever reaches 0 deletes the entry.
KGraphic *KManagedGraphicList::endDecode(KManagedGraphic *lpEntry, bool bDecoded) {
  bool bDelete = false;
  _lock.acquire();
  lpEntry->_bDecoding = false;
  if (bDecoded) {
    // The entry has been in the hash since its request began, so only the list is left to join.
    addToTail(lpEntry);
  } else {
    // Out of the hash, the name is free again: the next request makes a new entry and retries the
    // file, while waiters still hold this one by pointer.
    _hash.hashRemove(lpEntry);
    lpEntry->_bFailed = true;
    bDelete = --lpEntry->_nRefCount <= 0;
  }
  // Read before the release, since after a failure a waiter may delete the entry as soon as the
  // lock is free.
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
    // The lock must be free during the sleep, or endDecode could never take it to clear the flag.
    _lock.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    _lock.acquire();
  }
  // The count raised in acquireGraphic stays, as this caller's own reference.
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
  // The upload has to take the same route as the decode, which left either one picture or a
  // picture with a mask. The null paths go with K_LOAD_UPLOAD, which works from what was decoded.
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
  // Splicing can only be switched on here; false keeps the choice of the first request.
  if (bSplice) lpEntry->_bSplice = true;
  if (!uploadEntry(lpEntry)) KQEL::logMessage("Graphics: %s could not be uploaded, ERROR", lpEntry->_szName);
  // The decoded pixels are spent either way: a second upload has nothing to send.
  lpEntry->_bUploaded = true;
}

KGraphic *KManagedGraphicList::findGraphic(const char *lpszName) {
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findLoaded(makeKey(lpszName));
  return lpEntry ? lpEntry->_lpGraphic : nullptr;
}

const unsigned char *KManagedGraphicList::getHitMask(KGraphic *lpGraphic) {
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findByGraphic(lpGraphic);
  // The mask still belongs to the entry, so the pointer is good only while the caller holds the
  // picture.
  return lpEntry ? lpEntry->_lpHitMask : nullptr;
}

int32_t KManagedGraphicList::getHitMaskThreshold(KGraphic *lpGraphic) {
  KSysLockScope scope(&_lock);
  KManagedGraphic *lpEntry = findByGraphic(lpGraphic);
  return lpEntry ? lpEntry->_nHitMaskThreshold : 0;
}

void KManagedGraphicList::releaseGraphic(const char *lpszName) {
  _lock.acquire();
  // A name still decoding counts as not found, and its count stays as it is.
  KManagedGraphic *lpEntry = findLoaded(makeKey(lpszName));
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
  if (!releaseEntry(lpEntry)) {
    _lock.release();
    return;
  }
  KManagedGraphic *lpPage = lpEntry->_lpPage;
  // A page holding two pictures outlives the first one's release and goes with the second's. Until
  // then lpPage becomes null, which makes the delete below do nothing.
  if (lpPage && !releaseEntry(lpPage)) lpPage = nullptr;
  _lock.release();
  // The picture is a view of its page: it goes first.
  delete lpEntry;
  delete lpPage;
}

// Takes entries whatever their counts, one per turn, so the lock is free while each is deleted.
// Entries still decoding are not in the list and are passed by.
void KManagedGraphicList::clear() {
  for (;;) {
    _lock.acquire();
    KManagedGraphic *lpEntry = getHead();
    if (lpEntry) unlinkEntry(lpEntry);
    _lock.release();
    if (!lpEntry) return;
    delete lpEntry;
  }
}
