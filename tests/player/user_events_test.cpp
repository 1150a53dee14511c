// User events on a started player with real Lua: name lists, conditions and
// their else actions, broadcasts kept for scenes out of their layers,
// listeners that come and go (also from inside a broadcast), the settings'
// and loader's events, what a sprite's first update runs (its "setting:"
// listeners, its cursor roles), input only while a sprite is dragged, the
// deferred deletions and the Lua literal.
#include <string.h>

#include <string>
#include <vector>

#include "player/CLuaLiteral.h"
#include "script/KLuaScript.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CUserEvent.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CSpriteHandle.h"
#include "tests/player/event_test_support.h"
#include "ui/KUIElement.h"

namespace {

using Strings = std::vector<std::string>;

// A sprite of brush 10 with these extra keys.
std::string spriteSection(int n, const std::string &name, const std::string &keys = "") {
  return "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nname=" + name + "\n" + keys;
}

int32_t listenerCount(CPlayer *lpPlayer, const char *lpszEvent) {
  for (CUserEvent *lpEvent = lpPlayer->userEvents().firstUserEvent(); lpEvent;
       lpEvent = KList<CUserEvent>::next(lpEvent)) {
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
  ASSERT_EQ(player->persistentState().storedEventCount(), 1);  // once globally
  EXPECT_STREQ(player->persistentState().firstStoredEvent()->szName, "broadcast:door");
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

// A script broadcasting every frame keeps no more broadcasts for a scene out
// of its layer, nor names for the states still to come, than a state may
// keep; the list says so once as it fills, and the scene gets what was kept.
TEST_F(EventsTest, BroadcastsKeptForAnAbsentSceneAreBounded) {
  writeScene("lobby", spriteSection(1, "bell", "eventaction5type=8\neventaction5param=lobby\nusereventname=broadcast:door\n"));
  hide(show("lobby", 1));
  const int32_t kMost = CSCENESTATE_MAXSTOREDEVENTS;
  for (int32_t i = 0; i < 2 * kMost; i++) player->broadcastUserEvent("broadcast:door");
  for (int32_t i = 0; i < 2 * kMost; i++) player->broadcastUserEvent(("broadcast:knock" + std::to_string(i)).c_str());
  CSceneState *lpLobbyState = player->findSceneState("lobby");
  ASSERT_NE(lpLobbyState, nullptr);
  EXPECT_EQ(lpLobbyState->storedEvents.getCount(), kMost);
  EXPECT_EQ(player->persistentState().storedEventCount(), kMost);
  EXPECT_EQ(log->count("Game: lobby keeps " + std::to_string(kMost) + " broadcasts until it is shown"), 1);

  g_events.clear();
  show("lobby", 1);
  EXPECT_EQ(g_events.size(), (size_t)kMost);
  EXPECT_EQ(lpLobbyState->storedEvents.getCount(), 0);
}

TEST_F(EventsTest, ListenersComeAndGoWithTheirSprites) {
  writeScene("porch", spriteSection(1, "first", "eventaction5type=8\nusereventname=knock\neventaction17type=8\n") +
                          spriteSection(2, "second", "eventaction6type=8\nusereventname2=knock;ring\n") +
                          spriteSection(3, "quiet", "eventaction25type=8\nusereventname=knock\n"));  // an else action only
  CScene *lpPorch = show("porch", 1);
  CSprite *lpFirst = sprite(lpPorch, "first"), *lpSecond = sprite(lpPorch, "second");
  EXPECT_EQ(listenerCount(player, "knock"), 2);
  EXPECT_EQ(listenerCount(player, "ring"), 1);
  EXPECT_EQ(player->userEvents().downElsewhereListeners().getCount(), 1);

  player->unregisterSpriteListeners(lpSecond);
  EXPECT_EQ(listenerCount(player, "knock"), 1);
  EXPECT_EQ(listenerCount(player, "ring"), 0);
  EXPECT_EQ(player->userEvents().userEventCount(), 1);  // the last listener took "ring" with it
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
  EXPECT_EQ(player->userEvents().downElsewhereListeners().getCount(), 0);
  hide(lpPorch);
  EXPECT_EQ(player->userEvents().userEventCount(), 0);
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
  player->persistentState().setLayerScene(1, "stage");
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
    player->persistentState().clearLayerScene(2);
  };
  EXPECT_EQ(player->broadcastUserEvent("cue"), 1);
  EXPECT_EQ(g_events, Strings({"handler event cue"}));
  EXPECT_EQ(player->userEvents().userEventCount(), 0);
  // Freed at once, under the walk: no listener lives outside the lists.
  EXPECT_EQ(CUserEventListener::liveCount(),
            (size_t)(player->userEvents().downElsewhereListeners().getCount() +
                     player->userEvents().upElsewhereListeners().getCount()));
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

TEST_F(EventsTest, ASpriteRunsItsSettingListenersOnItsFirstUpdateOnly) {
  // User event u sits in slot 4 + u, 14 + u or 30 + u (eventaction<slot + 1>),
  // its else action in slot 24 + u.
  struct Case {
    std::string keys;
    Strings events;  // the actions the first update ran
  } cases[] = {
      {"eventaction5type=8\neventaction5param=music\nusereventname=setting:musicvolume\n", {"s1: 8 music"}},
      // Anywhere in a name list, in user event order; other names stay quiet.
      {"eventaction42type=8\neventaction42param=late\nusereventname12=setting:sfxvolume\n"
       "eventaction20type=8\neventaction20param=open\nusereventname6=settings;open\n"
       "eventaction5type=8\neventaction5param=early\nusereventname=knock;setting:fullscreen\n",
       {"s2: 8 early", "s2: 8 late"}},
      // A slot without an action runs nothing, not even its else action.
      {"usereventname=setting:musicvolume\neventaction25type=8\neventaction25param=else\n", {}},
      // A false condition runs the else action.
      {"eventaction5type=8\neventaction5param=main\neventaction25type=8\neventaction25param=else\n"
       "usereventname=setting:musicvolume\nusereventcondition=1 == 2\n",
       {"s4: 8 else"}},
  };
  std::string sections;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    sections += spriteSection((int)i + 1, "s" + std::to_string(i + 1), cases[i].keys);
  writeScene("options", sections);
  // Inserting the scene gives every sprite its first update.
  CScene *lpScene = show("options", 1);
  Strings expected;
  for (const Case &c : cases) expected.insert(expected.end(), c.events.begin(), c.events.end());
  EXPECT_EQ(g_events, expected);

  for (const Case &c : cases) {
    std::string name = "s" + std::to_string(&c - cases + 1);
    CSprite *lpSprite = sprite(lpScene, name.c_str());
    EXPECT_FALSE(lpSprite->lpState->bFireSettingEvents) << name;
    g_events.clear();
    ASSERT_TRUE(player->updateSprite(lpSprite, 10, true, false)) << name;
    EXPECT_TRUE(g_events.empty()) << name;
    // A state brought back, or a slider built again, asks for them once more.
    lpSprite->lpState->bFireSettingEvents = 1;
    ASSERT_TRUE(player->updateSprite(lpSprite, 10, true, false)) << name;
    ASSERT_TRUE(player->updateSprite(lpSprite, 10, true, false)) << name;
    EXPECT_EQ(g_events, c.events) << name;
  }
}

TEST_F(EventsTest, TheFirstUpdateGivesBackTheCursorRolesItsStateRecords) {
  writeScene("desk", spriteSection(1, "arrow") + spriteSection(2, "hand"));
  CScene *lpScene = show("desk", 1);
  CSprite *lpArrow = sprite(lpScene, "arrow"), *lpHand = sprite(lpScene, "hand");
  attach(lpArrow, 0, 0, 10, 10);
  attach(lpHand, 0, 0, 10, 10);
  auto name = [](CSprite *lpSprite) { return std::string(lpSprite ? lpSprite->szName : "none"); };
  struct Case {
    bool bCursor, bSecondCursor, bTouch;
    const char *lpszCursor, *lpszSecondCursor;
  } cases[] = {
      {true, false, false, "arrow", "none"},
      {false, true, false, "none", "arrow"},
      {true, true, false, "arrow", "none"},  // the first role only
      {true, false, true, "none", "none"},   // touch mode has no cursor sprites
      {false, false, false, "none", "none"},
  };
  for (const Case &c : cases) {
    std::string label = std::to_string(&c - cases);
    player->setTouchMode(c.bTouch);
    CSpriteState *lpState = lpArrow->lpState;
    lpState->bIsCursor = c.bCursor;
    lpState->bIsSecondCursor = c.bSecondCursor;
    // Without the fire-setting-events byte the roles stay as they are.
    ASSERT_TRUE(player->updateSprite(lpArrow, 10, true, false)) << label;
    EXPECT_EQ(player->pointer().cursor(), nullptr) << label;
    EXPECT_EQ(player->pointer().secondCursor(), nullptr) << label;
    lpState->bFireSettingEvents = 1;
    ASSERT_TRUE(player->updateSprite(lpArrow, 10, true, false)) << label;
    EXPECT_EQ(name(player->pointer().cursor()), c.lpszCursor) << label;
    EXPECT_EQ(name(player->pointer().secondCursor()), c.lpszSecondCursor) << label;
    bool bTaken = player->pointer().cursor() || player->pointer().secondCursor();
    EXPECT_EQ(lpArrow->lpContainer->getParentElement() == player->layers().cursorContainer(), bTaken) << label;
    EXPECT_EQ(lpState->bFollowsPointer != 0, bTaken) << label;
    player->setTouchMode(false);
    player->setCursor(nullptr);
    player->setSecondCursor(nullptr);
    lpState->bIsCursor = lpState->bIsSecondCursor = 0;
  }
  // A recorded role takes over from the sprite that held it.
  player->setCursor(lpHand);
  lpArrow->lpState->bIsCursor = 1;
  lpArrow->lpState->bFireSettingEvents = 1;
  ASSERT_TRUE(player->updateSprite(lpArrow, 10, true, false));
  EXPECT_EQ(player->pointer().cursor(), lpArrow);
  EXPECT_FALSE(lpHand->lpState->bIsCursor);
  EXPECT_EQ(lpHand->lpContainer->getParentElement(), lpScene->lpContainer);
  player->setCursor(nullptr);
}

TEST_F(EventsTest, ASpriteEnabledOnlyWhileDraggingTakesInputWhileASpriteIsDragged) {
  writeScene("board", spriteSection(1, "slot") + spriteSection(2, "chip"));
  CScene *lpScene = show("board", 1);
  CSprite *lpSlot = sprite(lpScene, "slot"), *lpChip = sprite(lpScene, "chip");
  attach(lpSlot, 100, 100, 50, 50);
  attach(lpChip, 300, 300, 20, 20);
  CSpriteState *lpState = lpSlot->lpState;
  KUIElement *lpElement = lpSlot->lpContainer;
  // The input of a sprite: a clickable key, not following the pointer,
  // playing, and a drag under way when it asks for one.
  struct Case {
    bool bClickable, bFollows, bPlaying, bOnlyWhileDragging, bDragPending, bEnabled;
  } cases[] = {
      {true, false, true, false, false, true},  {true, false, true, true, false, false},
      {true, false, true, true, true, true},     {false, false, true, true, true, false},
      {true, true, true, true, true, false},    {true, false, false, true, true, false},
      {true, false, true, false, true, true},
  };
  for (const Case &c : cases) {
    std::string label = std::to_string(&c - cases);
    lpSlot->lpKeys[0].bClickable = c.bClickable;
    lpState->bFollowsPointer = c.bFollows;
    lpState->nPlayMode = c.bPlaying ? 1 : 0;
    lpState->bEnabledOnlyWhileDragging = c.bOnlyWhileDragging;
    player->pointer().setDragPending(c.bDragPending);
    ASSERT_TRUE(player->updateSprite(lpSlot, 10, true, false)) << label;
    EXPECT_EQ(lpElement->getState() != K_UIELEMENT_DISABLED, c.bEnabled) << label;
  }
  lpSlot->lpKeys[0].bClickable = 1;
  lpState->bFollowsPointer = lpState->fOffsetX = lpState->fOffsetY = 0;
  lpState->nPlayMode = 1;
  lpState->bEnabledOnlyWhileDragging = 1;

  // Through frames: input while the chip is dragged, none once it is let go
  // and the frame has seen that no drag is left.
  player->pointer().setDragPending(false);
  player->tick(10);
  EXPECT_EQ(lpElement->getState(), K_UIELEMENT_DISABLED);
  log->take();
  player->dragSprite(lpChip, "chip");
  ASSERT_TRUE(player->pointer().dragPending());
  player->tick(10);
  EXPECT_NE(lpElement->getState(), K_UIELEMENT_DISABLED);
  player->releaseDraggedSprites(true, false, nullptr);
  player->tick(10);
  EXPECT_FALSE(player->pointer().dragPending());
  player->tick(10);
  EXPECT_EQ(lpElement->getState(), K_UIELEMENT_DISABLED);
  EXPECT_EQ(lines("Game: enable slot"), Strings({"Game: enable slot"}));
  EXPECT_EQ(lines("Game: disable slot"), Strings({"Game: disable slot"}));
}

TEST_F(EventsTest, DeferredDeletionsWaitForTheOutermostLevel) {
  // Nothing happens with nothing waiting.
  player->freeLeftSprites();
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 0);

  log->take();
  const char *kNames[] = {"ember", "ash"};
  std::vector<CSpriteHandle> handles;
  std::vector<CSprite *> sprites;
  for (const char *lpszName : kNames) {
    CSprite *lpSprite = new CSprite();
    strcpy(lpSprite->szName, lpszName);
    lpSprite->lpState = new CSpriteState();  // with its one anchor offset
    lpSprite->lpContainer = new KUIElement(KUIElement::getRootElement());
    lpSprite->lpContainer->setName(lpszName);
    lpSprite->bDeletedInDrop = 1;
    handles.emplace_back(lpSprite);
    sprites.push_back(lpSprite);
    player->freeSpriteLater(lpSprite);
  }
  // Out of reach at once, its elements gone, its memory kept until the free point.
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 2);
  for (size_t i = 0; i < handles.size(); i++) {
    EXPECT_EQ(handles[i].get(), nullptr) << kNames[i];
    EXPECT_EQ(sprites[i]->lpContainer, nullptr) << kNames[i];
    EXPECT_EQ(KUIElement::getElementByName(kNames[i]), nullptr) << kNames[i];
  }
  EXPECT_TRUE(lines("Game: ember").empty());
  player->freeLeftSprites();
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 0);
  EXPECT_EQ(log->take(), Strings({"Game: ember: deferred delete", "Game: ash: deferred delete"}));
  // Whatever is left, no leak: the sanitizer's leak check covers the states and elements.
}

