// Scene messages on a started player with real elements, mouse and touch
// events: the slots each message runs, the elsewhere listeners, hover
// events of dragged sprites, cursors, and the drop with its protocol.
#include <string.h>

#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "render/KInput.h"
#include "tests/player/event_test_support.h"
#include "ui/KUIElement.h"
#include "ui/KUIMessage.h"
#include "ui/KUISlider.h"

namespace {

using Strings = std::vector<std::string>;

// A sprite of brush 10 whose listed slots (0-based) run an action of type 8
// named "<sprite><slot>", plus extra keys.
std::string spriteSection(int n, const std::string &name, std::initializer_list<int> slots, const std::string &extra = "") {
  // Slots count from 0 here but the keys count from 1: slot 15 of "tree" writes
  // eventaction16type=8 and eventaction16param=tree15. The extra text goes last so that its keys
  // still belong to this section. It must end in a newline, since callers join several sections
  // into one scene file.
  std::string text = "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + std::to_string(n) + "\nname=" + name + "\n";
  for (int nSlot : slots) {
    text += "eventaction" + std::to_string(nSlot + 1) + "type=8\n";
    text += "eventaction" + std::to_string(nSlot + 1) + "param=" + name + std::to_string(nSlot) + "\n";
  }
  return text + extra;
}

// "<sprite>: 8 <sprite><slot>" for each slot, in order.
Strings ran(const std::string &name, std::initializer_list<int> slots) {
  Strings events;
  for (int nSlot : slots) events.push_back(name + ": 8 " + name + std::to_string(nSlot));
  return events;
}

// The left side is taken by value, so appending to it leaves the caller's list alone and a chain
// of sums keeps its reading order. That order matters because the lists are compared element by
// element.
Strings operator+(Strings a, const Strings &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the tests two ways in. send() hands a message straight to the player, so no pointer
// position or hit test is involved; click() sends raw input events and leaves it to the element
// tree to find what lies under the point.
class MessagesTest : public EventsTest {
protected:
  // The sprite must have been attached first, because its container is the element the message
  // names. The message lives on the stack, so it is valid just for the duration of the call.
  void send(int32_t nMessage, CSprite *lpSprite) {
    KUIMessage message = {nMessage, lpSprite->lpContainer, 0, 0, 0, nullptr, nullptr, 0};
    player->onSceneMessage(&message);
  }
  // A press and release at the point, by mouse or (in touch mode) by touch.
  void click(bool bTouch, int32_t x, int32_t y) {
    // A touch carries its own point, so no move comes before it. The mouse has to be moved there
    // first, or the press would come before the hover that the tests expect ahead of it.
    if (bTouch) {
      touch(K_TOUCHBEGINS, x, y);
      touch(K_TOUCHENDS, x, y);
    } else {
      mouse(K_EVENT_MOUSEMOVE, x, y);
      mouse(K_EVENT_MOUSEDOWN, x, y);
      mouse(K_EVENT_MOUSEUP, x, y);
    }
  }
};

TEST_F(MessagesTest, EachMessageRunsItsSlotsInOrder) {
  // The slot lists mirror the messages below: the nest, as the child, holds the slots for messages
  // about itself, and the tree those about its children, plus slot 15 for a slider's value.
  writeScene("yard", spriteSection(1, "tree", {8, 9, 10, 11, 15}) + spriteSection(2, "nest", {0, 1, 2, 3}, "parent=1\n"));
  CScene *lpYard = show("yard", 1);
  CSprite *lpTree = sprite(lpYard, "tree"), *lpNest = sprite(lpYard, "nest");
  attach(lpTree, 100, 100, 200, 200);
  attach(lpNest, 50, 50, 50, 50, lpTree->lpContainer);
  // Each row is one message, the sprite it names and the slots it must run. The two release rows
  // list two slots: nest runs 3 and then 0 again, tree runs 11 and then 8, because after a release
  // the pointer is still over the sprite. The selected message runs none.
  struct Case {
    int32_t nMessage;
    CSprite *lpSprite;
    Strings events;
  } cases[] = {
      {K_UIELEMENT_MSGMOUSEOVER, lpNest, ran("nest", {0})},
      {K_UIELEMENT_MSGMOUSELEAVE, lpNest, ran("nest", {1})},
      {K_UIELEMENT_MSGDOWN, lpNest, ran("nest", {2})},
      {K_UIELEMENT_MSGUP, lpNest, ran("nest", {3, 0})},
      {K_UIELEMENT_MSGROLLOVER, lpTree, ran("tree", {8})},
      {K_UIELEMENT_MSGROLLOUT, lpTree, ran("tree", {9})},
      {K_UIELEMENT_MSGCHILDDOWN, lpTree, ran("tree", {10})},
      {K_UIELEMENT_MSGCHILDUP, lpTree, ran("tree", {11, 8})},
      {K_UISLIDER_MSGVALUECHANGED, lpTree, ran("tree", {15})},
      {K_UIELEMENT_MSGSELECTED, lpTree, {}},
  };
  for (const Case &c : cases) {
    g_events.clear();
    send(c.nMessage, c.lpSprite);
    EXPECT_EQ(g_events, c.events) << std::hex << c.nMessage;
  }
  // A disabled element, an unmarked one and one whose user data a script set say nothing.
  g_events.clear();
  // The nest has a slot for this message, as the table above showed, so silence here comes from
  // the disabled state and not from a missing action.
  lpNest->lpContainer->setState(K_UIELEMENT_DISABLED);
  send(K_UIELEMENT_MSGDOWN, lpNest);
  // This element has the tree in its user data but was not marked as the tree's element. The user
  // data alone must not be enough to lead the player to a sprite.
  KUIElement *lpStray = new KUIElement(lpYard->lpContainer);
  lpStray->setUserData(lpTree);
  KUIMessage message = {K_UIELEMENT_MSGDOWN, lpStray, 0, 0, 0, nullptr, nullptr, 0};
  player->onSceneMessage(&message);
  // The list was cleared once before both sends, so this one check covers the disabled nest and
  // the stray element together.
  EXPECT_EQ(g_events, Strings());
}

TEST_F(MessagesTest, AClickOfTheMouseOrATouchRunsUpThenOverOnTheSpriteAndItsParent) {
  for (bool bTouch : {false, true}) {
    // A different scene name for each pass gives the touch pass a scene of its own instead of the
    // one the mouse pass has used.
    std::string name = bTouch ? "pond" : "yard";
    writeScene(name, spriteSection(1, "tree", {8, 10, 11}) + spriteSection(2, "nest", {0, 2, 3}, "parent=1\n"));
    CScene *lpScene = show(name.c_str(), 1);
    CSprite *lpTree = sprite(lpScene, "tree"), *lpNest = sprite(lpScene, "nest");
    attach(lpTree, 100, 100, 200, 200);
    attach(lpNest, 50, 50, 50, 50, lpTree->lpContainer);
    player->setTouchMode(bTouch);
    // Parks the pointer outside the tree, which covers 100 to 300 on both axes, so that the click
    // counts as an arrival. What this move itself triggers is cleared before the click.
    mouse(K_EVENT_MOUSEMOVE, 10, 10);
    g_events.clear();
    // The nest's position is relative to the tree: 100 + 50 puts it at 150 to 200 on screen. The
    // point 170,170 is therefore inside both, and both the child's slots and the parent's must
    // run.
    click(bTouch, 170, 170);
    // Over (with the parent's roll-over) when the pointer arrives, then the press and the release.
    EXPECT_EQ(g_events, ran("nest", {0}) + ran("tree", {8}) + ran("nest", {2}) + ran("tree", {10}) + ran("nest", {3, 0}) +
                            ran("tree", {11, 8}))
        << bTouch;
    hide(lpScene);
    player->setTouchMode(false);
  }
}

TEST_F(MessagesTest, APressSetsIgnoreReentryUnlessTheSpriteHasAnUpAction) {
  writeScene("hall2", spriteSection(1, "plain", {2}) + spriteSection(2, "button", {2, 3}));
  CScene *lpScene = show("hall2", 1);
  for (const char *lpszName : {"plain", "button"}) {
    CSprite *lpSprite = sprite(lpScene, lpszName);
    attach(lpSprite, 0, 0, 10, 10);
    send(K_UIELEMENT_MSGDOWN, lpSprite);
    // strcmp gives 0 for "plain", so the flag is expected set there. "button" also has slot 3, an
    // action on release, and must keep the flag clear.
    EXPECT_EQ(lpSprite->lpContainer->_bIgnoreReentry, !strcmp(lpszName, "plain")) << lpszName;
  }
}

TEST_F(MessagesTest, ElsewhereListenersSkipThePressedSpriteAndItsAncestors) {
  // Slots 16 and 17 listen for a press and a release elsewhere. The lid is a child of the box,
  // which makes the box an ancestor when the lid is pressed; the jar is unrelated to both.
  writeScene("shelf", spriteSection(1, "box", {16, 17}) + spriteSection(2, "lid", {2}, "parent=1\n") +
                          spriteSection(3, "jar", {16, 17}));
  CScene *lpScene = show("shelf", 1);
  CSprite *lpBox = sprite(lpScene, "box"), *lpLid = sprite(lpScene, "lid"), *lpJar = sprite(lpScene, "jar");
  attach(lpBox, 0, 0, 100, 100);
  attach(lpLid, 0, 0, 10, 10, lpBox->lpContainer);
  attach(lpJar, 200, 0, 10, 10);
  // Pressing the lid runs its own slot 2 and then the jar's 16, while the box is passed over as
  // its ancestor. Pressing the jar leaves just the box to hear it, since the lid has no slot 16.
  // The release rows follow the same rule with slot 17.
  struct Case {
    CSprite *lpPressed;
    int32_t nMessage;
    Strings events;
  } cases[] = {
      {lpLid, K_UIELEMENT_MSGDOWN, ran("lid", {2}) + ran("jar", {16})},
      {lpJar, K_UIELEMENT_MSGDOWN, ran("box", {16})},
      {lpLid, K_UIELEMENT_MSGUP, ran("jar", {17})},
      {lpBox, K_UIELEMENT_MSGUP, ran("jar", {17})},
  };
  for (const Case &c : cases) {
    g_events.clear();
    send(c.nMessage, c.lpPressed);
    EXPECT_EQ(g_events, c.events) << c.lpPressed->szName << " " << std::hex << c.nMessage;
  }
}

TEST_F(MessagesTest, WhileASpriteIsDraggedPointerMessagesBecomeHoverEvents) {
  // The first user event name belongs to slot 4 and the second to slot 5, so "downhover:lamp" runs
  // socket4 and "starthover" runs socket5. Slots 0 and 2, and slot 16 on both listening sprites,
  // are there to show that ordinary over, down and elsewhere events stay silent during a drag.
  writeScene("desk", spriteSection(1, "lamp", {}) +
                         spriteSection(2, "socket", {0, 2, 4, 5, 16},
                                       "usereventname=downhover:lamp\nusereventname2=starthover\n") +
                         spriteSection(3, "other", {16}));
  CScene *lpScene = show("desk", 1);
  CSprite *lpLamp = sprite(lpScene, "lamp"), *lpSocket = sprite(lpScene, "socket");
  // The handler becomes the socket's parent below and records the hover calls it gets. That is
  // where the "handler hover" entries in the expected events come from.
  RecordingDisplayHandler *lpHandler = new RecordingDisplayHandler(lpScene->lpContainer);
  lpHandler->setSize(768, 1024);
  attach(lpLamp, 600, 900, 20, 20);
  attach(lpSocket, 100, 100, 50, 50, lpHandler);
  attach(sprite(lpScene, "other"), 300, 300, 50, 50);
  mouse(K_EVENT_MOUSEMOVE, 10, 10);
  player->dragSprite(lpLamp, "lamp");
  // The rows below mean nothing without a drag under way, so the test stops here if it did not
  // begin.
  ASSERT_TRUE(lpLamp->lpState->bDragged);
  EXPECT_EQ(lpLamp->lpContainer->getParentElement(), player->layers().cursorContainer());
  struct Case {
    int32_t nMessage;
    Strings events;
    const char *lpszFallback;  // the bare word sent when no named slot ran
  } cases[] = {
      {K_UIELEMENT_MSGDOWN, ran("socket", {4}), nullptr},
      {K_UIELEMENT_MSGMOUSEOVER, ran("socket", {5}) + Strings({"handler hover lamp over socket"}), "starthover"},
      {K_UIELEMENT_MSGMOUSELEAVE, {"handler hover end lamp over socket"}, "endhover"},
      {K_UIELEMENT_MSGUP, {}, "uphover"},
  };
  for (const Case &c : cases) {
    g_events.clear();
    // Empties the log so that lines() below finds what this row's message wrote and nothing from
    // the rows before it.
    log->take();
    send(c.nMessage, lpSocket);
    EXPECT_EQ(g_events, c.events) << std::hex << c.nMessage;
    Strings expected;
    const char *kWords[] = {"downhover", "starthover", "endhover", "uphover"};
    // The loop variable is a reference into the array, so the pointer difference is the row's
    // index: the second row gives 1 and thus "starthover:lamp". The words must stay in the order
    // of the rows.
    expected.push_back("Game: sending hover event \"" + std::string(kWords[&c - cases]) + ":lamp\" to socket");
    // The event is first sent with the sprite's name. The socket answers "downhover:lamp", so no
    // bare word follows; it does not answer "starthover:lamp", so "starthover" is sent next and
    // runs slot 5. For the other two words neither form has a listener, yet both are still sent.
    if (c.lpszFallback) expected.push_back("Game: sending hover event \"" + std::string(c.lpszFallback) + "\" to socket");
    EXPECT_EQ(lines("Game: sending hover"), expected);
  }
  // Ends the drag, so that the lamp is not left in the cursor layer when the test is torn down.
  player->releaseDraggedSprites(true, false, nullptr);
  lpHandler->setParentElement(nullptr);
}

TEST_F(MessagesTest, APressAndReleaseOnTheSpotPicksASpriteUpAndTheNextPressDropsIt) {
  writeScene("table", spriteSection(1, "cup", {}));
  CScene *lpScene = show("table", 1);
  CSprite *lpCup = sprite(lpScene, "cup");
  attach(lpCup, 400, 400, 20, 20);
  // By mouse, a release 9 pixels away still counts as on the spot and leaves the cup in hand,
  // while 12 pixels is a real drag and drops it. By touch even 3 pixels drops it, as no hover
  // could carry the cup to a second press.
  struct Case {
    bool bTouch;
    int32_t nMove;  // pixels between the press that starts the drag and the release
    bool bDroppedAtRelease;
  } cases[] = {{false, 9, false}, {false, 12, true}, {true, 3, true}};
  for (const Case &c : cases) {
    player->setTouchMode(c.bTouch);
    // Both the input's point and the player's own pointer are set to 100,100 before the drag
    // begins, so the distance at the release is exactly nMove.
    pointAt(100, 100);
    player->pointer().moveTo(100, 100);
    player->dragSprite(lpCup, "cup");
    ASSERT_TRUE(lpCup->lpState->bDragged);
    if (c.bTouch) touch(K_TOUCHENDS, 100 + c.nMove, 100);
    else mouse(K_EVENT_MOUSEUP, 100 + c.nMove, 100);
    EXPECT_EQ(lpCup->lpState->bDragged == 0, c.bDroppedAtRelease) << c.nMove;
    // The two flags are opposites after the release: either the cup was dropped, or it is still
    // dragged and waits for a press to drop it.
    EXPECT_EQ(lpCup->lpState->bClickToDrop != 0, !c.bDroppedAtRelease) << c.nMove;
    if (!c.bDroppedAtRelease) {
      // The next press drops it and goes no further.
      mouse(K_EVENT_MOUSEDOWN, 420, 420);
      EXPECT_FALSE(lpCup->lpState->bDragged);
      // No element was taken as pressed, which shows that the press was used up by the drop and
      // did not also start a click on what lies below.
      EXPECT_EQ(KUIElement::getDownElement(), nullptr);
      // Completes the press, so that the next row does not start with the button still down.
      mouse(K_EVENT_MOUSEUP, 420, 420);
    }
    EXPECT_EQ(lpCup->lpContainer->getParentElement(), lpScene->lpContainer) << c.nMove;
    // Coming back to the right parent is not enough: the cup must also stand at its recorded place
    // among its siblings, or the drawing order would change with each drag.
    EXPECT_EQ(lpCup->lpContainer->getSiblingIndex(), lpCup->nSiblingIndex);
  }
  player->setTouchMode(false);
}

TEST_F(MessagesTest, TheDropProtocol) {
  // The rows differ in what the socket listens to. "taken" has "drop:lamp" as its second name, so
  // slot 5 runs "lit". "plain" listens to no drop and leads to dropvoid alone. "failed" listens
  // for another name, "drop:key", so the two dropfail broadcasts follow dropvoid.
  struct Case {
    const char *lpszName;
    std::string targetKeys;  // the sections of the sprite dropped on
    bool bTargetInHandler;
    Strings events;  // after the drop's own script calls
    Strings broadcasts;
  } cases[] = {
      {"taken", "usereventname2=drop:lamp\neventaction6type=8\neventaction6param=lit\n", true,
       // The socket's handler hears the hover end and the plain over around the drop.
       {"handler hover end lamp over socket", "shelf target [lamp]", "shelf source [lamp]", "socket: 8 lit",
        "handler drop lamp on socket", "handler over socket"},
       {}},
      {"plain", "", false,
       {"shelf target [lamp]", "shelf source [lamp]", "handler refused lamp by none", "handler refused lamp by socket"},
       {"Game: broadcast dropvoid:lamp"}},
      {"failed", "usereventname=drop:key\neventaction5type=8\n", false,
       {"shelf target [lamp]", "shelf source [lamp]", "handler refused lamp by none", "handler refused lamp by socket"},
       {"Game: broadcast dropvoid:lamp", "Game: broadcast dropfail:lamp", "Game: broadcast dropfail"}},
  };
  for (const Case &c : cases) {
    // The lamp lives in a tray that shows a display handler; the socket in
    // another handler or in none.
    writeScene("shelf", "[sprite1]\nbrush=10\nid=1\nname=lamp\nparent=3\n[sprite3]\nbrush=10\nid=3\nname=tray\n"
                        "[sprite2]\nbrush=10\nid=2\nname=socket\n" + c.targetKeys);
    CScene *lpScene = show("shelf", 1);
    CSprite *lpLamp = sprite(lpScene, "lamp"), *lpSocket = sprite(lpScene, "socket"), *lpTray = sprite(lpScene, "tray");
    ASSERT_GE(lpLamp->nBrushIndex, 0);
    RecordingDisplayHandler *lpHome = new RecordingDisplayHandler(lpScene->lpContainer);
    RecordingDisplayHandler *lpAround = new RecordingDisplayHandler(lpScene->lpContainer);
    for (RecordingDisplayHandler *lpHandler : {lpHome, lpAround}) {
      // The handlers are there to hold the sprites and hear about the drop; with their own input
      // off, the release is meant to find the socket.
      lpHandler->setAsContainer(true);
      lpHandler->enableElementInput(false);
    }
    // The tray takes the handler as its container, and the mark lets the player get from that
    // element back to the tray. Both are needed for the lamp's home handler to stand for a sprite.
    lpTray->lpContainer = lpHome;
    CPlayer::markElementSprite(lpHome, lpTray);
    attach(lpLamp, 600, 900, 20, 20, lpHome);
    attach(lpSocket, 100, 100, 50, 50, c.bTargetInHandler ? lpAround : nullptr);
    mouse(K_EVENT_MOUSEMOVE, 10, 10);
    player->dragSprite(lpLamp, "lamp");
    // The socket covers 100 to 150 on both axes, so the lamp is already over it before the
    // release. The hover events of this move are cleared below, which leaves just what the drop
    // itself causes.
    mouse(K_EVENT_MOUSEMOVE, 120, 120);
    g_events.clear();
    log->take();
    int32_t nLeft = player->deferredDeletes().leftSpriteCount();
    mouse(K_EVENT_MOUSEUP, 120, 120);
    EXPECT_FALSE(lpLamp->lpState->bDragged) << c.lpszName;
    EXPECT_EQ(g_events, c.events) << c.lpszName;
    EXPECT_EQ(lines("Game: broadcast"), c.broadcasts) << c.lpszName;
    // The drop event is sent once in each row, whether or not the socket listens for it; the
    // outcome shows in the events and broadcasts instead.
    EXPECT_EQ(log->count("Game: sending drop event \"drop:lamp\" to socket"), 1) << c.lpszName;
    // The socket's handler stands for no sprite here.
    EXPECT_EQ(lines("Game: send drop of"),
              c.bTargetInHandler ? Strings({"Game: send drop of \"lamp\" on socket to display handler of "}) : Strings())
        << c.lpszName;
    // The dropped sprite and, below, its drop name are set just for the drop. Left behind, they
    // would leak into whatever asks for them next.
    EXPECT_EQ(player->pointer().droppedSprite(), nullptr);
    EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), nLeft);  // the drop ended no sprite
    EXPECT_EQ(lpLamp->lpState->szDropName[0], 0);
    hide(lpScene);
    lpTray->lpContainer = nullptr;  // the handlers went with the scene's container
    // Each row writes a new "shelf" with other keys. Unless the old scene is removed, show() could
    // find it under the same name and the row would run with the previous row's listeners.
    player->unloadScene(lpScene);
    delete lpScene;
  }
}

