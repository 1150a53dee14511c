#ifndef CPLAYER_H
#define CPLAYER_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "core/KIniReader.h"
#include "core/KList.h"
#include "core/KQEL.h"
#include "core/Erenderer.h"
#include "render/KEvent.h"
#include "player/CDeferredDeletes.h"
#include "player/CFunctionKeys.h"
#include "player/CPersistentState.h"
#include "player/CPlayerConfig.h"
#include "player/CPlayerLimits.h"
#include "player/CPlayerPointer.h"
#include "player/CPlayerScenes.h"
#include "player/CPlayerSettings.h"
#include "player/CPlayerSounds.h"
#include "player/CPlayerUserEvents.h"
#include "player/CSceneLayers.h"
#include "player/sprites/CSpriteHandle.h"
#include "ui/KGame.h"

class CBrush;
class CScene;
struct CSceneFileLoad;
struct CSceneMedia;
class CSaveImage;
class CSaveWriter;
class CSceneState;
struct CSceneAction;
class CScript;
class CSprite;
class CSpritesBelow;
struct CSpriteEventAction;
class CStoredEvent;
class CGlobalVariable;
class CUserEvent;
class CUserEventListener;
class KBatch;
class KGraphic;
class KSound;
class KUIElement;
struct KUIMessage;

// Builds the element of a display handler under its parent; null on failure.
typedef KUIElement *(*CDisplayHandlerFactory)(KUIElement *lpParent);

// One entry of the display-handler registry: a name a brush can ask for and
// the factory that builds its element.
class CAvailableDisplayHandler : public KObjectListable {
public:
  CAvailableDisplayHandler(const char *lpszName, CDisplayHandlerFactory lpFactory);

  char szName[CPLAYER_NAMESIZE];
  CDisplayHandlerFactory lpFactory;
};

// The one game object: it opens the window from the stored settings, reads
// the game configuration, owns the scene layers, the scene states, the sound
// lists and every other piece of game state, and runs the frames. Every
// static callback of the player reaches it through CPlayer::getPlayer().
class CPlayer : public KGame {
public:
  CPlayer();
  ~CPlayer() override;                                  // 0
  const char *getGameName() override;                   // 1 "Orvane"
  const char *getSafeGameName() override;               // 2 "Orvane"
  const char *getSafeDeveloperName() override;          // 3 "Tarnwell"
  const char *getGameVersion() override;                // 4 "1.0.0"
  KWindow *createGameWindow() override;                 // 5 log, settings, window
  bool loadGame() override;                             // 6 engine set-up, configuration, first scenes
  void run() override;                                  // 7 renderFrame until the window quits
  void renderFrame() override;                          // 8 one frame
  void unloadGame() override;                           // 9
  void destroyGameWindow(KWindow *lpKWindow) override;  // 10 window, settings, engine clean-up
  const char *getString(const char *lpszId) override;   // 11 the string table's
  void onEndFrame() override;                           // 14 nothing

  // The one player, or null before it is made and after it is deleted.
  static CPlayer *getPlayer() { return _lpPlayer; }

  // Program entry: 0 once the game runs, 100 when another instance runs
  // (lpszInstanceId names the game's window class) or start-up failed.
  static int startGame(const char *lpszInstanceId);
  // Takes the running game down and deletes it.
  static void stopGame();
  // A program of its own fixes the renderer here before startGame: every
  // later window uses it whatever the "renderer" setting holds, with the
  // fall-backs that renderer has. The game's own program never does.
  static void fixRenderer(Erenderer eRenderer);
  static void clearFixedRenderer();

