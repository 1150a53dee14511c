// Sprites of scenes read from files and shown in a layer: the elements built
// for them, the sprite update (clock, key actions, pointer following, frames,
// corner quads, input, flags, the end of copies) and their colours. Key
// actions reach a player that records them in place of the action language.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "resource/KResource.h"
#include "lauxlib.h"
#include "lua.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CSceneWalks.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIEmitter.h"
#include "tests/player/player_test_support.h"
#include "ui/KUIBounds.h"
#include "ui/KUIButton.h"
#include "text/KText.h"
#include "ui/KUIImage.h"
#include "ui/KUIRichText.h"
#include "ui/KUISlider.h"

namespace {

std::vector<std::string> g_calls;

int recordCall(lua_State *L) {
  g_calls.push_back(luaL_checkstring(L, 1));
  return 0;
}

int openRecorder(lua_State *L) {
  lua_register(L, "record", recordCall);
  return 0;
}

// Action types this test gives a meaning of its own.
enum {
  kRecord = 1,           // records "sprite:param"
  kCutTo = 2,            // plays to key "param" (from 1) at once and refreshes, as a cut does
  kJumpTo = 3,           // makes key "param" current without a refresh
  kRemove = 4,           // removes the acting sprite from its scene
  kRemoveId = 5,         // removes the sprite of identifier "param" (with the sprites below it)
  kRemoveIdAndFree = 6,  // as kRemoveId, and frees the removed sprites at once
  kNewStateInPlace = 7,  // gives the sprite a new state where its old one stood, at key "param"
};

class RecordingPlayer : public TestPlayer {
public:
  void executeAction(CSprite *lpSprite, const CSpriteEventAction *lpAction) override {
    std::string param = lpAction->lpszParam ? lpAction->lpszParam : "";
    actions.push_back(std::string(lpSprite->szName) + ":" + std::to_string(lpAction->nType) + ":" + param);
    int32_t nKey = atoi(param.c_str()) - 1;
    switch (lpAction->nType) {
      case kCutTo:
        playKeyRange(lpSprite, nKey, nKey, 0);
        if (updateSprite(lpSprite, 0, false, false)) applySpriteColors(lpSprite);
        break;
      case kJumpTo:  // the key becomes current without its own actions
        playKeyRange(lpSprite, nKey, nKey, 1);
        break;
      case kRemove:
        removeSpriteCopy(lpSprite->lpScene, lpSprite->lpSceneState, lpSprite);
        break;
      case kRemoveId:
        if (CSprite *lpOther = lpSprite->lpScene->findSpriteById((uint32_t)atoi(param.c_str())))
          removeSpriteCopy(lpSprite->lpScene, lpSprite->lpSceneState, lpOther);
        break;
      case kNewStateInPlace:
        renewSpriteStateInPlace(lpSprite);
        lpSprite->lpState->nCurrentKey = nKey;
        break;
      case kRemoveIdAndFree:
        if (CSprite *lpOther = lpSprite->lpScene->findSpriteById((uint32_t)atoi(param.c_str()))) {
          removeSpriteCopy(lpSprite->lpScene, lpSprite->lpSceneState, lpOther);
          freeLeftSprites();
        }
        break;
    }
  }
  std::vector<std::string> actions;
};

class SpriteScene : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    g_calls.clear();
    CScript::setModuleOpener(openRecorder);
    KResource::createDirectArchive();
    lpPlayer = new RecordingPlayer();
    lpPlayer->szDeveloper = developer;
    lpPlayer->getGraphics()->setBaseFolder(KMiscTools::makeFilePath("data/graphics"));
    KLuaScript::setPrefix(KMiscTools::makeFilePath("data/scripts"));
  }
  void TearDown() override {
    for (CScene *lpScene = lpPlayer->scenes().first(); lpScene; lpScene = KList<CScene>::next(lpScene))
      lpPlayer->removeScene(lpScene);
    lpPlayer->cancelLoads();
    delete lpPlayer;
    CScript::setModuleOpener(nullptr);
    PlayerTest::TearDown();
  }

  // The scene "sprites" with the sprite sections and the brushes given
  // after brush 1, shown in the layer. Its background is streamed, and no
  // sprite shows it, so it needs no picture.
  CScene *show(const std::string &sprites, const std::string &brushes = "", int32_t nLayer = 0) {
    writeGameFile("data/scenes/sprites.ini",
                  "[scene]\nbrushes=sprites_brushes\nscript1=sprites.lua\nstreambackground=1\n" + sprites);
    writeGameFile("data/brushes/sprites_brushes.ini", "[brush1]\nid=1\n" + brushes);
    writeGameFile("data/scripts/sprites.lua", "function onNewSpriteFlags(s) record('flags ' .. s) end\n");
    CScene *lpScene = lpPlayer->requestScene("sprites");
    lpPlayer->finishSceneLoad(lpScene);
    lpPlayer->insertScene(lpScene, nLayer, true);
    EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_INSERTED);
    return lpScene;
  }
  CSprite *sprite(uint32_t nId) { return lpPlayer->findScene("sprites")->findSpriteById(nId); }
  int countLines(const std::string &line) {
    int n = 0;
    for (const std::string &seen : log->entries()) n += seen == line;
    return n;
  }

  RecordingPlayer *lpPlayer = nullptr;
};

// A sprite section of a plain brush-10 sprite with the keys given.
std::string spriteSection(int n, const std::string &id, const std::string &extra) {
  return "[sprite" + std::to_string(n) + "]\nname=s" + id + "\nid=" + id + "\n" + extra;
}

const char kPlainBrush[] =
    "[brush2]\nid=10\nframes=2\nanimrate=10\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=32\ntexsrcy2=32\n"
    "texpivotx=16\ntexpivoty=16\n";

