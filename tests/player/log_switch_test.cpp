// The action log's switch (F2) over the lines of play that are no errors: a
// drop, a hover, the mini-game's entry, an achievement, a score, a save of a
// table holding a function and a scene kept in use write their line once with
// the switch on and nothing with it off.
#include <time.h>
#include <utime.h>

#include <functional>
#include <string>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIGameScreen.h"
#include "tests/player/event_test_support.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"

namespace {

// Puts one player through the same list of actions twice, first with _bActionLog false and then
// true, and compares how often each expected line stands in the log before and after its action.
// The actions share state and run in array order: the mini-game's entry sets the screen that the
// achievement and score cases then act on. The shelf scene stays shown through the whole round,
// which the last case relies on. Checks after the loop prove that the mini-game's actions took
// effect even in the round that expects no lines.
class LogSwitchTest : public EventsTest {
protected:
  // A scene with a cup to carry and a socket to carry it to.
  CScene *showShelf(const std::string &name) {
    writeScene(name, "[sprite1]\nbrush=10\nid=1\nname=cup\n[sprite2]\nbrush=10\nid=2\nname=socket\n");
    CScene *lpScene = show(name.c_str(), 1);
    attach(sprite(lpScene, "cup"), 600, 900, 20, 20);
    attach(sprite(lpScene, "socket"), 100, 100, 50, 50);
    return lpScene;
  }
  // A scene whose one sprite shows the mini-game's screen; showing it enters the game.
  CUIGameScreen *showArcade(const std::string &name) {
    writeScene(name, "[sprite1]\nbrush=10\nid=1\nname=screen\ndisplayhandler=display_gamescreen\n");
    CScene *lpScene = show(name.c_str(), 2);
    CSprite *lpScreen = sprite(lpScene, "screen");
    // The class is tested first because static_cast checks nothing at run time; a missing sprite,
    // a missing handler or another class gives null.
    if (!lpScreen || !lpScreen->lpDisplayHandler || !lpScreen->lpDisplayHandler->isOfClass("CUIGameScreen"))
      return nullptr;
    return static_cast<CUIGameScreen *>(lpScreen->lpDisplayHandler);
  }
};

TEST_F(LogSwitchTest, LinesOfPlayAreWrittenOnlyWhileTheActionLogIsOn) {
  player->setString("SCENE_GAMESCREEN_9584E906", "%s m (best %s)");
  for (bool bOn : {false, true}) {
    SCOPED_TRACE(bOn ? "log on" : "log off");
    std::string round = bOn ? "1" : "0";
    player->_bActionLog = bOn;
    CScene *lpShelf = showShelf("shelf" + round);
    CUIGameScreen *lpScreen = nullptr;
    CSprite *lpCup = sprite(lpShelf, "cup"), *lpSocket = sprite(lpShelf, "socket");
    // A number of its own each round, 2 and then 3, so an unlock from the first round cannot
    // satisfy the second round's checks.
    const int32_t nAchievement = bOn ? 3 : 2;
    const struct Case {
      const char *lpszWhat;
      std::function<void()> act;
      std::string line;
    } cases[] = {
        {"a drop",
         [&] {
           // The drag starts at 10, 10, away from the socket attached at 100, 100 with sides of
           // 50; 120, 120 then falls inside it.
           mouse(K_EVENT_MOUSEMOVE, 10, 10);
           player->dragSprite(lpCup, "cup");
           mouse(K_EVENT_MOUSEMOVE, 120, 120);
           mouse(K_EVENT_MOUSEUP, 120, 120);
         },
         "Game: sending drop event \"drop:cup\" to socket"},
        {"a hover",
         [&] {
           mouse(K_EVENT_MOUSEMOVE, 10, 10);
           player->dragSprite(lpCup, "cup");
           KUIMessage message = {K_UIELEMENT_MSGMOUSEOVER, lpSocket->lpContainer, 0, 0, 0, nullptr, nullptr, 0};
           player->onSceneMessage(&message);
           // Ends the drag, so the cup is not still carried when the next case runs.
           player->releaseDraggedSprites(true, false, nullptr);
         },
         "Game: sending hover event \"starthover:cup\" to socket"},
        {"the mini-game's entry", [&] { lpScreen = showArcade("arcade" + round); },
         "Game: adjust for usable screen: 768x1024"},
        {"an achievement",
         [&] {
           if (lpScreen) lpScreen->unlockAchievement(nAchievement);
         },
         "System: unlock achievement #" + std::to_string(nAchievement)},
        {"a score",
         [&] {
           player->writeSettingInt("gamedata", 700);
           if (lpScreen) lpScreen->gameOver();
         },
         "System: publish score 700"},
        {"a save of a table holding a function",
         [&] {
           // A failed ASSERT here leaves only the lambda: the save is skipped, but the loop still
           // checks the count.
           ASSERT_TRUE(player->_lpGlobalScript->execute("_Global.f = function() end"));
           player->saveState(stateFile("game01.sav").c_str());
         },
         "Game: saving " + stateFile("game01.sav") +
             ": the table '_Global' of the script 'global' holds a function, which a restore leaves out"},
        {"a shown scene asked for again from a newer file",
         [&] {
           struct utimbuf times;
           // An hour ahead makes the file plainly newer than the scene loaded moments ago,
           // whatever the resolution of file times.
           times.actime = times.modtime = time(nullptr) + 3600;
           utime(gameFile("data/scenes/shelf" + round + ".ini").c_str(), &times);
           player->requestScene(("shelf" + round).c_str());
         },
         "Game: shelf" + round + " is in use, kept although data/scenes/shelf" + round + ".ini changed"},
    };
    for (const Case &c : cases) {
      // The log accumulates, and the drop's line is identical in both rounds, so only the
      // difference counts.
      int nBefore = log->count(c.line);
      c.act();
      EXPECT_EQ(log->count(c.line) - nBefore, bOn ? 1 : 0) << c.lpszWhat;
    }
    // With the log off, an achievement or score skipped for a null screen would also write nothing
    // and pass; these checks catch that.
    ASSERT_NE(lpScreen, nullptr);
    EXPECT_TRUE(lpScreen->isAchievementUnlocked(nAchievement));
    EXPECT_EQ(lpScreen->_state.nMode, CGAME_MODE_GAMEOVER);
    hide(player->findScene(("arcade" + round).c_str()));
    hide(lpShelf);
  }
}

}  // namespace