  // Writes a line to the log while the action log (F2) is on: every line of
  // the game but its errors and the function keys' own goes through here.
  void logAction(const char *lpszFormat, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  // Touch mode (pointer hidden, touch simulated) or desktop mode.
  void setTouchMode(bool bOn);
  bool isTouchMode() const { return _bTouchMode; }
  // Fills the registry of display handlers a brush can name.
  void registerDisplayHandlers();
  // The registry's factory of a name (case-insensitive; the final match), or null.
  CDisplayHandlerFactory findDisplayHandler(const char *lpszName);

  // Settings: fifteen texts kept by key, stored in "<state>/settings.ini".
  CPlayerSettings &settings() { return _settings; }
  const char *readSetting(const char *lpszKey) { return _settings.readSetting(lpszKey); }
  void writeSetting(const char *lpszKey, const char *lpszValue) { _settings.writeSetting(lpszKey, lpszValue); }
  void writeSettingInt(const char *lpszKey, int32_t nValue) { _settings.writeSettingInt(lpszKey, nValue); }
  void saveSettings();

  // Sets the global variable of that name (case-insensitive), appending a new
  // one when none has it; nothing for a null name.
  void setGlobalVariable(const char *lpszName, const char *lpszValue);
  void freeGlobalVariables();

  // Game configuration: "data/game/game.ini" and the editor's override file.
  CPlayerConfig &config() { return _config; }
  void readGameConfig();
  void checkOverrideFile();

  // Scenes by name. A scene is parsed and its pictures decoded on a loader
  // thread of its own (at most one runs); the main thread finishes it (fonts,
  // videos, scripts) after joining that thread, and only then reads it.
  // A scene read again because its file grew newer leaves its object behind,
  // empty, among the deferred deletions: callers up the stack may still hold
  // it. It is freed at the start of the next frame.
  CPlayerScenes &scenes() { return _playerScenes; }
  // The first scene of that name (case-insensitive), loading or not, or null.
  CScene *findScene(const char *lpszName) { return _playerScenes.find(lpszName); }
  // The scene the layer names, once it is in a layer: after a restore the
  // name may give a scene that still loads, which its loader thread writes.
  CScene *shownLayerScene(int32_t nLayer);
  // The scene of the name (a folder part is kept as its folder), its load
  // started when needed; a direct request cancels every background load.
  CScene *requestScene(const char *lpszName);
  // The scene of the name parsed, read here and now when it is not (every
  // load under way ended first), without its pictures, as an idle scene;
  // null when it is missing, cannot be read, has no room or is being
  // unloaded.
  CScene *readSceneForReplay(const char *lpszName);
  // Waits for the scene's loader and finishes the scene on the main thread.
  void finishSceneLoad(CScene *lpScene);
  // Stops the scene's loader and frees everything loaded beyond parsing.
  void releaseScene(CScene *lpScene);
  // Frees the whole definition and takes the scene out of the list; the
  // caller deletes it.
  void unloadScene(CScene *lpScene);
  // Asks for a scene ahead of time: layer 0 to 8 shows it when loaded, -1
  // only loads it, -2 preloads it.
  void addSceneToLoadQueue(const char *lpszName, int32_t nTargetLayer) {
    _playerScenes.queueLoad(lpszName, nTargetLayer);
  }
  // Once a frame: joins finished loaders, starts the next queued load when
  // none runs, and shows the scenes loaded for a layer.
  void updateLoadQueue();
  // Drops the queue and stops every running loader.
  void cancelLoads();
  // On the loader thread: the background and the atlases, decoded. False
  // (the failed file name set) when a picture cannot be read or memory runs out.
  bool loadSceneImages(CScene *lpScene);
  // The body of a scene's loader thread; the user pointer is the scene.
  static void sceneLoaderThread(void *lpUser, int32_t nUnused);

  // Layers 0 (main scene) to 8 (overlays), each showing at most one scene;
  // the inserted scenes, container placement, cursor layer and gesture areas.
  CSceneLayers &layers() { return _layers; }
  const CSceneLayers &layers() const { return _layers; }
  // Puts a finished scene into a layer; bUpdate runs its first update at once.
  void insertScene(CScene *lpScene, int32_t nLayer, bool bUpdate);
  // Takes an inserted scene out of its layer (back to finished).
  void removeScene(CScene *lpScene);
  // The scene starts leaving: its container stops taking input and its
  // sprites see its flags go.
  void onFlagsGoing(CScene *lpScene);
  // Fades the scene's layer out toward another scene (fade < 0: a cut).
  void switchSceneInLayer(CScene *lpScene, CSceneState *lpState, const char *lpszTarget, double fDelay,
                          double fFade);
  // One step of an inserted scene: false once it left its layer (switched
  // away, closed, removed meanwhile) or was not inserted.
  bool updateScene(CScene *lpScene, double fElapsed);

  // The frame: moves the game on by the elapsed milliseconds (at most 200,
  // in steps of at most 20), then draws the layers 0 to 8 and the cursor layer.
  void tick(double fElapsed);
  void draw();
  // Whether the draw pass may skip its clear: the scene's background covers
  // the window (or there is nothing to check it by).
  bool backgroundCoversWindow(CScene *lpScene);
  // The window's events; always true (the event counts as handled).
  bool handleEvent(KEvent *lpEvent);
  // F1 to F11, polled twice a frame; a press acts once.
  void handleFunctionKeys();

  // Scene scripts. Calls the function in every script of every inserted scene.
  void callSceneScripts(const char *lpszFunction, const char *lpszArgument);
  // Queues a call for the scene's next update (argument null: an empty one).
  void postCallToSceneScript(CScene *lpScene, const char *lpszFunction, const char *lpszArgument);
  // Runs the scene's queued calls, at most kPostedCallsPerPass of them: a
  // script that keeps posting to its own scene cannot hold the frame.
  void runPostedCalls(CScene *lpScene);
  static const int32_t kPostedCallsPerPass = 256;
  // The set bits as letters, 'A' to 'Z' for bits 0 to 25 and '0' to '5' for
  // bits 26 to 31, in rising order; lpszOut holds at least 33 characters.
  static void formatGameFlags(uint32_t nFlags, char *lpszOut);

  // Scene and sprite states, kept by scene name for the whole game.
  // The state of the name, made (and reset) for a parsed scene of that name
  // when none exists yet; null otherwise.
  CSceneState *getSceneState(const char *lpszName);
  // The state of the name, or null; makes none.
  CSceneState *findSceneState(const char *lpszName);
  // Gives the state its values of a scene never entered: fade 500, enter
  // pending, the scene's default music; the copies removed, the other
  // sprites' keys as loaded, every sprite state, event and log record gone.
  void resetScene(CScene *lpScene, CSceneState *lpState);
  // Removes a run-time copy of a sprite with its own copies, its log records
  // and its state (filled by the scene-switching issue).
  void removeSpriteCopy(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite);
  // Its walk: the sprite and those below it, innermost first, on a stack of
  // its own, children found in lpBelow (the removed ids are added to it;
  // their log records are left to the caller: removeSpriteActions).
  void removeSpriteTree(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite, CSpritesBelow *lpBelow);
  // The action-log records of the sprites the walks removed, in one pass.
  void removeSpriteActions(CSceneState *lpState, const CSpritesBelow &below);
  // Appends one record to the action log of the scene's state. Text 1 given:
  // x and y are not stored; null: they are stored in its place.
  void logSceneAction(CScene *lpScene, int32_t nKind, int32_t nSpriteId, int32_t nValue1, int32_t nValue2,
                      int32_t nValue3, int32_t nValue4, const char *lpszText1, float fX, float fY,
                      const char *lpszText2 = nullptr, const char *lpszText3 = nullptr);
  // Removes every record of the sprite, keeping the others in order.
  void removeSpriteActions(CScene *lpScene, int32_t nSpriteId);
  // Removes every looping-sound record of the sound (case-insensitive).
  void removeSoundActions(CScene *lpScene, const char *lpszSoundName);
  // The sprites of elements: the element builder marks each element it gives
  // a sprite (copies too); the lookup answers null for every other element,
  // whatever its user data. Deleting the element or destroying the sprite
  // clears the mark. Main thread only.
  static void markElementSprite(KUIElement *lpElement, CSprite *lpSprite);
  static CSprite *getElementSprite(const KUIElement *lpElement);
  static void forgetSpriteElements(const CSprite *lpSprite);
  // The elements the sprite's fields name (CSpriteElements) as they are set
  // (bPointed) or before they change: an element deleted by anyone while
  // named there leaves its sprite's fields at once, and a sprite that loses
  // its container forgets every element (nothing of it shows until it is
  // built again). Main thread only.
  static void notePointedElements(CSprite *lpSprite, bool bPointed);
  // Reads the scene file and its brush file into the scene (on its loader
  // thread): true when parsed or nothing was to be done, false (the failed
  // file name set) when a file cannot be read, asks for more than a scene
  // holds or needs more memory than there is.
  bool parseScene(CScene *lpScene);
  // Reads section "brush<n>" into the record; false without a non-zero "id".
  bool parseBrush(KIniReader *lpIni, int32_t nBrush, CBrush *lpBrush);
  // The same for a brush whose id and frames its file's pre-pass counted.
  void readBrush(KIniReader *lpIni, int32_t nBrush, uint32_t nId, int32_t nFrames, CBrush *lpBrush);
  // A new malloc'ed copy of a key's value, at most 255 characters, empty when missing.
  static char *readStringParam(KIniReader *lpIni, const char *lpszSection, const char *lpszKey);
  // Reads "script1", "script2", ... into the names up to the first missing one.
  static void readScriptNames(KIniReader *lpIni, const char *lpszSection, char (*lpszNames)[CPLAYER_NAMESIZE],
                              int32_t nNames);
  // An INI file of the game folder in a new reader, or null; of a text file,
  // only the settings the filter keeps, of a binary one at most the bound's
  // entries and bytes.
  virtual KIniReader *loadSceneIni(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                                   const KIniBinaryBound &bound);
  // The same, keeping the path as the failed file name when it cannot be read.
  KIniReader *loadSceneFile(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
                            const KIniBinaryBound &bound);
  // Ends the game on a scene the scenes' budget has no room for, with the
  // out-of-memory alert naming the scene (KGame::abortOnMemory): its files
  // are sound. Does not return, but in tests, as abortOnFile.
  virtual void abortOnRoom(const char *lpszScene);
  // The window's event handler.
  static bool onPlayerMessage(KEvent *lpEvent);
  // User events: the listeners of every sprite and the broadcasts reaching them.
  CPlayerUserEvents &userEvents() { return _userEventGroup; }
  int32_t broadcastUserEvent(const char *lpszName) { return _userEventGroup.broadcastUserEvent(lpszName); }
  // Keeps a "broadcast:..." event for every scene state whose scene is out of
  // its layer, and once among the global stored events.
  void storeBroadcastEvent(const char *lpszName);
  void forwardStoredEvent(CScene *lpScene, const char *lpszName) {
    _userEventGroup.forwardStoredEvent(lpScene, lpszName);
  }
  bool runSpriteEvent(CSprite *lpSprite, int32_t nSlot) { return _userEventGroup.runSpriteEvent(lpSprite, nSlot); }
  void registerSpriteListeners(CSprite *lpSprite) { _userEventGroup.registerSpriteListeners(lpSprite); }
  void unregisterSpriteListeners(CSprite *lpSprite) { _userEventGroup.unregisterSpriteListeners(lpSprite); }
  void setSpriteEventAction(CSprite *lpSprite, int32_t nSlot, int32_t nType, const char *lpszParam,
                            const char *lpszNames) {
    _userEventGroup.setSpriteEventAction(lpSprite, nSlot, nType, lpszParam, lpszNames);
  }
  // The message function of every scene container: sprite events, hover
  // events of dragged sprites and display-handler calls.
  void onSceneMessage(KUIMessage *lpMessage);
  // The pointer, the cursor sprites and dragged sprites.
  CPlayerPointer &pointer() { return _pointer; }
  const CPlayerPointer &pointer() const { return _pointer; }
  void setCursor(CSprite *lpSprite) { _pointer.setCursor(lpSprite); }
  void setSecondCursor(CSprite *lpSprite) { _pointer.setSecondCursor(lpSprite); }
  void dragSprite(CSprite *lpSprite, const char *lpszDropName) { _pointer.dragSprite(lpSprite, lpszDropName); }
  bool releaseDraggedSprites(bool bForce, bool bDrop, CSprite *lpOnly) {
    return _pointer.releaseDraggedSprites(bForce, bDrop, lpOnly);
  }
  // The one place a sprite is freed. A sprite that dies (retired, out of its
  // scene) gives up its elements at once and waits here, hidden from every
  // handle, until freeLeftSprites runs at a point where no walk, action or
  // script is under way: after the update pass, between frames, at teardown.
  // Whatever up the stack still holds it finds it gone, never freed.
  void freeSpriteLater(CSprite *lpSprite);
  void freeLeftSprites() { _deferred.freeLeftSprites(); }
  CDeferredDeletes &deferredDeletes() { return _deferred; }

  // Saved state of scripts and display handlers (filled by the save-file issue).
  void captureSavedState(CScene *lpScene);
  void restoreSavedState(CScene *lpScene);
  void replayActionLog(CSceneState *lpState);
  // A record that sets an event slot or key action to one that reaches
  // outside the game's data (actionReachesOutside): the game never logs
  // such records, so one in a save file was made to plant code.
  static bool recordReachesOutside(const CSceneAction &action);
  void saveState(const char *lpszPath);
  void restoreState(const char *lpszPath);
  // The save file's pieces: the file built in memory from the game state;
  // a file read and checked whole (false: missing, damaged or too large);
  // whether every layer it names is a scene of the game;
  // its contents taken over; the reset to the configured start layers when
  // a restore fails; the layers, sounds and logs rebuilt after either.
  void writeSaveFile(CSaveWriter &writer, const void *lpGlobal, size_t nGlobalSize);
  bool readSaveImage(const char *lpszPath, CSaveImage &image);
  bool saveLayersExist(const CSaveImage &image);
  void applySaveImage(CSaveImage &image);
  void resetToStartLayers();
  void rebuildRestoredGame(const char (*lpszOldLayers)[CPLAYER_NAMESIZE]);

  // Sprite operations of player/sprites (filled by the sprite issues).
  // Moves the sprite on by the step; false when it was deleted.
  bool updateSprite(CSprite *lpSprite, double fStep, bool bAllowDelete, bool bForceDelete);
  void applySpriteColors(CSprite *lpSprite);
  // Builds the elements of a sprite whose sprite state is set (text id 0: its own).
  void buildSpriteElements(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite, uint32_t nTextId);
  void releaseSpriteElements(CSprite *lpSprite);
  // Deletes a copy and its copy descendants, now or after the current deferral.
  void deleteSprite(CSprite *lpSprite);

  // Key playback and the sprite update's helpers (player/sprites).
  // Jumps to a key (start kind 1: its actions do not run on arrival; 2: they
  // run at the next update) and plays toward another; key numbers count from
  // 0 relative to the key offset, a negative one means none.
  void playKeyRange(CSprite *lpSprite, int32_t nFromKey, int32_t nToKey, int32_t nStartKind);
  // Carries out one action for the sprite that owns it (filled by the action issue).
  virtual void executeAction(CSprite *lpSprite, const CSpriteEventAction *lpAction);
  // Whether the action runs its parameter as script text, or names a scene
  // or sound by a name that reaches outside the game's folders
  // (CScene::nameReachesOutside).
  static bool actionReachesOutside(int32_t nType, const char *lpszParam);
  // A window point in the element's local coordinates; false when the
  // element's transform has no inverse (the point is then left as it was).
  static bool mapScreenToElement(KUIElement *lpElement, float fX, float fY, float &fLocalX, float &fLocalY);
  // The end of a finished copy: out of its scene with its state, its
  // records and elements gone, freed at the next free point.
  void finishSpriteCopy(CSprite *lpSprite);
  // Key actions that cut to keys whose actions cut back would refresh the
  // sprite forever: deeper nesting is refused with a log line.
  static constexpr int32_t kMaxKeyActionDepth = 16;
  // Carries out one action of a key that became current; while it runs, key
  // steps count from the sprite's clock.
  void executeKeyAction(CSprite *lpSprite, const CSpriteEventAction *lpAction);
  bool keyActionsRunning() const { return _bKeyActionsRunning; }
  int32_t keyActionDepth() const { return _nKeyActionDepth; }
  // Deletes the copies of other scenes placed in the leaving scene's
  // container or its sprites' elements, children first, with their
  // deletion updates: game code, run while the scene is whole.
  void releaseBorrowedSprites(CScene *lpScene);
  // The steps every sprite takes as it dies, whichever path frees it: no
  // handle finds it any more, it stops listening, gives back the sounds and
  // scenes its actions hold and what its display handler took, loses its
  // cursor and drop roles, and the sprites placed inside its elements are
  // carried out. The caller then takes it out of its scene and frees it.
  void retireSprite(CSprite *lpSprite);
  // Carries the sprites whose elements lie below the top element out of it
  // before it is deleted: every sprite but the dying one and, given a scene,
  // those of that scene (which go with it). Each goes home (its parent
  // sprite's container or its scene's); when that goes too, the tree refuses
  // the move or it waits to be freed, it lets go of its elements, which go
  // with the top element, once the sprites inside them went home the same
  // way. Runs no game code and deletes nothing. lpFrom: look only there, an
  // element within the top (null: the whole top).
  void carryOutSprites(KUIElement *lpTop, const CScene *lpScene, const CSprite *lpDying, KUIElement *lpFrom = nullptr);
  // As a scene leaves its layer, before its container goes: every element
  // of its sprites goes under the container, out of other scenes' sprite
  // elements a script put it in; then every sprite stops listening, gives
  // back its sounds and lets go of its elements. Those that could not go
  // under the container (under the root, too deep to move) are deleted
  // here; the others go with the container. Runs no game code: the pointer
  // lets go of the scene's sprites before, and a hover or cursor role that
  // game code gave one of them again after that ends quietly.
  void releaseSceneSprites(CScene *lpScene);

  // Copies of sprites (player/sprites). A copy is a live sprite of its own:
  // elements, state, listeners, placed right after its source in the scene.
  // copySprite makes it with the identifier given and logs nothing (the
  // action log's replay calls it); copySpriteWithNewId draws a fresh
  // identifier, logs the copy and copies the scene-file children below the
  // source. Null when no copy could be made.
  CSprite *copySprite(CSprite *lpSource, CSprite *lpParent, bool bKeep, uint32_t nId, const char *lpszName,
                      int32_t nExtra, const char *lpszDisplayHandler);
  CSprite *copySpriteWithNewId(CSprite *lpSource, CSprite *lpParent, bool bKeep, const char *lpszName, int32_t nExtra,
                               const char *lpszDisplayHandler);
  // A copy placed with its first key's anchor on the target's key point.
  CSprite *copyAtSprite(CSprite *lpSource, CSprite *lpTarget, int32_t nKey);
  // A copy placed with its first key's anchor at a point of the screen
  // (bScreen) or of the scene.
  CSprite *copyAt(CSprite *lpSource, bool bScreen, bool bKeep, const char *lpszName, float fX, float fY);
  // Shifts the sprite so that its element lies inside the screen where it can.
  void keepSpriteOnScreen(CSprite *lpSprite);

  // Editing of live sprites (player/sprites). The plain operations change
  // the sprite; the apply and move operations also append the change to the
  // scene's action log so that it is made again when the scene comes back.
  void takeBrushFrom(CSprite *lpSprite, CSprite *lpSource);
  // Whether the keys were taken.
  bool takeKeysFrom(CSprite *lpSprite, CSprite *lpSource);
  // The same from a source that need not be shown: the replay's, which may
  // be a scene read again only for it.
  bool takeKeysOf(CSprite *lpSprite, CSprite *lpSource);
  void applyBrush(CSprite *lpSprite, CSprite *lpSource);
  void applyKeys(CSprite *lpSprite, CSprite *lpSource);
  // bReplace drops the sprite's earlier text records first.
  void applySpriteText(CSprite *lpSprite, const char *lpszText, bool bReplace);
  // The string table's text of the identifier (the identifier itself when
  // the table has none) printed with the two texts as its arguments.
  void applySpriteTextFromTable(CSprite *lpSprite, const char *lpszStringId, const char *lpszArg1,
                                const char *lpszArg2);
  // The sprite's element drawn behind (back) or in front of (front) its
  // siblings; bReplace drops the sprite's earlier order records first.
  void moveToBack(CSprite *lpSprite, bool bReplace);
  void moveToFront(CSprite *lpSprite, bool bReplace);
  // A sprite placed at once after its clock, keys or brush changed: an
  // update without a step, then the colours.
  void refreshSprite(CSprite *lpSprite);
  // Broadcasts the name with the sprite as the event source while the
  // listeners run; answers the number reached.
  int32_t broadcastFrom(CSprite *lpSource, const char *lpszName);
  // The sprite whose broadcast action runs now, or null.
  CSprite *eventSourceSprite() const { return _eventSourceSprite.get(); }

  // The whole game state: every scene state, global variable and global
  // stored event gone and an empty "_Global".
  void resetGameState();
  // Gives the inserted scenes their (new) states again and updates them once;
  // without bEnter that update runs no scene's entry scripts.
  void reapplySceneStates(bool bEnter = true);
  // Frees a scene state, unlinking the parsed scene of its name.
  void discardSceneState(CSceneState *lpState);

  // Sounds: music, ambient loops, effects and streamed effects.
  CPlayerSounds &sounds() { return _playerSounds; }
  void playMusic(const char *lpszName, int32_t nPercent) { _playerSounds.playMusic(lpszName, nPercent); }
  void stopMusic() { _playerSounds.stopMusic(); }
  void loadAmbientSound(const char *lpszName) { _playerSounds.loadAmbientSound(lpszName); }
  void releaseAmbientSound(const char *lpszName) { _playerSounds.releaseAmbientSound(lpszName); }
  void playAmbient(const char *lpszName) { _playerSounds.playAmbient(lpszName); }
  void stopAmbient() { _playerSounds.stopAmbient(); }
  void purgeAmbientSounds(bool bAll) { _playerSounds.purgeAmbientSounds(bAll); }
  void loadSound(const char *lpszName, bool bLoop) { _playerSounds.loadSound(lpszName, bLoop); }
  void unloadSound(const char *lpszName, bool bLoop) { _playerSounds.unloadSound(lpszName, bLoop); }
  void playSound(const char *lpszName, bool bLoop, int32_t nPercent) {
    _playerSounds.playSound(lpszName, bLoop, nPercent);
  }
  void stopSound(const char *lpszName) { _playerSounds.stopSound(lpszName); }
  bool isSoundPlaying(const char *lpszName) { return _playerSounds.isSoundPlaying(lpszName); }
  void purgeSounds(bool bAll) { _playerSounds.purgeSounds(bAll); }
  void streamSound(const char *lpszName, int32_t nPercent, int32_t nGroup, double fDelay) {
    _playerSounds.streamSound(lpszName, nPercent, nGroup, fDelay);
  }
  void stopStreamedSounds(int32_t nGroup) { _playerSounds.stopStreamedSounds(nGroup); }
  void updateStreamedSounds(double fElapsed) { _playerSounds.updateStreamedSounds(fElapsed); }

  // Settings.
  Erenderer _eRenderer;
  float _fGameWidth, _fGameHeight;
  char _szLanguage[CPLAYER_NAMESIZE];
  char _szFontSuffix[CPLAYER_NAMESIZE];  // always empty

  // Shared graphics and objects.
  KGraphic *_lpLetterboxGraphic;
  KGraphic *_lpWhiteTexture;
  KSound *_lpSound;
  bool _bCtrlEnterDown;
  CScript *_lpGlobalScript;
  KBatch *_lpBatch;

  bool _bGameLoaded;
  bool _bReloadRequested;
  bool _bMouseOverBounds;  // F1
  bool _bActionLog;        // F2: the player's log lines
  int32_t _nResultValue;
  KList<CAvailableDisplayHandler> _displayHandlers;
  bool _bFirstTickInputBlock;
  uint64_t _nTicks;  // ticks begun, from 1: a scene never switched in holds tick 0

  // Persistent game state: the layers' scenes, the kept values, the input
  // lock, the scene states, stored events and global variables that a save
  // file keeps (the music and ambient names are the sounds').
  CPersistentState &persistentState() { return _persistentState; }
  const CPersistentState &persistentState() const { return _persistentState; }

  bool _bTouchMode;

  char _szScratchPath[K_MAXPATH_UTF8];

private:
  // parseScene's work, which memory running out may end at any point.
  bool readSceneFiles(CScene *lpScene, CSceneFileLoad *lpLoad);
  // On the loader thread: counts nBytes more in the scene's field against the
  // scenes' budget. False, with nRoomAsked set, when they do not fit beside
  // what is held (the main thread makes room and loads it again); false,
  // with a line, the scene file as the failed file and bLargerThanBudget
  // set, when the scene could never fit (the main thread ends the game for
  // lack of room). With nStateBytes, its state is counted as taking at
  // least those, in the same step.
  bool reserveSceneBytes(CScene *lpScene, int64_t *lpSceneBytes, int64_t nBytes, int64_t nStateBytes = 0);
  // What the scene's media take (countSceneMedia); false, with a line and
  // the scene file as the failed file, when its pictures and its fonts'
  // pages pass CSCENE_MAXPICTUREBYTES; false without either once the load
  // is cancelled.
  bool countScenePictures(CScene *lpScene, const CSceneMedia &media, char *lpszName, size_t nNameSize,
                          int64_t *lpBytes);
  // The files the scene's load makes pictures, fonts and videos of: one list
  // for the count and the decode.
  void listSceneMedia(CScene *lpScene, CSceneMedia *lpMedia);
  // What they take, from their files' first bytes before any is made: the
  // pictures and the fonts' pages decoded (the count stops once they pass
  // CSCENE_MAXPICTUREBYTES), and beside them the fonts' tables and the
  // videos. False, with the file at fault as the failed file, when a
  // picture or page cannot be sized: its decoder refuses it. Each file's
  // name goes to lpszName before it is read, as the decode's do. Once
  // bCancel is set, it stops between files and within a header's walk:
  // false, with no failed file.
  bool countSceneMedia(const CSceneMedia &media, const std::atomic<bool> &bCancel, char *lpszName, size_t nNameSize,
                       int64_t *lpPictureBytes, int64_t *lpOtherBytes);
  // A scene picture the count cannot size, refused by its decoder
  // (KManagedGraphicList::refuseUnsized): false with the file at fault as
  // the failed file, as a failed decode; true when it decodes after all, to
  // nothing.
  bool refuseScenePicture(const char *lpszName);
  // The same for a font page, at its path, named as the game's data names it.
  bool refuseFontPage(const char *lpszPath, const char *lpszName);
  // Keeps the file as the failed one; false.
  bool refuseSceneFile(const char *lpszPath);
  // loadSceneImages' work; the name of each picture goes to lpszName before it is read.
  bool loadScenePictures(CScene *lpScene, char *lpszName, size_t nNameSize);
  // The action language, one action record carried out for the sprite.
  void runSpriteAction(CSprite *lpSprite, const CSpriteEventAction *lpAction);
  // The accept-drop action, for the sprite being dropped.
  void acceptDrop(CSprite *lpSprite);
  friend struct CSpriteActionCall;  // the action rows run the one above
  // copySpriteWithNewId below the copies now being made (lpOuter: their
  // sources), which a scene-file child naming one of them is not copied under.
  CSprite *copySpriteTree(CSprite *lpSource, CSprite *lpParent, bool bKeep, const char *lpszName, int32_t nExtra,
                          const char *lpszDisplayHandler, const void *lpOuter);
  // Moves a new copy so that its first key's anchor shows at the screen point.
  void placeAnchorAt(CSprite *lpCopy, float fScreenX, float fScreenY);
  // Drops the sprite's action-log records of the kinds listed (0 ends the list).
  void removeSpriteRecords(CSprite *lpSprite, const int32_t *lpKinds);
  // A file of the state folder (or beside it) in the system's form; false
  // when it does not fit, since a cut path names another file.
  bool statePath(const char *lpszRelative, char *lpszOut, size_t nSize);
  // Layers: whether the scene is still in its layer; a scene-flag event
  // slot run for the bits.
  bool isStillInserted(CScene *lpScene);
  void runSceneFlagEvent(int32_t nSlot, uint32_t nBits);
  // What a sprite's actions hold while its scene is shown, taken and given back.
  void preloadSpriteActions(CSprite *lpSprite);
  void unloadSpriteActions(CSprite *lpSprite);
  // The sprites of a scene being inserted, parents before children.
  void buildSceneSprites(CScene *lpScene, CSceneState *lpState);
  // Copies carried out of their home parent finish as the scene leaves.
  void finishStrayCopies(CScene *lpScene);
  // Before a leaving scene's sprites are released, the pointer lets go of
  // them: the hover's leave, the cursors and the drags run their game code
  // while the scene is whole.
  void letGoOfScenePointer(CScene *lpScene);
  void releaseSceneDraggedSprites(CScene *lpScene);
  // The switch of a faded-out scene to its pending target: the target, now
  // inserted in the same layer, or null when the switch could not finish.
  CScene *swapScene(CScene *lpScene, CSceneState *lpState);
  // The frame's pieces: the editor's reload, the scripts told of new flags
  // under the pointer, the gesture areas of layers 0 and 1.
  void reloadScenes();
  void updateFlagsUnderCursor();
  void updateGestureAreas();
  // Black bars between the window's edges and a scrolled or zoomed main scene.
  void drawLetterbox(CScene *lpScene);
  // "data/game/<language>.txt", or the English one when missing.
  void readLanguageStringTable();
  // Every copy of the scene removed, every other sprite given its loaded
  // keys back, cleared particles and no sprite state.
  void restoreSceneSprites(CScene *lpScene, CSceneState *lpState);
  // Teardown of the scenes: loads cancelled, every scene unloaded and
  // deleted, every scene state and global stored event deleted.
  void freeAllScenes();
  // Waits for the scene's loader and forgets it. False when the load failed:
  // the scene is then released and the game ended on the failed file.
  bool joinSceneLoader(CScene *lpScene);
  // After the scene's loader ended (joined, or run here): a scene it found
  // no room for gets room and loads again, in the background when
  // bInBackground and the system gives a thread. False when the game was
  // ended on a file.
  bool endSceneLoad(CScene *lpScene, bool bInBackground);
  // Unloads idle scenes, least recently used first, until nBytes more fit
  // the budget; false, with a line, the scene released and the game ended
  // for lack of room, when they cannot.
  bool makeRoomForScene(CScene *lpScene, int64_t nBytes);
  // Unloads idle scenes other than lpFor, least recently used first
  // (CPlayerScenes::leastRecentlyUsedIdle), never a pending switch's target
  // nor, while a reload runs, a scene a layer names, until nBytes more fit
  // the budget; false when none is left to unload. Runs no game code: the
  // scripts of a scene it unloads are closed at the next frame's start.
  bool unloadIdleScenesFor(const CScene *lpFor, int64_t nBytes);
  // Whether a scene in a layer is switching to the scene.
  bool isPendingSwitchTarget(const CScene *lpScene);
  // Whether a reload runs and a layer names the scene: it took the scene out
  // and puts it back, or loads it for layer 0.
  bool isReloadedLayerScene(const CScene *lpScene);
  // The scenes' budget for scene states (CPlayerStateBudget.cpp). What the
  // state of the scene takes with nMoreSprites sprites and nMoreKeys keys
  // beside its own.
  static int64_t sceneStateBytes(const CScene *lpScene, int32_t nMoreSprites, int64_t nMoreKeys);
  // Counts the state of the copy of lpSource, making room; false, with a
  // line, when there is none.
  bool countCopyState(CScene *lpScene, CSceneState *lpState, const CSprite *lpSource);
  // Counts the copies of the scene with a copy of lpSource more, making
  // room; false, with a line, when there is none (CPlayerSceneBudget.cpp).
  bool countCopyBytes(CScene *lpScene, const CSprite *lpSource);
  // Counts the keys the sprite takes from the source, making room; false,
  // with a line, when there is none. Both sprites are found again after the
  // room is made (null when gone).
  bool countTakenKeys(CSprite *&lpSprite, CSprite *&lpSource);
  // Counts the action log's next growth when it is full, making room;
  // false, with a line, when there is none (the record is not kept).
  bool countActionLogGrowth(CScene *lpScene, CSceneState *lpState);
  // Counts the states a save file brought, as they are held.
  void countRestoredStates();
  // Counts a capture into the state of the name that replaces nOld bytes of
  // snapshots with nNew, making room; false, with a line once a capture
  // (*lpbRefused), when the state would keep more than one may or there is
  // no room (the previous snapshots are kept).
  bool countCapture(CScene *lpScene, const char *lpszState, int64_t nOld, int64_t nNew, bool *lpbRefused);
  // Gives back what the state of the name counts once neither it nor its
  // scene is held; the log alone when the scene is.
  void forgetStateBytes(const char *lpszName);
  // After a load: false, with the scene released and the game ended on the
  // file, when the loader left a failed file name.
  // Opens the game window object (which it deletes when that fails, or when
  // it is null) in full screen or not, stretched or not; false on failure.
  bool openGameWindow(KWindow *lpWindow, bool bFullScreen, bool bStretch);

  bool checkSceneLoad(CScene *lpScene);
  // Releases the scene and ends the game on a file it cannot do without.
  void abortOnSceneFile(CScene *lpScene, const char *lpszFile);
  // Releases the scene and ends the game for lack of room for it (abortOnRoom).
  void abortOnSceneRoom(CScene *lpScene);
  // The pieces of finishSceneLoad; false when the game was ended on a file.
  void uploadScenePictures(CScene *lpScene);
  bool loadSceneBrushMedia(CScene *lpScene);
  void loadSceneScripts(CScene *lpScene);
  bool loadSpriteScripts(CScene *lpScene);

  // The letterbox graphic, the white texture (its pixels kept, which the
  // graphic may read again) and the shared batch.
  void createSharedGraphics();

  bool _bKeyActionsRunning = false;
  uint8_t _bReloading = 0;  // while reloadScenes runs
  int32_t _nKeyActionDepth = 0;
  CSpriteHandle _eventSourceSprite;  // null without a broadcast action running
  uint32_t *_lpWhitePixels = nullptr;
  CFunctionKeys _functionKeys;
  CDeferredDeletes _deferred;
  CPlayerSettings _settings;
  CPlayerPointer _pointer;
  CPlayerConfig _config;
  CPlayerSounds _playerSounds;
  CPlayerUserEvents _userEventGroup;
  CPersistentState _persistentState;
  CSceneLayers _layers;
  CPlayerScenes _playerScenes;

  static CPlayer *_lpPlayer;
  static bool _bRendererFixed;
  static Erenderer _eFixedRenderer;
};

#endif