TEST_F(SpriteScene, BrushlessSpritesAreRedSquaresOrPoints) {
  show(spriteSection(1, "5", "brush=99\nkey1anchorx=100\nkey1anchory=60\nkey1color=ff00ff00\n") +
       spriteSection(2, "ffffffff", "brush=99\nkey1anchorx=100\nkey1anchory=60\n"));
  CSprite *lpSquare = sprite(5), *lpPoint = sprite(0xffffffffu);
  ASSERT_TRUE(lpSquare && lpPoint);
  KUIImage *lpImage = lpSquare->lpImage;
  ASSERT_NE(lpImage, nullptr);
  EXPECT_EQ(lpSquare->lpContainer, lpImage);
  EXPECT_STREQ(lpImage->getName(), "sprite_sprites_s5");
  EXPECT_EQ(lpImage->getWidth(), 40);
  EXPECT_EQ(lpImage->getFrameCount(), 1);
  KUIImageFrame frame;
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.rcSrcCoord.x2, 40);
  float fColor[4];
  lpImage->getColor(fColor);  // no brush: the key's colour is never applied
  EXPECT_EQ(std::vector<float>(fColor, fColor + 4), std::vector<float>({1, 0, 0, 1}));
  EXPECT_EQ(lpImage->getPositionX(), 80);  // 20 left of the anchor
  EXPECT_EQ(lpImage->getUserData(), lpSquare);
  EXPECT_EQ(CPlayer::getElementSprite(lpImage), lpSquare);

  EXPECT_EQ(lpPoint->lpImage->getWidth(), 1);
  ASSERT_TRUE(lpPoint->lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.rcSrcCoord.x2, 0);  // an empty frame
  EXPECT_EQ(lpPoint->lpImage->getPositionX(), 100);
}

TEST_F(SpriteScene, TheBrushChoosesTheElement) {
  show(spriteSection(1, "1", "brush=20\n") + spriteSection(2, "2", "brush=21\n") +
           spriteSection(3, "3", "brush=22\n") + spriteSection(4, "4", "brush=10\ndisplayhandler=nosuch\n") +
           spriteSection(5, "5", "brush=10\n"),
       std::string(kPlainBrush) + "[brush3]\nid=20\nparticles=5\ntexsrcx2=8\ntexsrcy2=8\n" +
           "[brush4]\nid=21\nmode=hslide\ntexsrcx2=20\ntexsrcy2=10\n" +
           "[brush5]\nid=22\nmode=vslide\ntexsrcx2=20\ntexsrcy2=10\n");
  CSprite *lpEmitting = sprite(1);
  EXPECT_NE(CUIEmitter::fromElement(lpEmitting->lpContainer), nullptr);
  EXPECT_EQ(lpEmitting->lpImage, lpEmitting->lpContainer);
  ASSERT_NE(lpEmitting->lpContainer->getBounds(), nullptr);
  EXPECT_EQ(lpEmitting->lpContainer->getBounds()->_shape.nKind, K_UIBOUNDS_EVERYTHING);

  for (uint32_t nId : {2u, 3u}) {
    CSprite *lpSlider = sprite(nId);
    KUISlider *lpElement = KUISlider::isSlider(lpSlider->lpContainer);
    ASSERT_NE(lpElement, nullptr);
    EXPECT_EQ(lpSlider->lpSlider, lpElement);
    EXPECT_EQ(lpElement->getValue(), 1);
    EXPECT_FALSE(lpElement->hasValueChanged());
    EXPECT_EQ(lpSlider->lpImage, lpElement->getSliderButton()->getBackground());
    EXPECT_EQ(lpElement->getSliderButton()->getWidth(), 20);
  }
  EXPECT_EQ(countLines("Game: display handler 'nosuch' not found"), 1);
  EXPECT_TRUE(KUIImage::isImage(sprite(4)->lpContainer));
  EXPECT_EQ(sprite(4)->lpDisplayHandler, nullptr);
  // Every element built is named after the scene and the sprite, and marked.
  for (uint32_t nId : {1u, 2u, 4u, 5u}) {
    CSprite *lpSprite = sprite(nId);
    EXPECT_EQ(std::string(lpSprite->lpContainer->getName()), "sprite_sprites_s" + std::to_string(nId));
    EXPECT_EQ(CPlayer::getElementSprite(lpSprite->lpContainer), lpSprite);
  }
  // Release cuts the elements loose; they stay in the tree, unmarked only when deleted.
  CSprite *lpPlain = sprite(5);
  KUIElement *lpElement = lpPlain->lpContainer;
  CScene *lpScene = lpPlain->lpScene;
  CSceneState *lpSceneState = lpPlain->lpSceneState;
  lpPlayer->releaseSpriteElements(lpPlain);
  EXPECT_EQ(lpPlain->lpContainer, nullptr);
  EXPECT_EQ(lpPlain->lpState, nullptr);
  EXPECT_NE(lpElement->getParentElement(), nullptr);
  lpPlain->lpState = lpSceneState->getSpriteState(lpPlain);
  lpPlayer->buildSpriteElements(lpScene, lpSceneState, lpPlain, 0);
  EXPECT_NE(lpPlain->lpContainer, lpElement);
}

