// The records of what the player remembers: scene and sprite states, the
// action log, global variables.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/KSysThread.h"
#include "player/CPlayer.h"
#include "player/CSaveFile.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneState.h"
#include "player/sprites/CSprite.h"
#include "tests/support/heap_meter.h"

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
  EXPECT_EQ(state.lpSnapshots, nullptr);
  ASSERT_NE(state.snapshots(), nullptr);
  state.snapshots()->spriteScriptBlocks[3].data = malloc(16);
  state.snapshots()->spriteScriptBlocks[3].nSize = 16;
  strcpy(state.snapshots()->spriteScriptBlocks[3].szName, "door");
  state.initFromSprite(&stopped);
  EXPECT_EQ(state.nPlayMode, 0);
  EXPECT_EQ(state.spriteScriptBlocks()[3].data, nullptr);
  EXPECT_STREQ(state.spriteScriptBlocks()[3].szName, "");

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
  ASSERT_EQ(lpPlayer->persistentState().globalVariableCount(), 2);
  CGlobalVariable *lpScore = lpPlayer->persistentState().firstGlobalVariable();
  EXPECT_STREQ(lpScore->szName, "Score");
  EXPECT_STREQ(lpScore->szValue, "2");
  CGlobalVariable *lpLong = lpPlayer->persistentState().lastGlobalVariable();
  EXPECT_EQ(strlen(lpLong->szName), 99u);
  EXPECT_EQ(strlen(lpLong->szValue), 1023u);
  delete lpPlayer;
}

// A parsed scene of two sprites, put in the player's list as a loader leaves it.
CScene *addParsedScene(CPlayer *lpPlayer, const char *lpszName) {
  CScene *lpScene = new CScene();
  strcpy(lpScene->szName, lpszName);
  strcpy(lpScene->szDefaultMusic, "theme");
  for (uint32_t nId : {1u, 2u}) {
    CSprite *lpSprite = new CSprite();
    lpSprite->nId = nId;
    lpSprite->nLoadedKeys = 2;
    lpSprite->lpLoadedKeys = new CSpriteKey[2]();
    lpSprite->lpLoadedKeys[1].fTime = 100;
    lpSprite->lpLoadedKeys[1].action[0].nType = 4;
    lpSprite->lpLoadedKeys[1].action[0].lpszParam = strdup("wave");
    lpSprite->nKeys = 2;
    lpSprite->lpKeys = CSprite::copyKeys(lpSprite->lpLoadedKeys, 2);
    lpScene->addSprite(lpSprite);
  }
  lpScene->nLoadState = CSCENE_PARSED;
  lpPlayer->scenes().add(lpScene);
  return lpScene;
}

TEST(StateRecords, ANewSceneStateIsResetForItsScene) {
  CPlayer *lpPlayer = new CPlayer();
  lpPlayer->persistentState().storeEvent("broadcast:dawn");
  EXPECT_EQ(lpPlayer->getSceneState("nowhere"), nullptr);
  CScene *lpScene = addParsedScene(lpPlayer, "Harbour");

  // A scene whose loader has not been joined is not read.
  KSysThread *lpThread = new KSysThread([](void *, int32_t) {}, nullptr, 0);
  lpScene->lpLoaderThread = lpThread;
  EXPECT_EQ(lpPlayer->getSceneState("harbour"), nullptr);
  delete lpThread;
  lpScene->lpLoaderThread = nullptr;

  CSceneState *lpState = lpPlayer->getSceneState("harbour");
  ASSERT_NE(lpState, nullptr);
  EXPECT_EQ(lpPlayer->getSceneState("HARBOUR"), lpState);
  EXPECT_STREQ(lpState->szName, "harbour");
  EXPECT_EQ(lpState->fFadeTime, 500.0);
  EXPECT_EQ(lpState->bEnterPending, 1);
  EXPECT_EQ(lpState->fader.fFrom, 1.0f);
  EXPECT_EQ(lpState->fader.fTo, 1.0f);
  EXPECT_EQ(lpState->fader.fCurrent, 1.0f);
  EXPECT_FALSE(lpState->fader.bDone);
  EXPECT_STREQ(lpState->szMusic, "theme");
  ASSERT_EQ(lpState->storedEvents.getCount(), 1);
  EXPECT_STREQ(lpState->storedEvents.getHead()->szName, "broadcast:dawn");
  EXPECT_EQ(lpPlayer->persistentState().sceneStateCount(), 1);
  delete lpPlayer;
}

