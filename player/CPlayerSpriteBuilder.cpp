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
#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/CScript.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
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

bool isRectMode(int32_t nMode) { return nMode >= 1 && nMode <= 6; }
bool isTileMode(int32_t nMode) { return nMode == 2 || nMode == 6; }
bool isStretchMode(int32_t nMode) { return nMode == 1 || nMode == 5; }
bool hasBoundsMode(int32_t nMode) { return nMode == 0 || nMode == 3 || nMode == 4; }

// Appends within the buffer's size, as every piece of a path is.
void appendText(char *lpszOut, size_t nSize, const char *lpszText) {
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
  if (!brush.lpShapes || nFrame >= brush.nFrames) return lpRoot;

  KUIBounds *lpBuilt[CBRUSH_SHAPES] = {};
  bool bWaiting = true, bBuiltAny = true;
  while (bWaiting && bBuiltAny) {
    bWaiting = bBuiltAny = false;
    for (int32_t s = 0; s < CBRUSH_SHAPES; s++) {
      const CCollisionShape *lpShape = brush.getShape(nFrame, s);
      if (lpShape->nKind == CSHAPE_NONE || lpBuilt[s]) continue;
      KUIBounds *lpParent = lpRoot;
      int32_t nParent = lpShape->nParentIndex;
      if (nParent >= 0 && nParent < CBRUSH_SHAPES && nParent != s) {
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
    for (int32_t k = 0; k < lpSprite->nKeys && !bQuads; k++) {
      for (const float *lpOffset : lpSprite->lpKeys[k].fQuadOffset) bQuads = bQuads || lpOffset[0] || lpOffset[1];
    }
  }
  if (bQuads) {
    lpImage->setQuadSubdivisions(3);
    lpSprite->bCornerOffsetsApplied = 1;
  }
  for (int32_t i = 0; i < nFrames; i++) {
    CSpriteAtlasFrame frame = {-1, 0, 0, 0, 0, 0, 0};
    if (i < lpSprite->nAtlasFrames && lpSprite->lpAtlasFrames) frame = lpSprite->lpAtlasFrames[i];
    if (!brush.bTransparent) {
      KGraphic *lpPage = lpScene->lpBackground;
      if (frame.nAtlas >= 0) lpPage = frame.nAtlas < lpScene->nAtlases && lpScene->lpAtlases ? lpScene->lpAtlases[frame.nAtlas] : nullptr;
      lpImage->setFrameGraphic(i, lpPage, frame.fSrcX1, frame.fSrcY1, frame.fSrcX2, frame.fSrcY2);
    }
    float fOffX = frame.fOffsX, fOffY = frame.fOffsY;
    if (g.bXFlip) fOffX = g.fWidth - (frame.fSrcX2 - frame.fSrcX1) - fOffX;
    if (g.bYFlip) fOffY = g.fHeight - (frame.fSrcY2 - frame.fSrcY1) - fOffY;
    lpImage->setFrameOffset(i, KVector2{fOffX, fOffY});
    lpImage->setFrameFlipping(i, g.bXFlip, g.bYFlip);
    lpImage->setFrameTiling(i, isTileMode(brush.nMode), brush.nMode == 6);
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
  double fDuration = 1000.0 / (double)brush.fAnimRate;
  lpImage->setVisualSequence(kFramesVisual, 0, nFrames > 0 ? nFrames - 1 : 0, fDuration, true, true, false);
  lpImage->setVisualCurrentFrame(kFramesVisual, 0);
}

// One sprite's elements while they are built: what the builder of its kind
// is given and what it makes.
struct ElementBuild {
  CPlayer *lpPlayer;
  CScene *lpScene;
  CSprite *lpSprite;
  KUIElement *lpParent;
  const char *lpszName;     // "sprite_<scene>_<sprite>"
  uint32_t nTextId;         // the sprite whose string a rich text shows, 0 for its own
  const CBrush *lpBrush;    // null for a brushless sprite
  BrushGeometry g;          // of the brush

  KUIElement *lpContainer = nullptr;  // the element that holds the scripts and the sprite
  KUIImage *lpImage = nullptr;        // the element that shows the brush's frames
  CUIRichText *lpRichText = nullptr;
  KUISlider *lpSlider = nullptr;
  KUIVideo *lpVideo = nullptr;
  CUIDisplayHandler *lpHandler = nullptr;
  KUIElement *lpPlaced = nullptr;  // the element placed from the brush and key 1
  char szStringKey[CPLAYER_NAMESIZE * 2] = "";
};

// A brushless sprite: a red 40 x 40 square, or the 1 x 1 point.
void buildMarker(ElementBuild &b) {
  bool bPoint = b.lpSprite->nId == kPointId;
  KUIImage *lpImage = new KUIImage(b.lpParent);
  lpImage->setName(b.lpszName);
  lpImage->setSize(bPoint ? 1 : 40, bPoint ? 1 : 40);
  lpImage->setFrameCount(1);
  if (!bPoint) lpImage->setFrameGraphic(0, b.lpPlayer->_lpWhiteTexture, 0, 0, 40, 40);
  lpImage->setColor(1, 0, 0, 1);
  lpImage->addVisual(kFramesVisual);
  lpImage->setCurrentVisual(kFramesVisual);
  lpImage->setVisualSequence(kFramesVisual, 0, 0, 40, true, true, false);
  lpImage->setVisualCurrentFrame(kFramesVisual, 0);
  b.lpImage = lpImage;
  b.lpContainer = lpImage;
}

// A font brush: the rich text of the sprite's string, sized to key 1.
void buildRichText(ElementBuild &b) {
  const CBrush &brush = *b.lpBrush;
  const CSprite *lpSprite = b.lpSprite;
  const CSpriteKey &key1 = lpSprite->getKey(0);
  snprintf(b.szStringKey, sizeof(b.szStringKey), "SCENE_%s_%lx", b.lpScene->szFileBase,
           (unsigned long)(b.nTextId ? b.nTextId : lpSprite->nId));
  for (char *p = b.szStringKey; *p; p++) *p = (char)toupper((unsigned char)*p);
  CUIRichText *lpRichText = new CUIRichText(b.lpParent);
  lpRichText->setName(b.lpszName);
  float w = key1.fRectX2 - key1.fRectX1, h = key1.fRectY2 - key1.fRectY1;
  lpRichText->setSize(w, h);
  lpRichText->setCenter(key1.fAnchorX - key1.fRectX1 - w / 2, key1.fAnchorY - key1.fRectY1 - h / 2);
  float fBaseline = brush.nFontBaseline >= 0 ? (float)brush.nFontBaseline : (float)brush.lpText->getAscent();
  lpRichText->setTextFont(brush.lpText, (float)brush.nFontHeight, fBaseline);
  lpRichText->setTextFlow(lpSprite->nTextFlow);
  lpRichText->setTextVertAlignMode(lpSprite->nTextVAlign);
  lpRichText->setTextKerning(lpSprite->fTextKerning);
  lpRichText->setTextVertSpacing(lpSprite->fTextLineSpacing);
  if (brush.nFontBaseline >= 0) lpRichText->setTextOffset(0, (float)(brush.nFontBaseline - brush.nFontHeight));
  b.lpRichText = lpRichText;
  b.lpContainer = lpRichText;
}

// A particle brush: the emitter, whose bounds take in everything.
void buildEmitter(ElementBuild &b) {
  const CBrush &brush = *b.lpBrush;
  const BrushGeometry &g = b.g;
  CUIEmitter *lpEmitter = new CUIEmitter(b.lpParent);
  lpEmitter->setName(b.lpszName);
  lpEmitter->setSize(g.fWidth, g.fHeight);
  lpEmitter->setCenter(g.fPivotX - brush.fTexSrcX1 - g.fWidth / 2, g.fPivotY - brush.fTexSrcY1 - g.fHeight / 2);
  lpEmitter->setAlphaOp((eVaxelAlphaOp)brush.nSrcBlend, (eVaxelAlphaOp)brush.nDstBlend);
  lpEmitter->_fClipMargin = brush.fEmitRadius[0] < 0 ? 0 : brush.fEmitRadius[0];
  lpEmitter->_fTimeScale = brush.fEmitterSpeedMul;
  KUIBounds *lpBounds = new KUIBounds();
  lpBounds->_shape.setEverything();
  lpEmitter->setBounds(lpBounds);
  b.lpImage = lpEmitter;
  b.lpContainer = lpEmitter;
}

// A video brush with its video open.
void buildVideo(ElementBuild &b) {
  const CBrush &brush = *b.lpBrush;
  KUIVideo *lpVideo = new KUIVideo(b.lpParent);
  lpVideo->setName(b.lpszName);
  lpVideo->setPixelShader(KVideo::yuvShader, false);
  KQEL::registerNewKVideo(KVideo::createInstance);
  lpVideo->setVideo(brush.lpVideo, brush.fTexSrcX1, brush.fTexSrcY1, brush.fTexSrcX2, brush.fTexSrcY2);
  b.lpVideo = lpVideo;
  b.lpPlaced = b.lpContainer = lpVideo;
}

// A video brush without one: the system's own player shows it.
void buildNativeVideo(ElementBuild &b) {
  b.lpImage = new CUINativeVideo(b.lpParent);
  b.lpPlaced = b.lpContainer = b.lpImage;
}

// A slider brush: the brush frames drive the thumb's picture.
void buildSlider(ElementBuild &b) {
  KUISlider *lpSlider = new KUISlider(b.lpParent);
  lpSlider->setName(b.lpszName);
  lpSlider->setSliderType(b.lpBrush->nMode == 4 ? K_UISLIDER_VERTICAL : K_UISLIDER_HORIZONTAL);
  KUIButton *lpThumb = lpSlider->getSliderButton();
  if (lpThumb) {
    lpThumb->setSize(b.g.fWidth, b.g.fHeight);
    // The brush frames drive the thumb's picture, not the button's states.
    lpThumb->_bBackgroundExempt = true;
    b.lpImage = lpThumb->getBackground();
  }
  b.lpSlider = lpSlider;
  b.lpPlaced = b.lpContainer = lpSlider;
}

// The display handler the sprite names, or a plain image when there is none.
void buildDisplayHandler(ElementBuild &b) {
  const char *lpszHandler = b.lpSprite->szDisplayHandler;
  CDisplayHandlerFactory lpFactory = b.lpPlayer->findDisplayHandler(lpszHandler);
  KUIElement *lpMade = lpFactory ? lpFactory(b.lpParent) : nullptr;
  CUIDisplayHandler *lpHandler = CUIDisplayHandler::fromElement(lpMade);
  if (lpHandler) {
    lpHandler->_lpScene = b.lpScene;
    lpHandler->reset();
    lpHandler->setName(b.lpszName);
    b.lpImage = lpHandler;
  } else {
    if (!lpFactory)
      KQEL::logMessage("Game: display handler '%s' not found", lpszHandler);
    else
      KQEL::logMessage("Game: display handler '%s' made no element", lpszHandler);
    delete lpMade;
    b.lpImage = new KUIImage(b.lpParent);
    b.lpImage->setName(b.lpszName);
  }
  b.lpHandler = lpHandler;
  b.lpPlaced = b.lpContainer = b.lpImage;
}

// Brush 1 of a scene whose background streams: the streamed picture of
// "<folder>scene_<base>_background.dat".
void buildStreamedBackground(ElementBuild &b) {
  const CScene *lpScene = b.lpScene;
  char szPath[CPLAYER_PATHSIZE] = "data/graphics/";
  char szBase[CPLAYER_PATHSIZE];
  kCopyText(szBase, sizeof(szBase), lpScene->szFileBase);
  if (char *lpDot = strrchr(szBase, '.')) *lpDot = 0;
  appendText(szPath, sizeof(szPath), lpScene->szFolder);
  appendText(szPath, sizeof(szPath), "scene_");
  appendText(szPath, sizeof(szPath), szBase);
  appendText(szPath, sizeof(szPath), "_background.dat");
  CUIStreamedImage *lpStreamed = new CUIStreamedImage(b.lpParent);
  lpStreamed->_nMargin = 2;
  lpStreamed->load(KMiscTools::makeFilePath(szPath));
  lpStreamed->setName(szPath);
  b.lpImage = lpStreamed;
  b.lpPlaced = b.lpContainer = b.lpImage;
}

void buildImage(ElementBuild &b) {
  b.lpImage = new KUIImage(b.lpParent);
  b.lpImage->setName(b.lpszName);
  b.lpPlaced = b.lpContainer = b.lpImage;
}

// The element kinds of a brush sprite, the first whose test holds.
struct ElementKind {
  bool (*is)(const ElementBuild &b);
  void (*build)(ElementBuild &b);
};

const ElementKind kElementKinds[] = {
    {[](const ElementBuild &b) { return b.lpBrush->lpText != nullptr; }, buildRichText},
    {[](const ElementBuild &b) { return b.lpBrush->nParticles > 0; }, buildEmitter},
    {[](const ElementBuild &b) { return b.lpBrush->bVideo && b.lpBrush->lpVideo; }, buildVideo},
    {[](const ElementBuild &b) { return b.lpBrush->bVideo != 0; }, buildNativeVideo},
    {[](const ElementBuild &b) { return b.lpBrush->nMode == 3 || b.lpBrush->nMode == 4; }, buildSlider},
    {[](const ElementBuild &b) { return b.lpSprite->szDisplayHandler[0] != 0; }, buildDisplayHandler},
    {[](const ElementBuild &b) { return b.lpScene->bStreamBackground && b.lpSprite->nBrushId == 1; },
     buildStreamedBackground},
    {[](const ElementBuild &) { return true; }, buildImage},
};

// The placed element on key 1: its rectangle, or the brush's frame around
// the key's anchor; then the key's scale, shear and angle, and the brush's
// blending.
void placeOnFirstKey(ElementBuild &b) {
  const CBrush &brush = *b.lpBrush;
  const BrushGeometry &g = b.g;
  const CSpriteKey &key1 = b.lpSprite->getKey(0);
  const CSpriteState *lpSpriteState = b.lpSprite->lpState;
  KUIElement *lpPlaced = b.lpPlaced;
  if (isRectMode(brush.nMode)) {
    placeOnKeyRect(lpPlaced, key1);
  } else {
    lpPlaced->setSize(g.fWidth, g.fHeight);
    lpPlaced->setCenter(g.fPivotX - brush.fTexSrcX1 - g.fWidth / 2, g.fPivotY - brush.fTexSrcY1 - g.fHeight / 2);
    lpPlaced->setPosition(key1.fAnchorX - (brush.fPivotX - brush.fTexSrcX1),
                          key1.fAnchorY - (brush.fPivotY - brush.fTexSrcY1));
  }
  lpPlaced->setScaleXY(key1.fScaleX * lpSpriteState->fScaleX, key1.fScaleY * lpSpriteState->fScaleY);
  lpPlaced->setShear(key1.fShearX, key1.fShearY);
  lpPlaced->setZAngle(-key1.fAngle);
  if (b.lpImage) b.lpImage->setAlphaOp((eVaxelAlphaOp)brush.nSrcBlend, (eVaxelAlphaOp)brush.nDstBlend);
  if (KUIVideo *lpVideo = b.lpVideo) {
    lpVideo->_bAlphaOpsSet = true;
    lpVideo->_nSrcAlphaOp = lpVideo->_nAlphaSrcAlphaOp = (eVaxelAlphaOp)brush.nSrcBlend;
    lpVideo->_nDstAlphaOp = lpVideo->_nAlphaDstAlphaOp = (eVaxelAlphaOp)brush.nDstBlend;
  }
}

// The element of the brush's kind, placed, with its frames and hit shapes.
void buildBrushElements(ElementBuild &b) {
  for (const ElementKind &kind : kElementKinds) {
    if (!kind.is(b)) continue;
    kind.build(b);
    break;
  }
  if (b.lpPlaced) placeOnFirstKey(b);
  if (b.lpImage) buildBrushFrames(b.lpScene, b.lpSprite, b.lpImage);
  // A video has no frames of its own but takes frame 0's hit shapes.
  if (b.lpVideo && hasBoundsMode(b.lpBrush->nMode))
    b.lpVideo->setBounds(buildFrameBounds(*b.lpBrush, 0, b.g, b.lpSprite->szName));
}

// Scripts on the container, the global one first: the scene's, the brush's,
// the sprite's own.
void addSpriteScripts(CPlayer *lpPlayer, CScene *lpScene, CSprite *lpSprite, KUIElement *lpContainer) {
  if (lpPlayer->_lpGlobalScript) lpContainer->addScript(lpPlayer->_lpGlobalScript);
  for (CScript *lpScript : lpScene->lpScripts)
    if (lpScript) lpContainer->addScript(lpScript);
  for (CScript *lpScript : lpSprite->lpBrushScripts)
    if (lpScript) lpContainer->addScript(lpScript);
  for (CScript *lpScript : lpSprite->lpSpriteScripts)
    if (lpScript) lpContainer->addScript(lpScript);
}

// A rich text's text: the string of its key, or the last text the action
// log set.
void setFirstText(CPlayer *lpPlayer, CSceneState *lpState, const CSprite *lpSprite, CUIRichText *lpRichText,
                  const char *lpszStringKey) {
  const char *lpszText = lpPlayer->getString(lpszStringKey);
  lpRichText->setText(lpszText ? lpszText : "");
  for (int32_t i = 0; i < lpState->nActions; i++) {
    const CSceneAction &action = lpState->lpActions[i];
    if (action.nKind == kActionText && (uint32_t)action.nSpriteId == lpSprite->nId) {
      char szText[sizeof(action.szText1) + 1];
      kCopyText(szText, sizeof(szText), action.szText1);
      lpRichText->setText(szText);
    }
  }
}

// The end every built element shares, on the container: clipping, scripts,
// the sprite's fields, user data and input, and a rich text's text.
void finishSpriteElements(CSceneState *lpState, const ElementBuild &b) {
  CSprite *lpSprite = b.lpSprite;
  KUIElement *lpContainer = b.lpContainer;
  if (lpSprite->bOptions[CSPRITE_OPT_CLIPCHILDREN]) lpContainer->enableClipping(true);
  if (lpSprite->bOptions[CSPRITE_OPT_STENCIL]) lpContainer->setAsStencilMask(true, 0.5f, false);
  addSpriteScripts(b.lpPlayer, b.lpScene, lpSprite, lpContainer);
  lpSprite->lpScene = b.lpScene;
  lpSprite->lpSceneState = lpState;
  lpSprite->nSiblingIndex = lpContainer->getSiblingIndex();
  lpContainer->setUserData(lpSprite);
  // Scripts may move it about the tree, never free it.
  lpContainer->holdInTree();
  CPlayer::markElementSprite(lpContainer, lpSprite);
  if (b.lpImage && b.lpImage != lpContainer) CPlayer::markElementSprite(b.lpImage, lpSprite);
  lpContainer->enableElementInput(!lpSprite->bOptions[CSPRITE_OPT_PASSTHROUGH]);
  if (lpSprite->lpState->nPlayMode == 0 || lpSprite->lpState->bFollowsPointer)
    lpContainer->setState(K_UIELEMENT_DISABLED);
  if (b.lpSlider) {
    b.lpSlider->setValue(1);
    b.lpSlider->hasValueChanged();
    lpSprite->lpState->bFireSettingEvents = 1;
  }
  lpSprite->setElements({lpContainer, b.lpImage, b.lpRichText, b.lpSlider, b.lpVideo, b.lpHandler});
  if (b.lpRichText) setFirstText(b.lpPlayer, lpState, lpSprite, b.lpRichText, b.szStringKey);
}

}  // namespace

void CPlayer::buildSpriteElements(CScene *lpScene, CSceneState *lpState, CSprite *lpSprite, uint32_t nTextId) {
  if (!lpScene || !lpState || !lpSprite) return;
  lpSprite->lpScene = lpScene;
  KUIElement *lpParent = lpSprite->lpParent && lpSprite->lpParent->lpContainer ? lpSprite->lpParent->lpContainer
                                                                               : lpScene->lpContainer;
  char szName[CPLAYER_PATHSIZE];
  snprintf(szName, sizeof(szName), "sprite_%s_%s", lpScene->szName, lpSprite->szName);
  const CBrush *lpBrush = lpSprite->getBrush();
  ElementBuild b = {this, lpScene, lpSprite, lpParent, szName, nTextId, lpBrush, {}};
  if (!lpBrush) {
    buildMarker(b);
  } else {
    b.g = brushGeometry(lpSprite, *lpBrush);
    buildBrushElements(b);
  }
  if (!b.lpContainer) return;
  finishSpriteElements(lpState, b);
}

void CPlayer::releaseSpriteElements(CSprite *lpSprite) {
  if (!lpSprite || !lpSprite->lpScene || !lpSprite->lpSceneState) return;
  // No game code runs here, also where game code gave the sprite a cursor
  // role or a hover state again after the pointer let go of it: the roles
  // end without the refresh that plays a cursor's keys, the hover without a
  // leave.
  _pointer.endCursorRolesQuietly(lpSprite);
  // The scripts were added to the container; a slider's image element is
  // its thumb's background, which holds none.
  KUIElement *lpHolder = lpSprite->lpContainer;
  if (lpHolder) {
    if (KUIElement::getMousedOverElement() == lpHolder) lpHolder->letGoOfHoverQuietly();
    for (CScript *lpScript : lpSprite->lpSpriteScripts)
      if (lpScript) lpHolder->removeScript(lpScript);
    for (CScript *lpScript : lpSprite->lpBrushScripts)
      if (lpScript) lpHolder->removeScript(lpScript);
    if (_lpGlobalScript) lpHolder->removeScript(_lpGlobalScript);
  }
  if (lpSprite->lpDisplayHandler) lpSprite->lpDisplayHandler->stop();
  if (lpHolder) lpHolder->letGo();
  lpSprite->lpState = nullptr;
  lpSprite->lpScene = nullptr;
  lpSprite->lpSceneState = nullptr;
  lpSprite->nSiblingIndex = 0;
  lpSprite->clearElements();
}
