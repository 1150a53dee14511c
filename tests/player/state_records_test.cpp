// The records of what the player remembers: sprite states, global variables.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "player/CPlayer.h"
#include "player/CSceneState.h"
#include "player/CSprite.h"

namespace {

TEST(StateRecords, NewSpriteStates) {
  CSprite playing, stopped, keyless;
  playing.nKeys = 1;
  playing.lpKeys = new CSpriteKey[1]();
  playing.lpKeys[0].nFlags = 0x30;
  playing.lpKeys[0].fRed = 0.5f;
  playing.lpKeys[0].fLightness = 2;
  stopped.bOptions[CSPRITE_OPT_NOAUTOPLAYKEYS] = 1;

  CSpriteState state;
  state.initFromSprite(&playing);
  EXPECT_EQ(state.nPlayMode, 1);
  EXPECT_EQ(state.nCurrentKeyFlags, 0x30u);
  EXPECT_EQ(state.fCurrentColor[0], 0.5f);
  EXPECT_EQ(state.fCurrentColor[4], 2.0f);
  EXPECT_EQ(state.fTargetTime, -1.0);
  EXPECT_EQ(state.nCurrentKey, -1);
  EXPECT_EQ(state.fParticleAngleMin, 0.0f);
  EXPECT_EQ(state.fParticleAngleMax, 360.0f);
  ASSERT_EQ(state.nAnchorOffsets, 1);
  EXPECT_EQ(state.lpAnchorOffsets[0], 0.0f);
  EXPECT_EQ(state.lpAnchorOffsets[1], 0.0f);

  // Initialising again empties the snapshots and frees their data.
  state.spriteScriptBlocks[3].data = malloc(16);
  state.spriteScriptBlocks[3].nSize = 16;
  strcpy(state.spriteScriptBlocks[3].szName, "door");
  state.initFromSprite(&stopped);
  EXPECT_EQ(state.nPlayMode, 0);
  EXPECT_EQ(state.spriteScriptBlocks[3].data, nullptr);
  EXPECT_STREQ(state.spriteScriptBlocks[3].szName, "");

  // A sprite without keys has colour 1.
  state.initFromSprite(&keyless);
  EXPECT_EQ(state.fCurrentColor[3], 1.0f);
  EXPECT_EQ(state.nCurrentKeyFlags, 0u);
}

TEST(StateRecords, GlobalVariables) {
  CPlayer *lpPlayer = new CPlayer();
  lpPlayer->setGlobalVariable("Score", "10");
  lpPlayer->setGlobalVariable("SCORE", "2");
  lpPlayer->setGlobalVariable(nullptr, "lost");
  lpPlayer->setGlobalVariable(std::string(150, 'n').c_str(), std::string(2000, 'v').c_str());
  ASSERT_EQ(lpPlayer->_globalVariables.getCount(), 2);
  CGlobalVariable *lpScore = lpPlayer->_globalVariables.getHead();
  EXPECT_STREQ(lpScore->szName, "Score");
  EXPECT_STREQ(lpScore->szValue, "2");
  CGlobalVariable *lpLong = lpPlayer->_globalVariables.getTail();
  EXPECT_EQ(strlen(lpLong->szName), 99u);
  EXPECT_EQ(strlen(lpLong->szValue), 1023u);
  delete lpPlayer;
}

}  // namespace
