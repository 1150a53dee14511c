// The elements that show a sprite: one element chosen by the sprite's brush,
// placed from its first key, with the brush's frames, hit shapes, scripts and
// the sprite as its user data; and their release when the sprite leaves.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "core/KAsciiText.h"
#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "media/KVideo.h"
#include "player/CBrush.h"
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/CSprite.h"
#include "player/CUIDisplayHandler.h"
#include "player/sprites/CUIEmitter.h"
#include "player/sprites/CUINativeVideo.h"
#include "player/sprites/CUIRichText.h"
#include "player/sprites/CUIStreamedImage.h"
#include "text/KText.h"
#include "ui/KUIBounds.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIVideo.h"

namespace {

const uint32_t kPointId = 0xffffffffu;  // a brushless sprite with this id is a 1 x 1 point
const char kFramesVisual[] = "frames";
const int32_t kActionText = 6;  // action-log records that set a sprite's text

// Mode 0 is the only value from 0 to 6 placed by its pivot; the rect modes take the key's
// rectangle. The groups overlap: modes 3 and 4 are rect modes that also get hit shapes, and mode 6
// is a rect mode that tiles.
bool isRectMode(int32_t nMode) { return nMode >= 1 && nMode <= 6; }
bool isTileMode(int32_t nMode) { return nMode == 2 || nMode == 6; }
bool isStretchMode(int32_t nMode) { return nMode == 1 || nMode == 5; }
bool hasBoundsMode(int32_t nMode) { return nMode == 0 || nMode == 3 || nMode == 4; }

// Appends within the buffer's size, as every piece of a path is.
void appendText(char *lpszOut, size_t nSize, const char *lpszText) {
  // With 5 characters in a buffer of 8, at most 2 more are added and the text stays terminated; a
  // piece that does not fit is cut, and a full buffer is left as it is.
  size_t nUsed = strlen(lpszOut);
  if (nUsed + 1 < nSize) snprintf(lpszOut + nUsed, nSize - nUsed, "%s", lpszText);
}

// The sizes the geometry and frames of a brush sprite are built from.
struct BrushGeometry {
  float fPivotX, fPivotY;  // the pivot, mirrored by the flips
  float fWidth, fHeight;   // of the brush's frame rectangle
  bool bXFlip, bYFlip;
};

BrushGeometry brushGeometry(const CSprite *lpSprite, const CBrush &brush) {
  BrushGeometry g;
  g.bXFlip = lpSprite->bOptions[CSPRITE_OPT_XFLIP] != 0;
  g.bYFlip = lpSprite->bOptions[CSPRITE_OPT_YFLIP] != 0;
  g.fPivotX = brush.fPivotX;
  g.fPivotY = brush.fPivotY;
  // Mirrors the pivot within the frame rectangle: for a rectangle from 10 to 50, a pivot at 20
  // moves to 50 - (20 - 10) = 40. It stays in texture coordinates, so users of it subtract
  // fTexSrcX1.
  if (g.bXFlip) g.fPivotX = brush.fTexSrcX2 - (g.fPivotX - brush.fTexSrcX1);
  if (g.bYFlip) g.fPivotY = brush.fTexSrcY2 - (g.fPivotY - brush.fTexSrcY1);
  g.fWidth = brush.fTexSrcX2 - brush.fTexSrcX1;
  g.fHeight = brush.fTexSrcY2 - brush.fTexSrcY1;
  return g;
}

// Key 1's rectangle as the element's size, centre and position.
void placeOnKeyRect(KUIElement *lpElement, const CSpriteKey &key) {
  float w = key.fRectX2 - key.fRectX1, h = key.fRectY2 - key.fRectY1;
  lpElement->setSize(w, h);
  // The centre is the anchor's offset from the middle of the rectangle: for a rectangle from 10 to
  // 70 and an anchor at 30 it is 30 - 10 - 30 = -10.
  lpElement->setCenter(key.fAnchorX - key.fRectX1 - w / 2, key.fAnchorY - key.fRectY1 - h / 2);
  lpElement->setPosition(key.fRectX1, key.fRectY1);
}

// One collision shape in the frame's coordinates, mirrored by the flips.
void setBoundsShape(KUIBoundsShape &shape, const CCollisionShape &source, const BrushGeometry &g) {
  auto fx = [&](float x) { return g.bXFlip ? g.fWidth - x : x; };
  auto fy = [&](float y) { return g.bYFlip ? g.fHeight - y : y; };
  switch (source.nKind) {
    case CSHAPE_RECT: {
      float x1 = fx(source.fRectX1), x2 = fx(source.fRectX2), y1 = fy(source.fRectY1), y2 = fy(source.fRectY2);
      // Mirroring turns edges at 5 and 15 in a frame 40 wide into 35 and 25, so they are put back
      // in rising order.
      if (x1 > x2) std::swap(x1, x2);
      if (y1 > y2) std::swap(y1, y2);
      shape.setRectangle(x1, y1, x2, y2);
      break;
    }
    case CSHAPE_CIRCLE:
      shape.setCircle(fx(source.fCircleX), fy(source.fCircleY), source.fCircleRadius);
      break;
    case CSHAPE_RING:
      shape.setRing(fx(source.fRingX), fy(source.fRingY), source.fRingOuterRadius, source.fRingInnerRadius);
      break;
    case CSHAPE_POLYGON: {
      // The count is held between 0 and what the local array has room for, whatever the brush data
      // says.
      int32_t nPoints = source.nPolyPoints < 0 ? 0 : std::min(source.nPolyPoints, (int32_t)CBRUSH_POLYPOINTS);
      float fPoints[CBRUSH_POLYPOINTS * 2];
      for (int32_t p = 0; p < nPoints; p++) {
        fPoints[p * 2] = fx(source.fPoints[p * 2]);
        fPoints[p * 2 + 1] = fy(source.fPoints[p * 2 + 1]);
      }
      shape.setPolygon(nPoints, fPoints);
      break;
    }
    default:
      break;
  }
}

// The hit-shape tree of one brush frame: the frame's rectangle, and below it
// the brush's shapes, each under its parent shape. Passes over the shapes
// repeat while one builds something; shapes whose parent never is are left out.
KUIBounds *buildFrameBounds(const CBrush &brush, int32_t nFrame, const BrushGeometry &g, const char *lpszSprite) {
  KUIBounds *lpRoot = new KUIBounds();
  lpRoot->_fColor[0] = lpRoot->_fColor[1] = lpRoot->_fColor[2] = 1;
  lpRoot->_fColor[3] = 0.5f;
  lpRoot->_shape.setRectangle(0, 0, g.fWidth, g.fHeight);
  // Without shapes, or past the brush's frames, a frame is hit by its rectangle alone. The check
  // also keeps the index given to getShape() below the frame count.
  if (!brush.lpShapes || nFrame >= brush.nFrames) return lpRoot;

  KUIBounds *lpBuilt[CBRUSH_SHAPES] = {};
  bool bWaiting = true, bBuiltAny = true;
  // A shape can come before its parent in the list. If shape 0 hangs under shape 1, the first pass
  // builds 1 and leaves 0 waiting, and the second builds 0. If 0 and 1 name each other, a pass
  // builds nothing and the loop ends with bWaiting still set, which brings the message below.
  while (bWaiting && bBuiltAny) {
    bWaiting = bBuiltAny = false;
    for (int32_t s = 0; s < CBRUSH_SHAPES; s++) {
      const CCollisionShape *lpShape = brush.getShape(nFrame, s);
      if (lpShape->nKind == CSHAPE_NONE || lpBuilt[s]) continue;
      KUIBounds *lpParent = lpRoot;
      int32_t nParent = lpShape->nParentIndex;
      // A shape whose parent index is out of range, or is its own, hangs directly under the
      // frame's rectangle.
      if (nParent >= 0 && nParent < CBRUSH_SHAPES && nParent != s) {
        // A parent of kind CSHAPE_NONE is never built, so its children stay waiting and are left
        // out.
        if (!lpBuilt[nParent]) {
          bWaiting = true;
          continue;
        }
        lpParent = lpBuilt[nParent];
      }
      lpBuilt[s] = new KUIBounds(lpParent);
      setBoundsShape(lpBuilt[s]->_shape, *lpShape, g);
      bBuiltAny = true;
    }
  }
  if (bWaiting)
    KQEL::logMessage("Game: sprite %s: collision shapes of frame %ld left out, their parent shape is never built",
                     lpszSprite, (long)nFrame);
  return lpRoot;
}

// The brush's frames on the image element, and its visual "frames".
void buildBrushFrames(CScene *lpScene, CSprite *lpSprite, KUIImage *lpImage) {
  const CBrush &brush = *lpSprite->getBrush();
  BrushGeometry g = brushGeometry(lpSprite, brush);
  int32_t nFrames = brush.nFrames > 0 ? brush.nFrames : 0;
  lpImage->setFrameCount(nFrames);
  bool bQuads = false;
  if (brush.nMode == 0) {
    // One nonzero corner offset in any key is enough to set the image up as quads, even when the
    // first key has none, because this setup is made once for all keys.
    for (int32_t k = 0; k < lpSprite->nKeys && !bQuads; k++) {
      for (const float *lpOffset : lpSprite->lpKeys[k].fQuadOffset) bQuads = bQuads || lpOffset[0] || lpOffset[1];
    }
  }
  if (bQuads) {
    lpImage->setQuadSubdivisions(3);
    lpSprite->bCornerOffsetsApplied = 1;
  }
  for (int32_t i = 0; i < nFrames; i++) {
    // Frames without atlas data keep this default: atlas -1, which selects the scene's background
    // as the page, and an empty source rectangle.
    CSpriteAtlasFrame frame = {-1, 0, 0, 0, 0, 0, 0};
    if (i < lpSprite->nAtlasFrames && lpSprite->lpAtlasFrames) frame = lpSprite->lpAtlasFrames[i];
    // A transparent brush gets no picture, but its frames keep their offsets, and their hit shapes
    // where the mode has them.
    if (!brush.bTransparent) {
      KGraphic *lpPage = lpScene->lpBackground;
      if (frame.nAtlas >= 0) lpPage = frame.nAtlas < lpScene->nAtlases && lpScene->lpAtlases ? lpScene->lpAtlases[frame.nAtlas] : nullptr;
      lpImage->setFrameGraphic(i, lpPage, frame.fSrcX1, frame.fSrcY1, frame.fSrcX2, frame.fSrcY2);
    }
    float fOffX = frame.fOffsX, fOffY = frame.fOffsY;
    // The piece in the atlas may be smaller than the frame, so its offset is mirrored too: a piece
    // 60 wide at 10 in a frame of 100 moves to 100 - 60 - 10 = 30.
    if (g.bXFlip) fOffX = g.fWidth - (frame.fSrcX2 - frame.fSrcX1) - fOffX;
    if (g.bYFlip) fOffY = g.fHeight - (frame.fSrcY2 - frame.fSrcY1) - fOffY;
    lpImage->setFrameOffset(i, KVector2{fOffX, fOffY});
    lpImage->setFrameFlipping(i, g.bXFlip, g.bYFlip);
    lpImage->setFrameTiling(i, isTileMode(brush.nMode), brush.nMode == 6);
    // The stretch borders are in the brush's texture coordinates and are moved to the frame's
    // place on its page: a border at 120 in a brush starting at 100, with the frame at 300,
    // becomes 320.
    if (isStretchMode(brush.nMode)) {
      lpImage->setFrameStretching(i, true, brush.fStretchX1 - brush.fTexSrcX1 + frame.fSrcX1,
                                  brush.fStretchX2 - brush.fTexSrcX1 + frame.fSrcX1, true,
                                  brush.fStretchY1 - brush.fTexSrcY1 + frame.fSrcY1,
                                  brush.fStretchY2 - brush.fTexSrcY1 + frame.fSrcY1, brush.nMode == 5);
    }
    if (bQuads)
      lpImage->setFrameSrcCoord(i, frame.fSrcX1, frame.fSrcY1, frame.fSrcX2, frame.fSrcY1, frame.fSrcX2, frame.fSrcY2,
                                frame.fSrcX1, frame.fSrcY2);
    // An emitter keeps the bounds that take in everything.
    if (hasBoundsMode(brush.nMode) && brush.nParticles <= 0)
      lpImage->setFrameBounds(i, buildFrameBounds(brush, i, g, lpSprite->szName));
  }
  lpImage->addVisual(kFramesVisual);
  lpImage->setCurrentVisual(kFramesVisual);
  // Milliseconds per frame: a rate of 25 gives 40.
  double fDuration = 1000.0 / (double)brush.fAnimRate;
  lpImage->setVisualSequence(kFramesVisual, 0, nFrames > 0 ? nFrames - 1 : 0, fDuration, true, true, false);
  lpImage->setVisualCurrentFrame(kFramesVisual, 0);
}

// The end every built element shares, on the container: clipping, scripts,
// the sprite's fields, user data and input, and a rich text's text.
void finishSpriteElements(CPlayer *lpPlayer, CScene *lpScene, CSceneState *lpState, CSprite *lpSprite,
                          KUIElement *lpContainer, KUIImage *lpImage, CUIRichText *lpRichText, KUISlider *lpSlider,
                          KUIVideo *lpVideo, CUIDisplayHandler *lpHandler, const char *lpszStringKey) {
  if (lpSprite->bOptions[CSPRITE_OPT_CLIPCHILDREN]) lpContainer->enableClipping(true);
  if (lpSprite->bOptions[CSPRITE_OPT_STENCIL]) lpContainer->setAsStencilMask(true, 0.5f, false);
  // Scripts are added from the widest scope to the narrowest: global, scene, brush, sprite.
  if (lpPlayer->_lpGlobalScript) lpContainer->addScript(lpPlayer->_lpGlobalScript);
  for (CScript *lpScript : lpScene->lpScripts)
    if (lpScript) lpContainer->addScript(lpScript);
  for (CScript *lpScript : lpSprite->lpBrushScripts)
    if (lpScript) lpContainer->addScript(lpScript);
  for (CScript *lpScript : lpSprite->lpSpriteScripts)
    if (lpScript) lpContainer->addScript(lpScript);
  lpSprite->lpScene = lpScene;
  lpSprite->lpSceneState = lpState;
  lpSprite->nSiblingIndex = lpContainer->getSiblingIndex();
  lpContainer->setUserData(lpSprite);
  CPlayer::markElementSprite(lpContainer, lpSprite);
  // The image differs from the container for a slider, whose picture is its thumb's background;
  // both are marked so that either leads back to the sprite.
  if (lpImage && lpImage != lpContainer) CPlayer::markElementSprite(lpImage, lpSprite);
  lpContainer->enableElementInput(!lpSprite->bOptions[CSPRITE_OPT_PASSTHROUGH]);
  // The sprite's state has to be set before its elements are built, since it is read here without
  // a check.
  if (lpSprite->lpState->nPlayMode == 0 || lpSprite->lpState->bFollowsPointer)
    lpContainer->setState(K_UIELEMENT_DISABLED);
  if (lpSlider) {
    lpSlider->setValue(1);
    lpSlider->hasValueChanged();
    lpSprite->lpState->bFireSettingEvents = 1;
  }
  lpSprite->lpContainer = lpContainer;
  lpSprite->lpImage = lpImage;
  lpSprite->lpRichText = lpRichText;
  lpSprite->lpSlider = lpSlider;
  lpSprite->lpVideo = lpVideo;
  lpSprite->lpDisplayHandler = lpHandler;
  if (lpRichText) {
    const char *lpszText = lpPlayer->getString(lpszStringKey);
    lpRichText->setText(lpszText ? lpszText : "");
    // The scene's recorded actions are gone through in order, so the last text set for this sprite
    // replaces the earlier ones and the one from the string table.
    for (int32_t i = 0; i < lpState->nActions; i++) {
      const CSceneAction &action = lpState->lpActions[i];
      if (action.nKind == kActionText && (uint32_t)action.nSpriteId == lpSprite->nId) {
        char szText[sizeof(action.szText1) + 1];
        kCopyText(szText, sizeof(szText), action.szText1);
        lpRichText->setText(szText);
      }
    }
  }
}

}  // namespace

