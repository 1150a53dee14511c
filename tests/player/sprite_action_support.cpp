/*
 * Builds small scenes from text, runs single actions on their sprites and gathers what came of it.
 * The fixture installs a Lua module opener before the player starts, then show() writes a scene's
 * files, loads it and usually inserts it, and act() runs one action on a sprite found by name.
 * Results come back three ways: texts that scripts pass to record() gather in g_recorded, lines()
 * filters the game's log, and records() formats the scene state's action log.
 */
#include "tests/player/sprite_action_support.h"

#include <stdio.h>
#include <string.h>

#include "bindings/KBindingModule.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "text/KText.h"
#include "ui/KUIElement.h"

std::vector<std::string> g_recorded;

const char kPlainBrush[] =
    "[brush2]\nid=10\nname=plain\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=32\ntexsrcy2=32\n"
    "texpivotx=16\ntexpivoty=16\n";

namespace {

// record(text)
int recordCall(lua_State *L) {
  // A number is accepted and converted; any other non-string argument raises a Lua error.
  g_recorded.push_back(luaL_checkstring(L, 1));
  return 0;
}

// deleteCaller(): the sprite whose element runs the script is deleted, as a
// game function would.
int deleteCaller(lua_State *L) {
  CPlayer *lpPlayer = CPlayer::getPlayer();
  CSprite *lpSprite = CPlayer::getElementSprite(KUIElement::getScriptCallerElement());
  // The script that asked for this is still running, so whatever called it must cope with the
  // sprite going away.
  if (lpPlayer && lpSprite) lpPlayer->deleteSprite(lpSprite);
  return 0;
}

int openTestModule(lua_State *L) {
  lua_register(L, "record", recordCall);
  lua_register(L, "deleteCaller", deleteCaller);
  return 0;
}

}  // namespace

int openTestModuleWithEngine(lua_State *L) {
  lua_pushcfunction(L, luaopen_engine);
  // The module name is passed as the argument, as Lua's require does.
  lua_pushstring(L, "engine");
  lua_call(L, 1, 0);
  return openTestModule(L);
}

// The extra text must end with a newline, because callers append the next section directly.
std::string spriteSection(int n, const std::string &id, const std::string &extra) {
  return "[sprite" + std::to_string(n) + "]\nname=s" + id + "\nid=" + id + "\n" + extra;
}

void SpriteActionsTest::SetUp() {
  PlayerTest::SetUp();
  g_recorded.clear();
  CScript::setModuleOpener(openTestModule);
  ASSERT_TRUE(start());
  player->_bFirstTickInputBlock = false;
  player->_bActionLog = true;
}

void SpriteActionsTest::TearDown() {
  PlayerTest::TearDown();
  // The opener outlives the fixture, so it is cleared, but only once the player is down.
  CScript::setModuleOpener(nullptr);
}

CScene *SpriteActionsTest::show(const std::string &name, const std::string &sprites, const std::string &brushes,
                                const std::string &script, int32_t nLayer, const std::vector<int> &fontBrushes) {
  writeGameFile("data/scenes/" + name + ".ini",
                "[scene]\nbrushes=" + name + "_brushes\nscript1=" + name + ".lua\nstreambackground=1\n" + sprites);
  writeGameFile("data/brushes/" + name + "_brushes.ini", "[brush1]\nid=1\n" + brushes);
  writeGameFile("data/scripts/" + name + ".lua", script + "\n");
  CScene *lpScene = player->requestScene(name.c_str());
  // The load must be finished before the brushes are read below.
  player->finishSceneLoad(lpScene);
  for (int i = 0; i < lpScene->nBrushes; i++) {
    for (int nId : fontBrushes) {
      if ((int)lpScene->lpBrushes[i].nId == nId && !lpScene->lpBrushes[i].lpText) lpScene->lpBrushes[i].lpText = new KText();
    }
  }
  if (nLayer >= 0) {
    player->insertScene(lpScene, nLayer, true);
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_INSERTED);
  }
  return lpScene;
}

CSprite *SpriteActionsTest::sprite(CScene *lpScene, const char *lpszName) {
  CSprite *lpSprite = CScene::findSpriteByName(lpScene, lpszName);
  if (!lpSprite) ADD_FAILURE() << "no sprite " << lpszName;
  return lpSprite;
}

void SpriteActionsTest::act(CSprite *lpSprite, int32_t nType, const char *lpszParam, bool bKeyAction) {
  // The text is a copy owned by this call and freed at its end.
  CSpriteEventAction action = {nType, lpszParam ? strdup(lpszParam) : nullptr};
  if (bKeyAction)
    player->executeKeyAction(lpSprite, &action);
  else
    player->executeAction(lpSprite, &action);
  free(action.lpszParam);
}

std::vector<std::string> SpriteActionsTest::lines(const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &entry : log->entries()) {
    if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
  }
  return found;
}

std::vector<std::string> SpriteActionsTest::records(CScene *lpScene) {
  std::vector<std::string> found;
  CSceneState *lpState = player->findSceneState(lpScene->szName);
  // A scene without a state yields an empty list.
  for (int32_t i = 0; lpState && i < lpState->nActions; i++) {
    const CSceneAction &action = lpState->lpActions[i];
    char szLine[300];
    // Kinds 3, 4 and 5 print no text but keep the space before it: kind 5 for sprite 1 reads "5 1
    // ".
    snprintf(szLine, sizeof(szLine), "%d %x %.100s", (int)action.nKind, (unsigned)action.nSpriteId,
             action.nKind == 3 || action.nKind == 4 || action.nKind == 5 ? "" : action.szText1);
    found.push_back(szLine);
  }
  return found;
}