TEST_F(SpriteScene, FramesFlipsStretchingBoundsAndTheVisual) {
  show(spriteSection(1, "1", "brush=30\nxflip=1\natlas1index=1\natlas1srcx1=2\natlas1srcx2=12\natlas1srcy2=10\n"
                              "atlas1offsx=3\n") +
           spriteSection(2, "2", "brush=31\nxflip=1\natlas1index=1\natlas1srcx2=32\natlas1srcy2=32\n"
                                 "key1rectx2=100\nkey1recty2=50\n"),
       // Shape 1 names shape 2 as its parent, listed after it; shapes 3 and 4 are each other's parent.
       "[brush2]\nid=30\nframes=1\nanimrate=0\ntexsrcx2=20\ntexsrcy2=10\n"
       "col1id=1\ncol1parent=2\ncol2id=2\ncol3id=3\ncol3parent=4\ncol4id=4\ncol4parent=3\n"
       "frame1collision1=rect\nframe1col1rectx1=1\nframe1col1recty1=1\nframe1col1rectx2=4\nframe1col1recty2=4\n"
       "frame1collision2=circle\nframe1col2circlex=5\nframe1col2circley=5\nframe1col2circleradius=5\n"
       "frame1collision3=circle\nframe1col3circleradius=2\nframe1collision4=circle\nframe1col4circleradius=2\n"
       "[brush3]\nid=31\nmode=stretched\nframes=1\nanimrate=10\ntexsrcx2=32\ntexsrcy2=32\n"
       "stretchx1=8\nstretchx2=24\nstretchy1=8\nstretchy2=24\n");
  KUIImage *lpImage = sprite(1)->lpImage;
  KUIImageFrame frame;
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_TRUE(frame.bXFlip);
  EXPECT_EQ(frame.vDstOffset.x, 20 - 10 - 3);  // mirrored
  // The bounds: the frame's rectangle, the circle below it, the rectangle below the circle.
  ASSERT_NE(frame.lpBounds, nullptr);
  EXPECT_EQ(frame.lpBounds->_shape.nKind, K_UIBOUNDS_RECTANGLE);
  ASSERT_EQ(frame.lpBounds->_children.getCount(), 1);
  KUIBounds *lpCircle = frame.lpBounds->_children.getHead();
  EXPECT_EQ(lpCircle->_shape.nKind, K_UIBOUNDS_CIRCLE);
  EXPECT_EQ(lpCircle->_shape.fCircleX, 20 - 5);
  ASSERT_EQ(lpCircle->_children.getCount(), 1);
  KUIBounds *lpRect = lpCircle->_children.getHead();
  EXPECT_EQ(lpRect->_shape.fRectX1, 16);  // 20 - 4, swapped with 20 - 1
  EXPECT_EQ(lpRect->_shape.fRectX2, 19);
  EXPECT_EQ(countLines("Game: sprite s1: collision shapes of frame 0 left out, their parent shape is never built"), 1);
  // "animrate" 0: the frames never advance by time.
  KUIImageVisual visual;
  ASSERT_TRUE(lpImage->getVisualData("frames", &visual));
  EXPECT_TRUE(std::isinf(visual.fFrameDuration));

  // Stretched: the flips do not survive on the frame, the offset is still mirrored.
  KUIImage *lpStretched = sprite(2)->lpImage;
  ASSERT_TRUE(lpStretched->getFrameData(0, &frame));
  EXPECT_FALSE(frame.bXFlip);
  EXPECT_TRUE(frame.bEnableXStretching);
  EXPECT_EQ(frame.fXStretch[0], 8);
  EXPECT_EQ(frame.lpBounds, nullptr);  // no bounds for the stretched modes
  EXPECT_EQ(lpStretched->getWidth(), 100);  // the key's rectangle
  ASSERT_TRUE(lpStretched->getVisualData("frames", &visual));
  EXPECT_DOUBLE_EQ(visual.fFrameDuration, 100);
}

TEST_F(SpriteScene, APlayingSingleKeyStopsWhenItsFramesHavePlayedOnce) {
  show(spriteSection(1, "1", "brush=10\nkey1time=1000\nkey1maxbrushframe=9\nkey1color=ffffffff\n"),
       "[brush2]\nid=10\nframes=10\nanimrate=10\ntexsrcx2=32\ntexsrcy2=32\n");
  CSprite *lpSprite = sprite(1);
  for (int i = 0; i < 200; i++) ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 20, true, false));
  EXPECT_DOUBLE_EQ(lpSprite->lpState->fClock, 1900);
  EXPECT_EQ(lpSprite->lpState->nPlayMode, 1);
  EXPECT_EQ(lpSprite->lpImage->getVisualCurrentFrame("frames"), 9);
}

TEST_F(SpriteScene, EachUpdateShowsItsFrameWhateverTheImageWasLeftShowing) {
  show(spriteSection(1, "1", "brush=10\nkey1maxbrushframe=9\n"),
       "[brush2]\nid=10\nframes=10\nanimrate=10\ntexsrcx2=32\ntexsrcy2=32\n");
  CSprite *lpSprite = sprite(1);
  KUIImage *lpImage = lpSprite->lpImage;
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 250, true, false));  // frame 2
  // What a script may do to the image between two updates; an update of
  // step 0 shows frame 2 again, without cross-blend, on the visual "frames",
  // and a running visual starts its frame's time again.
  struct Case {
    const char *lpszName;
    std::function<void()> tamper;
    const char *lpszCurrentVisual;
  } cases[] = {
      {"untouched", [] {}, "frames"},
      {"another frame", [&] { lpImage->setVisualCurrentFrame("frames", 7); }, "frames"},
      {"a cross-blend", [&] { lpImage->setVisualCurrentFrame("frames", 2, 3, 0.5f); }, "frames"},
      {"running", [&] {
         lpImage->startVisualAnim("frames");
         lpImage->_lpVisual[lpImage->_nCurVisual].fCurFrameMillis = 5;
       }, "frames"},
      {"another visual current", [&] { lpImage->setCurrentVisual("other"); }, "other"},
  };
  for (const Case &c : cases) {
    c.tamper();
    ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, true, false)) << c.lpszName;
    KUIImageVisual visual;
    ASSERT_TRUE(lpImage->getVisualData("frames", &visual)) << c.lpszName;
    EXPECT_EQ(visual.nCurFrameIdx, 2) << c.lpszName;
    EXPECT_EQ(visual.nCrossBlendFrameIdx, -1) << c.lpszName;
    EXPECT_EQ(visual.fCrossBlendFactor, 0) << c.lpszName;
    EXPECT_DOUBLE_EQ(visual.fCurFrameMillis, c.lpszName == std::string("running") ? 100 : -1) << c.lpszName;
    EXPECT_STREQ(lpImage->getCurrentVisual(), c.lpszCurrentVisual) << c.lpszName;
    lpImage->stopVisualAnim("frames");
  }
}

