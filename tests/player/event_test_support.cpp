/*
 * Runs a player on small scenes written to disk by the test and gathers what happens into the one
 * list g_events, so a test can check the order of script calls, actions and display handler calls
 * together. SetUp empties the list and starts the player with the test's Lua functions installed.
 * A test then calls writeScene before show, which loads those files, and attach to give a sprite's
 * container a place and a hit area before sending pointer input at it. TearDown takes the input
 * and the Lua hook away again.
 */
#include "tests/player/event_test_support.h"

#include <string.h>

#include "core/KMiscTools.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CSprite.h"
#include "render/KInput.h"
#include "ui/KUIBounds.h"
#include "player/sprites/CSpriteEventAction.h"
#include "ui/KUIElement.h"

std::vector<std::string> g_events;
std::function<void(CSprite *, const CSpriteEventAction *)> g_onAction;

// The action interpreter's entry, in place of the player's own: the test
// sees which slot a sprite ran by its action.
void CPlayer::executeAction(CSprite *lpSprite, const CSpriteEventAction *lpAction) {
  // A null parameter is written as empty text but the blank before it stays: sprite cup running
  // type 32 without one gives "cup: 32 ".
  g_events.push_back(std::string(lpSprite->szName) + ": " + std::to_string(lpAction->nType) + " " +
                     (lpAction->lpszParam ? lpAction->lpszParam : ""));
  // Runs after the entry is added, so whatever the reaction records comes later in the list than
  // the action that caused it.
  if (g_onAction) g_onAction(lpSprite, lpAction);
}

namespace {

std::string name(CSprite *lpSprite) { return lpSprite ? lpSprite->szName : "none"; }

// record(text)
int recordCall(lua_State *L) {
  // Lua raises an error here for a value that is neither string nor number, and then nothing is
  // recorded.
  g_events.push_back(luaL_checkstring(L, 1));
  return 0;
}

// engine.setResult(n): the game function's stand-in, writing the player's result value.
int setResult(lua_State *L) {
  CPlayer::getPlayer()->_nResultValue = (int32_t)luaL_checkinteger(L, 1);
  return 0;
}

// Each set call pops what was pushed, so the Lua stack ends as it began. Setting the global engine
// replaces any value it had.
int openTestModule(lua_State *L) {
  lua_register(L, "record", recordCall);
  lua_newtable(L);
  lua_pushcfunction(L, setResult);
  lua_setfield(L, -2, "setResult");
  lua_setglobal(L, "engine");
  return 0;
}

}  // namespace

void RecordingDisplayHandler::onUserEvent(const char *lpszEventName) {
  g_events.push_back(std::string("handler event ") + lpszEventName);
  if (onEvent) onEvent();
}
void RecordingDisplayHandler::onDrop(const char *lpszDropName, const char *lpszSpriteName) {
  g_events.push_back(std::string("handler drop ") + lpszDropName + " on " + lpszSpriteName);
}
void RecordingDisplayHandler::onDropRefused(const char *lpszDropName, CSprite *lpSprite) {
  g_events.push_back(std::string("handler refused ") + lpszDropName + " by " + name(lpSprite));
}
void RecordingDisplayHandler::onSpriteOver(CSprite *lpSprite) { g_events.push_back("handler over " + name(lpSprite)); }
void RecordingDisplayHandler::onSpriteLeave(CSprite *lpSprite) { g_events.push_back("handler leave " + name(lpSprite)); }
void RecordingDisplayHandler::onSpriteDown(CSprite *lpSprite) { g_events.push_back("handler down " + name(lpSprite)); }
void RecordingDisplayHandler::onSpriteUp(CSprite *lpSprite) { g_events.push_back("handler up " + name(lpSprite)); }
// The element under the pointer comes first in the arguments but last in the text: dragging cup
// over s1 reads "handler hover cup over s1".
void RecordingDisplayHandler::onDragHover(CSprite *lpUnderPointer, CSprite *lpDragged) {
  g_events.push_back("handler hover " + name(lpDragged) + " over " + name(lpUnderPointer));
}
void RecordingDisplayHandler::onDragHoverEnd(CSprite *lpUnderPointer, CSprite *lpDragged) {
  g_events.push_back("handler hover end " + name(lpDragged) + " over " + name(lpUnderPointer));
}

