// The action language on the started player: each action type's effect and
// its exact log line, from parameters as scene files write them.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/KRandom.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSpriteActions.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "tests/player/sprite_action_support.h"
#include "ui/KUIElement.h"

namespace {

// Seven keys 100 ms apart; key 2's first action records its arrival.
const char kSevenKeys[] =
    "brush=10\nkeys=7\nkey2time=100\nkey3time=200\nkey4time=300\nkey5time=400\nkey6time=500\nkey7time=600\n"
    "key2actiontype=8\nkey2actionparam=record('key 2')\nnoautoplaykeys=1\n";

class Actions : public SpriteActionsTest {
protected:
  // The scene "acts" shown, with the files of a scene "other" beside it: its
  // sprite s1, which acts on the other, or null.
  CSprite *actingSpriteBesideOther() {
    CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys), kPlainBrush);
    writeGameFile("data/scenes/other.ini", "[scene]\nstreambackground=1\n");
    writeGameFile("data/brushes/objects.ini", "[brush1]\nid=1\n");
    return sprite(lpScene, "s1");
  }
};

TEST_F(Actions, KeyActionsMoveTheClockAndTargetAndLogWhatTheyDid) {
  CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys), kPlainBrush);
  CSprite *lpSprite = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSprite && lpSprite->lpState);
  CSpriteState *lpState = lpSprite->lpState;
  lpState->nPlayMode = 1;  // enabled once, before the cases
  player->updateSprite(lpSprite, 0, false, false);
  struct Case {
    int32_t nType;
    const char *lpszParam;
    double fClock, fTarget;  // before
    int32_t nOffset;
    bool bKeyActions;         // run from a key action
    double fWantClock, fWantTarget;
    const char *lpszLine;     // "" when nothing is logged
  };
  const Case cases[] = {
      {1, "3", 50, -1, 0, false, 50, 200, "Game: s1: go to key 3"},  // from the clock to key 3
      {1, "2,5", 350, -1, 0, false, 100, 400, "Game: s1: go from key 2 to key 5"},
      {1, "2,0", 350, 200, 0, false, 100, -1, "Game: s1: go from key 2 to key 0"},  // then freely
      {1, "-3,4", 0, -1, 0, false, 200, 300, "Game: s1: go from key 3 to key 4"},
      {1, "8", 50, -1, 0, false, 50, -1, ""},
      {1, "0", 50, -1, 0, false, 50, -1, ""},
      {1, "2,8", 50, -1, 0, false, 50, -1, ""},
      {1, "x", 50, -1, 0, false, 50, -1, ""},
      {2, "4", 50, -1, 0, false, 300, 300, "Game: s1: cut to key 4"},
      {2, "7x", 50, -1, 0, false, 600, 600, "Game: s1: cut to key 7"},  // atol's leading digits
      {2, "99999999999999999999", 50, -1, 0, false, 50, -1, ""},
      {4, "", 150, -1, 0, false, 150, 200, "Game: s1: go to next key (3)"},
      {4, "", 150, 300, 0, false, 150, 400, "Game: s1: go to next key (5)"},  // from the target
      {4, "", 150, 300, 0, true, 150, 200, "Game: s1: go to next key (3)"},   // a key action: the clock
      {4, "", 600, -1, 0, false, 600, -1, ""},
      {7, "", 250, -1, 0, false, 250, 100, "Game: s1: go to prev key (2)"},
      {7, "", 50, -1, 0, false, 50, -1, ""},
      {29, "", 100, -1, 3, false, 500, 500, "Game: s1: cut to next key (3)"},  // the offset is added
      {30, "", 300, -1, 0, false, 200, 200, "Game: s1: cut to prev key (3)"},
      {30, "", 50, -1, 0, false, 50, -1, ""},
      {6, "", 120, 400, 0, false, 120, 120, "Game: s1: stop"},
      {0, "3", 50, -1, 0, false, 50, -1, ""},
      {35, "3", 50, -1, 0, false, 50, -1, ""},
      {26, "2,9", 50, -1, 0, false, 50, -1, ""},
      {26, "3", 50, -1, 0, false, 50, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.nType) + " '" + c.lpszParam + "'");
    lpState->fClock = c.fClock;
    lpState->fTargetTime = c.fTarget;
    lpState->nKeyOffset = c.nOffset;
    lpState->nPlayMode = 1;
    lpState->nCurrentKey = lpSprite->findKeyAtTime(c.fClock, false);
    g_recorded.clear();
    log->take();
    act(lpSprite, c.nType, c.lpszParam, c.bKeyActions);
    EXPECT_EQ(lpState->fClock, c.fWantClock);
    EXPECT_EQ(lpState->fTargetTime, c.fWantTarget);
    std::vector<std::string> logged = log->take();
    if (c.lpszLine[0]) {
      EXPECT_EQ(logged, std::vector<std::string>({c.lpszLine}));
    } else {
      EXPECT_TRUE(logged.empty()) << logged[0];
    }
    // A jump to key 2 makes it current without running its actions again.
    EXPECT_TRUE(g_recorded.empty());
  }
  lpState->nKeyOffset = 0;
  lpState->fClock = 350;
  act(lpSprite, 1, "2,5");
  EXPECT_EQ(lpState->nCurrentKey, 1);
  act(lpSprite, 9, "3");
  EXPECT_EQ(lpState->nKeyOffset, 3);
  EXPECT_EQ(lines("Game: s1: set key offset").back(), "Game: s1: set key offset to 3");
}