TEST_F(SpriteScene, AStepOfZeroStillPlacesTheSpriteAndBackwardsPlayStopsAtTheTarget) {
  show(spriteSection(1, "1",
                     "brush=10\nkeys=3\nkey1anchorx=100\nkey1anchory=100\nkey2time=100\nkey2anchorx=200\n"
                     "key2anchory=100\nkey3time=200\nkey3anchorx=300\nkey3anchory=100\nkey1angle=-30\nkey2angle=-30\n"
                     "key3angle=-30\n"),
       kPlainBrush);
  CSprite *lpSprite = sprite(1);
  CSpriteState *lpState = lpSprite->lpState;
  lpState->fOffsetX = 7;
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, false, false));
  EXPECT_EQ(lpSprite->lpImage->getPositionX(), 100 + 7 - 16);
  EXPECT_EQ(lpSprite->lpImage->getZAngle(), 30);  // the key's angle, negated

  lpPlayer->playKeyRange(lpSprite, 2, 0, 0);  // from key 3 back to key 1
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 150, false, false));
  EXPECT_DOUBLE_EQ(lpState->fClock, 50);
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 150, false, false));
  EXPECT_DOUBLE_EQ(lpState->fClock, 0);
  EXPECT_EQ(lpState->nPlayMode, 2);
}

TEST_F(SpriteScene, KeyActionsRunOnArrivalAndAJumpRunsTheOtherKeysSecondAction) {
  show(spriteSection(1, "1",
                     "brush=10\nkeys=3\nkey2time=100\nkey3time=200\n"
                     "key1actiontype=1\nkey1actionparam=first\n"
                     "key2actiontype=3\nkey2actionparam=3\nkey2action2type=1\nkey2action2param=not run\n"
                     "key3action2type=1\nkey3action2param=key 3 second\n"),
       kPlainBrush);
  CSprite *lpSprite = sprite(1);
  // The first update ran key 1's action as the scene was inserted.
  EXPECT_EQ(lpPlayer->actions, std::vector<std::string>({"s1:1:first"}));
  lpPlayer->actions.clear();
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 120, true, false));
  EXPECT_EQ(lpPlayer->actions, std::vector<std::string>({"s1:3:3", "s1:1:key 3 second"}));
  // Start kind 1 makes the key current without its actions; kind 2 runs them again.
  lpPlayer->actions.clear();
  lpPlayer->playKeyRange(lpSprite, 0, 0, 1);
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, true, false));
  EXPECT_TRUE(lpPlayer->actions.empty());
  lpPlayer->playKeyRange(lpSprite, 0, 0, 2);
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, true, false));
  EXPECT_EQ(lpPlayer->actions, std::vector<std::string>({"s1:1:first"}));
}

TEST_F(SpriteScene, KeysThatCutToEachOtherStopAtTheNestingLimit) {
  show(spriteSection(1, "1",
                     "brush=10\nkeys=2\nkey2time=100\nnoautoplaykeys=1\n"
                     "key1actiontype=2\nkey1actionparam=2\nkey2actiontype=2\nkey2actionparam=1\n"),
       kPlainBrush);
  CSprite *lpSprite = sprite(1);
  lpPlayer->playKeyRange(lpSprite, 0, 0, 0);
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, true, false));
  EXPECT_EQ((int32_t)lpPlayer->actions.size(), CPlayer::kMaxKeyActionDepth);
  EXPECT_EQ(countLines("Game: s1: key actions nested more than 16 deep, skipped"), 1);
  EXPECT_EQ(lpPlayer->keyActionDepth(), 0);
  EXPECT_FALSE(lpPlayer->keyActionsRunning());
}

TEST_F(SpriteScene, AnActionThatRemovesTheSpriteEndsItsUpdate) {
  show(spriteSection(1, "1", "brush=10\nkeys=2\nkey2time=100\nkey2actiontype=4\nkey2action2type=1\n"),
       kPlainBrush);
  CSprite *lpSprite = sprite(1);
  EXPECT_FALSE(lpPlayer->updateSprite(lpSprite, 150, true, false));
  EXPECT_EQ(sprite(1), nullptr);
  EXPECT_EQ(lpPlayer->actions, std::vector<std::string>({"s1:4:"}));  // the second action never ran
}

TEST_F(SpriteScene, ANewStateWhereTheOldOneStoodEndsTheUpdate) {
  show(spriteSection(1, "1",
                     "brush=10\nkeys=2\nkey2time=100\nkey2actiontype=7\nkey2actionparam=2\n"
                     "key2action2type=1\nkey2action2param=not run\n"),
       kPlainBrush);
  CSprite *lpSprite = sprite(1);
  CSpriteState *lpOld = lpSprite->lpState;
  EXPECT_TRUE(lpPlayer->updateSprite(lpSprite, 150, true, false));
  ASSERT_EQ(lpSprite->lpState, lpOld);
  // The new state's key is not the old one's: its second action is not run.
  EXPECT_EQ(lpPlayer->actions, std::vector<std::string>({"s1:7:2"}));
  EXPECT_EQ(lpSprite->lpState->nCurrentKey, 1);
}

TEST_F(SpriteScene, ASettingListenerThatRemovesTheSpriteEndsItsUpdate) {
  show(spriteSection(1, "1", "brush=10\n"), kPlainBrush);
  struct Case {
    int32_t nFirstType;
    bool bKept;
    std::vector<std::string> actions;
  } cases[] = {
      {kRecord, true, {"s1:1:first", "s1:1:second"}},
      {kRemove, false, {"s1:4:first"}},  // the second listener never runs
  };
  for (const Case &c : cases) {
    CSprite *lpSprite = sprite(1);
    ASSERT_NE(lpSprite, nullptr);
    lpPlayer->setSpriteEventAction(lpSprite, 4, c.nFirstType, "first", "setting:musicvolume");
    lpPlayer->setSpriteEventAction(lpSprite, 5, kRecord, "second", "setting:fullscreen");
    lpSprite->lpState->bFireSettingEvents = 1;
    lpPlayer->actions.clear();
    EXPECT_EQ(lpPlayer->updateSprite(lpSprite, 10, true, false), c.bKept) << c.nFirstType;
    EXPECT_EQ(sprite(1) != nullptr, c.bKept) << c.nFirstType;
    EXPECT_EQ(lpPlayer->actions, c.actions) << c.nFirstType;
  }
}