TEST_F(EventsTest, AKeptCopyTakenAwayWithItsSceneStateStopsListening) {
  // A kept copy listening to a drop, then the three ways its scene's state
  // goes while the scene stays in its layer: the reset-scene action, F11 and
  // F10. The next broadcast reaches the sprites still there, never the copy.
  const int32_t kVkF1 = 0x70;
  writeScene("attic", spriteSection(1, "trunk", "usereventname=drop:key\neventaction5type=8\neventaction5param=opened\n"));
  CScene *lpAttic = show("attic", 1);
  auto press = [&](int32_t nKey) {
    input.pointer.keysDown = {};
    player->handleFunctionKeys();
    input.pointer.keysDown = {nKey};
    player->handleFunctionKeys();
    input.pointer.keysDown = {};
  };
  press(kVkF1 + 8);  // a save without the copy, for F10
  const char *const kWays[] = {"reset-scene action", "F11", "F10"};
  for (const char *lpszWay : kWays) {
    CSprite *lpCopy = player->copySpriteWithNewId(sprite(lpAttic, "trunk"), nullptr, true, "kept", 0, nullptr);
    ASSERT_NE(lpCopy, nullptr) << lpszWay;
    ASSERT_NE(lpCopy->lpContainer, nullptr) << lpszWay;
    CSpriteHandle copy(lpCopy);
    g_events.clear();
    EXPECT_EQ(player->broadcastUserEvent("drop:key"), 2) << lpszWay;
    EXPECT_EQ(g_events, Strings({"trunk: 8 opened", "kept: 8 opened"})) << lpszWay;
    player->pointer().forgetRoles();
    player->setCursor(lpCopy);
    if (!strcmp(lpszWay, "F11")) press(kVkF1 + 10);
    else if (!strcmp(lpszWay, "F10")) press(kVkF1 + 9);
    else player->resetScene(lpAttic, lpAttic->lpSceneState);
    EXPECT_EQ(copy.get(), nullptr) << lpszWay;
    EXPECT_EQ(player->pointer().cursorSerial(), 0u) << lpszWay;  // cleared, not only dead
    ASSERT_EQ(lpAttic->nLoadState.load(), CSCENE_INSERTED) << lpszWay;
    g_events.clear();
    EXPECT_EQ(player->broadcastUserEvent("drop:key"), 1) << lpszWay;
    EXPECT_EQ(g_events, Strings({"trunk: 8 opened"})) << lpszWay;
    EXPECT_EQ(listenerCount(player, "drop:key"), 1) << lpszWay;
  }
  hide(lpAttic);
}