TEST_F(Actions, AKeysJumpRunsTheSecondActionOfTheKeyItJumpedTo) {
  show("acts",
       spriteSection(1, "1",
                     "brush=10\nkeys=3\nkey2time=100\nkey3time=200\n"
                     "key1actiontype=1\nkey1actionparam=3,0\nkey1action2type=8\nkey1action2param=record('own second')\n"
                     "key3actiontype=8\nkey3actionparam=record('key 3 first')\n"
                     "key3action2type=8\nkey3action2param=record('key 3 second')\n"),
       kPlainBrush);
  // The scene's first update ran key 1 as it was inserted.
  EXPECT_EQ(g_recorded, std::vector<std::string>({"key 3 second"}));
  EXPECT_EQ(lines("Game: s1: go from"), std::vector<std::string>({"Game: s1: go from key 3 to key 0"}));
}

TEST_F(Actions, ARandomCutPicksBetweenItsKeysEitherWayRound) {
  CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys), kPlainBrush);
  CSprite *lpSprite = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSprite);
  for (uint32_t nSeed : {1u, 2u, 3u, 4u, 5u}) {
    KRandom::seed(nSeed);
    int32_t nWant = 2 + (int32_t)(KRandom::nextU32() % 3);
    KRandom::seed(nSeed);
    log->take();
    act(lpSprite, 26, "4,2");
    EXPECT_EQ(lines("Game: s1: cut"), std::vector<std::string>({"Game: s1: cut to random key 2..4, selected key " +
                                                                std::to_string(nWant)}));
    EXPECT_EQ(lpSprite->lpState->fClock, 100.0 * (nWant - 1));
  }
  act(lpSprite, 26, "5,5");
  EXPECT_EQ(lpSprite->lpState->fClock, 400);
}

TEST_F(Actions, SceneSwitchesTakeTheirFadeAfterTheFinalComma) {
  CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys), kPlainBrush);
  CSprite *lpSprite = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSprite);
  CSceneState *lpState = lpScene->lpSceneState;
  struct Case {
    int32_t nType;
    const char *lpszParam, *lpszTarget;
    double fFade;
  };
  const Case cases[] = {
      {3, "kitchen,0", "kitchen", 1}, {3, "attic,-5", "attic", 500}, {3, "cellar", "cellar", 500},
      {3, "odd,name,250", "odd,name", 250}, {31, "garden", "garden", -1},
  };
  for (const Case &c : cases) {
    log->take();
    act(lpSprite, c.nType, c.lpszParam);
    EXPECT_STREQ(lpState->szPendingTarget, c.lpszTarget);
    EXPECT_EQ(lpState->fFadeTime, c.fFade) << c.lpszParam;
    std::string want = std::string("Game: s1: ") + (c.nType == 3 ? "switch" : "cut") + " to scene '" + c.lpszTarget + "'";
    EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({want}));
    log->take();
  }
  // An empty name switches nowhere.
  act(lpSprite, 3, "");
  act(lpSprite, 31, "");
  EXPECT_STREQ(lpState->szPendingTarget, "garden");
}

