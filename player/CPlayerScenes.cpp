/*
 * Tracks loaded scenes, loads waiting their turn, loader threads and the bytes all of it takes
 * against one budget. A request waits in the queue until nextQueuedLoad offers it, takeQueuedLoad
 * removes it, startLoader runs its thread and joinFinishedLoaders collects the result. The held
 * total is the scenes' own bytes plus the state bytes, so state changes move both sums under the
 * budget lock. The failed file's name has a separate lock, while the scene list and the queue are
 * used here without one.
 */
#include "player/CPlayerScenes.h"

#include <algorithm>

#include "core/KAsciiText.h"
#include "core/KStringUtil.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneNameKey.h"

CPlayerScenes::CPlayerScenes()
    : _nRunningLoads(0), _nBudget(CSCENE_BUDGET), _nHeldBytes(0), _nStateBytes(0), _nUses(0), _szFailedFile{} {}

CPlayerScenes::~CPlayerScenes() { dropQueuedLoads(); }

// Matches the bare name, as addNew stores it: a request with a folder must go through namePart
// first, as queueLoad does.
CScene *CPlayerScenes::find(const char *lpszName) const {
  if (!lpszName) return nullptr;
  for (CScene *lpScene = _scenes.getHead(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    if (kAsciiEqualNoCase(lpScene->szName, lpszName)) return lpScene;
  }
  return nullptr;
}

void CPlayerScenes::add(CScene *lpScene) { _scenes.addToTail(lpScene); }

// Only unlinks the scene: it is not deleted, and its counted bytes stay held until giveBack.
void CPlayerScenes::remove(CScene *lpScene) { _scenes.remove(lpScene); }

CScene *CPlayerScenes::addNew(const char *lpszRequest, int32_t nTargetLayer, int64_t nFileTime) {
  char szRequest[CPLAYER_NAMESIZE];
  kCopyText(szRequest, sizeof(szRequest), lpszRequest);
  for (char *p = szRequest; *p; p++)
    if (*p == '\\') *p = '/';
  // The part points into szRequest, so the distance between them is the folder's length: with
  // "hall" as the part of "rooms/hall", the folder is "rooms/", slash kept.
  const char *lpszPart = CScene::namePart(szRequest);
  CScene *lpScene = new CScene();
  kCopyText(lpScene->szName, sizeof(lpScene->szName), lpszPart);
  kCopyText(lpScene->szFileBase, sizeof(lpScene->szFileBase), lpszPart);
  kCopyText(lpScene->szFolder, sizeof(lpScene->szFolder), szRequest, (size_t)(lpszPart - szRequest));
  lpScene->nTargetLayer = nTargetLayer;
  lpScene->nFileTime = nFileTime;
  _unloaded.giveBack(lpScene);
  _scenes.addToTail(lpScene);
  return lpScene;
}

void CPlayerScenes::queueLoad(const char *lpszName, int32_t nTargetLayer) {
  if (!lpszName || !lpszName[0]) return;
  for (CQueuedLoad *lpLoad = _queuedLoads.getHead(); lpLoad; lpLoad = KList<CQueuedLoad>::next(lpLoad)) {
    // The first request wins: a repeat is dropped along with its target layer.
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
  // The same answer as for a load queued with this value, so the result does not tell whether the
  // name was queued.
  return CSCENE_LAYER_ANY;
}

// Offers the head only while no loader is counted, so queued loads run one after another. The
// entry stays queued until takeQueuedLoad, and the buffer is left alone on false.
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
  // Cleared before the thread exists: clearing later could wipe a name set during this load, and
  // not clearing would blame it for an older failure.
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
  // Balances the increment in startLoader; while the count is above zero, nextQueuedLoad offers
  // nothing.
  if (_nRunningLoads > 0) _nRunningLoads--;
  return true;
}

// Joins only threads that are done, and stops at the first scene that needs attention, leaving
// other finished loaders for the next call. The failed name is shared by all loads: unless it is
// taken before then, the next scene joined is returned for it too.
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

// Reads and clears under one lock, so a name set by another thread cannot be lost between the two
// steps.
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

// Takes scene bytes and state growth together or not at all. With a budget of 100, 70 held, 20
// asked and a state counted at 5 now needing 15, the growth is 10 and the sum of exactly 100 still
// fits.
bool CPlayerScenes::reserve(int64_t *lpSceneBytes, int64_t nBytes, const char *lpszState, int64_t nStateBytes) {
  KSysLockScope hold(&_budgetLock);
  const int64_t nGrowth = lpszState ? std::max<int64_t>(nStateBytes - countedRecords(lpszState), 0) : 0;
  // Nothing more is always there, also once a restore's states pass the
  // budget: a refusal of nothing would ask for no room and wait for ever.
  if (nBytes + nGrowth > 0 && _nHeldBytes + nBytes + nGrowth > _nBudget) return false;
  _nHeldBytes += nBytes;
  *lpSceneBytes += nBytes;
  // Adds the growth to the held total itself, which is why only nBytes was added above.
  if (nGrowth > 0) countRecords(lpszState, nGrowth);
  return true;
}

// The size is the records' whole size, not an addition, so asking again with the same or a smaller
// one costs nothing. Forcing may push the held total past the budget.
bool CPlayerScenes::reserveState(const char *lpszName, int64_t nBytes, bool bForce) {
  KSysLockScope hold(&_budgetLock);
  const int64_t nGrowth = std::max<int64_t>(nBytes - countedRecords(lpszName), 0);
  if (nGrowth == 0) return true;
  if (!bForce && _nHeldBytes + nGrowth > _nBudget) return false;
  countRecords(lpszName, nGrowth);
  return true;
}

int64_t CPlayerScenes::stateGrowth(const char *lpszName, int64_t nBytes) const {
  KSysLockScope hold(&_budgetLock);
  return std::max<int64_t>(nBytes - countedRecords(lpszName), 0);
}

bool CPlayerScenes::countStateLog(const char *lpszName, int64_t nBytes, bool bForce) {
  return countPart(lpszName, &CountedState::nLog, nBytes, bForce);
}

bool CPlayerScenes::countStateSnapshots(const char *lpszName, int64_t nBytes, bool bForce) {
  return countPart(lpszName, &CountedState::nSnapshots, nBytes, bForce);
}

// Sets one part to its new size, and unlike the records it can shrink: a log going from 300 to 0
// lowers both sums by 300. Shrinking is never refused, even over budget.
bool CPlayerScenes::countPart(const char *lpszName, int64_t CountedState::*lpPart, int64_t nBytes, bool bForce) {
  KSysLockScope hold(&_budgetLock);
  const std::string key = sceneNameKey(lpszName);
  auto found = _states.find(key);
  const int64_t nGrowth = nBytes - (found == _states.end() ? 0 : found->second.*lpPart);
  if (nGrowth == 0) return true;
  if (!bForce && nGrowth > 0 && _nHeldBytes + nGrowth > _nBudget) return false;
  _states[key].*lpPart = nBytes;
  _nHeldBytes += nGrowth;
  _nStateBytes += nGrowth;
  return true;
}

int64_t CPlayerScenes::stateSnapshotBytes(const char *lpszName) const {
  KSysLockScope hold(&_budgetLock);
  auto found = _states.find(sceneNameKey(lpszName));
  return found == _states.end() ? 0 : found->second.nSnapshots;
}

int64_t CPlayerScenes::stateBytes(const char *lpszName) const {
  KSysLockScope hold(&_budgetLock);
  auto found = _states.find(sceneNameKey(lpszName));
  return found == _states.end() ? 0 : found->second.total();
}

int64_t CPlayerScenes::stateSnapshotLimit() const {
  return std::min(CSCENE_MAXSTATESNAPSHOTBYTES, budget() / CSCENE_STATESNAPSHOTSHARE);
}

int64_t CPlayerScenes::heldStateBytes() const {
  KSysLockScope hold(&_budgetLock);
  return _nStateBytes;
}

void CPlayerScenes::forgetState(const char *lpszName) {
  KSysLockScope hold(&_budgetLock);
  auto found = _states.find(sceneNameKey(lpszName));
  if (found == _states.end()) return;
  // Must equal what was counted for this state, or both sums drift from what is really held.
  const int64_t nBytes = found->second.total();
  _nHeldBytes -= nBytes;
  _nStateBytes -= nBytes;
  _states.erase(found);
}

void CPlayerScenes::forgetStates() {
  KSysLockScope hold(&_budgetLock);
  // Leaves the scenes' share: 500 held with 120 of states becomes 380.
  _nHeldBytes -= _nStateBytes;
  _nStateBytes = 0;
  _states.clear();
}

// The caller must hold the budget lock, as for countRecords. Looking up with find keeps a mere
// question from adding an entry.
int64_t CPlayerScenes::countedRecords(const char *lpszName) const {
  auto found = _states.find(sceneNameKey(lpszName));
  return found == _states.end() ? 0 : found->second.nRecords;
}

void CPlayerScenes::countRecords(const char *lpszName, int64_t nGrowth) {
  _states[sceneNameKey(lpszName)].nRecords += nGrowth;
  _nHeldBytes += nGrowth;
  _nStateBytes += nGrowth;
}

// Zeroing the scene's counter makes a second call subtract nothing.
void CPlayerScenes::giveBack(int64_t *lpSceneBytes) {
  KSysLockScope hold(&_budgetLock);
  _nHeldBytes -= *lpSceneBytes;
  *lpSceneBytes = 0;
}

// Replaces the old count with a new total: 40 recounted as 10 frees 30. A refused growth changes
// neither counter.
bool CPlayerScenes::recount(int64_t *lpSceneBytes, int64_t nBytes) {
  KSysLockScope hold(&_budgetLock);
  const int64_t nGrowth = nBytes - *lpSceneBytes;
  if (nGrowth > 0 && _nHeldBytes + nGrowth > _nBudget) return false;
  _nHeldBytes += nGrowth;
  *lpSceneBytes = nBytes;
  return true;
}

// True only for the moment of asking; reserve checks and counts under one lock.
bool CPlayerScenes::fits(int64_t nBytes) const {
  KSysLockScope hold(&_budgetLock);
  return _nHeldBytes + nBytes <= _nBudget;
}

void CPlayerScenes::markUsed(CScene *lpScene) { lpScene->nLastUse = ++_nUses; }

// Picks the scene with the lowest use number among those nothing needs now, or null when there is
// none.
CScene *CPlayerScenes::leastRecentlyUsedIdle(const CScene *lpExcept,
                                             const std::function<bool(const CScene *)> &isShownNext) const {
  CScene *lpFound = nullptr;
  for (CScene *lpScene = _scenes.getHead(); lpScene; lpScene = KList<CScene>::next(lpScene)) {
    // A scene whose loader runs is its loader's: nothing more of it is read.
    if (lpScene == lpExcept || lpScene->lpLoaderThread) continue;
    const int32_t nState = lpScene->nLoadState.load();
    // Leaves out scenes not yet parsed, those past the finished state and those in a layer.
    if (nState < CSCENE_PARSED || nState > CSCENE_FINISHED || lpScene->nLayer >= 0) continue;
    // Loaded for a layer, the queue shows it at its next step.
    if (lpScene->nTargetLayer >= 0 && nState >= CSCENE_PICTURES) continue;
    if (lpScene->isBeingReleased() || lpScene->bFinishing || lpScene->runsScript()) continue;
    if (isQueuedForLayer(lpScene->szName) || isShownNext(lpScene)) continue;
    // The strict comparison lets the earlier scene in the list win a tie: uses of 7, 3 and 3 give
    // the first 3.
    if (!lpFound || lpScene->nLastUse < lpFound->nLastUse) lpFound = lpScene;
  }
  return lpFound;
}

bool CPlayerScenes::isQueuedForLayer(const char *lpszName) const {
  for (const CQueuedLoad *lpLoad = _queuedLoads.getHead(); lpLoad; lpLoad = KList<CQueuedLoad>::next(lpLoad)) {
    // Queued names may carry a folder, so they are cut to the bare name. A load queued without a
    // layer does not count.
    if (lpLoad->nTargetLayer >= 0 && kAsciiEqualNoCase(CScene::namePart(lpLoad->szName), lpszName)) return true;
  }
  return false;
}