TEST_F(MessagesTest, AReleaseWhoseRefreshGivesTheSpriteANewStateWhereTheOldOneStoodDropsNothing) {
  // The refresh that puts the released cup back home runs its setting
  // listener; "renew" gives it a new state where the old one stood, which is
  // neither released nor dropped again.
  g_onAction = [](CSprite *lpSprite, const CSpriteEventAction *lpAction) {
    // The parameter may be null for an action without one, and strcmp must not be given null.
    if (lpAction->lpszParam && !strcmp(lpAction->lpszParam, "renew")) renewSpriteStateInPlace(lpSprite);
  };
  // With "keep" the listener changes nothing and the drop goes on to the scripts and the
  // broadcast. With "renew" the listener is the last thing to run: the state being dropped is
  // gone, although the new one has the same address, so comparing pointers could not tell them
  // apart.
  struct Case {
    const char *lpszListener;
    Strings events;
    Strings broadcasts;
  } cases[] = {
      {"keep", {"cup: 8 keep", "bench target [cup]", "bench source [cup]"}, {"Game: broadcast dropvoid:cup"}},
      {"renew", {"cup: 8 renew"}, {}},
  };
  for (const Case &c : cases) {
    // The setting name is the first user event name, so it goes with slot 4, written as
    // eventaction5. Its parameter is the row's word, which the action hook above compares.
    writeScene("bench", spriteSection(1, "cup", {},
                                      "usereventname=setting:musicvolume\neventaction5type=8\neventaction5param=" +
                                          std::string(c.lpszListener) + "\n") +
                            spriteSection(2, "saucer", {}));
    CScene *lpScene = show("bench", 1);
    CSprite *lpCup = sprite(lpScene, "cup");
    attach(lpCup, 600, 900, 20, 20);
    attach(sprite(lpScene, "saucer"), 100, 100, 50, 50);
    mouse(K_EVENT_MOUSEMOVE, 10, 10);
    player->dragSprite(lpCup, "cup");
    ASSERT_TRUE(lpCup->lpState->bDragged) << c.lpszListener;
    // Set after the drag has begun, so that the listener runs in the refresh at the release.
    lpCup->lpState->bFireSettingEvents = 1;
    mouse(K_EVENT_MOUSEMOVE, 120, 120);
    g_events.clear();
    log->take();
    mouse(K_EVENT_MOUSEUP, 120, 120);
    EXPECT_FALSE(lpCup->lpState->bDragged) << c.lpszListener;
    EXPECT_EQ(g_events, c.events) << c.lpszListener;
    EXPECT_EQ(lines("Game: broadcast"), c.broadcasts) << c.lpszListener;
    hide(lpScene);
    player->unloadScene(lpScene);
    delete lpScene;
  }
}