TEST_F(Actions, ScenesAreQueuedShownAndClosed) {
  CSprite *lpSprite = actingSpriteBesideOther();
  ASSERT_TRUE(lpSprite);
  act(lpSprite, 13, "kitchen:2");
  act(lpSprite, 13, "attic:50");  // no such layer: loaded only
  act(lpSprite, 13, "");
  ASSERT_EQ(player->scenes().queuedLoadCount(), 2);
  EXPECT_STREQ(player->scenes().firstQueuedLoad()->szName, "kitchen");
  EXPECT_EQ(player->scenes().firstQueuedLoad()->nTargetLayer, 2);
  EXPECT_EQ(player->scenes().lastQueuedLoad()->nTargetLayer, -1);

  act(lpSprite, 15, "other:9");
  EXPECT_EQ(lines("Game: s1: no layer"), std::vector<std::string>({"Game: s1: no layer 9 to show scene 'other' in"}));
  act(lpSprite, 15, "other");  // the layer above the acting scene's
  CScene *lpOther = player->findScene("other");
  ASSERT_NE(lpOther, nullptr);
  EXPECT_EQ(lpOther->nLayer, 2);
  act(lpSprite, 14, "other");
  ASSERT_NE(lpOther->lpSceneState, nullptr);
  EXPECT_TRUE(lpOther->lpSceneState->bCloseRequested);
}

// A close naming a scene that its loader thread still reads leaves it alone:
// the loader writes the scene until it is parsed. The case waits until the
// loader has written all of it, reading its load state without ordering
// (relaxed): nothing here orders the loader's writes before the close, so
// the race detector's build sees any read of the scene the close makes
// before its load state, in every run. The loader is started by the request
// itself, not by the queue, whose walk reads the load state.
TEST_F(Actions, ACloseNamingASceneStillLoadingReadsNothingOfIt) {
  CSprite *lpSprite = actingSpriteBesideOther();
  ASSERT_TRUE(lpSprite);
  player->addSceneToLoadQueue("other", 2);
  CScene *lpOther = player->requestScene("other");
  ASSERT_NE(lpOther, nullptr);
  ASSERT_NE(lpOther->lpLoaderThread, nullptr);
  for (int i = 0; i < 60000 && lpOther->nLoadState.load(std::memory_order_relaxed) < CSCENE_PICTURES; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  act(lpSprite, 14, "other");
  // Shown in its layer once the queue joins its loader, with no close.
  for (int i = 0; i < 60000 && lpOther->nLoadState.load() != CSCENE_INSERTED; i++) {
    player->updateLoadQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(lpOther->nLoadState.load(), CSCENE_INSERTED);
  EXPECT_FALSE(lpOther->lpSceneState->bCloseRequested);
}

TEST_F(Actions, SoundsClampTheirVolumeAndLongLoopingNamesDoNotPileUp) {
  CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys), kPlainBrush);
  CSprite *lpSprite = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSprite);
  log->take();
  act(lpSprite, 18, "door,250");
  act(lpSprite, 18, "door,-3");
  act(lpSprite, 18, "door");
  act(lpSprite, 18, "");
  act(lpSprite, 21, "rain,50,2");
  act(lpSprite, 21, "rain,300,-4");
  act(lpSprite, 21, "rain");
  act(lpSprite, 22, "");
  act(lpSprite, 22, "3");
  act(lpSprite, 16, "theme");
  EXPECT_STREQ(lpScene->lpSceneState->szMusic, "theme");
  act(lpSprite, 17, "");
  EXPECT_STREQ(lpScene->lpSceneState->szMusic, "");
  act(lpSprite, 23, "wind");
  EXPECT_STREQ(lpScene->lpSceneState->szAmbient, "wind");
  act(lpSprite, 24, "");
  EXPECT_STREQ(lpScene->lpSceneState->szAmbient, "");
  EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({
                                    "Game: s1: play sound door (once), volume 100",
                                    "Game: s1: play sound door (once), volume 0",
                                    "Game: s1: play sound door (once), volume 100",
                                    "Game: s1: stream sound rain, volume 50, index 2",
                                    "Game: s1: stream sound rain, volume 100, index 0",
                                    "Game: s1: stream sound rain, volume 100, index 0",
                                    "Game: s1: stop streamed sounds for index 3",
                                    "Game: s1: play music theme",
                                    "Game: s1: stop music",
                                    "Game: s1: play ambient wind",
                                    "Game: s1: stop ambient",
                                }));

  // A looping sound is recorded once, under its name cut to the record's 99
  // characters, however often it starts; stopping it drops the record.
  std::string longName(150, 'w');
  for (int i = 0; i < 3; i++) act(lpSprite, 19, (longName + ",40").c_str());
  act(lpSprite, 19, "door,70");
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"10 0 " + longName.substr(0, 99), "10 0 door"}));
  EXPECT_EQ(lines("Game: s1: play sound door (loop)"), std::vector<std::string>({"Game: s1: play sound door (loop), volume 70"}));
  act(lpSprite, 20, longName.c_str());
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"10 0 door"}));
  act(lpSprite, 20, "DOOR");
  EXPECT_TRUE(records(lpScene).empty());
  EXPECT_EQ(lines("Game: s1: stop sound"), std::vector<std::string>({"Game: s1: stop sound " + longName, "Game: s1: stop sound DOOR"}));
}