TEST_F(EventsTest, SpritesOfAnotherSceneInsideALeavingSceneAreCarriedOut) {
  // A sprite of the scene file and a kept copy whose deletion waits for a
  // drop to end, both of another scene, placed inside the leaving scene's
  // elements: neither keeps an element freed with it.
  writeScene("landing", spriteSection(1, "rug"));
  writeScene("garret", spriteSection(1, "bat") + spriteSection(2, "moth"));
  CScene *lpHall = show("landing", 1), *lpGarret = show("garret", 2);
  CSprite *lpBat = sprite(lpGarret, "bat");
  KUIElement *lpRug = sprite(lpHall, "rug")->lpContainer;
  ASSERT_NE(lpRug, nullptr);
  CSprite *lpCopy = player->copySpriteWithNewId(sprite(lpGarret, "moth"), nullptr, true, "moth2", 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  KUIElement *lpCopyContainer = lpCopy->lpContainer;
  lpBat->lpContainer->setParentElement(lpRug);
  lpCopyContainer->setParentElement(lpRug);
  CSpriteHandle copy(lpCopy);
  hide(lpHall);
  EXPECT_EQ(lpBat->lpContainer->getParentElement(), lpGarret->lpContainer);
  // The copy is deleted, its elements with it; it waits to be freed.
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 1);
  player->freeLeftSprites();
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 0);
  EXPECT_TRUE(player->updateScene(lpGarret, 20));
  hide(lpGarret);
}

}  // namespace
