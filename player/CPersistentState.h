#ifndef CPERSISTENTSTATE_H
#define CPERSISTENTSTATE_H

#include <stddef.h>
#include <stdint.h>

#include "core/KList.h"
#include "player/CPlayerLimits.h"

class CGlobalVariable;
class CPlayerSounds;
class CSaveImage;
class CSaveWriter;
class CSceneState;
class CStoredEvent;

// The game state that outlives scenes and goes into a save file: the scene
// of each layer, the input lock and the values kept for the game, every scene
// state, the stored events of the whole game and the global variables. The
// music and ambient sound playing are the player's sounds'; the save file
// takes them from there. The player owns one; the lists own their records,
// which the player frees at teardown.
class CPersistentState {
public:
  CPersistentState();
  CPersistentState(const CPersistentState &) = delete;
  CPersistentState &operator=(const CPersistentState &) = delete;

  // Start of a game: no layer scene, the values zero, no lock, no mode.
  // The lists are left as they are.
  void clear();
  // After a failed restore: the start scene in layer 0 and no other layer
  // scene (the caller names the overlays), the values zero.
  void resetToStart(const char *lpszStartScene);

  // The scene name of a layer 0 to 8 ("" for none, or for another layer).
  const char *layerScene(int32_t nLayer) const;
  // Names the layer's scene (cut to 99 characters); nothing for another layer.
  void setLayerScene(int32_t nLayer, const char *lpszName);
  void clearLayerScene(int32_t nLayer) { setLayerScene(nLayer, ""); }
  // The nine names as they are now.
  void copyLayerScenes(char (*lpszOut)[CPLAYER_NAMESIZE]) const;

  // The six values a save file keeps for the game (0 for another index).
  static const int32_t kSavedValues = 6;
  int32_t savedValue(int32_t nIndex) const;
  void setSavedValue(int32_t nIndex, int32_t nValue);

  // The input lock: pointer events reach no scene while it is on.
  bool isInputLocked() const { return _bInputLock; }
  void setInputLock(bool bOn) { _bInputLock = bOn; }
  // On while a restore rebuilds the layers: states made then are discarded
  // after it, and sprite clocks stand still.
  bool isRestoring() const { return _bRestoring; }
  void setRestoring(bool bOn) { _bRestoring = bOn; }

  // Scene states, in the order they were made.
  CSceneState *firstSceneState() const { return _sceneStates.getHead(); }
  int32_t sceneStateCount() const { return _sceneStates.getCount(); }
  // The state of the name (case-insensitive), or null.
  CSceneState *findSceneState(const char *lpszName) const;
  bool hasSceneState(const CSceneState *lpState) const;
  void addSceneState(CSceneState *lpState);
  // Unlinks the state; the caller frees it.
  void removeSceneState(CSceneState *lpState);
  // Teardown: every state deleted as it stands.
  void deleteSceneStates();

  // Stored events of the whole game, each name once (case-insensitive).
  CStoredEvent *firstStoredEvent() const { return _storedEvents.getHead(); }
  int32_t storedEventCount() const { return _storedEvents.getCount(); }
  // Keeps the name unless it is kept already.
  void storeEvent(const char *lpszName);
  // A copy of every stored event appended to the list.
  void copyStoredEvents(KList<CStoredEvent> &list) const;
  void freeStoredEvents();

  // Global variables, in the order they were first set.
  CGlobalVariable *firstGlobalVariable() const { return _globalVariables.getHead(); }
  CGlobalVariable *lastGlobalVariable() const { return _globalVariables.getTail(); }
  int32_t globalVariableCount() const { return _globalVariables.getCount(); }
  // Sets the variable of that name (case-insensitive), appending a new one
  // when none has it; nothing for a null name.
  void setGlobalVariable(const char *lpszName, const char *lpszValue);
  void freeGlobalVariables();

  // The save file of this state, the music and ambient sound the sounds
  // play and the "_Global" snapshot given, built in the writer and closed by
  // its digest.
  void writeSaveFile(CSaveWriter &writer, const CPlayerSounds &sounds, const void *lpGlobal,
                     size_t nGlobalSize) const;
  // A save file's layers, lock, mode bytes and values taken over (its music
  // and ambient sound are the sounds' to take).
  void takeSavedValues(const CSaveImage &image);
  // Its stored events, global variables and scene states added (the scene
  // states move out of the image).
  void takeSavedLists(CSaveImage &image);

private:
  char _szLayerScene[CPLAYER_LAYERS][CPLAYER_NAMESIZE];
  int32_t _nSavedValues[kSavedValues];
  bool _bInputLock;
  bool _bModeBytes[2];
  bool _bRestoring;
  KList<CSceneState> _sceneStates;
  KList<CStoredEvent> _storedEvents;
  KList<CGlobalVariable> _globalVariables;
};

#endif