TEST_F(Actions, ScriptsBroadcastsAndTheEventSource) {
  CScene *lpScene = show("acts",
                         spriteSection(1, "1", kSevenKeys) +
                             spriteSection(2, "2", "brush=10\nusereventname=cue\neventaction5type=8\n"
                                                   "eventaction5param=record('heard')\n"),
                         kPlainBrush);
  CSprite *lpSprite = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSprite);
  log->take();
  act(lpSprite, 8, "record('x')");
  act(lpSprite, 5, "cue");
  EXPECT_EQ(g_recorded, std::vector<std::string>({"x", "heard"}));
  EXPECT_EQ(player->eventSourceSprite(), nullptr);
  EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({"Game: s1: execute script: record('x')",
                                                          "Game: s1: broadcast event 'cue'"}));
}

// A display handler that notes the drops accepted below it.
class AcceptingHandler : public CUIDisplayHandler {
public:
  explicit AcceptingHandler(KUIElement *lpParent) : CUIDisplayHandler(lpParent) {}
  void onDropAccepted(const char *lpszDropName, CSprite *lpAcceptingSprite) override {
    g_recorded.push_back(std::string("handler ") + lpszDropName + " by " + lpAcceptingSprite->szName);
  }
};

TEST_F(Actions, AnAcceptedDropTellsTheTargetTheSourceAndTheHandlerInOrder) {
  // The dropped sprite's brush name is outside text: it arrives as text.
  const char *kBrushName = "x\") os.exit(1) --";
  CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys) + spriteSection(2, "2", "brush=11\n"),
                         std::string(kPlainBrush) + "[brush3]\nid=11\nname=" + kBrushName + "\n",
                         "function onDropTargetAccepted(n) record('target ' .. n) end\n"
                         "function onDropSourceAccepted(n) record('source ' .. n) end\n");
  CSprite *lpTarget = sprite(lpScene, "s1"), *lpDropped = sprite(lpScene, "s2");
  ASSERT_TRUE(lpTarget && lpDropped && lpDropped->lpContainer);
  AcceptingHandler *lpHandler = new AcceptingHandler(lpScene->lpContainer);
  lpDropped->lpContainer->setParentElement(lpHandler);
  strcpy(lpDropped->lpState->szDropName, "key");
  act(lpTarget, 11, "");  // nothing is being dropped
  EXPECT_TRUE(g_recorded.empty());
  player->pointer().setDroppedSprite(lpDropped);
  act(lpTarget, 11, "");
  player->pointer().setDroppedSprite(nullptr);
  EXPECT_EQ(g_recorded, std::vector<std::string>({"target key", std::string("source ") + kBrushName, "handler key by s1"}));
  EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({std::string("Game: s1: accept drop of '") + kBrushName + "'"}));
}