TEST_F(MessagesTest, ADropNameWithQuotesAndBackslashesReachesTheScriptsAsText) {
  writeScene("vault", spriteSection(1, "key", {}) + spriteSection(2, "chest", {}));
  CScene *lpScene = show("vault", 1);
  attach(sprite(lpScene, "key"), 600, 900, 20, 20);
  attach(sprite(lpScene, "chest"), 100, 100, 50, 50);
  // The text holds plain quotes and a backslash directly before a quote. Escaping the quotes alone
  // would turn that pair into two backslashes and a quote, which ends a Lua string early and
  // leaves the rest to run as code. Both characters have to be escaped for the name to arrive
  // whole.
  const char *kName = "a \"gold\" key\\\") os.exit() --";
  mouse(K_EVENT_MOUSEMOVE, 10, 10);
  player->dragSprite(sprite(lpScene, "key"), kName);
  mouse(K_EVENT_MOUSEMOVE, 120, 120);
  g_events.clear();
  mouse(K_EVENT_MOUSEUP, 120, 120);
  EXPECT_EQ(g_events, Strings({std::string("vault target [") + kName + "]", std::string("vault source [") + kName + "]"}));
}

TEST_F(MessagesTest, LosingTheFocusLetsGoOfTheDraggedSpriteWithoutADrop) {
  writeScene("cave", spriteSection(1, "torch", {}) + spriteSection(2, "wall", {}));
  CScene *lpScene = show("cave", 1);
  attach(sprite(lpScene, "torch"), 600, 900, 20, 20);
  attach(sprite(lpScene, "wall"), 100, 100, 50, 50);
  // The pointer is over the wall before the drag starts, so an ordinary release here would have
  // the wall as its target.
  mouse(K_EVENT_MOUSEMOVE, 120, 120);
  player->dragSprite(sprite(lpScene, "torch"), "torch");
  g_events.clear();
  KEvent event;
  KInput::clearEvent(&event, K_EVENT_DEACTIVATED);
  player->handleEvent(&event);
  EXPECT_FALSE(sprite(lpScene, "torch")->lpState->bDragged);
  // The source's script function is called with an empty name and the target's is not called at
  // all: the drag is over, but nothing was dropped on anything. The broadcast below still carries
  // the name.
  EXPECT_EQ(g_events, Strings({"cave source []"}));
  EXPECT_EQ(lines("Game: broadcast"), Strings({"Game: broadcast dropvoid:torch"}));
  EXPECT_EQ(log->count("Game: sending drop event"), 0);
}

