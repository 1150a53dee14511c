// User events on a started player with real Lua: name lists, conditions and
// their else actions, broadcasts kept for scenes out of their layers,
// listeners that come and go (also from inside a broadcast), the settings'
// and loader's events, the deferred deletions and the Lua literal.
#include <string.h>

#include <string>
#include <vector>

#include "player/CLuaLiteral.h"
#include "script/KLuaScript.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSprite.h"
#include "player/CUserEvent.h"
#include "tests/player/event_test_support.h"
#include "ui/KUIElement.h"

namespace {

using Strings = std::vector<std::string>;

// A sprite of brush 10 with these extra keys.
std::string spriteSection(int n, const std::string &name, const std::string &keys = "") {
  return "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nname=" + name + "\n" + keys;
}

int32_t listenerCount(CPlayer *lpPlayer, const char *lpszEvent) {
  for (CUserEvent *lpEvent = lpPlayer->_userEvents.getHead(); lpEvent; lpEvent = KList<CUserEvent>::next(lpEvent)) {
    if (!strcmp(lpEvent->szName, lpszEvent)) return lpEvent->listeners.getCount();
  }
  return 0;
}

TEST(UserEventSlots, MainElseAndReverseMaps) {
  struct Case {
    int32_t nIndex, nSlot, nElse;
  } cases[] = {{0, 4, 24}, {3, 7, 27}, {4, 18, 28}, {9, 23, 33}, {10, 40, 34}, {15, 45, 39}};
  for (const Case &c : cases) {
    EXPECT_EQ(CSprite::userEventSlot(c.nIndex), c.nSlot) << c.nIndex;
    EXPECT_EQ(CSprite::userEventElseSlot(c.nIndex), c.nElse) << c.nIndex;
    EXPECT_EQ(CSprite::userEventIndex(c.nSlot), c.nIndex) << c.nSlot;
  }
  for (int32_t nSlot : {-1, 0, 3, 8, 17, 24, 39, 46}) EXPECT_EQ(CSprite::userEventIndex(nSlot), -1) << nSlot;
}

TEST(UserEventNames, ListsAreCutAtSemicolonsWithSpacesTrimmedBeforeThemAndAtTheStart) {
  struct Case {
    const char *lpszList;
    Strings names;
  } cases[] = {
      {"open ; close;shut ", {"open", "close", "shut "}},
      {"  lone  ", {"lone  "}},
      {"a;;b; ;", {"a", "b"}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case &c : cases) {
    Strings names;
    forEachUserEventName(c.lpszList, [&](const char *lpszName) {
      names.push_back(lpszName);
      return false;
    });
    EXPECT_EQ(names, c.names) << (c.lpszList ? c.lpszList : "null");
  }
  // Only the first 511 characters are read: a name past them is not in the list.
  std::string list = std::string(508, 'x') + ";near;far";
  Strings names;
  forEachUserEventName(list.c_str(), [&](const char *lpszName) {
    names.push_back(lpszName);
    return false;
  });
  EXPECT_EQ(names, Strings({std::string(508, 'x'), "ne"}));
}

TEST(LuaLiteral, OutsideTextArrivesAsTheSameText) {
  struct Case {
    const char *lpszText;
    const char *lpszLiteral;
  } cases[] = {
      {"lamp", "\"lamp\""},
      {"", "\"\""},
      {nullptr, "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"two\nlines\r\tend", "\"two\\nlines\\r\\tend\""},
      {"bell\a1", "\"bell\\0071\""},
      {"\x7f", "\"\\127\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const Case &c : cases) EXPECT_EQ(luaStringLiteral(c.lpszText), c.lpszLiteral) << c.lpszLiteral;
  // Lua reads each literal back as the text.
  KLuaScript script;
  for (const Case &c : cases) {
    ASSERT_TRUE(script.execute(("got = " + luaStringLiteral(c.lpszText)).c_str(), false)) << c.lpszLiteral;
    EXPECT_EQ(script.getStringValue("got", "?"), std::string(c.lpszText ? c.lpszText : "")) << c.lpszLiteral;
  }
}

TEST_F(EventsTest, ABroadcastReachesWholeNamesOfAnyCaseTrailingSpacesKept) {
  writeScene("hallway", spriteSection(1, "door"));
  CScene *lpScene = show("hallway", 1);
  CSprite *lpDoor = sprite(lpScene, "door");
  player->setSpriteEventAction(lpDoor, 4, 8, "moved", "open ; close;shut ");
  struct Case {
    const char *lpszName;
    int32_t nReached;
  } cases[] = {{"open", 1}, {"CLOSE", 1}, {"SHUT ", 1}, {"shut", 0}, {"open ", 0}, {"clo", 0}};
  for (const Case &c : cases) {
    g_events.clear();
    EXPECT_EQ(player->broadcastUserEvent(c.lpszName), c.nReached) << c.lpszName;
    EXPECT_EQ(g_events, c.nReached ? Strings({"door: 8 moved"}) : Strings()) << c.lpszName;
  }
  EXPECT_EQ(lines("Game: door reacts to event"),
            Strings({"Game: door reacts to event \"open\"", "Game: door reacts to event \"close\"",
                     "Game: door reacts to event \"shut \""}));
}

TEST_F(EventsTest, AConditionChoosesTheMainOrTheElseAction) {
  std::string longFalse;
  while (longFalse.size() < 240) longFalse += "1 == 1 and ";
  longFalse += "1 == 2";
  ASSERT_GE(longFalse.size(), 245u);
  struct Case {
    std::string condition;
    bool bElseAction;  // the else slot has an action
    Strings events;
    bool bResult;
    const char *lpszLine;
  } cases[] = {
      {"false", true, {"gate: 8 else"}, true, "Game: condition is false: false"},
      {"false", false, {}, false, "Game: condition is false: false"},
      {"1 < 2", true, {"gate: 8 main"}, true, "Game: condition is true: 1 < 2"},
      // A condition Lua cannot read leaves the result at -1: the main action runs.
      {"1 +", true, {"gate: 8 main"}, true, "Game: condition is true: 1 +"},
      // Long conditions are read whole, not cut into a syntax error.
      {longFalse, true, {"gate: 8 else"}, true, nullptr},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "cond" + std::to_string(n++);
    std::string keys = "eventaction5type=8\neventaction5param=main\nusereventname=ring\nusereventcondition=" + c.condition + "\n";
    if (c.bElseAction) keys += "eventaction25type=8\neventaction25param=else\n";
    writeScene(name, spriteSection(1, "gate", keys));
    CScene *lpScene = show(name.c_str(), 2);
    CSprite *lpGate = sprite(lpScene, "gate");
    attach(lpGate, 0, 0, 10, 10);
    g_events.clear();
    log->take();
    EXPECT_EQ(player->runSpriteEvent(lpGate, 4), c.bResult) << c.condition;
    EXPECT_EQ(g_events, c.events) << c.condition;
    if (c.lpszLine) {
      EXPECT_EQ(log->take(), Strings({c.lpszLine})) << c.condition;
    }
    EXPECT_EQ(player->_nResultValue, c.condition == "1 +" ? -1 : c.events == Strings({"gate: 8 main"}) ? 1 : 0);
    hide(lpScene);
  }
  EXPECT_EQ(log->count("Game: condition is false: " + longFalse), 1);
}

TEST_F(EventsTest, BroadcastsAreKeptForScenesOutOfTheirLayers) {
  writeScene("lobby", spriteSection(1, "bell", "eventaction5type=8\neventaction5param=lobby\nusereventname=broadcast:door\n"));
  writeScene("cellar", spriteSection(1, "bell", "eventaction5type=8\neventaction5param=cellar\nusereventname=broadcast:door\n"));
  writeScene("attic", spriteSection(1, "bell", "eventaction5type=8\neventaction5param=attic\nusereventname=Broadcast:Door\n"));
  CScene *lpLobby = show("lobby", 1);
  hide(lpLobby);  // its state stays; the scene is out of its layer
  CScene *lpAttic = show("attic", 2);
  EXPECT_EQ(player->broadcastUserEvent("broadcast:door"), 1);  // the attic, shown
  EXPECT_EQ(player->broadcastUserEvent("BROADCAST:DOOR"), 1);
  EXPECT_EQ(g_events, Strings({"bell: 8 attic", "bell: 8 attic"}));
  CSceneState *lpLobbyState = player->findSceneState("lobby");
  ASSERT_NE(lpLobbyState, nullptr);
  EXPECT_EQ(lpLobbyState->storedEvents.getCount(), 2);  // duplicates kept, in order
  EXPECT_EQ(lpAttic->lpSceneState->storedEvents.getCount(), 0);
  ASSERT_EQ(player->_storedEvents.getCount(), 1);  // once globally
  EXPECT_STREQ(player->_storedEvents.getHead()->szName, "broadcast:door");
  EXPECT_EQ(player->findSceneState("cellar"), nullptr);

  // Each scene gets its events when it enters; the attic's listener is not run again.
  g_events.clear();
  show("cellar", 3);
  EXPECT_EQ(g_events, Strings({"bell: 8 cellar"}));
  g_events.clear();
  show("lobby", 1);
  EXPECT_EQ(g_events, Strings({"bell: 8 lobby", "bell: 8 lobby"}));
  EXPECT_EQ(lpLobbyState->storedEvents.getCount(), 0);
  // Each stored name as broadcast; the event keeps the name of its first listener.
  EXPECT_EQ(lines("Game: forward"),
            Strings({"Game: forward broadcast:door", "Game: forward broadcast:door", "Game: forward BROADCAST:DOOR"}));
  EXPECT_EQ(log->count("Game: bell reacts to forwarded event \"Broadcast:Door\""), 3);
}

TEST_F(EventsTest, ListenersComeAndGoWithTheirSprites) {
  writeScene("porch", spriteSection(1, "first", "eventaction5type=8\nusereventname=knock\neventaction17type=8\n") +
                          spriteSection(2, "second", "eventaction6type=8\nusereventname2=knock;ring\n") +
                          spriteSection(3, "quiet", "eventaction25type=8\nusereventname=knock\n"));  // an else action only
  CScene *lpPorch = show("porch", 1);
  CSprite *lpFirst = sprite(lpPorch, "first"), *lpSecond = sprite(lpPorch, "second");
  EXPECT_EQ(listenerCount(player, "knock"), 2);
  EXPECT_EQ(listenerCount(player, "ring"), 1);
  EXPECT_EQ(player->_downElsewhereListeners.getCount(), 1);

  player->unregisterSpriteListeners(lpSecond);
  EXPECT_EQ(listenerCount(player, "knock"), 1);
  EXPECT_EQ(listenerCount(player, "ring"), 0);
  EXPECT_EQ(player->_userEvents.getCount(), 1);  // the last listener took "ring" with it
  player->registerSpriteListeners(lpSecond);
  EXPECT_EQ(listenerCount(player, "ring"), 1);

  // A slot changed at run time listens under its new names, and an emptied slot under none.
  player->setSpriteEventAction(lpSecond, 5, 8, "p", "bell");
  EXPECT_EQ(listenerCount(player, "ring"), 0);
  EXPECT_EQ(listenerCount(player, "bell"), 1);
  player->setSpriteEventAction(lpSecond, 5, 0, nullptr, "bell");
  EXPECT_EQ(listenerCount(player, "bell"), 0);
  EXPECT_EQ(player->broadcastUserEvent("bell"), 0);
  // Slots outside the 46 are refused, whatever a save file says.
  for (int32_t nSlot : {-1, 46, 1000}) player->setSpriteEventAction(lpFirst, nSlot, 8, "x", "y");
  EXPECT_EQ(listenerCount(player, "y"), 0);

  // An elsewhere slot emptied after registering still takes its listener away.
  player->setSpriteEventAction(lpFirst, 16, 0, nullptr, nullptr);
  player->unregisterSpriteListeners(lpFirst);
  EXPECT_EQ(player->_downElsewhereListeners.getCount(), 0);
  hide(lpPorch);
  EXPECT_EQ(player->_userEvents.getCount(), 0);
}

TEST_F(EventsTest, ABroadcastSkipsWhatItsListenersTakeAway) {
  // The handler's sprite listens first; what it does reaches the rest.
  writeScene("stage", spriteSection(1, "screen") +
                          spriteSection(2, "actor", "eventaction5type=8\neventaction5param=acted\nusereventname=cue\n"));
  writeScene("wings", spriteSection(1, "stagehand", "eventaction5type=8\neventaction5param=moved\nusereventname=cue\n"));
  CScene *lpStage = player->requestScene("stage");
  player->finishSceneLoad(lpStage);
  CSprite *lpScreen = sprite(lpStage, "screen");
  RecordingDisplayHandler *lpHandler = new RecordingDisplayHandler(KUIElement::getRootElement());
  static const char *const kListened[] = {"cue", nullptr};
  lpHandler->lpListened = kListened;
  player->insertScene(lpStage, 1, true);
  strcpy(player->_szLayerScene[1], "stage");
  // Inserting builds the sprites' own elements, none with a handler: the
  // recording handler takes the screen's, which then listens before the actor.
  CSprite *lpActor = sprite(lpStage, "actor");
  player->unregisterSpriteListeners(lpActor);
  lpScreen->lpDisplayHandler = lpHandler;
  player->registerSpriteListeners(lpScreen);
  player->registerSpriteListeners(lpActor);
  CScene *lpWings = show("wings", 2);
  EXPECT_EQ(listenerCount(player, "cue"), 3);

  lpHandler->onEvent = [&] {
    player->unregisterSpriteListeners(lpActor);
    player->unregisterSpriteListeners(lpScreen);
    hide(lpWings);  // the last listener goes: the event being walked is deleted
    player->unloadScene(lpWings);
    delete lpWings;
    player->_szLayerScene[2][0] = 0;
  };
  EXPECT_EQ(player->broadcastUserEvent("cue"), 1);
  EXPECT_EQ(g_events, Strings({"handler event cue"}));
  EXPECT_EQ(player->_userEvents.getCount(), 0);
  EXPECT_EQ(player->_retiredEvents.getCount(), 0);  // freed when the walk ended
  EXPECT_EQ(player->_retiredListeners.getCount(), 0);
  lpScreen->lpDisplayHandler = nullptr;
  delete lpHandler;
}

TEST_F(EventsTest, TheLinesNeedTheActionLog) {
  writeScene("study", spriteSection(1, "clock", "eventaction5type=8\nusereventname=tick\nusereventcondition=true\n"));
  CScene *lpStudy = show("study", 1);
  attach(sprite(lpStudy, "clock"), 0, 0, 10, 10);
  for (bool bLog : {true, false}) {
    player->_bActionLog = bLog;
    LogCapture capture;
    EXPECT_EQ(player->broadcastUserEvent("tick"), 1);
    player->forwardStoredEvent(lpStudy, "tick");
    Strings expected = {"Game: broadcast tick", "Game: clock reacts to event \"tick\"", "Game: condition is true: true",
                        "Game: forward tick", "Game: clock reacts to forwarded event \"tick\"",
                        "Game: condition is true: true"};
    EXPECT_EQ(capture.entries(), bLog ? expected : Strings()) << bLog;
  }
}

TEST_F(EventsTest, SettingsAndLoadedScenesAnnounceThemselves) {
  writeScene("radio", spriteSection(1, "dial", "eventaction5type=8\nusereventname=setting:musicvolume;setting:fullscreen\n"));
  show("radio", 1);
  struct Case {
    const char *lpszKey, *lpszValue;
    bool bToggles;
    int32_t nAnnounced;
  } cases[] = {
      {"MUSICVOLUME", "055", true, 1},  // stored as 55: a change
      {"musicvolume", "55", true, 0},   // the same value
      {"fullscreen", "1", false, 0},    // the window refused: nothing stored
      {"fullscreen", "1", true, 1},
  };
  for (const Case &c : cases) {
    g_windowScript.bToggles = c.bToggles;
    g_events.clear();
    player->writeSetting(c.lpszKey, c.lpszValue);
    EXPECT_EQ((int32_t)g_events.size(), c.nAnnounced) << c.lpszKey << "=" << c.lpszValue;
  }
  EXPECT_EQ(log->count("Game: broadcast setting:musicvolume"), 1);
  EXPECT_EQ(log->count("Game: broadcast setting:fullscreen"), 1);
  // A scene already loaded is not queued, so it never announces a load.
  player->addSceneToLoadQueue("radio", 3);
  player->updateLoadQueue();
  EXPECT_EQ(log->count("Game: broadcast sceneloaded:"), 0);
}

TEST_F(EventsTest, DeferredDeletionsWaitForTheOutermostLevel) {
  // Nothing happens at depth 0.
  player->endDeferredDeletes();
  EXPECT_EQ(player->_nSpriteProcessingDepth, 0);

  log->take();
  const char *kNames[] = {"ember", "ash"};
  for (const char *lpszName : kNames) {
    CSprite *lpSprite = new CSprite();
    strcpy(lpSprite->szName, lpszName);
    lpSprite->lpState = new CSpriteState();  // with its one anchor offset
    lpSprite->lpContainer = new KUIElement(KUIElement::getRootElement());
    player->_deferredDeletes.addToTail(lpSprite);
  }
  player->_nSpriteProcessingDepth = 2;
  player->endDeferredDeletes();
  EXPECT_EQ(player->_nSpriteProcessingDepth, 1);
  EXPECT_EQ(player->_deferredDeletes.getCount(), 2);
  EXPECT_TRUE(lines("Game: ember").empty());
  player->endDeferredDeletes();
  EXPECT_EQ(player->_nSpriteProcessingDepth, 0);
  EXPECT_EQ(player->_deferredDeletes.getCount(), 0);
  EXPECT_EQ(log->take(), Strings({"Game: ember: deferred delete", "Game: ash: deferred delete"}));
  // Whatever is left, no leak: the sanitizer's leak check covers the states and elements.
}

}  // namespace
