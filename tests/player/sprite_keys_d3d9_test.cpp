// Sprites built, updated and coloured by the player and drawn by the element
// tree on a real Direct3D 9 device under Wine, read back against colours and
// places worked out here: a two-key sprite at its midpoint, a turned key, a
// stretched brush's corners, the drawing order the order operations give and
// a brush change that leaves the sprite where it was.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "core/KQEL.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "tests/player/sprite_test_keys.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

const uint32_t kGrey = 0xff606060u;  // 96 on every channel: room for over-brightness

class D3D9SpriteKeys : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = static_cast<KWindowD3D9 *>(KQEL::createKWindow(K_DIRECTX9, false, false));
    ASSERT_NE(_lpWindow, nullptr);
    ASSERT_TRUE(_lpWindow->createGameWindow(800, 600, 32, true, "sprite keys test"));
    pumpMessages(50);
    KUIElement::initialize(_lpWindow);
    _lpPlayer = new CPlayer();
    _lpScene = new CScene();
    strcpy(_lpScene->szName, "d3d");
    _lpScene->nLayer = 0;
    _lpScene->lpContainer = new KUIElement(KUIElement::getRootElement());
    _lpScene->lpContainer->setSize(800, 600);
    _lpState = new CSceneState("d3d");
    _lpState->fader.fCurrent = 1;
    _lpScene->lpSceneState = _lpState;
  }
  void TearDown() override {
    KUIElement::cleanup();
    delete _lpScene;
    delete _lpState;
    delete _lpPlayer;
    for (KGraphic *lpGraphic : _graphics) delete lpGraphic;
    delete _lpWindow;
  }
  // A picture of 0xAARRGGBB texels, row by row.
  KGraphic *picture(int32_t nWidth, int32_t nHeight, const std::vector<uint32_t> &argb) {
    std::vector<uint32_t> rgba;
    for (uint32_t n : argb) rgba.push_back((n & 0xff00ff00u) | (n >> 16 & 0xff) | (n & 0xff) << 16);
    KGraphic *lpGraphic = KQEL::createKGraphic();
    EXPECT_TRUE(lpGraphic->makePictureFromArray(rgba.data(), nWidth, nHeight, true, true, false, nullptr));
    _graphics.push_back(lpGraphic);
    return lpGraphic;
  }
  // A one-frame brush over the whole picture, a sprite with the keys, built.
  CSprite *sprite(KGraphic *lpPicture, int32_t nWidth, int32_t nHeight, int32_t nMode, float fPivotX, float fPivotY,
                  std::initializer_list<CSpriteKey> keys) {
    int32_t n = _lpScene->nBrushes;
    CBrush *lpBrushes = new CBrush[n + 1];
    for (int32_t i = 0; i < n; i++) copyBrush(_lpScene->lpBrushes[i], lpBrushes[i]);
    delete[] _lpScene->lpBrushes;
    _lpScene->lpBrushes = lpBrushes;
    _lpScene->nBrushes = n + 1;
    CBrush &brush = lpBrushes[n];
    brush.nId = 10 + n;
    brush.nMode = nMode;
    brush.nFrames = 1;
    brush.nSrcBlend = K_ALPHAOP_SRCALPHA, brush.nDstBlend = K_ALPHAOP_INVSRCALPHA;
    brush.fTexSrcX2 = (float)nWidth, brush.fTexSrcY2 = (float)nHeight;
    brush.fPivotX = fPivotX, brush.fPivotY = fPivotY;
    brush.fStretchX1 = brush.fStretchY1 = 4;
    brush.fStretchX2 = brush.fStretchY2 = 12;

    KGraphic **lpAtlases = new KGraphic *[n + 1];
    for (int32_t i = 0; i < n; i++) lpAtlases[i] = _lpScene->lpAtlases[i];
    lpAtlases[n] = lpPicture;
    delete[] _lpScene->lpAtlases;
    _lpScene->lpAtlases = lpAtlases;
    _lpScene->nAtlases = n + 1;

    CSprite *lpSprite = new CSprite();
    lpSprite->nId = 100 + n;
    snprintf(lpSprite->szName, sizeof(lpSprite->szName), "s%d", (int)n);
    lpSprite->nBrushId = brush.nId;
    lpSprite->nBrushIndex = n;
    lpSprite->nAtlasFrames = 1;
    lpSprite->lpAtlasFrames = new CSpriteAtlasFrame[1];
    lpSprite->lpAtlasFrames[0] = {n, 0, 0, (float)nWidth, (float)nHeight, 0, 0};
    std::vector<CSpriteKey> list(keys);
    lpSprite->nKeys = (int32_t)list.size();
    lpSprite->lpKeys = CSprite::copyKeys(list.data(), lpSprite->nKeys);
    _lpScene->addSprite(lpSprite);
    lpSprite->lpState = _lpState->getSpriteState(lpSprite);
    _lpPlayer->buildSpriteElements(_lpScene, _lpState, lpSprite, 0);
    return lpSprite;
  }
  // Brushes hold no pointers this test sets: a plain copy of the values.
  static void copyBrush(const CBrush &from, CBrush &to) {
    to.nId = from.nId, to.nMode = from.nMode, to.nFrames = from.nFrames;
    to.nSrcBlend = from.nSrcBlend, to.nDstBlend = from.nDstBlend;
    to.fTexSrcX1 = from.fTexSrcX1, to.fTexSrcY1 = from.fTexSrcY1;
    to.fTexSrcX2 = from.fTexSrcX2, to.fTexSrcY2 = from.fTexSrcY2;
    to.fPivotX = from.fPivotX, to.fPivotY = from.fPivotY;
    to.fStretchX1 = from.fStretchX1, to.fStretchY1 = from.fStretchY1;
    to.fStretchX2 = from.fStretchX2, to.fStretchY2 = from.fStretchY2;
  }
  void play(CSprite *lpSprite, double fClock) {
    lpSprite->lpState->fClock = fClock;
    ASSERT_TRUE(_lpPlayer->updateSprite(lpSprite, 0, false, false));
    _lpPlayer->applySpriteColors(lpSprite);
  }
  BackBuffer draw() {
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    KUIElement::blitAll(0);
    return readBackBuffer(_lpWindow);
  }
  static void expectPixel(const BackBuffer &b, int32_t nX, int32_t nY, uint32_t nColor) {
    EXPECT_LE(channelDistance(b.at(nX, nY), nColor), 3)
        << "pixel " << nX << "," << nY << std::hex << " is " << b.at(nX, nY) << " not " << nColor;
  }

  KWindowD3D9 *_lpWindow = nullptr;
  CPlayer *_lpPlayer = nullptr;
  CScene *_lpScene = nullptr;
  CSceneState *_lpState = nullptr;
  std::vector<KGraphic *> _graphics;
};

