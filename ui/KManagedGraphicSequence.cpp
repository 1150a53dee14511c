// Numbered picture sequences: loading them, packing them onto shared atlas
// pages and filling an image's frames from them.
#include <string.h>

#include <algorithm>
#include <vector>

#include "render/KGraphic.h"
#include "ui/KManagedGraphicList.h"
#include "ui/KUIImage.h"

namespace {

// Atlas pages: square, with a gutter around every picture; a picture that
// would leave no room for its gutters gets a texture of its own.
const int32_t kPageSize = 512;
const int32_t kGutter = 2;
const int32_t kLargestPacked = kPageSize - kGutter;

// A sequence's first name must have an extension for its number to sit before.
bool hasExtension(const char *lpszName) {
  const char *lpszDot = lpszName ? strrchr(lpszName, '.') : nullptr;
  return lpszDot && lpszDot != lpszName;
}

// The count of a sequence that an image could hold; larger ones are refused.
bool isSequenceCount(const char *lpszCaller, int32_t nCount) {
  if (nCount <= K_UIIMAGE_MAXENTRIES) return true;
  KQEL::logMessage("Graphics: %s of %d pictures is refused, ERROR", lpszCaller, (int)nCount);
  return false;
}

}  // namespace

bool KManagedGraphicList::incrementName(char *lpszName) {
  size_t nLength = strlen(lpszName);
  const char *lpszDot = strrchr(lpszName, '.');
  size_t nEnd = lpszDot ? (size_t)(lpszDot - lpszName) : nLength;
  char szNext[K_MAXPATH];
  if (nLength >= sizeof(szNext)) return false;
  memcpy(szNext, lpszName, nLength + 1);

  // Nines carry to the left: x19 -> x20, x9 -> x10.
  size_t i = nEnd;
  bool bCarry = false;
  while (i > 0 && szNext[i - 1] == '9') {
    szNext[--i] = '0';
    bCarry = true;
  }
  if (i > 0 && szNext[i - 1] >= '0' && szNext[i - 1] <= '8') {
    szNext[i - 1]++;
  } else {
    // No digit left to raise: a new one goes in, '1' ahead of the carried
    // zeros, or '2' for a name that had no number (x -> x2).
    if (i == 0 && bCarry) return false;
    if (nLength + 1 >= sizeof(szNext)) return false;
    memmove(szNext + i + 1, szNext + i, nLength - i + 1);
    szNext[i] = bCarry ? '1' : '2';
  }
  memcpy(lpszName, szNext, strlen(szNext) + 1);
  return true;
}

int32_t KManagedGraphicList::getGraphicSequence(const char *lpszFirstName, int32_t nCount) {
  if (nCount < 0 || !hasExtension(lpszFirstName) || !isSequenceCount("getGraphicSequence", nCount)) return 0;
  char szName[K_MAXPATH];
  kCopyText(szName, sizeof(szName), lpszFirstName);
  int32_t nLoaded = 0;
  for (;;) {
    if (!getGraphic(szName, true, true, false, -1, 0, nullptr)) break;
    nLoaded++;
    if (nLoaded == nCount || !incrementName(szName)) break;
  }
  // A given count is all or nothing.
  if (nCount > 0 && nLoaded < nCount) {
    releaseSequence(lpszFirstName, nLoaded);
    return 0;
  }
  return nLoaded;
}

void KManagedGraphicList::releaseSequence(const char *lpszFirstName, int32_t nCount) {
  if (nCount <= 0 || !hasExtension(lpszFirstName) || !isSequenceCount("releaseSequence", nCount)) return;
  char szName[K_MAXPATH];
  kCopyText(szName, sizeof(szName), lpszFirstName);
  for (int32_t i = 0; i < nCount; i++) {
    releaseGraphic(szName);
    if (i + 1 < nCount && !incrementName(szName)) return;
  }
}

KManagedGraphic *KManagedGraphicList::openPage() {
  KManagedGraphic *lpPage = new KManagedGraphic(K_ATLAS_PAGE_NAME, true, true, false, -1);
  lpPage->_nRefCount = 0;
  lpPage->_bUploaded = true;
  lpPage->_lpGraphic = KQEL::createKGraphic();
  if (lpPage->_lpGraphic) {
    lpPage->_lpGraphic->setTextureQuality(true);
    lpPage->_lpGraphic->makeEditablePicture(kPageSize, kPageSize, false);
  }
  insertEntry(lpPage);
  return lpPage;
}