TEST_F(SpriteScene, SpritesRemovedInTheMiddleOfAWalkAreSkippedAndFreedAfterIt) {
  // Hold it, kill it, use it: the second sprite's action removes a sprite
  // (or itself) while the update pass or a broadcast walks the scene; the
  // sprites removed are not visited again, their handles answer null, and
  // they are freed at the end of the frame's update pass, not before.
  struct Case {
    const char *lpszRemoved;  // the identifier s2 removes; s4 lies below s3
    bool bBroadcast;          // removed from a listener of a broadcast, not a key action
    std::vector<std::string> actions;
    std::vector<uint32_t> gone;
  } cases[] = {
      {"3", false, {"s1:1:", "s2:5:3", "s2:1:after"}, {3, 4}},                  // a later sprite and the one below it
      {"4", false, {"s1:1:", "s2:5:4", "s2:1:after", "s3:1:"}, {4}},            // a later child
      {"1", false, {"s1:1:", "s2:5:1", "s2:1:after", "s3:1:", "s4:1:"}, {1}},   // one already visited
      {"2", false, {"s1:1:", "s2:5:2", "s3:1:", "s4:1:"}, {2}},                 // itself: its second action never runs
      {"3", true, {"s1:1:", "s2:5:3"}, {3, 4}},
      {"2", true, {"s1:1:", "s2:5:2", "s3:1:", "s4:1:"}, {2}},
  };
  for (const Case &c : cases) {
    std::string label = std::string(c.bBroadcast ? "broadcast, " : "update, ") + "removes " + c.lpszRemoved;
    // Key 2 (at 100 ms) runs the action, or the event slot listening to "cue" does.
    auto acting = [&](const std::string &action, const std::string &param) {
      if (c.bBroadcast)
        return "eventaction5type=" + action + "\neventaction5param=" + param + "\nusereventname=cue\n";
      return "keys=2\nkey2time=100\nkey2actiontype=" + action + "\nkey2actionparam=" + param + "\n";
    };
    CScene *lpScene = show(spriteSection(1, "1", "brush=10\n" + acting("1", "")) +
                               spriteSection(2, "2", "brush=10\nkey2action2type=1\nkey2action2param=after\n" +
                                                         acting("5", c.lpszRemoved)) +
                               spriteSection(3, "3", "brush=10\n" + acting("1", "")) +
                               spriteSection(4, "4", "brush=10\nparent=3\n" + acting("1", "")),
                           kPlainBrush);
    std::vector<CSpriteHandle> handles;
    for (uint32_t nId = 1; nId <= 4; nId++) handles.emplace_back(sprite(nId));
    int32_t nLeft = lpPlayer->deferredDeletes().leftSpriteCount();
    lpPlayer->actions.clear();
    if (c.bBroadcast) {
      EXPECT_EQ(lpPlayer->broadcastUserEvent("cue"), (int32_t)c.actions.size()) << label;
    } else {
      lpPlayer->tick(150);
    }
    EXPECT_EQ(lpPlayer->actions, c.actions) << label;
    for (uint32_t nId = 1; nId <= 4; nId++) {
      bool bGone = std::find(c.gone.begin(), c.gone.end(), nId) != c.gone.end();
      EXPECT_EQ(handles[nId - 1].get() == nullptr, bGone) << label << ", s" << nId;
      EXPECT_EQ(sprite(nId) == nullptr, bGone) << label << ", s" << nId;
    }
    // A broadcast is no free point; the update pass is.
    EXPECT_EQ(lpPlayer->deferredDeletes().leftSpriteCount(), c.bBroadcast ? nLeft + (int32_t)c.gone.size() : 0)
        << label;
    lpPlayer->freeLeftSprites();
    // The scene is read again for the next case: its removed sprites are gone from it.
    lpPlayer->removeScene(lpScene);
    lpPlayer->unloadScene(lpScene);
    delete lpScene;
    lpPlayer->discardSceneState(lpPlayer->findSceneState("sprites"));
  }
}