// The first matching branch wins: text, particles, video with a KVideo, other video, slider,
// display handler, streamed background, plain image. The branch makes the element and notes in
// lpPlaced whether the shared placing step applies; then come the frames for lpImage and the
// ending all kinds share. nTextId, when not 0, replaces the sprite's id in the text key.
void CPlayer::buildSpriteElements(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite, uint32_t nTextId) {
  if (!lpScene || !lpState || !lpSprite) return;
  if (lpSprite->nKeys <= 0) KQEL::logMessage("Game: sprite %s of %s has no keys", lpSprite->szName, lpScene->szName);
  lpSprite->lpScene = lpScene;
  // A parent sprite holds this one only if its element is already there, so parents have to be
  // built before their children; otherwise the scene's container is the parent.
  KUIElement *lpParent = lpSprite->lpParent && lpSprite->lpParent->lpContainer ? lpSprite->lpParent->lpContainer
                                                                               : lpScene->lpContainer;
  char szName[CPLAYER_PATHSIZE];
  snprintf(szName, sizeof(szName), "sprite_%s_%s", lpScene->szName, lpSprite->szName);
  const CSpriteKey &key1 = lpSprite->getKey(0);
  const CBrush *lpBrush = lpSprite->getBrush();
  CSpriteState *lpSpriteState = lpSprite->lpState;

  KUIElement *lpContainer = nullptr;
  KUIImage *lpImage = nullptr;
  CUIRichText *lpRichText = nullptr;
  KUISlider *lpSlider = nullptr;
  KUIVideo *lpVideo = nullptr;
  CUIDisplayHandler *lpHandler = nullptr;
  char szStringKey[CPLAYER_NAMESIZE * 2] = "";

  // A sprite without a brush shows as a red square of 40 x 40, while the point gets no graphic.
  // Neither goes through the placing step, so no position is set here.
  if (!lpBrush) {
    bool bPoint = lpSprite->nId == kPointId;
    lpImage = new KUIImage(lpParent);
    lpImage->setName(szName);
    lpImage->setSize(bPoint ? 1 : 40, bPoint ? 1 : 40);
    lpImage->setFrameCount(1);
    if (!bPoint) lpImage->setFrameGraphic(0, _lpWhiteTexture, 0, 0, 40, 40);
    lpImage->setColor(1, 0, 0, 1);
    lpImage->addVisual(kFramesVisual);
    lpImage->setCurrentVisual(kFramesVisual);
    lpImage->setVisualSequence(kFramesVisual, 0, 0, 40, true, true, false);
    lpImage->setVisualCurrentFrame(kFramesVisual, 0);
    lpContainer = lpImage;
  } else {
    const CBrush &brush = *lpBrush;
    BrushGeometry g = brushGeometry(lpSprite, brush);
    KUIElement *lpPlaced = nullptr;  // the element step 6 places
    if (brush.lpText) {
      // A file base of "garden" and a sprite id of 31 give "SCENE_garden_1f", which the loop below
      // turns into "SCENE_GARDEN_1F", the key the text is looked up by.
      snprintf(szStringKey, sizeof(szStringKey), "SCENE_%s_%lx", lpScene->szFileBase,
               (unsigned long)(nTextId ? nTextId : lpSprite->nId));
      for (char *p = szStringKey; *p; p++) *p = (char)toupper((unsigned char)*p);
      lpRichText = new CUIRichText(lpParent);
      lpRichText->setName(szName);
      // The text takes its size and centre from key 1 here; lpPlaced stays null, so this method
      // sets no position, scale or angle for it.
      float w = key1.fRectX2 - key1.fRectX1, h = key1.fRectY2 - key1.fRectY1;
      lpRichText->setSize(w, h);
      lpRichText->setCenter(key1.fAnchorX - key1.fRectX1 - w / 2, key1.fAnchorY - key1.fRectY1 - h / 2);
      // A negative baseline counts as not given, and the font's ascent is used.
      float fBaseline = brush.nFontBaseline >= 0 ? (float)brush.nFontBaseline : (float)brush.lpText->getAscent();
      lpRichText->setTextFont(brush.lpText, (float)brush.nFontHeight, fBaseline);
      lpRichText->setTextFlow(lpSprite->nTextFlow);
      lpRichText->setTextVertAlignMode(lpSprite->nTextVAlign);
      lpRichText->setTextKerning(lpSprite->fTextKerning);
      lpRichText->setTextVertSpacing(lpSprite->fTextLineSpacing);
      // A baseline of 24 in a font 30 high shifts the text by -6.
      if (brush.nFontBaseline >= 0) lpRichText->setTextOffset(0, (float)(brush.nFontBaseline - brush.nFontHeight));
      lpContainer = lpRichText;
    } else if (brush.nParticles > 0) {
      // Like a text, an emitter leaves lpPlaced null, so its size, centre and blending are set in
      // this branch; its frames still come from the shared step.
      CUIEmitter *lpEmitter = new CUIEmitter(lpParent);
      lpEmitter->setName(szName);
      lpEmitter->setSize(g.fWidth, g.fHeight);
      lpEmitter->setCenter(g.fPivotX - brush.fTexSrcX1 - g.fWidth / 2, g.fPivotY - brush.fTexSrcY1 - g.fHeight / 2);
      lpEmitter->setAlphaOp((eVaxelAlphaOp)brush.nSrcBlend, (eVaxelAlphaOp)brush.nDstBlend);
      lpEmitter->_fClipMargin = brush.fEmitRadius[0] < 0 ? 0 : brush.fEmitRadius[0];
      lpEmitter->_fTimeScale = brush.fEmitterSpeedMul;
      KUIBounds *lpBounds = new KUIBounds();
      lpBounds->_shape.setEverything();
      lpEmitter->setBounds(lpBounds);
      lpImage = lpEmitter;
      lpContainer = lpEmitter;
    } else if (brush.bVideo && brush.lpVideo) {
      lpVideo = new KUIVideo(lpParent);
      lpVideo->setName(szName);
      lpVideo->setPixelShader(KVideo::yuvShader, false);
      KQEL::registerNewKVideo(KVideo::createInstance);
      lpVideo->setVideo(brush.lpVideo, brush.fTexSrcX1, brush.fTexSrcY1, brush.fTexSrcX2, brush.fTexSrcY2);
      lpPlaced = lpContainer = lpVideo;
    } else if (brush.bVideo) {
      lpImage = new CUINativeVideo(lpParent);
      lpPlaced = lpContainer = lpImage;
    } else if (brush.nMode == 3 || brush.nMode == 4) {
      lpSlider = new KUISlider(lpParent);
      lpSlider->setName(szName);
      lpSlider->setSliderType(brush.nMode == 4 ? K_UISLIDER_VERTICAL : K_UISLIDER_HORIZONTAL);
      // Without a thumb lpImage stays null, and the blending and frames below are skipped.
      KUIButton *lpThumb = lpSlider->getSliderButton();
      if (lpThumb) {
        lpThumb->setSize(g.fWidth, g.fHeight);
        // The brush frames drive the thumb's picture, not the button's states.
        lpThumb->_bBackgroundExempt = true;
        lpImage = lpThumb->getBackground();
      }
      lpPlaced = lpContainer = lpSlider;
    } else if (lpSprite->szDisplayHandler[0]) {
      CDisplayHandlerFactory lpFactory = findDisplayHandler(lpSprite->szDisplayHandler);
      KUIElement *lpMade = lpFactory ? lpFactory(lpParent) : nullptr;
      // The factory can be missing, or make nothing or an element that is no display handler. The
      // sprite then falls back to a plain image, so it still has a container and shows its frames.
      lpHandler = CUIDisplayHandler::fromElement(lpMade);
      if (lpHandler) {
        lpHandler->_lpScene = lpScene;
        lpHandler->reset();
        lpHandler->setName(szName);
        lpImage = lpHandler;
      } else {
        if (!lpFactory)
          KQEL::logMessage("Game: display handler '%s' not found", lpSprite->szDisplayHandler);
        else
          KQEL::logMessage("Game: display handler '%s' made no element", lpSprite->szDisplayHandler);
        delete lpMade;
        lpImage = new KUIImage(lpParent);
        lpImage->setName(szName);
      }
      lpPlaced = lpContainer = lpImage;
    } else if (lpScene->bStreamBackground && lpSprite->nBrushId == 1) {
      char szPath[CPLAYER_PATHSIZE] = "data/graphics/";
      char szBase[CPLAYER_PATHSIZE];
      kCopyText(szBase, sizeof(szBase), lpScene->szFileBase);
      if (char *lpDot = strrchr(szBase, '.')) *lpDot = 0;
      // The folder is appended as it stands, so it has to bring its own slash: folder "vine/" and
      // file base "intro.txt" give "data/graphics/vine/scene_intro_background.dat".
      appendText(szPath, sizeof(szPath), lpScene->szFolder);
      appendText(szPath, sizeof(szPath), "scene_");
      appendText(szPath, sizeof(szPath), szBase);
      appendText(szPath, sizeof(szPath), "_background.dat");
      CUIStreamedImage *lpStreamed = new CUIStreamedImage(lpParent);
      lpStreamed->_nMargin = 2;
      lpStreamed->load(KMiscTools::makeFilePath(szPath));
      lpStreamed->setName(szPath);
      lpImage = lpStreamed;
      lpPlaced = lpContainer = lpImage;
    } else {
      lpImage = new KUIImage(lpParent);
      lpImage->setName(szName);
      lpPlaced = lpContainer = lpImage;
    }

    if (lpPlaced) {
      if (isRectMode(brush.nMode)) {
        placeOnKeyRect(lpPlaced, key1);
      } else {
        // Unflipped, with a frame from 0 to 100, a pivot of 20 and an anchor at 200, the centre is
        // 20 - 50 = -30 and the position 200 - 20 = 180, which puts the pivot on the anchor.
        lpPlaced->setSize(g.fWidth, g.fHeight);
        lpPlaced->setCenter(g.fPivotX - brush.fTexSrcX1 - g.fWidth / 2, g.fPivotY - brush.fTexSrcY1 - g.fHeight / 2);
        lpPlaced->setPosition(key1.fAnchorX - (brush.fPivotX - brush.fTexSrcX1),
                              key1.fAnchorY - (brush.fPivotY - brush.fTexSrcY1));
      }
      // The key's scale is multiplied by the sprite's own: 2 and 0.5 give 1.
      lpPlaced->setScaleXY(key1.fScaleX * lpSpriteState->fScaleX, key1.fScaleY * lpSpriteState->fScaleY);
      lpPlaced->setShear(key1.fShearX, key1.fShearY);
      // Key angles and element angles have opposite signs.
      lpPlaced->setZAngle(-key1.fAngle);
      if (lpImage) lpImage->setAlphaOp((eVaxelAlphaOp)brush.nSrcBlend, (eVaxelAlphaOp)brush.nDstBlend);
      if (lpVideo) {
        // A KUIVideo leaves lpImage null, so its blending goes into fields of its own, the same
        // pair for colour and alpha.
        lpVideo->_bAlphaOpsSet = true;
        lpVideo->_nSrcAlphaOp = lpVideo->_nAlphaSrcAlphaOp = (eVaxelAlphaOp)brush.nSrcBlend;
        lpVideo->_nDstAlphaOp = lpVideo->_nAlphaDstAlphaOp = (eVaxelAlphaOp)brush.nDstBlend;
      }
    }

    if (lpImage) buildBrushFrames(lpScene, lpSprite, lpImage);
    // A video has no frames of its own but takes frame 0's hit shapes.
    if (lpVideo && hasBoundsMode(brush.nMode))
      lpVideo->setBounds(buildFrameBounds(brush, 0, g, lpSprite->szName));
  }
  if (!lpContainer) return;
  finishSpriteElements(this, lpScene, lpState, lpSprite, lpContainer, lpImage, lpRichText, lpSlider, lpVideo, lpHandler,
                       szStringKey);
}