void EventsTest::SetUp() {
  PlayerTest::SetUp();
  g_events.clear();
  g_onAction = nullptr;
  KInput::setPointer(&input.pointer);
  // Set before start(), so that scripts opened during the start already find record and engine.
  CScript::setModuleOpener(openTestModule);
  // A state folder of this program's own: under Wine the others' players
  // run side by side in the same user profile and write their settings there.
  developer = eventsDeveloper;
  ASSERT_TRUE(start());
  input.attach(player->getKWindow());
  player->_bFirstTickInputBlock = false;
  player->_bActionLog = true;
}

// Detaches the input before the base class takes the player down. The module opener is static, so
// it is cleared last or it would carry over into the next test.
void EventsTest::TearDown() {
  input.detach();
  PlayerTest::TearDown();
  CScript::setModuleOpener(nullptr);
}

// The sprite text goes in after the [scene] keys, so it must open with its own section header or
// its keys would count as the scene's.
void EventsTest::writeScene(const std::string &name, const std::string &sprites) {
  writeGameFile("data/scenes/" + name + ".ini",
                "[scene]\nbrushes=" + name + "_brushes\nscript1=" + name + ".lua\nstreambackground=1\n" + sprites);
  writeGameFile("data/brushes/" + name + "_brushes.ini", "[brush1]\nid=1\n[brush2]\nid=10\n");
  // The scene name is built into both functions, which shows whose script was called: dropping on
  // target cup in room records "room target [cup]".
  writeGameFile("data/scripts/" + name + ".lua",
                "function onDropTarget(n) record('" + name + " target [' .. n .. ']') end\n"
                "function onDropSource(n) record('" + name + " source [' .. n .. ']') end\n");
}

CScene *EventsTest::show(const char *lpszName, int32_t nLayer) {
  CScene *lpScene = player->requestScene(lpszName);
  player->finishSceneLoad(lpScene);
  player->insertScene(lpScene, nLayer, true);
  player->persistentState().setLayerScene(nLayer, lpszName);
  return lpScene;
}

void EventsTest::hide(CScene *lpScene) {
  player->onFlagsGoing(lpScene);
  player->removeScene(lpScene);
}

// Names are compared exactly, and the first match wins. A missing sprite fails the test without
// stopping it, so the caller still gets null.
CSprite *EventsTest::sprite(CScene *lpScene, const char *lpszName) {
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (!strcmp(lpSprite->szName, lpszName)) return lpSprite;
  }
  ADD_FAILURE() << "no sprite " << lpszName;
  return nullptr;
}

KUIElement *EventsTest::attach(CSprite *lpSprite, float fX, float fY, float fW, float fH, KUIElement *lpParent) {
  KUIElement *lpContainer = lpSprite->lpContainer;
  if (!lpContainer) {
    ADD_FAILURE() << "sprite " << lpSprite->szName << " has no built container";
    return nullptr;
  }
  if (lpParent) lpContainer->setParentElement(lpParent);
  lpContainer->setPosition(fX, fY);
  lpContainer->setSize(fW, fH);
  if (lpContainer->getBounds()) {
    // The built hit shape is the test brush's frame, which has no size: the
    // sprite is hit where the test placed it, as a brush of that size would be.
    KUIBounds *lpBounds = new KUIBounds();
    // The rectangle starts at 0, 0 because it is relative to the element: a sprite of 80 x 40
    // placed at 300, 200 gets 0, 0, 80, 40.
    lpBounds->_shape.setRectangle(0, 0, fW, fH);
    lpContainer->setBounds(lpBounds);
  }
  lpContainer->enableElementInput(true);
  lpContainer->setState(K_UIELEMENT_ENABLED);
  // Read after the parent change, which can give the container another index among its siblings.
  lpSprite->nSiblingIndex = lpContainer->getSiblingIndex();
  return lpContainer;
}

std::vector<std::string> EventsTest::lines(const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &entry : log->entries()) {
    // Searching backwards from position 0 can match only at the start of the entry. An empty
    // prefix returns the whole log.
    if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
  }
  return found;
}