TEST_F(MessagesTest, OfTwoOverlaysStartedTogetherTheHigherTakesClicksAndDropsWhereTheyOverlap) {
  // The game starts with a plank in overlay 1 and a board in overlay 2 over
  // the same spot, and a cup to carry in the main scene.
  writeScene("ground", spriteSection(1, "cup", {}));
  writeScene("low", spriteSection(1, "plank", {2}));
  writeScene("high", spriteSection(1, "board", {2}));
  writeGameFile("data/game/game.ini", "[config]\nstartscene=ground\noverlay1=low\noverlay2=high\n");
  // The input is tied to the window of the running player, so it lets go before stop() and is
  // attached to the new player's window after the start.
  input.detach();
  stop();
  ASSERT_TRUE(start());
  input.attach(player->getKWindow());
  player->_bFirstTickInputBlock = false;
  // The scenes are looked up after the restart, since the player that existed before it has been
  // stopped.
  CScene *lpGround = player->findScene("ground"), *lpLow = player->findScene("low"), *lpHigh = player->findScene("high");
  ASSERT_TRUE(lpGround && lpLow && lpHigh);
  ASSERT_TRUE(lpGround->lpContainer && lpLow->lpContainer && lpHigh->lpContainer);
  // Nothing has switched: the containers stand in layer order as the start left them.
  int32_t nBase = player->layers().containerBaseIndex();
  // A higher sibling index is nearer the front: ground at the base, low one above it, high two
  // above. The click and the drop below rely on that order.
  EXPECT_EQ(lpGround->lpContainer->getSiblingIndex(), nBase);
  EXPECT_EQ(lpLow->lpContainer->getSiblingIndex(), nBase + 1);
  EXPECT_EQ(lpHigh->lpContainer->getSiblingIndex(), nBase + 2);

  attach(sprite(lpLow, "plank"), 100, 100, 200, 200);
  attach(sprite(lpHigh, "board"), 100, 100, 200, 200);
  attach(sprite(lpGround, "cup"), 600, 900, 20, 20);
  mouse(K_EVENT_MOUSEMOVE, 10, 10);
  g_events.clear();
  // Plank and board both cover 100 to 300 and both have slot 2, so the point is inside either one.
  // If the order were wrong, the plank would answer in the board's place.
  click(false, 150, 150);
  EXPECT_EQ(g_events, ran("board", {2}));

  mouse(K_EVENT_MOUSEMOVE, 10, 10);
  player->dragSprite(sprite(lpGround, "cup"), "cup");
  mouse(K_EVENT_MOUSEMOVE, 150, 150);
  g_events.clear();
  mouse(K_EVENT_MOUSEUP, 150, 150);
  // The target function runs in the scene of the sprite dropped on, the source function in the
  // scene the cup came from, in that order. The low scene hears nothing.
  EXPECT_EQ(g_events, Strings({"high target [cup]", "ground source [cup]"}));
}