TEST(StateRecords, ResettingASceneGivesItsSpritesTheirLoadedKeys) {
  CPlayer *lpPlayer = new CPlayer();
  CScene *lpScene = addParsedScene(lpPlayer, "mill");
  CSceneState *lpState = lpPlayer->getSceneState("mill");
  ASSERT_NE(lpState, nullptr);
  CSprite *lpSprite = lpScene->findSpriteById(2);
  CSpriteState *lpSpriteState = lpState->getSpriteState(lpSprite);
  EXPECT_EQ(lpState->getSpriteState(lpSprite), lpSpriteState);
  lpSprite->lpState = lpSpriteState;
  // Run-time changes: one key left, with another action text.
  CSprite::freeKeys(lpSprite->lpKeys, lpSprite->nKeys);
  lpSprite->nKeys = 1;
  lpSprite->lpKeys = new CSpriteKey[1]();
  lpSprite->lpKeys[0].action[0].lpszParam = strdup("changed");
  lpPlayer->logSceneAction(lpScene, 6, 2, 0, 0, 0, 0, "text", 0, 0);
  lpState->storedEvents.addToTail(new CStoredEvent("later"));
  lpState->scriptBlocks[2].data = malloc(8);
  lpState->scriptBlocks[2].nSize = 8;
  lpState->nScriptValues[5] = 9;
  lpState->fFadeTime = -1;
  lpState->bEnterPending = 0;
  strcpy(lpState->szPendingTarget, "sea");

  lpPlayer->resetScene(lpScene, lpState);
  ASSERT_EQ(lpSprite->nKeys, 2);
  EXPECT_EQ(lpSprite->lpKeys[1].fTime, 100.0f);
  ASSERT_NE(lpSprite->lpKeys[1].action[0].lpszParam, nullptr);
  EXPECT_STREQ(lpSprite->lpKeys[1].action[0].lpszParam, "wave");
  EXPECT_NE(lpSprite->lpKeys[1].action[0].lpszParam, lpSprite->lpLoadedKeys[1].action[0].lpszParam);
  EXPECT_EQ(lpSprite->lpState, nullptr);
  EXPECT_EQ(lpState->spriteStates.getCount(), 0);
  EXPECT_EQ(lpState->storedEvents.getCount(), 0);
  EXPECT_EQ(lpState->nActions, 0);
  EXPECT_EQ(lpState->lpActions, nullptr);
  EXPECT_EQ(lpState->scriptBlocks[2].data, nullptr);
  EXPECT_EQ(lpState->nScriptValues[5], 0);
  EXPECT_EQ(lpState->fFadeTime, 500.0);
  EXPECT_EQ(lpState->bEnterPending, 1);
  EXPECT_STREQ(lpState->szPendingTarget, "");
  // Nothing to reset without both.
  lpPlayer->resetScene(nullptr, lpState);
  lpPlayer->resetScene(lpScene, nullptr);
  delete lpPlayer;
}

