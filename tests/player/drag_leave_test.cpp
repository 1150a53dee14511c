// A drag that sends the sprite under the pointer its leave, on the started
// game with the player's own actions and window input: a leave action that
// drags a sprite starts no leave of its own, and the game plays on.
#include <gtest/gtest.h>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "render/KEvent.h"
#include "tests/player/started_game_support.h"
#include "ui/KUIElement.h"

namespace {

using DragLeave = StartedGameTest;

TEST_F(DragLeave, ALeaveThatDragsItsSpriteIsSentOnce) {
  // s1 drags itself when the pointer leaves it; the pointer is over it when
  // the cup's drag starts.
  GameScripts scripts;
  scripts.keys = "keys=1\nkey1anchorx=100\nkey1anchory=100\neventaction2type=32\n";
  scripts.roomSprites = "[sprite2]\nname=cup\nid=2\nbrush=10\nkeys=1\nkey1anchorx=300\nkey1anchory=300\n";
  ASSERT_TRUE(startGame(scripts));
  frames(10);
  input.mouse(K_EVENT_MOUSEMOVE, 100, 100);
  frames(1);
  CSprite *lpSelf = roomSprite();
  CSprite *lpCup = CScene::findSpriteByName(player->findScene("room"), "cup");
  ASSERT_TRUE(lpSelf && lpCup);
  ASSERT_EQ(KUIElement::getMousedOverElement(), lpSelf->lpContainer);
  player->dragSprite(lpCup, "cup");
  EXPECT_TRUE(lpCup->lpState->bDragged);
  EXPECT_TRUE(lpSelf->lpState->bDragged);
  player->releaseDraggedSprites(true, false, nullptr);
  EXPECT_FALSE(lpSelf->lpState->bDragged);
  playOn();
  EXPECT_TRUE(stillPlaying());
}

}  // namespace