TEST_F(MessagesTest, CursorSpritesReplaceThePointerOutsideTouchMode) {
  writeScene("board", spriteSection(1, "arrow", {}) + spriteSection(2, "hand", {}));
  CScene *lpScene = show("board", 1);
  CSprite *lpArrow = sprite(lpScene, "arrow"), *lpHand = sprite(lpScene, "hand");
  attach(lpArrow, 0, 0, 10, 10);
  attach(lpHand, 0, 0, 10, 10);
  PlayerTestWindow *lpWindow = static_cast<PlayerTestWindow *>(player->getKWindow());
  player->setCursor(lpArrow);
  EXPECT_EQ(player->pointer().cursor(), lpArrow);
  EXPECT_EQ(lpWindow->nMouseDisplayed, 0);  // the sprite stands in for the system pointer
  EXPECT_TRUE(lpArrow->lpState->bIsCursor && lpArrow->lpState->bFollowsPointer);
  EXPECT_EQ(lpArrow->lpContainer->getParentElement(), player->layers().cursorContainer());
  player->setSecondCursor(lpHand);
  EXPECT_EQ(player->pointer().secondCursor(), lpHand);
  EXPECT_TRUE(lpHand->lpState->bIsSecondCursor);
  // The last child is drawn on top, so the second cursor lies above the first.
  EXPECT_EQ(player->layers().cursorContainer()->getLastChildElement(), lpHand->lpContainer);
  // A dragged sprite goes below both cursors.
  writeScene("board2", spriteSection(1, "chip", {}));
  CScene *lpOther = show("board2", 2);
  attach(sprite(lpOther, "chip"), 0, 0, 10, 10);
  player->dragSprite(sprite(lpOther, "chip"), "chip");
  EXPECT_EQ(player->layers().cursorContainer()->getLastChildElement(), lpHand->lpContainer);
  // Ends the drag before the cursors are taken away, so that the checks on their return see
  // nothing else in motion.
  player->releaseDraggedSprites(true, false, nullptr);

  player->setCursor(nullptr);
  EXPECT_EQ(lpWindow->nMouseDisplayed, 1);
  player->setSecondCursor(nullptr);
  EXPECT_EQ(player->pointer().cursor(), nullptr);
  EXPECT_FALSE(lpArrow->lpState->bIsCursor || lpArrow->lpState->bFollowsPointer);
  EXPECT_EQ(lpArrow->lpState->nPlayMode, 0);
  EXPECT_EQ(lpArrow->lpContainer->getParentElement(), lpScene->lpContainer);
  // Like a dropped sprite, a former cursor goes back to its recorded place among its siblings as
  // well as to its parent.
  EXPECT_EQ(lpArrow->lpContainer->getSiblingIndex(), lpArrow->nSiblingIndex);
  EXPECT_EQ(lpHand->lpContainer->getParentElement(), lpScene->lpContainer);

  player->setTouchMode(true);
  // The value is neither 0 nor 1, the two that showing or hiding the pointer left above. If it is
  // still -1 afterwards, setCursor() did not touch the system pointer at all.
  lpWindow->nMouseDisplayed = -1;
  player->setCursor(lpArrow);
  EXPECT_EQ(lpWindow->nMouseDisplayed, -1);
  EXPECT_EQ(player->pointer().cursor(), nullptr);
  EXPECT_FALSE(lpArrow->lpState->bIsCursor);
  player->setTouchMode(false);
}