// Unlinks the sprite from its elements without deleting them. The state pointer is cleared but the
// state is not freed, so whoever frees it has to hold it already. A second call returns at once,
// because the first cleared the scene.
void CPlayer::releaseSpriteElements(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->lpScene || !lpSprite->lpSceneState) return;
  if (_secondCursorSprite.names(lpSprite)) setSecondCursor(nullptr);
  if (_cursorSprite.names(lpSprite)) setCursor(nullptr);
  // The scripts were added to the container; a slider's image element is
  // its thumb's background, which holds none.
  KUIElement *lpHolder = lpSprite->lpContainer;
  if (lpHolder) {
    if (KUIElement::getMousedOverElement() == lpHolder) lpHolder->setState(K_UIELEMENT_ENABLED);
    for (CScript *lpScript : lpSprite->lpSpriteScripts)
      if (lpScript) lpHolder->removeScript(lpScript);
    for (CScript *lpScript : lpSprite->lpBrushScripts)
      if (lpScript) lpHolder->removeScript(lpScript);
    if (_lpGlobalScript) lpHolder->removeScript(_lpGlobalScript);
  }
  // Runs before the fields below are cleared, so the handler stops while the sprite is still
  // linked to its scene.
  if (lpSprite->lpDisplayHandler) lpSprite->lpDisplayHandler->stop();
  lpSprite->lpState = nullptr;
  lpSprite->lpScene = nullptr;
  lpSprite->lpSceneState = nullptr;
  lpSprite->nSiblingIndex = 0;
  lpSprite->lpContainer = nullptr;
  lpSprite->lpImage = nullptr;
  lpSprite->lpRichText = nullptr;
  lpSprite->lpSlider = nullptr;
  lpSprite->lpVideo = nullptr;
  lpSprite->lpDisplayHandler = nullptr;
}

// Does nothing before the elements are built or after releaseSpriteElements(), which clears all
// three fields and makes the matching stop() call.
void CSprite::startDisplayHandler() {
  if (lpState && lpScene && lpDisplayHandler) lpDisplayHandler->start();
}