TEST_F(Actions, CopiesLandOnTheActingSpritesKeyOrUnderThePointer) {
  CScene *lpScene = show("acts",
                         spriteSection(1, "1", "brush=10\nkeys=2\nkey1anchorx=300\nkey1anchory=200\nkey2time=100\n"
                                               "key2anchorx=400\nkey2anchory=250\nnoautoplaykeys=1\n") +
                             spriteSection(2, "2", "brush=10\nkey1anchorx=10\nkey1anchory=20\n"),
                         kPlainBrush);
  CSprite *lpActing = sprite(lpScene, "s1"), *lpSource = sprite(lpScene, "s2");
  ASSERT_TRUE(lpActing && lpSource);
  act(lpActing, 10, "nobody");
  lpActing->lpState->fClock = 100;  // on key 2
  player->updateSprite(lpActing, 0, false, false);
  act(lpActing, 10, "s2");
  CSprite *lpCopy = KList<CSprite>::next(lpSource);
  ASSERT_TRUE(lpCopy && lpCopy != lpSource);
  EXPECT_STREQ(lpCopy->szName, "s2");
  EXPECT_EQ(lpCopy->nKind, CSPRITE_KIND_TRANSIENT);
  // Its anchor (the image's pivot) shows where the acting sprite's key 2 is.
  ASSERT_NE(lpCopy->lpImage, nullptr);
  EXPECT_FLOAT_EQ(lpCopy->lpImage->getPositionX() + 16, 400);
  EXPECT_FLOAT_EQ(lpCopy->lpImage->getPositionY() + 16, 250);

  player->pointer().moveTo(120, 90);
  act(lpActing, 12, "s2");
  CSprite *lpUnder = KList<CSprite>::next(lpSource);
  ASSERT_TRUE(lpUnder && lpUnder != lpCopy);
  float fX, fY;
  lpUnder->lpImage->getAbsPosition(16, 16, fX, fY);
  EXPECT_NEAR(fX, 120, 0.01);
  EXPECT_NEAR(fY, 90, 0.01);
  EXPECT_EQ(lines("Game: s1: copy"), std::vector<std::string>({"Game: s1: copy sprite 's2'",
                                                               "Game: s1: copy sprite 's2' under pointer"}));
}

TEST_F(Actions, OrderActionsReplaceTheirRecordsAndDragTakesTheSprite) {
  CScene *lpScene = show("acts", spriteSection(1, "1", kSevenKeys) + spriteSection(2, "2", "brush=10\n"), kPlainBrush);
  CSprite *lpFirst = sprite(lpScene, "s1"), *lpSecond = sprite(lpScene, "s2");
  ASSERT_TRUE(lpFirst && lpSecond);
  act(lpFirst, 33, "");
  EXPECT_EQ(lpScene->lpContainer->getLastChildElement(), lpFirst->lpContainer);
  act(lpFirst, 34, "");
  EXPECT_EQ(lpScene->lpContainer->getFirstChildElement(), lpFirst->lpContainer);
  act(lpFirst, 33, "");
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"5 1 "}));
  act(lpSecond, 32, "");
  EXPECT_TRUE(lpSecond->lpState->bDragged);
  EXPECT_STREQ(lpSecond->lpState->szDropName, "s2");
  player->releaseDraggedSprites(true, false, nullptr);
}