void KManagedGraphicList::closePage(KManagedGraphic *lpPage) {
  if (lpPage->_nRefCount > 0) {
    lpPage->_lpGraphic->commitEditablePicture();
    return;
  }
  unlinkEntry(lpPage);
  delete lpPage;
}

void KManagedGraphicList::uploadSequence(const char *lpszFirstName, int32_t nCount, KUIImage *lpImage,
                                         const char *lpszVisualName, bool bGoForward, bool bLoops, bool bPingPongs,
                                         double fFrameDuration) {
  if (nCount <= 0 || !lpszFirstName || !isSequenceCount("uploadSequence", nCount)) return;
  KSysLockScope hold(&_lock);

  // The sequence's pictures in order (null where a name is not loaded), and
  // those still to be made resident, lowest first.
  std::vector<KManagedGraphic *> sequence, pending;
  char szName[K_MAXPATH];
  kCopyText(szName, sizeof(szName), lpszFirstName);
  for (int32_t i = 0; i < nCount; i++) {
    KManagedGraphic *lpEntry = findLoaded(makeKey(szName));
    sequence.push_back(lpEntry);
    if (lpEntry && !lpEntry->_bUploaded) pending.push_back(lpEntry);
    if (i + 1 < nCount && !incrementName(szName)) break;
  }
  std::stable_sort(pending.begin(), pending.end(), [](KManagedGraphic *a, KManagedGraphic *b) {
    return a->_lpGraphic->getHeight() < b->_lpGraphic->getHeight();
  });

  KManagedGraphic *lpPage = pending.empty() ? nullptr : openPage();
  int32_t nX = kGutter, nRowTop = kGutter, nRowBottom = kGutter;
  for (KManagedGraphic *lpEntry : pending) {
    KGraphic *lpGraphic = lpEntry->_lpGraphic;
    int32_t nWidth = (int32_t)lpGraphic->getWidth(), nHeight = (int32_t)lpGraphic->getHeight();
    if (nWidth >= kLargestPacked || nHeight >= kLargestPacked || !lpPage->_lpGraphic) {
      if (!uploadEntry(lpEntry)) KQEL::logMessage("Graphics: %s could not be uploaded, ERROR", lpEntry->_szName);
      lpEntry->_bUploaded = true;
      continue;
    }
    if (nX + nWidth > kPageSize && lpPage->_nRefCount > 0) {
      nX = kGutter;
      nRowTop = nRowBottom + kGutter;
    }
    // Every picture checks the page bottom, not only the first of a row.
    if (nRowTop + nHeight > kPageSize) {
      closePage(lpPage);
      lpPage = openPage();
      nX = nRowTop = nRowBottom = kGutter;
    }
    lpGraphic->setSourceGraphic(lpPage->_lpGraphic, nX, nRowTop, 0, 0);
    bool bUploaded = uploadEntry(lpEntry);
    lpGraphic->setSourceGraphic(nullptr, 0, 0, 0, 0);
    lpEntry->_bUploaded = true;
    if (!bUploaded) {
      KQEL::logMessage("Graphics: %s could not be placed on an atlas page, ERROR", lpEntry->_szName);
      continue;
    }
    lpEntry->_lpPage = lpPage;
    lpPage->_nRefCount++;
    nX += nWidth + kGutter;
    nRowBottom = std::max(nRowBottom, nRowTop + nHeight);
  }
  if (lpPage) closePage(lpPage);

  if (!lpImage) return;
  int32_t nFirstFrame = lpImage->getFrameCount();
  lpImage->setFrameCount(nFirstFrame + nCount);
  if (lpszVisualName) {
    lpImage->addVisual(lpszVisualName);
    lpImage->setVisualSequence(lpszVisualName, nFirstFrame, nFirstFrame + nCount - 1, fFrameDuration, bGoForward,
                               bLoops, bPingPongs);
  }
  int32_t nFrame = nFirstFrame;
  for (KManagedGraphic *lpEntry : sequence) {
    if (!lpEntry) continue;
    KGraphic *lpGraphic = lpEntry->_lpGraphic;
    lpImage->setFrameGraphic(nFrame++, lpGraphic, 0, 0, lpGraphic->getWidth(), lpGraphic->getHeight());
  }
}