TEST_F(SpriteScene, AnUpdateLooksAheadOnlyAtSpritesStillInItsScene) {
  // An update reads ahead along its scene's list of sprites. Neighbours taken
  // out and freed by the player's own paths, in the middle of an update and
  // between updates, and a copy put in before its first update, leave
  // nothing freed to read (the native build checks every read).
  CScene *lpScene =
      show(spriteSection(1, "1", "brush=10\nkeys=2\nkey2time=100\nkey2actiontype=6\nkey2actionparam=2\n") +
               spriteSection(2, "2", "brush=10\nkeys=2\nkey2time=100\n") +
               spriteSection(3, "3", "brush=10\nkeys=2\nkey2time=100\n") +
               spriteSection(4, "4", "brush=10\nkeys=2\nkey2time=100\n"),
           kPlainBrush);
  CSprite *lpFirst = sprite(1), *lpThird = sprite(3), *lpFourth = sprite(4);
  ASSERT_NE(lpFirst, nullptr);
  ASSERT_EQ(KList<CSprite>::next(lpFirst), sprite(2));
  auto updateInListOrder = [&](double fStep) {
    CSpriteIdWalk walk(lpScene);
    while (CSprite *lpSprite = walk.next()) {
      if (lpPlayer->updateSprite(lpSprite, fStep, false, false)) lpPlayer->applySpriteColors(lpSprite);
    }
  };
  // Sprite 1's second key removes and frees its neighbour within its update.
  ASSERT_TRUE(lpPlayer->updateSprite(lpFirst, 150, false, false));
  EXPECT_EQ(lpPlayer->actions, std::vector<std::string>({"s1:6:2"}));
  EXPECT_EQ(sprite(2), nullptr);
  EXPECT_EQ(lpPlayer->deferredDeletes().leftSpriteCount(), 0);
  EXPECT_EQ(KList<CSprite>::next(lpFirst), lpThird);
  updateInListOrder(20);

  // A copy of sprite 1 goes in after it, then sprite 3 is taken out and freed
  // between two passes.
  CSprite *lpCopy = lpPlayer->copySpriteWithNewId(lpFirst, nullptr, true, "copy", 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_EQ(KList<CSprite>::next(lpFirst), lpCopy);
  EXPECT_EQ(KList<CSprite>::next(lpCopy), lpThird);
  updateInListOrder(20);
  lpPlayer->removeSpriteCopy(lpScene, lpThird->lpSceneState, lpThird);
  lpPlayer->freeLeftSprites();
  EXPECT_EQ(KList<CSprite>::next(lpCopy), lpFourth);
  for (int i = 0; i < 3; i++) updateInListOrder(40);

  // A sprite taken out and waiting to be freed is not moved again.
  lpPlayer->removeSpriteCopy(lpScene, lpFourth->lpSceneState, lpFourth);
  EXPECT_FALSE(lpPlayer->updateSprite(lpFourth, 20, false, false));
  lpPlayer->freeLeftSprites();
  EXPECT_EQ(KList<CSprite>::next(lpCopy), nullptr);
  updateInListOrder(20);
  EXPECT_EQ(lpScene->sprites.getCount(), 2);
}

// The reads ahead rest on the sprite updated being in its scene's list: the
// native build stops an update given one that a faulty path took out of the
// list without retiring it, or put into another scene's list, at its head or
// between two of its sprites.
#ifndef _WIN32
TEST_F(SpriteScene, AnUpdateOfASpriteOutOfItsScenesListStops) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  CScene *lpScene = show(spriteSection(1, "1", "brush=10\nkeys=2\nkey2time=100\n") +
                             spriteSection(2, "2", "brush=10\nkeys=2\nkey2time=100\n") +
                             spriteSection(3, "3", "brush=10\nkeys=2\nkey2time=100\n"),
                         kPlainBrush);
  CSprite *lpFirst = sprite(1), *lpSecond = sprite(2), *lpThird = sprite(3);
  ASSERT_NE(lpSecond, nullptr);
  for (CSprite *lpSprite : {lpFirst, lpSecond, lpThird})
    EXPECT_TRUE(lpPlayer->updateSprite(lpSprite, 20, false, false)) << lpSprite->szName;
  EXPECT_DEATH(
      {
        lpScene->sprites.remove(lpSecond);
        lpPlayer->updateSprite(lpSecond, 20, false, false);
      },
      "sprite update: sprite 00000002 is not in the list of scene sprites");
  EXPECT_DEATH(
      {
        lpScene->sprites.remove(lpThird);
        lpPlayer->updateSprite(lpThird, 20, false, false);
      },
      "sprite update: sprite 00000003 is not in the list of scene sprites");
  EXPECT_DEATH(
      {
        CScene other;
        lpScene->sprites.remove(lpFirst);
        other.sprites.addToTail(lpFirst);
        lpPlayer->updateSprite(lpFirst, 20, false, false);
      },
      "sprite update: sprite 00000001 is not in the list of scene sprites");
  EXPECT_DEATH(
      {
        // Kept to the end of the process that dies.
        CScene *lpOther = new CScene;
        for (int i = 0; i < 2; i++) {
          CSprite *lpListed = new CSprite;
          lpListed->lpScene = lpOther;
          lpOther->sprites.addToTail(lpListed);
        }
        lpScene->sprites.remove(lpSecond);
        lpOther->sprites.insertBefore(lpSecond, lpOther->sprites.getTail());
        lpPlayer->updateSprite(lpSecond, 20, false, false);
      },
      "sprite update: sprite 00000002 is not in the list of scene sprites");
}
#endif

TEST_F(SpriteScene, FinishedCopiesDeleteThemselvesUnlessAChildRemains) {
  // Both copies listen to a user event: a finished copy stops listening at once.
  const char *kListens = "eventaction5type=8\neventaction5param=heard\nusereventname=cue\n";
  show(spriteSection(1, "1", std::string("brush=10\nkeys=2\nkey2time=100\n") + kListens) +
           spriteSection(2, "2", "brush=10\nparent=1\n") +
           spriteSection(3, "3", std::string("brush=10\nkeys=2\nkey2time=100\n") + kListens),
       kPlainBrush);
  ASSERT_EQ(lpPlayer->broadcastUserEvent("cue"), 2);
  lpPlayer->_bActionLog = true;
  CSprite *lpCopy = sprite(1);
  lpCopy->nKind = CSPRITE_KIND_TRANSIENT;
  EXPECT_TRUE(lpPlayer->updateSprite(lpCopy, 500, true, false));  // its child holds it
  ASSERT_EQ(sprite(1), lpCopy);
  sprite(2)->setParent(nullptr);
  EXPECT_FALSE(lpPlayer->updateSprite(lpCopy, 0, true, false));
  EXPECT_EQ(sprite(1), nullptr);
  EXPECT_EQ(countLines("Game: s1: delete"), 1);
  EXPECT_EQ(lpPlayer->broadcastUserEvent("cue"), 1);

  // The copy and its state wait to be freed, its elements gone at once.
  CSprite *lpQueued = sprite(3);
  lpQueued->nKind = CSPRITE_KIND_TRANSIENT;
  ASSERT_NE(lpQueued->lpContainer, nullptr);
  EXPECT_FALSE(lpPlayer->updateSprite(lpQueued, 500, true, false));
  EXPECT_EQ(sprite(3), nullptr);
  EXPECT_EQ(lpQueued->lpContainer, nullptr);
  ASSERT_EQ(lpPlayer->deferredDeletes().lastLeftSprite(), lpQueued);
  ASSERT_NE(lpQueued->lpState, nullptr);
  EXPECT_EQ(lpPlayer->broadcastUserEvent("cue"), 0);
  EXPECT_EQ(lpPlayer->userEvents().userEventCount(), 0);
  // The free point empties the list.
  lpPlayer->freeLeftSprites();
  EXPECT_EQ(lpPlayer->deferredDeletes().leftSpriteCount(), 0);
}