TEST(StateRecords, TheActionLogGrowsByDoublingAndKeepsItsOrder) {
  CPlayer *lpPlayer = new CPlayer();
  CScene *lpScene = addParsedScene(lpPlayer, "quay");
  lpPlayer->logSceneAction(lpScene, 1, 11, 1, 0, 1, 5, "copy", 0, 0, "handler");
  lpPlayer->logSceneAction(lpScene, 10, 0, 80, 0, 0, 0, "Bell", 0, 0);
  lpPlayer->logSceneAction(lpScene, 11, 2, 3, 0, 0, 0, nullptr, 1.5f, -2.0f);
  lpPlayer->logSceneAction(lpScene, 6, 11, 0, 0, 0, 0, std::string(150, 't').c_str(), 0, 0);
  lpPlayer->logSceneAction(lpScene, 10, 0, 50, 0, 0, 0, "rain", 0, 0);
  CSceneState *lpState = lpPlayer->findSceneState("quay");
  ASSERT_NE(lpState, nullptr);
  ASSERT_EQ(lpState->nActions, 5);
  EXPECT_EQ(lpState->nActionCapacity, 8);
  EXPECT_STREQ(lpState->lpActions[0].szText2, "handler");
  EXPECT_EQ(lpState->lpActions[0].nValue[3], 5);
  float fX, fY;
  memcpy(&fX, lpState->lpActions[2].szText1, 4);
  memcpy(&fY, lpState->lpActions[2].szText1 + 4, 4);
  EXPECT_EQ(fX, 1.5f);
  EXPECT_EQ(fY, -2.0f);
  EXPECT_EQ(strlen(lpState->lpActions[3].szText1), 99u);
  EXPECT_STREQ(lpState->lpActions[3].szText4, "");

  // The copy's records go; the others keep their order and the capacity stays.
  lpPlayer->removeSpriteActions(lpScene, 11);
  ASSERT_EQ(lpState->nActions, 3);
  EXPECT_EQ(lpState->nActionCapacity, 8);
  EXPECT_STREQ(lpState->lpActions[0].szText1, "Bell");
  EXPECT_EQ(lpState->lpActions[1].nKind, 11);
  EXPECT_STREQ(lpState->lpActions[2].szText1, "rain");
  // Looping sounds by name, in any case; no other kind.
  lpPlayer->removeSoundActions(lpScene, "BELL");
  lpPlayer->removeSoundActions(lpScene, "rai");
  ASSERT_EQ(lpState->nActions, 2);
  EXPECT_EQ(lpState->lpActions[0].nKind, 11);
  EXPECT_STREQ(lpState->lpActions[1].szText1, "rain");
  // No scene, no state: nothing.
  lpPlayer->logSceneAction(nullptr, 6, 1, 0, 0, 0, 0, "x", 0, 0);
  CScene unparsed;
  strcpy(unparsed.szName, "elsewhere");
  lpPlayer->logSceneAction(&unparsed, 6, 1, 0, 0, 0, 0, "x", 0, 0);
  EXPECT_EQ(lpPlayer->persistentState().sceneStateCount(), 1);
  delete lpPlayer;
}

// The start of a save file made field by field: the header of one scene
// state, its record, and the opening of its data block, which holds nData
// bytes after the scene's snapshot headers.
void beginOneSceneSave(CSaveWriter &writer, int32_t nData) {
  writer.putUInt(CSAVE_MAGIC);
  writer.putUInt(CSAVE_VERSION);
  writer.beginBlock();
  writer.putInt(1);  // one scene state; every other header field zero
  writer.putZeros(CSAVE_HEADER_SIZE - 12);
  writer.endBlock(false);

  writer.beginBlock();
  writer.putText("quay", CPLAYER_NAMESIZE);
  writer.putZeros(CSAVE_SCENE_RECORD_SIZE - CPLAYER_NAMESIZE - 4);
  writer.putInt(CSCENESTATE_BLOCKS * CSAVE_BLOCK_HEADER_SIZE + nData);
  writer.endBlock();

  writer.beginBlock();
  writer.putZeros(CSCENESTATE_BLOCKS * CSAVE_BLOCK_HEADER_SIZE);
}

std::vector<uint8_t> finishOneSceneSave(CSaveWriter &writer) {
  writer.endBlock();
  writer.finish();
  EXPECT_FALSE(writer.failed());
  return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
}

// One sprite state whose anchor count is the case's, followed by the 8 bytes
// of one anchor. A count whose 8 bytes per anchor wrap a 32-bit size_t to
// those 8 bytes would have the reader write past what it allocated; it is
// refused on every word size because the count must fit in the bytes that
// follow. Its first snapshot header names lpszScript, without data.
std::vector<uint8_t> saveWithAnchorCount(int32_t nAnchors, const char *lpszScript = "") {
  CSaveWriter writer;
  beginOneSceneSave(writer, CSAVE_SPRITE_RECORD_SIZE + 8);
  writer.putZeros(360);
  writer.putInt(0);  // handler bytes
  writer.putInt(nAnchors);
  writer.putZeros(8);
  writer.putText(lpszScript, CPLAYER_NAMESIZE);
  writer.putZeros(CSAVE_SPRITE_RECORD_SIZE - 376 - CPLAYER_NAMESIZE);
  writer.putFloat(1.5f);
  writer.putFloat(-2.5f);
  return finishOneSceneSave(writer);
}

// Where each field of a sprite state lies in its record, and its size there.
struct FieldPlace {
  size_t nOffset, nSize;
  void *lpField;
};

