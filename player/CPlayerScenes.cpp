#include "player/CPlayerScenes.h"

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"

CPlayerScenes::CPlayerScenes()
    : _nRunningLoads(0), _nBudget(CSCENE_BUDGET), _nHeldBytes(0), _nUses(0), _szFailedFile{} {}

CPlayerScenes::~CPlayerScenes() { dropQueuedLoads(); }

CScene *CPlayerScenes::find(const char *lpszName) const {
  if (!lpszName) return nullptr;
  for (CScene *lpScene = _scenes.getHead(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    if (kAsciiEqualNoCase(lpScene->szName, lpszName)) return lpScene;
  }
  return nullptr;
}

void CPlayerScenes::add(CScene *lpScene) { _scenes.addToTail(lpScene); }

void CPlayerScenes::remove(CScene *lpScene) { _scenes.remove(lpScene); }

CScene *CPlayerScenes::addNew(const char *lpszRequest, int32_t nTargetLayer, int64_t nFileTime) {
  char szRequest[CPLAYER_NAMESIZE];
  kCopyText(szRequest, sizeof(szRequest), lpszRequest);
  for (char *p = szRequest; *p; p++)
    if (*p == '\\') *p = '/';
  const char *lpszPart = CScene::namePart(szRequest);
  CScene *lpScene = new CScene();
  kCopyText(lpScene->szName, sizeof(lpScene->szName), lpszPart);
  kCopyText(lpScene->szFileBase, sizeof(lpScene->szFileBase), lpszPart);
  kCopyText(lpScene->szFolder, sizeof(lpScene->szFolder), szRequest, (size_t)(lpszPart - szRequest));
  lpScene->nTargetLayer = nTargetLayer;
  lpScene->nFileTime = nFileTime;
  _scenes.addToTail(lpScene);
  return lpScene;
}

void CPlayerScenes::queueLoad(const char *lpszName, int32_t nTargetLayer) {
  if (!lpszName || !lpszName[0]) return;
  for (CQueuedLoad *lpLoad = _queuedLoads.getHead(); lpLoad; lpLoad = KList<CQueuedLoad>::next(lpLoad)) {
    if (kAsciiEqualNoCase(lpLoad->szName, lpszName)) return;
  }
  // A scene decoded already would only be announced a second time.
  CScene *lpScene = find(CScene::namePart(lpszName));
  if (lpScene && lpScene->nLoadState.load() >= CSCENE_PICTURES) return;
  _queuedLoads.addToTail(new CQueuedLoad(lpszName, nTargetLayer));
}

int32_t CPlayerScenes::takeQueuedLoad(const char *lpszName) {
  for (CQueuedLoad *lpLoad = _queuedLoads.getHead(); lpLoad; lpLoad = KList<CQueuedLoad>::next(lpLoad)) {
    if (!kAsciiEqualNoCase(lpLoad->szName, lpszName)) continue;
    int32_t nTargetLayer = lpLoad->nTargetLayer;
    _queuedLoads.remove(lpLoad);
    delete lpLoad;
    return nTargetLayer;
  }
  return CSCENE_LAYER_ANY;
}

bool CPlayerScenes::nextQueuedLoad(char *lpszName, size_t nSize) const {
  const CQueuedLoad *lpLoad = _queuedLoads.getHead();
  if (_nRunningLoads != 0 || !lpLoad) return false;
  kCopyText(lpszName, nSize, lpLoad->szName);
  return true;
}

void CPlayerScenes::dropQueuedLoads() {
  while (CQueuedLoad *lpLoad = _queuedLoads.getHead()) {
    _queuedLoads.remove(lpLoad);
    delete lpLoad;
  }
}

bool CPlayerScenes::startLoader(CScene *lpScene, KSysThreadCallback lpEntry) {
  clearFailedFile();
  KSysThread *lpThread = new KSysThread(lpEntry, lpScene, 0, K_THREAD_PRIORITY_LOW);
  if (!lpThread->getHandle()) {
    delete lpThread;
    return false;
  }
  _nRunningLoads++;
  lpScene->lpLoaderThread = lpThread;
  return true;
}

bool CPlayerScenes::joinLoader(CScene *lpScene) {
  if (!lpScene->lpLoaderThread) return false;
  delete lpScene->lpLoaderThread;  // waits for its end
  lpScene->lpLoaderThread = nullptr;
  if (_nRunningLoads > 0) _nRunningLoads--;
  return true;
}

CScene *CPlayerScenes::joinFinishedLoaders() {
  for (CScene *lpScene = _scenes.getHead(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    if (!lpScene->lpLoaderThread || !lpScene->lpLoaderThread->isDone()) continue;
    joinLoader(lpScene);
    if (hasFailedFile() || lpScene->nRoomAsked) return lpScene;
  }
  return nullptr;
}

void CPlayerScenes::setFailedFile(const char *lpszPath) {
  KSysLockScope hold(&_failedLock);
  kCopyText(_szFailedFile, sizeof(_szFailedFile), lpszPath);
}

bool CPlayerScenes::hasFailedFile() const {
  KSysLockScope hold(&_failedLock);
  return _szFailedFile[0] != 0;
}

void CPlayerScenes::failedFile(char *lpszOut, size_t nSize) const {
  KSysLockScope hold(&_failedLock);
  kCopyText(lpszOut, nSize, _szFailedFile);
}

bool CPlayerScenes::takeFailedFile(char *lpszOut, size_t nSize) {
  KSysLockScope hold(&_failedLock);
  if (!_szFailedFile[0]) return false;
  kCopyText(lpszOut, nSize, _szFailedFile);
  _szFailedFile[0] = 0;
  return true;
}

void CPlayerScenes::clearFailedFile() {
  KSysLockScope hold(&_failedLock);
  _szFailedFile[0] = 0;
}

int64_t CPlayerScenes::budget() const {
  KSysLockScope hold(&_budgetLock);
  return _nBudget;
}

void CPlayerScenes::setBudget(int64_t nBudget) {
  KSysLockScope hold(&_budgetLock);
  _nBudget = nBudget;
}

int64_t CPlayerScenes::heldBytes() const {
  KSysLockScope hold(&_budgetLock);
  return _nHeldBytes;
}

bool CPlayerScenes::reserve(int64_t *lpSceneBytes, int64_t nBytes) {
  KSysLockScope hold(&_budgetLock);
  if (_nHeldBytes + nBytes > _nBudget) return false;
  _nHeldBytes += nBytes;
  *lpSceneBytes += nBytes;
  return true;
}

void CPlayerScenes::giveBack(int64_t *lpSceneBytes) {
  KSysLockScope hold(&_budgetLock);
  _nHeldBytes -= *lpSceneBytes;
  *lpSceneBytes = 0;
}

bool CPlayerScenes::fits(int64_t nBytes) const {
  KSysLockScope hold(&_budgetLock);
  return _nHeldBytes + nBytes <= _nBudget;
}

void CPlayerScenes::markUsed(CScene *lpScene) { lpScene->nLastUse = ++_nUses; }

CScene *CPlayerScenes::leastRecentlyUsedIdle(const CScene *lpExcept) const {
  CScene *lpFound = nullptr;
  for (CScene *lpScene = _scenes.getHead(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    if (lpScene == lpExcept || lpScene->nLoadState.load() != CSCENE_PARSED || lpScene->lpLoaderThread) continue;
    if (lpScene->nLayer >= 0 || lpScene->isBeingReleased() || lpScene->runsScript()) continue;
    if (!lpFound || lpScene->nLastUse < lpFound->nLastUse) lpFound = lpScene;
  }
  return lpFound;
}