TEST_F(SpriteScene, APointerSpriteFollowsThroughTheCursorContainer) {
  show(spriteSection(1, "1", "brush=99\nkey1anchorx=10\nkey1anchory=10\n"));
  CSprite *lpSprite = sprite(1);
  lpSprite->lpState->bFollowsPointer = 1;
  // The cursor layer scaled by 2 and moved 100 right: the pointer at (300, 200)
  // is (100, 100) in it. Without a size it scales about its corner.
  lpPlayer->layers().openCursorContainer(0, 0);
  KUIElement *lpCursors = lpPlayer->layers().cursorContainer();
  lpCursors->setPosition(100, 0);
  lpCursors->setScaleXY(2, 2);
  lpPlayer->pointer().moveTo(300, 200);
  struct Case {
    bool bTouch;
    float fX, fY;
  } cases[] = {{false, 100, 100}, {true, 60, 60}};
  for (const Case &c : cases) {
    lpPlayer->_bTouchMode = c.bTouch;
    ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, false, false));
    float fX, fY;
    lpSprite->getAnchor(0, false, fX, fY);
    EXPECT_FLOAT_EQ(fX, c.fX) << c.bTouch;
    EXPECT_FLOAT_EQ(fY, c.fY) << c.bTouch;
    EXPECT_EQ(lpSprite->lpImage->getState(), K_UIELEMENT_DISABLED);  // a followed sprite takes no input
  }
  lpPlayer->_bTouchMode = false;
  lpPlayer->layers().closeCursorContainer();
}

TEST_F(SpriteScene, FlagChangesInputAndCornerQuads) {
  show(spriteSection(1, "1",
                     "brush=10\nkeys=2\nkey2time=100\nnoautoplaykeys=0\nkey1clickable=0\n"
                     "key1quadoffset3x=5\nkey1quadoffset3y=6\nkey2flags=1\natlas1srcx1=4\natlas1srcx2=36\n"),
       kPlainBrush);
  lpPlayer->_bActionLog = true;
  CSprite *lpSprite = sprite(1);
  KUIImage *lpImage = lpSprite->lpImage;
  ASSERT_EQ(lpImage->getQuadSubdivisions(), 3);
  KUIImageFrame frame;
  ASSERT_TRUE(lpImage->getFrameData(1, &frame));
  EXPECT_EQ(frame.vQuadDstCoord[2].x, 32 + 5);
  EXPECT_EQ(lpImage->getState(), K_UIELEMENT_DISABLED);
  EXPECT_TRUE(g_calls.empty());

  for (int i = 0; i < 3; i++) ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 60, false, false));
  // Key 2: flags bit 0 told once, input on (logged once), quads rewritten with no offsets.
  EXPECT_EQ(g_calls, std::vector<std::string>({"flags A"}));
  EXPECT_EQ(lpImage->getState(), K_UIELEMENT_ENABLED);
  EXPECT_EQ(countLines("Game: enable s1"), 1);
  ASSERT_TRUE(lpImage->getFrameData(1, &frame));
  EXPECT_EQ(frame.vQuadDstCoord[2].x, 32);
  ASSERT_TRUE(lpImage->getFrameData(0, &frame));
  EXPECT_EQ(frame.vQuadSrcCoord[1].x, 36);  // the frame's atlas rectangle
  lpPlayer->playKeyRange(lpSprite, 0, 0, 0);
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, false, false));
  ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 0, false, false));
  EXPECT_EQ(countLines("Game: disable s1"), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>({"flags A", "flags "}));
}