TEST_F(D3D9SpriteKeys, ATwoKeySpriteAtItsMidpointIsPlacedTintedAndOverBright) {
  KGraphic *lpGrey = picture(20, 20, std::vector<uint32_t>(400, kGrey));
  CSpriteKey a = makeKey(0, 100, 100), b = makeKey(1000, 300, 100);
  b.fRed = 0;          // red 0.5 at the midpoint
  b.fLightness = 2;    // lightness 1.5: the image at 1, over-brightness 0.5
  CSprite *lpSprite = sprite(lpGrey, 20, 20, 0, 10, 10, {a, b});
  play(lpSprite, 500);
  BackBuffer buffer = draw();
  // 96 x 0.5 = 48 red and 96 green and blue, and half of each again added.
  expectPixel(buffer, 200, 100, 0x489090);
  expectPixel(buffer, 192, 92, 0x489090);
  expectPixel(buffer, 215, 100, 0x000000);  // 20 wide around the anchor
  expectPixel(buffer, 100, 100, 0x000000);  // not at the first key any more
}

TEST_F(D3D9SpriteKeys, ATurnedKeyTurnsTheSpriteClockwise) {
  KGraphic *lpBar = picture(40, 8, std::vector<uint32_t>(320, kGrey));
  CSpriteKey k = makeKey(0, 400, 300);
  k.fAngle = -90;  // the element is given 90: a quarter turn clockwise on screen
  CSprite *lpSprite = sprite(lpBar, 40, 8, 0, 0, 4, {k});
  play(lpSprite, 0);
  EXPECT_EQ(lpSprite->lpImage->getZAngle(), 90);
  BackBuffer buffer = draw();
  // The bar leaves its pivot at the anchor downwards, not to the right.
  expectPixel(buffer, 400, 320, 0x606060);
  expectPixel(buffer, 400, 336, 0x606060);
  expectPixel(buffer, 420, 300, 0x000000);
  expectPixel(buffer, 400, 285, 0x000000);
}