std::vector<FieldPlace> spriteStatePlaces(CSpriteState &s) {
  return {
      {24, 4, &s.nPlayMode}, {28, 1, &s.bVisibilityOverride}, {29, 1, &s.bHidden}, {32, 8, &s.fClock},
      {40, 8, &s.fTargetTime}, {48, 4, &s.nKeyOffset}, {52, 4, &s.nCurrentKey}, {56, 4, &s.fScaleX},
      {60, 4, &s.fScaleY}, {64, 4, &s.fAngleOffset}, {68, 4, &s.nBrushFrameOffset}, {72, 8, s.fReserved},
      {80, 4, &s.fOffsetX}, {84, 4, &s.fOffsetY}, {88, 16, s.fRectAdjust}, {104, 4, &s.fSavedOffsetX},
      {108, 4, &s.fSavedOffsetY}, {112, 20, s.fColorMul}, {132, 4, &s.fRate}, {136, 16, s.nGameParams},
      {152, 4, &s.nCurrentKeyFlags}, {156, 4, &s.nNotifiedFlags}, {160, 8, &s.fParticleExtraInterval},
      {168, 8, &s.fParticleCountdown}, {176, 4, &s.fParticleAngleMin}, {180, 4, &s.fParticleAngleMax},
      {184, 1, &s.bFireSettingEvents}, {185, 1, &s.bReserved}, {186, 1, &s.bFollowsPointer}, {187, 1, &s.bIsCursor},
      {188, 1, &s.bIsSecondCursor}, {189, 1, &s.bDragged}, {190, 1, &s.bClickToDrop}, {191, 2, s.bReserved2},
      {193, 1, &s.bVideoPaused}, {194, 1, &s.bInputBlocked}, {195, 1, &s.bEnabledOnlyWhileDragging},
      {196, 4, &s.fDragStartX}, {200, 4, &s.fDragStartY}, {204, 100, s.szDropName}, {304, 20, s.fCurrentColor},
      {324, 20, s.fFinalColor}, {344, 16, s.bReserved3},
  };
}

// Every field of a sprite-state record has its own bytes in the file (the
// game's platforms are little-endian, as the file), and a file of them reads
// back the same state bit for bit, NaN payloads included.
TEST(StateRecords, EverySpriteStateFieldHasItsPlaceAndComesBack) {
  CSpriteState state;
  state.setHashKey(0x51);
  std::vector<FieldPlace> places = spriteStatePlaces(state);
  for (const FieldPlace &place : places) {
    uint8_t *lpBytes = (uint8_t *)place.lpField;
    for (size_t i = 0; i < place.nSize; i++) lpBytes[i] = (uint8_t)(place.nOffset * 3 + i * 13 + 1);
  }
  const uint32_t nSignallingNaN = 0x7f800001u;
  memcpy(&state.fScaleX, &nSignallingNaN, 4);
  memset(state.szDropName, 0, sizeof(state.szDropName));
  strcpy(state.szDropName, "a drop name");

  CSaveWriter fields;
  writeSpriteStateFields(fields, &state);
  ASSERT_EQ(fields.size(), 360u - 24u);
  std::vector<uint8_t> record(24, 0);
  record.insert(record.end(), fields.data(), fields.data() + fields.size());
  record[12] = 0x51;
  for (const FieldPlace &place : places)
    EXPECT_EQ(memcmp(&record[place.nOffset], place.lpField, place.nSize), 0) << "field at " << place.nOffset;
  EXPECT_EQ(record[30], 0);
  EXPECT_EQ(record[31], 0);

  CSaveWriter writer;
  beginOneSceneSave(writer, CSAVE_SPRITE_RECORD_SIZE);
  writer.putBytes(record.data(), record.size());
  writer.putZeros(CSAVE_SPRITE_RECORD_SIZE - record.size());
  std::vector<uint8_t> bytes = finishOneSceneSave(writer);
  CSaveImage image;
  ASSERT_TRUE(readSaveFile(bytes.data(), bytes.size(), image));
  ASSERT_EQ(image.sceneStates.getCount(), 1);
  CSpriteState *lpRead = image.sceneStates.getHead()->spriteStates.getHead();
  ASSERT_NE(lpRead, nullptr);
  EXPECT_EQ(lpRead->_nHashKey, 0x51u);
  std::vector<FieldPlace> readPlaces = spriteStatePlaces(*lpRead);
  for (size_t i = 0; i < places.size(); i++)
    EXPECT_EQ(memcmp(readPlaces[i].lpField, places[i].lpField, places[i].nSize), 0) << "field at " << places[i].nOffset;
}

