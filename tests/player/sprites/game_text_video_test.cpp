// The rich text of font brushes, whose faces and pictures come from the
// brushes and tag sprites of its own scene, and the native video element,
// which shows nothing.
#include <gtest/gtest.h>

#include <string.h>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUINativeVideo.h"
#include "player/sprites/CUIRichText.h"
#include "render/KTextBatchRelease.h"
#include "tests/ui/ui_test_support.h"
#include "text/KText.h"
#include "text/KTrueText.h"

namespace {

#ifdef _WIN32
const char kDejaVu[] = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#else
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

// A scene with a text sprite and, by brush:
//   0 "Title": a font, height 24, baseline 19
//   1 "plain": a picture brush without a font
//   2 "Title": a later brush of the same name
//   3 "starbrush": a picture of three frames, pivot 10 below its top
//   4 "caption": a font of height 0
//   5 "clip": a video
// and tag sprites for the pictures.
struct TextScene {
  TextScene() {
    strcpy(scene.szName, "library");
    scene.nBrushes = 6;
    scene.lpBrushes = new CBrush[6];
    const char *names[6] = {"Title", "plain", "Title", "starbrush", "caption", "clip"};
    for (int i = 0; i < 6; i++) strcpy(scene.lpBrushes[i].szName, names[i]);
    CBrush &title = scene.lpBrushes[0];
    title.lpText = &font;
    title.nFontHeight = 24;
    title.nFontBaseline = 19;
    scene.lpBrushes[2].lpText = &otherFont;
    scene.lpBrushes[2].nFontHeight = 30;
    CBrush &starBrush = scene.lpBrushes[3];
    starBrush.nFrames = 3;
    starBrush.fTexSrcY1 = 4, starBrush.fPivotY = 14;
    scene.lpBrushes[4].lpText = &font;
    scene.lpBrushes[5].bVideo = 1;
    scene.lpBrushes[5].nFrames = 1;
    scene.nAtlases = 3;
    scene.lpAtlases = new KGraphic *[3];
    for (int i = 0; i < 3; i++) scene.lpAtlases[i] = pages[i] = KQEL::createKGraphic();
    scene.lpAtlases[2] = nullptr;  // an empty slot

    text = addSprite("text", 0);
    star = addSprite("__TextTag_Star", 3);
    for (int i = 0; i < 3; i++) {
      CSpriteAtlasFrame frame = {i == 2 ? 1 : 0, 10.0f * i, 0, 10.0f * i + 8, 12, 0, 0};
      starFrames[i] = frame;
    }
    giveFrames(star, 3, starFrames);
    star->bOptions[CSPRITE_OPT_YFLIP] = 1;
    CSpriteAtlasFrame titleFrame = {0, 0, 0, 4, 4, 0, 0};
    giveFrames(addSprite("__texttag_title", 0), 1, &titleFrame);
    giveFrames(addSprite("__texttag_clip", 5), 1, &titleFrame);
    CSpriteAtlasFrame emptyPage = {2, 0, 0, 4, 4, 0, 0}, farPage = {3, 0, 0, 4, 4, 0, 0};
    giveFrames(addSprite("__texttag_empty", 3), 1, &emptyPage);
    giveFrames(addSprite("__texttag_far", 3), 1, &farPage);
    addSprite("__texttag_bare", 3);  // no atlas frames
    addSprite("__texttag_nobrush", -1);
  }
  ~TextScene() {
    for (KGraphic *lpPage : pages) delete lpPage;
  }
  CSprite *addSprite(const char *lpszName, int32_t nBrush) {
    CSprite *lpSprite = new CSprite();
    lpSprite->nId = (uint32_t)scene.sprites.getCount() + 1;
    strcpy(lpSprite->szName, lpszName);
    lpSprite->nBrushIndex = nBrush;
    lpSprite->lpScene = &scene;
    scene.addSprite(lpSprite);
    return lpSprite;
  }
  static void giveFrames(CSprite *lpSprite, int32_t nFrames, const CSpriteAtlasFrame *lpFrames) {
    lpSprite->nAtlasFrames = nFrames;
    lpSprite->lpAtlasFrames = new CSpriteAtlasFrame[nFrames];
    memcpy(lpSprite->lpAtlasFrames, lpFrames, sizeof(CSpriteAtlasFrame) * nFrames);
  }