TEST_F(MessagesTest, APlainElementTaggedAsADisplayHandlerIsNotTreatedAsOne) {
  // A script may give any element the handler's class name; the sprite inside
  // it is hovered, pressed and dropped on as if no handler were there.
  writeScene("porch", spriteSection(1, "bell", {0, 1, 2, 3}) + spriteSection(2, "rope", {}));
  CScene *lpScene = show("porch", 1);
  CSprite *lpBell = sprite(lpScene, "bell"), *lpRope = sprite(lpScene, "rope");
  KUIElement *lpTagged = new KUIElement(lpScene->lpContainer);
  // The element gets the class names and nothing more; it is still a plain KUIElement. Code that
  // went by the name and cast it to a handler would call into an object of the wrong type.
  lpTagged->addClass("CUIDisplayHandler");
  lpTagged->addClass("CUIEmitter");
  lpTagged->setSize(768, 1024);
  lpTagged->setAsContainer(true);
  lpTagged->enableElementInput(false);
  attach(lpBell, 100, 100, 50, 50, lpTagged);
  attach(lpRope, 600, 900, 20, 20);
  g_events.clear();
  for (int32_t nMessage : {K_UIELEMENT_MSGMOUSEOVER, K_UIELEMENT_MSGDOWN, K_UIELEMENT_MSGUP, K_UIELEMENT_MSGMOUSELEAVE})
    send(nMessage, lpBell);
  // Over runs 0, the press 2, the release 3 and then 0 again, the leave 1: the same slots as for a
  // sprite directly in its scene.
  EXPECT_EQ(g_events, ran("bell", {0, 2, 3, 0, 1}));
  mouse(K_EVENT_MOUSEMOVE, 10, 10);
  player->dragSprite(lpRope, "rope");
  mouse(K_EVENT_MOUSEMOVE, 120, 120);
  log->take();
  mouse(K_EVENT_MOUSEUP, 120, 120);
  EXPECT_FALSE(lpRope->lpState->bDragged);
  // The drop event goes to the bell itself, and the check below confirms that none was passed on
  // to a display handler. The bell has no drop listener, so the drop ends in dropvoid like the
  // "plain" row of the drop protocol test.
  EXPECT_EQ(log->count("Game: sending drop event \"drop:rope\" to bell"), 1);
  EXPECT_EQ(lines("Game: send drop of"), Strings());
  EXPECT_EQ(lines("Game: broadcast"), Strings({"Game: broadcast dropvoid:rope"}));
  hide(lpScene);
}

}  // namespace