TEST_F(D3D9SpriteKeys, AStretchedBrushKeepsItsCorners) {
  // 16 x 16: four corners of 4 x 4 in four colours around a grey band.
  std::vector<uint32_t> texels(256, kGrey);
  const uint32_t kCorners[4] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u};  // TL, TR, BR, BL
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      bool bLeft = x < 4, bRight = x >= 12, bTop = y < 4, bBottom = y >= 12;
      if (bTop && bLeft) texels[y * 16 + x] = kCorners[0];
      if (bTop && bRight) texels[y * 16 + x] = kCorners[1];
      if (bBottom && bRight) texels[y * 16 + x] = kCorners[2];
      if (bBottom && bLeft) texels[y * 16 + x] = kCorners[3];
    }
  KGraphic *lpFrame = picture(16, 16, texels);
  CSpriteKey k = makeKey(0, 550, 430);
  k.fRectX1 = 500, k.fRectY1 = 400, k.fRectX2 = 600, k.fRectY2 = 460;
  CSprite *lpSprite = sprite(lpFrame, 16, 16, 1, 0, 0, {k});
  play(lpSprite, 0);
  BackBuffer buffer = draw();
  expectPixel(buffer, 501, 401, 0xff0000);
  expectPixel(buffer, 598, 401, 0x00ff00);
  expectPixel(buffer, 598, 458, 0x0000ff);
  expectPixel(buffer, 501, 458, 0xffff00);
  expectPixel(buffer, 550, 430, 0x606060);
  expectPixel(buffer, 510, 401, 0x606060);  // past the corner: the band
  expectPixel(buffer, 495, 430, 0x000000);
}

TEST_F(D3D9SpriteKeys, ToFrontAndToBackDecideWhichOfTwoOverlappingSpritesShows) {
  KGraphic *lpRed = picture(20, 20, std::vector<uint32_t>(400, 0xffff0000u));
  KGraphic *lpBlue = picture(20, 20, std::vector<uint32_t>(400, 0xff0000ffu));
  CSprite *lpFirst = sprite(lpRed, 20, 20, 0, 10, 10, {makeKey(0, 300, 200)});
  CSprite *lpSecond = sprite(lpBlue, 20, 20, 0, 10, 10, {makeKey(0, 310, 200)});
  play(lpFirst, 0);
  play(lpSecond, 0);
  expectPixel(draw(), 305, 200, 0x0000ff);  // the later sibling is drawn last
  _lpPlayer->moveToFront(lpFirst, true);
  BackBuffer front = draw();
  expectPixel(front, 305, 200, 0xff0000);
  expectPixel(front, 315, 200, 0x0000ff);
  _lpPlayer->moveToBack(lpFirst, true);
  expectPixel(draw(), 305, 200, 0x0000ff);
}

TEST_F(D3D9SpriteKeys, ABrushChangeKeepsTheSpriteWhereItWas) {
  KGraphic *lpGrey = picture(20, 20, std::vector<uint32_t>(400, kGrey));
  KGraphic *lpGreen = picture(20, 20, std::vector<uint32_t>(400, 0xff00ff00u));
  CSprite *lpSprite = sprite(lpGrey, 20, 20, 0, 10, 10, {makeKey(0, 200, 300)});
  CSprite *lpSource = sprite(lpGreen, 20, 20, 0, 0, 0, {makeKey(0, 600, 100)});
  play(lpSprite, 0);
  play(lpSource, 0);
  BackBuffer before = draw();
  expectPixel(before, 191, 291, 0x606060);
  expectPixel(before, 208, 308, 0x606060);
  // The new brush's pivot is its corner: the offset makes up for it.
  _lpPlayer->applyBrush(lpSprite, lpSource);
  play(lpSprite, 0);
  BackBuffer after = draw();
  expectPixel(after, 191, 291, 0x00ff00);
  expectPixel(after, 208, 308, 0x00ff00);
  expectPixel(after, 212, 312, 0x000000);
  expectPixel(after, 188, 300, 0x000000);
}

}  // namespace