  CScene scene;
  KText font, otherFont;
  KGraphic *pages[3];
  CSpriteAtlasFrame starFrames[3];
  CSprite *text, *star;
};

class GameRichText : public UITree {
protected:
  void SetUp() override {
    UITree::SetUp();
    scene = new TextScene();
    lpRich = new CUIRichText(KUIElement::getRootElement());
    lpRich->setUserData(scene->text);
    CPlayer::markElementSprite(lpRich, scene->text);
  }
  void TearDown() override {
    delete lpRich;
    delete scene;
    UITree::TearDown();
  }
  bool image(const char *lpszName, int32_t nFrame) {
    graphic = nullptr;
    memset(rect, 0, sizeof(rect));
    fHeight = -1;
    bFlipX = bFlipY = false;
    return lpRich->resolveImage(lpszName, nFrame, &graphic, rect, &fHeight, &bFlipX, &bFlipY);
  }

  TextScene *scene = nullptr;
  CUIRichText *lpRich = nullptr;
  KGraphic *graphic = nullptr;
  float rect[4];
  float fHeight = -1;
  bool bFlipX = false, bFlipY = false;
};

TEST_F(GameRichText, FacesAreTheFirstBrushOfTheirName) {
  KTextFace *lpFont = nullptr;
  float fHeight = -1, fBaseline = -1;
  ASSERT_TRUE(lpRich->resolveFont("TITLE", &lpFont, &fHeight, &fBaseline));
  EXPECT_EQ(lpFont, &scene->font);
  EXPECT_EQ(fHeight, 24.0f);
  EXPECT_EQ(fBaseline, 19.0f);
  // A brush without a font, or with height 0, is not a face; nor is nothing.
  for (const char *lpszFace : {"plain", "caption", "nowhere", "", (const char *)nullptr})
    EXPECT_FALSE(lpRich->resolveFont(lpszFace, &lpFont, &fHeight, &fBaseline)) << (lpszFace ? lpszFace : "null");
  // The first brush of a name decides, even without a font.
  strcpy(scene->scene.lpBrushes[0].szName, "other");
  strcpy(scene->scene.lpBrushes[1].szName, "title");
  EXPECT_FALSE(lpRich->resolveFont("title", &lpFont, &fHeight, &fBaseline));
}

TEST_F(GameRichText, PicturesAreTagSpritesDrawnAsTheirFrame) {
  ASSERT_TRUE(image("star", 1));
  EXPECT_EQ(graphic, scene->pages[0]);
  EXPECT_EQ(rect[0], 10.0f);
  EXPECT_EQ(rect[2], 18.0f);
  EXPECT_EQ(rect[3], 12.0f);
  EXPECT_EQ(fHeight, 10.0f);  // from the frame's top to the pivot
  EXPECT_FALSE(bFlipX);
  EXPECT_TRUE(bFlipY);
  // Frames beyond either end take the nearest.
  ASSERT_TRUE(image("STAR", 9));
  EXPECT_EQ(graphic, scene->pages[1]);
  EXPECT_EQ(rect[0], 20.0f);
  ASSERT_TRUE(image("star", -4));
  EXPECT_EQ(rect[0], 0.0f);

  // No picture: a text or video brush, no brush, no atlas frames, a page
  // outside the scene's or an empty one, an unknown or empty name.
  for (const char *lpszName : {"title", "clip", "nobrush", "bare", "far", "empty", "moon", "", (const char *)nullptr})
    EXPECT_FALSE(image(lpszName, 0)) << (lpszName ? lpszName : "null");
  // A tag sprite without a scene is refused.
  scene->star->lpScene = nullptr;
  EXPECT_FALSE(image("star", 0));
}

TEST_F(GameRichText, OnlyTheElementsOwnSceneIsSearched) {
  TextScene other;
  CSprite *lpStranger = other.addSprite("__texttag_moon", 3);
  TextScene::giveFrames(lpStranger, 1, other.starFrames);
  EXPECT_FALSE(image("moon", 0));
  EXPECT_TRUE(image("star", 0));
}

TEST_F(GameRichText, WithoutAMarkedSpriteNothingResolves) {
  KTextFace *lpFont = nullptr;
  float fHeight, fBaseline;
  // User data a script set is no sprite.
  CUIRichText *lpUnmarked = new CUIRichText(KUIElement::getRootElement());
  lpUnmarked->setUserData(scene->text);
  EXPECT_FALSE(lpUnmarked->resolveFont("Title", &lpFont, &fHeight, &fBaseline));
  float src[4];
  bool bX, bY;
  EXPECT_FALSE(lpUnmarked->resolveImage("star", 0, &graphic, src, &fHeight, &bX, &bY));
  delete lpUnmarked;
  // A sprite without a scene.
  scene->text->lpScene = nullptr;
  EXPECT_FALSE(lpRich->resolveFont("Title", &lpFont, &fHeight, &fBaseline));
  EXPECT_FALSE(image("star", 0));
}

TEST_F(GameRichText, AFrameBeyondTheBrushsInDejaVuTextTakesTheFinalOne) {
  KTrueText dejavu;
  ASSERT_TRUE(dejavu.loadFontFile(kDejaVu));
  dejavu.setPixelHeight(20);
  scene->scene.lpBrushes[0].lpText = nullptr;
  lpRich->setSize(400, 100);
  lpRich->setTextFont(&dejavu);
  lpRich->setText("A star: <img name=\"star\" frame=\"9\"/> shines");
  ASSERT_EQ(lpRich->_nSpans, 3);
  const KTextFaceSpan &picture = lpRich->_lpSpans[1];
  EXPECT_EQ(picture.lpGraphic, scene->pages[1]);
  EXPECT_EQ(picture.fSrcX1, 20.0f);
  EXPECT_EQ(picture.fSrcX2, 28.0f);
  EXPECT_TRUE(picture.bFlipY);
  EXPECT_EQ(lpRich->_lpSpans[0].lpFace, &dejavu);
  EXPECT_EQ(lpRich->getCharacterCount(), 8 + 1 + 7);
  lpRich->setText("");
  // The fonts' shared batch goes with the device; this window has none to take it.
  kReleaseTextBatch();
}

using NativeVideo = UITree;

TEST_F(NativeVideo, KeepsItsPlaceAndFramesAndShowsNothing) {
  KGraphic *lpGraphic = KQEL::createKGraphic();
  CUINativeVideo *lpVideo = new CUINativeVideo(KUIElement::getRootElement());
  EXPECT_STREQ(lpVideo->getClassName(0), "CUINativeVideo");
  EXPECT_TRUE(lpVideo->_bWorldMatrix);
  EXPECT_EQ(lpVideo->_bReserved, 0);
  lpVideo->setPosition(10, 20);
  lpVideo->setSize(64, 48);
  lpVideo->setFrameGraphic(0, lpGraphic, 0, 0, 64, 48);
  lpVideo->setFrameGraphic(1, lpGraphic, 0, 0, 32, 24);
  lpVideo->setVisualSequence("default", 0, 1, 10, true, true, false);
  lpVideo->startVisualAnim("default");
  g_drawCalls.clear();
  for (int i = 0; i < 5; i++) {
    KUIElement::moveAll();
    KUIElement::blitAll(0);
  }
  // The frames stand still and no quad was begun; the element keeps its box for input.
  EXPECT_EQ(lpVideo->getVisualCurrentFrame("default"), 0);
  for (const DrawCall &call : g_drawCalls) EXPECT_NE(call.nKind, DrawCall::BATCH_BEGIN);
  float fX = 20, fY = 30;
  EXPECT_EQ(KUIElement::pickElement(KUIElement::getRootElement(), fX, fY, true), lpVideo);
  delete lpVideo;
  delete lpGraphic;
}

}  // namespace
