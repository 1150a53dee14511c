#ifndef CPLAYERSCENES_H
#define CPLAYERSCENES_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <string>

#include "core/KList.h"
#include "core/KSysLock.h"
#include "core/KSysThread.h"
#include "player/CPlayerLimits.h"
#include "player/CUnloadedScenes.h"

class CQueuedLoad;
class CScene;

// Every scene the player knows by name, parsed, loading or finished, with the
// queue of scenes asked for ahead of time, the bookkeeping of their loader
// threads (how many run, and the file the last loader could not read) and
// the scenes' budget. Everything here but the failed file name and the
// budget belongs to the main thread. A loader thread writes its own scene
// (read by the main thread only once it has joined the loader, but for the
// atomic load state and cancel flag), the failed file name under a lock of
// its own, and, through reserve and giveBack, the budget's counts (what is
// held, its scene's counted bytes, its state's records) under the budget's
// lock.
class CPlayerScenes {
public:
  CPlayerScenes();
  // Frees the queued loads; the scenes must be gone already (the player
  // unloads them, which it alone can do).
  ~CPlayerScenes();
  CPlayerScenes(const CPlayerScenes &) = delete;
  CPlayerScenes &operator=(const CPlayerScenes &) = delete;

  // The first scene of that name (case-insensitive), loading or not, or null.
  CScene *find(const char *lpszName) const;
  CScene *first() const { return _scenes.getHead(); }
  int32_t count() const { return _scenes.getCount(); }
  // Appends a scene made elsewhere, or takes one out (it is not freed).
  void add(CScene *lpScene);
  void remove(CScene *lpScene);
  // A new scene for a requested name, appended: a folder part ('/' or '\\')
  // becomes its folder, the rest its name and file base. The calls posted to
  // an unloaded scene of the name are its own.
  CScene *addNew(const char *lpszRequest, int32_t nTargetLayer, int64_t nFileTime);
  // What unloaded scenes keep until they are parsed again (main thread).
  CUnloadedScenes &unloaded() { return _unloaded; }

  // Queues a scene unless one of that name is queued or already decoded.
  void queueLoad(const char *lpszName, int32_t nTargetLayer);
  // Takes the entry of that name out of the queue: its target layer, or
  // CSCENE_LAYER_ANY when none was queued.
  int32_t takeQueuedLoad(const char *lpszName);
  // The name the queue would load next: false while a loader runs (one at a
  // time) or when the queue is empty.
  bool nextQueuedLoad(char *lpszName, size_t nSize) const;
  void dropQueuedLoads();
  const CQueuedLoad *firstQueuedLoad() const { return _queuedLoads.getHead(); }
  const CQueuedLoad *lastQueuedLoad() const { return _queuedLoads.getTail(); }
  int32_t queuedLoadCount() const { return _queuedLoads.getCount(); }

  // Starts the scene's loader thread on the entry given, with the failed file
  // name cleared; false (nothing started, nothing counted) when the system
  // gives no thread.
  bool startLoader(CScene *lpScene, KSysThreadCallback lpEntry);
  // Waits for the scene's loader to end and forgets it; false when it had none.
  bool joinLoader(CScene *lpScene);
  // Joins every loader that has ended, so that it no longer counts as
  // running. Stops at a scene whose loader left a failed file name or found
  // no room for its scene and answers it (the caller ends the game on that
  // file, or makes room); null otherwise.
  CScene *joinFinishedLoaders();
  int32_t runningLoads() const { return _nRunningLoads; }