TEST(StateRecords, AnAnchorCountIsCheckedAgainstTheBytesThatFollow) {
  {
    std::vector<uint8_t> bytes = saveWithAnchorCount(1);
    CSaveImage image;
    ASSERT_TRUE(readSaveFile(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.sceneStates.getCount(), 1);
    const CSpriteState *lpSprite = image.sceneStates.getHead()->spriteStates.getHead();
    ASSERT_NE(lpSprite, nullptr);
    ASSERT_EQ(lpSprite->nAnchorOffsets, 1);
    EXPECT_EQ(lpSprite->lpAnchorOffsets[0], 1.5f);
    EXPECT_EQ(lpSprite->lpAnchorOffsets[1], -2.5f);
  }
  const int32_t nRefused[] = {
      2,           // more than the bytes that follow
      0x20000001,  // 8 x count is 2^32 + 8
      0x40000001,  // 8 x count is 2^33 + 8
      0x7fffffff,
      -1,
      INT32_MIN,
  };
  for (int32_t nAnchors : nRefused) {
    SCOPED_TRACE(nAnchors);
    std::vector<uint8_t> bytes = saveWithAnchorCount(nAnchors);
    CSaveImage image;
    EXPECT_FALSE(readSaveFile(bytes.data(), bytes.size(), image));
  }
}

// A sprite state makes its snapshot blocks on the first capture or read of
// one, not with the state: most sprites have no script, and twenty empty
// blocks would be most of what each of their states holds. Until then its
// blocks read as empty ones that neither the heap nor the budget holds.
TEST(StateRecords, ASpriteStateMakesItsSnapshotBlocksOnlyOnceOneIsKept) {
  const int32_t kStates = 256;
  const int64_t nBlocks = 2 * CSPRITESTATE_BLOCKS * (int64_t)sizeof(CSavedDataBlock);
  CSprite sprite;
  CSceneState state("crowd");
  HeapMeter meter;
  for (int32_t n = 1; n <= kStates; n++) {
    sprite.nId = (uint32_t)n;
    const CSpriteState *lpState = state.getSpriteState(&sprite);
    ASSERT_NE(lpState, nullptr);
    for (int32_t i = 0; i < CSPRITESTATE_BLOCKS; i++) {
      for (const CSavedDataBlock *lpBlocks : {lpState->brushScriptBlocks(), lpState->spriteScriptBlocks()}) {
        EXPECT_EQ(lpBlocks[i].data, nullptr);
        EXPECT_STREQ(lpBlocks[i].szName, "");
      }
    }
    EXPECT_EQ(lpState->snapshotBytes(), 0);
  }
  RecordProperty("bytes held by " + std::to_string(kStates) + " sprite states, and by their blocks were they made",
                 std::to_string(meter.peakGrowth()) + ", " + std::to_string(kStates * nBlocks));
  EXPECT_LT(meter.peakGrowth(), kStates * nBlocks);
  EXPECT_EQ(state.snapshotBytes(), 0);

  // The first capture makes them, and the budget counts them.
  sprite.nId = 1;
  CSpriteState *lpFirst = state.getSpriteState(&sprite);
  ASSERT_NE(lpFirst->snapshots(), nullptr);
  EXPECT_GE(lpFirst->snapshotBytes(), CSCENE_SNAPSHOTBLOCKSBYTES);
  EXPECT_EQ(state.snapshotBytes(), lpFirst->snapshotBytes());

  // A save file's sprite state makes them only when a header names a script.
  for (const char *lpszScript : {"", "door.lua"}) {
    SCOPED_TRACE(lpszScript);
    std::vector<uint8_t> bytes = saveWithAnchorCount(1, lpszScript);
    CSaveImage image;
    ASSERT_TRUE(readSaveFile(bytes.data(), bytes.size(), image));
    const CSpriteState *lpRead = image.sceneStates.getHead()->spriteStates.getHead();
    ASSERT_NE(lpRead, nullptr);
    EXPECT_STREQ(lpRead->spriteScriptBlocks()[0].szName, "");
    EXPECT_STREQ(lpRead->brushScriptBlocks()[0].szName, lpszScript);
    if (lpszScript[0]) {
      EXPECT_GE(lpRead->snapshotBytes(), CSCENE_SNAPSHOTBLOCKSBYTES);
    } else {
      EXPECT_EQ(lpRead->snapshotBytes(), 0);
    }
  }
}

}  // namespace
