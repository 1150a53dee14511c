/*
 * Keeps one open video per file name and counts its users. A request finds its entry through the
 * lower-cased key or builds a new one, in the order sound, alpha companion, main video, because
 * the main video is opened with the other two. The entry is filed only after that open succeeds,
 * so every entry in the list has a video. One lock covers the hash table, the list and the shared
 * key and path buffers.
 */
#include "ui/KManagedVideoList.h"

#include <memory>

#include "media/KSound.h"
#include "media/KVideo.h"
#include "ui/KGame.h"

namespace {

// The companion's ending in place of the extension.
const size_t kCompanionEndingLength = 6;  // "_a.ogv"

KVideo *createVideo() {
  KVideoBase *lpBase = KQEL::createKVideo();
  // The factory answers the base type; an object that is not a KVideo is deleted here, so callers
  // have only null to check.
  KVideo *lpVideo = dynamic_cast<KVideo *>(lpBase);
  if (!lpVideo) delete lpBase;
  return lpVideo;
}

}  // namespace

KManagedVideo::KManagedVideo(const char *lpszKey)
    : KManagedEntry(lpszKey), _lpVideo(nullptr), _lpAlpha(nullptr), _lpSound(nullptr) {}

KManagedVideo::~KManagedVideo() {
  // The video plays through its companion and its sound: it goes first.
  delete _lpVideo;
  delete _lpAlpha;
  delete _lpSound;
}

KVideo *KManagedVideoList::getVideo(const char *lpszName, bool bLoop, int32_t, int32_t, int32_t, int32_t) {
  KSysLockScope hold(&_lock);
  const char *lpszKey = makeKey(lpszName);
  if (KManagedVideo *lpEntry = static_cast<KManagedVideo *>(_hash.hashFind(lpszKey))) {
    // A hit returns the video as it is: bLoop has no effect, and the video is not paused again.
    lpEntry->_nRefCount++;
    return lpEntry->_lpVideo;
  }

  // Whatever fails from here on, memory running out too, the entry takes
  // everything made with it.
  std::unique_ptr<KManagedVideo> lpEntry(new KManagedVideo(lpszKey));
  lpEntry->_lpSound = KQEL::createKSound();
  KSound *lpSound = dynamic_cast<KSound *>(lpEntry->_lpSound);
  char szPath[K_MAXPATH_UTF8];
  KGame::composePath(_szBaseFolder, lpszName ? lpszName : "", szPath, (int32_t)sizeof(szPath));

  if (composeCompanionPath(lpszName, lpszKey, _szCompanionPath)) {
    lpEntry->_lpAlpha = createVideo();
    if (!lpEntry->_lpAlpha) return nullptr;
    // A companion that does not open is no failure: it is dropped, and the main video is then
    // opened with a null alpha.
    if (!lpEntry->_lpAlpha->openVideo(_szCompanionPath, true, nullptr, nullptr, bLoop, false, -1)) {
      delete lpEntry->_lpAlpha;
      lpEntry->_lpAlpha = nullptr;
    }
  }

  lpEntry->_lpVideo = createVideo();
  if (!lpEntry->_lpVideo || !lpEntry->_lpVideo->openVideo(szPath, true, lpEntry->_lpAlpha, lpSound, bLoop, false, -1))
    return nullptr;
  lpEntry->_lpVideo->pause();
  KVideo *lpVideo = lpEntry->_lpVideo;
  // Ownership passes from the unique_ptr to the cache here; the early returns above delete the
  // entry unfiled.
  insertEntry(lpEntry.release());
  return lpVideo;
}

bool KManagedVideoList::composeCompanionPath(const char *lpszName, const char *lpszKey, char *lpszPath) {
  // The key decides whether there is a companion, the name as written which
  // ending replaces the extension.
  const char *lpszExtension = strrchr(lpszKey, '.');
  if (!lpszName || !lpszExtension || (strcmp(lpszExtension, ".ogv") && strcmp(lpszExtension, ".ogg"))) return false;
  KGame::composePath(_szBaseFolder, lpszName, lpszPath, K_MAXPATH);
  char *lpszDot = strrchr(lpszPath, '.');
  // The new ending and its zero must fit: the dot may stand at index 253 at most, as 253 + 6 + 1 =
  // 260.
  if (!lpszDot || (size_t)(lpszDot - lpszPath) + kCompanionEndingLength + 1 > K_MAXPATH) return false;
  memcpy(lpszDot, strcmp(lpszDot, ".ogv") ? "_a.ogg" : "_a.ogv", kCompanionEndingLength + 1);
  return true;
}

bool KManagedVideoList::readFacts(const char *lpszName, KVideoFacts *lpVideo, KVideoFacts *lpCompanion) {
  char szPath[K_MAXPATH_UTF8], szCompanion[K_MAXPATH];
  KVideoFacts none;
  memset(&none, 0, sizeof(none));
  *lpCompanion = none;
  {
    // The lock is held only while the base folder and the key buffer are in use; the files are
    // read after it is given up, from local paths.
    KSysLockScope hold(&_lock);
    KGame::composePath(_szBaseFolder, lpszName ? lpszName : "", szPath, (int32_t)sizeof(szPath));
    if (!composeCompanionPath(lpszName, makeKey(lpszName), szCompanion)) szCompanion[0] = 0;
  }
  if (szCompanion[0] && !KVideo::readFacts(szCompanion, lpCompanion)) *lpCompanion = none;
  return KVideo::readFacts(szPath, lpVideo);
}

void KManagedVideoList::releaseVideo(const char *lpszName) {
  releaseFound([&] { return static_cast<KManagedVideo *>(_hash.hashFind(makeKey(lpszName))); });
}

void KManagedVideoList::releaseVideo(KVideo *lpVideo) {
  // Walks the whole list, as entries are hashed by name and not by video. A pointer that no entry
  // holds, null included, releases nothing.
  releaseFound([&] {
    KManagedVideo *lpEntry = getHead();
    while (lpEntry && lpEntry->_lpVideo != lpVideo) lpEntry = next(lpEntry);
    return lpEntry;
  });
}