  // The budget of what the scenes hold together: CSCENE_BUDGET, or less in tests.
  int64_t budget() const;
  void setBudget(int64_t nBudget);
  int64_t heldBytes() const;
  // Counts nBytes more in the scene's field when they fit the budget beside
  // what is held; any thread. With a state named, its state is counted as
  // taking at least nStateBytes, in the same step.
  bool reserve(int64_t *lpSceneBytes, int64_t nBytes, const char *lpszState = nullptr, int64_t nStateBytes = 0);
  // Scene states stay for the session (saves carry them) and are counted
  // beside the scenes, by scene name, until the player forgets them.
  // Counts the state of the name as taking at least nBytes in its records;
  // false, counting nothing, when the growth does not fit, unless bForce
  // (what is held already is counted whatever the budget).
  bool reserveState(const char *lpszName, int64_t nBytes, bool bForce);
  // The bytes more the state of the name would count to take nBytes.
  int64_t stateGrowth(const char *lpszName, int64_t nBytes) const;
  // Counts the state's action log as taking nBytes; the same false.
  bool countStateLog(const char *lpszName, int64_t nBytes, bool bForce);
  // Counts the snapshots and handler bytes the state keeps as nBytes; the
  // same false.
  bool countStateSnapshots(const char *lpszName, int64_t nBytes, bool bForce);
  int64_t stateSnapshotBytes(const char *lpszName) const;
  // The most snapshots one state may keep.
  int64_t stateSnapshotLimit() const;
  // What the state of the name counts, and every state together.
  int64_t stateBytes(const char *lpszName) const;
  int64_t heldStateBytes() const;
  // Gives back what the state of the name counts; every state's.
  void forgetState(const char *lpszName);
  void forgetStates();
  // Gives back what the scene's field counts.
  void giveBack(int64_t *lpSceneBytes);
  // Counts the scene's field as nBytes in place of what it counted: false,
  // counting nothing, when the growth does not fit beside what is held.
  bool recount(int64_t *lpSceneBytes, int64_t nBytes);
  // Whether nBytes more fit the budget beside what is held.
  bool fits(int64_t nBytes) const;
  // Marks the scene as asked for now.
  void markUsed(CScene *lpScene);
  // The scene asked for longest ago that nothing uses and an unload would
  // give room: parsed, or loaded ahead (its pictures decoded, or finished)
  // for any layer, and in none; loading nothing; not being released,
  // unloaded or finished; running no script; and not on its way into a
  // layer: neither loaded for the queue to show nor queued for a layer, nor
  // one isShownNext names. Never lpExcept. Null when there is none.
  CScene *leastRecentlyUsedIdle(const CScene *lpExcept, const std::function<bool(const CScene *)> &isShownNext) const;
  // Whether the queue holds the scene of the name (without folder) for a layer.
  bool isQueuedForLayer(const char *lpszName) const;

  // The file the loader could not read: set by the loader thread, read and
  // cleared by the main thread once it has joined it.
  void setFailedFile(const char *lpszPath);
  bool hasFailedFile() const;
  void failedFile(char *lpszOut, size_t nSize) const;
  // Copies the name out and clears it; false when none was set.
  bool takeFailedFile(char *lpszOut, size_t nSize);
  void clearFailedFile();

private:
  KList<CScene> _scenes;
  KList<CQueuedLoad> _queuedLoads;
  CUnloadedScenes _unloaded;
  int32_t _nRunningLoads;
  mutable KSysLock _failedLock;
  mutable KSysLock _budgetLock;  // the budget and every scene's bytes counted
  int64_t _nBudget;
  int64_t _nHeldBytes;  // the scenes' bytes and the states'
  struct CountedState {
    int64_t nRecords = 0;  // the record with its sprites' states
    int64_t nLog = 0;
    int64_t nSnapshots = 0;  // its scripts' snapshots and handlers' bytes
    int64_t total() const { return nRecords + nLog + nSnapshots; }
  };
  std::map<std::string, CountedState> _states;  // by lower-case scene name
  int64_t _nStateBytes;
  // Under the budget's lock: what the state's records count, and nGrowth
  // more counted for them.
  int64_t countedRecords(const char *lpszName) const;
  void countRecords(const char *lpszName, int64_t nGrowth);
  // Counts a part of the state that is counted as it stands, growing or not.
  bool countPart(const char *lpszName, int64_t CountedState::*lpPart, int64_t nBytes, bool bForce);
  uint64_t _nUses;
  char _szFailedFile[CPLAYER_PATHSIZE];
};

#endif