TEST_F(SpriteScene, ASpriteWithoutKeysIsBuiltHiddenAndDisabled) {
  show(spriteSection(1, "1", "brush=10\nkeys=0\n"), kPlainBrush);
  CSprite *lpSprite = sprite(1);
  ASSERT_NE(lpSprite, nullptr);
  ASSERT_NE(lpSprite->lpImage, nullptr);
  EXPECT_EQ(countLines("Game: sprite s1 of sprites has no keys"), 1);
  // Said once, as the scene is read: a copy builds its elements unannounced.
  CSprite *lpCopy = lpPlayer->copySpriteWithNewId(lpSprite, nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_EQ(lpCopy->nKeys, 0);
  lpPlayer->deleteSprite(lpCopy);
  EXPECT_EQ(countLines("Game: sprite s1 of sprites has no keys"), 1);
  lpPlayer->playKeyRange(lpSprite, 0, 2, 1);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(lpPlayer->updateSprite(lpSprite, 50, true, false));
  lpPlayer->applySpriteColors(lpSprite);
  EXPECT_EQ(lpSprite->lpState->nCurrentKey, -1);
  EXPECT_EQ(lpSprite->lpState->fFinalColor[3], 0);
  EXPECT_EQ(lpSprite->lpImage->getState(), K_UIELEMENT_DISABLED);
}

TEST_F(SpriteScene, ColoursCombineMultipliersFadeAndAncestors) {
  CScene *lpScene = show(spriteSection(1, "1", "brush=10\n") + spriteSection(2, "2", "brush=10\nparent=1\n"),
                         kPlainBrush, 3);
  CSprite *lpParent = sprite(1), *lpChild = sprite(2);
  CSceneState *lpSceneState = lpScene->lpSceneState;
  auto setColor = [](CSprite *lpSprite, float r, float a, float l) {
    float *c = lpSprite->lpState->fCurrentColor;
    c[0] = r, c[1] = 1, c[2] = 1, c[3] = a, c[4] = l;
  };
  struct Case {
    const char *lpszWhat;
    int32_t nLayer;
    float fFader;
    double fFadeTime;
    bool bChildDragged;
    float fParentAlpha, fChildAlpha, fChildLightness, fRedMul;
    float fAlpha, fLightness, fOverBrightness, fRed;
  } cases[] = {
      {"alpha 0.5 under alpha 0.5", 3, 1, 500, false, 0.5f, 0.5f, 1, 1, 0.25f, 1, 0, 1},
      {"a dragged child keeps its own colour", 3, 1, 500, true, 0.5f, 0.5f, 1, 1, 0.5f, 1, 0, 1},
      {"lightness 1.5: over-brightness 0.5", 3, 1, 500, false, 1, 1, 1.5f, 1, 1, 1, 0.5f, 1},
      {"lightness 3: over-brightness 1", 3, 1, 500, false, 1, 1, 3, 1, 1, 1, 1, 1},
      {"a multiplier", 3, 1, 500, false, 1, 1, 1, 0.5f, 1, 1, 0, 0.5f},
      {"an overlay fading in: alpha", 3, 0.5f, 500, false, 1, 1, 1, 1, 0.5f, 1, 0, 1},
      {"the main layer fading in: lightness", 0, 0.5f, 500, false, 1, 1, 1, 1, 1, 0.5f, 0, 1},
      {"the main layer left by a cut: lightness 1", 0, 0.5f, -1, false, 1, 1, 0.5f, 1, 1, 1, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszWhat);
    lpScene->nLayer = c.nLayer;
    lpSceneState->fader.fCurrent = c.fFader;
    lpSceneState->fFadeTime = c.fFadeTime;
    lpChild->lpState->bDragged = c.bChildDragged;
    lpChild->lpState->fColorMul[1] = c.fRedMul;
    setColor(lpParent, 1, c.fParentAlpha, 1);
    setColor(lpChild, 1, c.fChildAlpha, c.fChildLightness);
    lpPlayer->applySpriteColors(lpChild);
    float fColor[4];
    lpChild->lpImage->getColor(fColor);
    EXPECT_FLOAT_EQ(fColor[3], c.fAlpha);
    EXPECT_FLOAT_EQ(fColor[0], c.fRed);
    EXPECT_FLOAT_EQ(lpChild->lpImage->getLightness(), c.fLightness);
    EXPECT_FLOAT_EQ(lpChild->lpImage->getOverBrightness(), c.fOverBrightness);
    EXPECT_FLOAT_EQ(lpChild->lpState->fFinalColor[3], c.fAlpha);
  }
  // An ancestor without state stops the whole operation.
  CSpriteState *lpParentState = lpParent->lpState;
  lpParent->lpState = nullptr;
  lpChild->lpState->fFinalColor[3] = 9;
  lpChild->lpState->bDragged = 0;
  lpPlayer->applySpriteColors(lpChild);
  EXPECT_EQ(lpChild->lpState->fFinalColor[3], 9);
  lpParent->lpState = lpParentState;
  // A parent cycle ends the walk.
  lpParent->lpParent = lpChild;
  lpPlayer->applySpriteColors(lpChild);
  lpParent->lpParent = nullptr;
  lpScene->nLayer = 3;
}

// Brushes no scene file here can give (a font without its page, a video that
// did not load) on a scene made in memory beside the shown one.
TEST_F(SpriteScene, RichTextTakesTheLatestLoggedTextAndAnUnloadedVideoIsNative) {
  CScene *lpShown = show(spriteSection(1, "1", "brush=10\n"), kPlainBrush);
  CScene scene;
  strcpy(scene.szName, "memory");
  strcpy(scene.szFileBase, "memory");
  scene.lpContainer = lpShown->lpContainer;
  scene.nBrushes = 2;
  scene.lpBrushes = new CBrush[2];
  KText font;
  scene.lpBrushes[0].nId = 40;
  scene.lpBrushes[0].lpText = &font;
  scene.lpBrushes[0].nFontHeight = 20;
  scene.lpBrushes[0].nFontBaseline = 16;
  scene.lpBrushes[0].nParticles = 3;  // a font wins over particles
  scene.lpBrushes[1].nId = 41;
  scene.lpBrushes[1].bVideo = 1;
  CSceneState state("memory");
  for (const char *lpszText : {"first", "second"}) {
    CSceneAction *lpAction = state.appendAction();
    lpAction->nKind = 6;
    lpAction->nSpriteId = 7;
    strcpy(lpAction->szText1, lpszText);
  }
  CSprite text, video;
  text.nId = 7, text.nBrushIndex = 0;
  strcpy(text.szName, "text");
  video.nId = 8, video.nBrushIndex = 1;
  strcpy(video.szName, "video");
  for (CSprite *lpSprite : {&text, &video}) {
    lpSprite->lpState = state.getSpriteState(lpSprite);
    lpPlayer->buildSpriteElements(&scene, &state, lpSprite, 0);
  }
  ASSERT_NE(text.lpRichText, nullptr);
  EXPECT_EQ(text.lpContainer, text.lpRichText);
  EXPECT_EQ(text.lpImage, nullptr);
  EXPECT_STREQ(static_cast<KUIRichText *>(text.lpRichText)->getText(), "second");
  EXPECT_STREQ(text.lpRichText->getName(), "sprite_memory_text");
  ASSERT_NE(video.lpImage, nullptr);
  EXPECT_EQ(video.lpVideo, nullptr);
  EXPECT_STREQ(video.lpImage->getName(), "");  // a native video is given no name

  // The text follows its key's colour as drawn, not only when its markup is
  // set: a key with alpha 0 hides it, a fade dims it.
  struct Case {
    float fAlpha, fRed;
  } cases[] = {{0, 1}, {0.5f, 0.25f}, {1, 1}};
  state.fader.fCurrent = 1;  // the scene fully faded in
  for (const Case &c : cases) {
    float *lpColor = text.lpState->fCurrentColor;
    lpColor[0] = c.fRed, lpColor[3] = c.fAlpha;
    lpPlayer->applySpriteColors(&text);
    float fMul[4];
    static_cast<KUIRichText *>(text.lpRichText)->getColorMultiplier(fMul);
    EXPECT_FLOAT_EQ(fMul[3], c.fAlpha);
    EXPECT_FLOAT_EQ(fMul[0], c.fRed);
  }
  delete text.lpContainer;
  delete video.lpContainer;
  scene.lpContainer = nullptr;
}

}  // namespace