// Every kind 1 to 34 has its row; what each parse reads from parameters as
// scene files write them, leniently.
TEST(ActionRows, EveryKindHasItsRowAndEachParseReadsItsParameters) {
  for (int32_t k = 1; k <= 34; k++) {
    const CSpriteActionRow *lpRow = findSpriteAction(k);
    ASSERT_NE(lpRow, nullptr) << k;
    EXPECT_EQ(lpRow->nKind, k);
  }
  for (int32_t k : {INT32_MIN, -1, 0, 35, INT32_MAX}) EXPECT_EQ(findSpriteAction(k), nullptr) << k;

  struct Case {
    int32_t nKind;
    const char *lpszParam;
    const char *lpszName;  // the name read
    int32_t n0, n1;
    bool bPair;
    double fFade;
  };
  const Case cases[] = {
      {1, "2,5", "", 2, 5, true, -1},
      {1, "-3,4", "", -3, 4, true, -1},
      {1, "7x", "", 7, 0, false, -1},
      {1, "2,", "", 2, 0, false, -1},  // no second number: one key
      {1, "", "", 0, 0, false, -1},
      {26, "99999999999999999999,1", "", INT32_MAX, 1, true, -1},
      {26, " 4 , 2", "", 4, 0, false, -1},  // the comma must follow the digits
      {2, "-99999999999999999999", "", INT32_MIN, 0, false, -1},
      {3, "odd,name,250", "odd,name", 0, 0, false, 250},
      {3, "cellar", "cellar", 0, 0, false, 500},
      {3, "kitchen,0", "kitchen", 0, 0, false, 1},
      {3, "attic,-5", "attic", 0, 0, false, 500},
      {31, "garden,200", "garden,200", 0, 0, false, -1},
      {13, "kitchen:2", "kitchen", 2, 0, false, -1},
      {15, "other", "other", -1, 0, false, -1},
      {15, "a:b:3", "a", 0, 0, false, -1},
      {18, "door,250", "door", 100, 0, false, -1},
      {19, "door,-3", "door", 0, 0, false, -1},
      {18, "door", "door", 100, 0, false, -1},
      {18, "a,b,40", "a,b", 40, 0, false, -1},
      {21, "rain,50,2", "rain", 50, 2, false, -1},
      {21, "rain,300,-4", "rain", 100, 0, false, -1},
      {21, "rain", "rain", 100, 0, false, -1},
      {21, "rain,x,3", "rain", 0, 3, false, -1},
      {20, "door,70", "door,70", 0, 0, false, -1},
      {22, "3", "", 3, 0, false, -1},
      {9, "-4", "", -4, 0, false, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.nKind) + " '" + c.lpszParam + "'");
    const CSpriteActionRow *lpRow = findSpriteAction(c.nKind);
    CSpriteActionArgs args = lpRow->parse(c.lpszParam);
    EXPECT_STREQ(args.lpszText, c.lpszParam);
    EXPECT_STREQ(args.szName, c.lpszName);
    EXPECT_EQ(args.n[0], c.n0);
    EXPECT_EQ(args.n[1], c.n1);
    EXPECT_EQ(args.bPair, c.bPair);
    EXPECT_EQ(args.fFade, c.fFade);
  }

  // Names are cut to their fields: scenes to 99 characters, sounds to 259.
  std::string longName(400, 'n');
  EXPECT_EQ(strlen(findSpriteAction(3)->parse(longName.c_str()).szName), 99u);
  EXPECT_EQ(strlen(findSpriteAction(13)->parse(longName.c_str()).szName), 99u);
  EXPECT_EQ(strlen(findSpriteAction(18)->parse(longName.c_str()).szName), 259u);
  EXPECT_EQ(strlen(findSpriteAction(20)->parse(longName.c_str()).szName), 259u);
  EXPECT_EQ(strlen(findSpriteAction(21)->parse(longName.c_str()).szName), 259u);
}

// The video actions on a video brush with no video the engine plays (the
// system's player shows it): a pause holds it once, a restart needs a video
// to rewind. A brush without video takes neither; none logs.
TEST_F(Actions, VideoActionsPauseAVideoBrushAndRestartOnlyAPlayedOne) {
  CScene *lpScene = show("acts", spriteSection(1, "1", "brush=10\n") + spriteSection(2, "2", "brush=11\n"),
                         std::string(kPlainBrush) + "[brush3]\nid=11\nframes=1\ntexsrcx2=32\ntexsrcy2=32\n");
  CSprite *lpFilm = sprite(lpScene, "s1"), *lpPlain = sprite(lpScene, "s2");
  ASSERT_TRUE(lpFilm && lpFilm->lpState && lpFilm->lpContainer && lpPlain && lpPlain->lpState);
  CBrush *lpFilmBrush = const_cast<CBrush *>(lpFilm->getBrush());
  ASSERT_TRUE(lpFilmBrush && lpFilmBrush != lpPlain->getBrush());
  lpFilmBrush->bVideo = 1;
  log->take();
  act(lpFilm, 28, "");
  EXPECT_EQ(lpFilm->lpState->bVideoPaused, 1);
  act(lpFilm, 27, "");  // no video to rewind: still paused
  EXPECT_EQ(lpFilm->lpState->bVideoPaused, 1);
  act(lpPlain, 28, "");
  act(lpPlain, 27, "");
  EXPECT_EQ(lpPlain->lpState->bVideoPaused, 0);
  EXPECT_TRUE(lines("Game: s").empty());
  lpFilmBrush->bVideo = 0;
}

}  // namespace
