#ifndef KGRAPHICDIRECT3DDRAW_H
#define KGRAPHICDIRECT3DDRAW_H

// Drawing of the Direct3D 9 and Direct3D 8 graphic (render/KGraphicDirect3D.h):
// the state cache, untextured primitives and every textured blit. Vertices go
// in device space (y negated), textured quads shifted by half a pixel.
// Included by a back end after its own Direct3D header, whose names it uses.
#include <math.h>
#include <string.h>

#include <utility>

#include "render/KBlitGeometry.h"
#include "render/KColor.h"
#include "render/KGraphicDirect3D.h"

template <class Calls>
KDirect3DDrawCache<typename Calls::Texture> KGraphicDirect3D<Calls>::_cache = {nullptr, 1.0f, 1.0f, -1, -1,   false,
                                                                               -1,      -1,   -1,   -1, false};
template <class Calls>
KBatchScreenMapping KGraphicDirect3D<Calls>::_screenMapping = {false, 1.0f, 1.0f, 0.0f, 0.0f};

namespace kdirect3d {

// Position, colour and one texture coordinate pair: the layout of all drawing.
struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
const DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The masked blit's vertices carry a second pair for the mask.
struct MaskVertex {
  float x, y, z;
  D3DCOLOR color;
  float u0, v0, u1, v1;
};
const DWORD kMaskVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// The device to draw with; none off the window's thread.
template <class Calls>
typename Calls::Device *drawingDevice() {
  typename Calls::Window *lpWindow = KGraphicDirect3D<Calls>::_lpWindow;
  if (!lpWindow || kRefuseOffThread(lpWindow, lpWindow->_lpszPrefix, "drawing")) return nullptr;
  return lpWindow->getDevice();
}

template <class Calls>
float blitDepth() {
  return KGraphicDirect3D<Calls>::_lpWindow ? KGraphicDirect3D<Calls>::_lpWindow->_fBlitDepth : 0.0f;
}

template <class Calls>
void resetDirtyWorld(typename Calls::Device *lpDevice) {
  if (!KGraphicDirect3D<Calls>::_cache.bWorldDirty) return;
  lpDevice->SetTransform(D3DTS_WORLD, &kIdentity);
  KGraphicDirect3D<Calls>::_cache.bWorldDirty = false;
}

// The turn and zoom of the transformed blits about (tx, ty) in device space.
template <class Calls>
void setTurnedWorld(typename Calls::Device *lpDevice, float fAngle, float fZoom, float fTranslateX, float fTranslateY) {
  float fRadians = fAngle * 3.1415927f / 180.0f;
  float c = fZoom * cosf(fRadians), s = fZoom * sinf(fRadians);
  D3DMATRIX world = {{{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, fTranslateX, fTranslateY, 0, 1}}};
  lpDevice->SetTransform(D3DTS_WORLD, &world);
  KGraphicDirect3D<Calls>::_cache.bWorldDirty = true;
}

template <class Calls>
void sendBlend(typename Calls::Device *lpDevice, bool bOn) {
  if (KGraphicDirect3D<Calls>::_cache.bBlend == bOn) return;
  lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, bOn ? TRUE : FALSE);
  Calls::setSeparateAlphaBlend(lpDevice, bOn);
  KGraphicDirect3D<Calls>::_cache.bBlend = bOn;
}

// Without separate alpha factors the colour factors blend alpha too, and the
// alpha pair is neither sent nor compared.
template <class Calls>
void sendFactors(typename Calls::Device *lpDevice, int32_t nSrc, int32_t nDst, int32_t nAlphaSrc, int32_t nAlphaDst) {
  KDirect3DDrawCache<typename Calls::Texture> &cache = KGraphicDirect3D<Calls>::_cache;
  if (!Calls::kSeparateAlphaBlend) nAlphaSrc = nAlphaDst = -1;
  if (cache.nSrcBlend == nSrc && cache.nDstBlend == nDst && cache.nAlphaSrcBlend == nAlphaSrc &&
      cache.nAlphaDstBlend == nAlphaDst) {
    return;
  }
  lpDevice->SetRenderState(D3DRS_SRCBLEND, (DWORD)nSrc);
  lpDevice->SetRenderState(D3DRS_DESTBLEND, (DWORD)nDst);
  if (Calls::kSeparateAlphaBlend) Calls::setAlphaBlendFactors(lpDevice, nAlphaSrc, nAlphaDst);
  cache.nSrcBlend = nSrc, cache.nDstBlend = nDst, cache.nAlphaSrcBlend = nAlphaSrc, cache.nAlphaDstBlend = nAlphaDst;
}

template <class Calls>
void unbindTexture(typename Calls::Device *lpDevice) {
  KDirect3DDrawCache<typename Calls::Texture> &cache = KGraphicDirect3D<Calls>::_cache;
  if (!cache.lpTexture) return;
  lpDevice->SetTexture(0, nullptr);
  cache.lpTexture = nullptr;
  cache.fScaledWidth = cache.fScaledHeight = 1.0f;
}

template <class Calls>
void drawVertices(typename Calls::Device *lpDevice, D3DPRIMITIVETYPE nType, UINT nPrimitives,
                  const Vertex *lpVertices) {
  Calls::setVertexFormat(lpDevice, kVertexFormat);
  lpDevice->DrawPrimitiveUP(nType, nPrimitives, lpVertices, sizeof(Vertex));
}

// Untextured primitives: the call's own colour, blended by the graphic's factors.
template <class Calls>
bool prepareUntextured(KGraphic *lpGraphic) {
  typename Calls::Device *lpDevice = drawingDevice<Calls>();
  if (!KGraphicDirect3D<Calls>::checkDevice()) return false;
  unbindTexture<Calls>(lpDevice);
  sendBlend<Calls>(lpDevice, true);
  sendFactors<Calls>(lpDevice, lpGraphic->_nSrcBlend, lpGraphic->_nDstBlend, lpGraphic->_nAlphaSrcBlend,
                     lpGraphic->_nAlphaDstBlend);
  resetDirtyWorld<Calls>(lpDevice);
  return true;
}

// The strip of a source rectangle at (left, top) in device space (y up).
inline void rectStrip(float fLeft, float fTop, float fWidth, float fHeight, float fU1, float fV1, float fU2, float fV2,
                      bool bFlipX, bool bFlipY, float lpCorners[4][4]) {
  KBlitCorner strip[4];
  makeBlitStrip(fLeft, fTop, fLeft + fWidth, fTop - fHeight, fU1, fV1, fU2, fV2, bFlipX, bFlipY, strip);
  for (int i = 0; i < 4; i++) {
    lpCorners[i][0] = strip[i].x, lpCorners[i][1] = strip[i].y, lpCorners[i][2] = strip[i].u;
    lpCorners[i][3] = strip[i].v;
  }
}

}  // namespace kdirect3d

template <class Calls>
void KGraphicDirect3D<Calls>::resetDrawState() {
  _cache = {nullptr, 1.0f, 1.0f, -1, -1, false, -1, -1, -1, -1, false};
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  if (!lpDevice) return;
  lpDevice->SetTexture(0, nullptr);
  lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  Calls::setSeparateAlphaBlend(lpDevice, false);
  lpDevice->SetTransform(D3DTS_WORLD, &kdirect3d::kIdentity);
}

template <class Calls>
bool KGraphicDirect3D<Calls>::checkDevice() {
  Window *lpWindow = _lpWindow;
  if (!lpWindow || !lpWindow->getDevice() || kRefuseOffThread(lpWindow, lpWindow->_lpszPrefix, "drawing")) {
    return false;
  }
  if (lpWindow->_bDeviceLost || lpWindow->testCooperativeLevel() != D3D_OK) {
    lpWindow->_bDeviceLost = true;
    return false;
  }
  // A clip that leaves nothing reaches no device state: nothing is drawn.
  return !lpWindow->isClipEmpty();
}

template <class Calls>
void KGraphicDirect3D<Calls>::bindTexture(int32_t nIndex) {
  Texture *lpTexture = getDeviceTexture(nIndex);
  if (lpTexture != _cache.lpTexture) {
    kdirect3d::drawingDevice<Calls>()->SetTexture(0, lpTexture);
    _cache.lpTexture = lpTexture;
  }
  // A texture shared by graphics of different scales (views) needs its size each time.
  const KGraphicTexture &entry = _textures[nIndex >= 0 && nIndex < K_MAXSPLICEPIECES ? nIndex : 0];
  _cache.fScaledWidth = lpTexture ? entry.fWidth * _fScaleX : 1.0f;
  _cache.fScaledHeight = lpTexture ? entry.fHeight * _fScaleY : 1.0f;
}

template <class Calls>
bool KGraphicDirect3D<Calls>::prepareDraw(int32_t nIndex, bool bBlended, float fAlpha, bool bForceBlend) {
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  if (!lpDevice) return false;
  {
    // A graphic deleted on another thread clears its views' textures under
    // the list's lock.
    KSysLockScope scope(_instances.lock());
    bindTexture(nIndex);
  }
  if (_nFilter != _cache.nFilter) {
    Calls::setFilter(lpDevice, 0, _nFilter);
    float fBias = _lpWindow->_fMipMapBias;
    if (fBias != 0) {
      DWORD nBias;
      memcpy(&nBias, &fBias, sizeof(nBias));
      Calls::setMipMapBias(lpDevice, 0, nBias);
    }
    _cache.nFilter = _nFilter;
  }
  if (_nWrap != _cache.nWrap) {
    Calls::setWrap(lpDevice, 0, _nWrap);
    _cache.nWrap = _nWrap;
  }
  bBlended = bBlended || bForceBlend;
  bool bBlend = bBlended && !_lpWindow->_b3dNoBlend;
  // An opaque picture drawn opaquely with the usual factors needs no blending.
  if (bBlend && !bForceBlend && !_bAlpha && _fBlitColor[3] * fAlpha >= 1.0f && _nSrcBlend == K_BLEND_SRCALPHA &&
      _nDstBlend == K_BLEND_INVSRCALPHA &&
      (!Calls::kSeparateAlphaBlend ||
       (_nAlphaSrcBlend == K_BLEND_SRCALPHA && _nAlphaDstBlend == K_BLEND_INVSRCALPHA))) {
    bBlend = false;
  }
  kdirect3d::sendBlend<Calls>(lpDevice, bBlend);
  if (bBlended) kdirect3d::sendFactors<Calls>(lpDevice, _nSrcBlend, _nDstBlend, _nAlphaSrcBlend, _nAlphaDstBlend);
  return _cache.lpTexture != nullptr;
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) {
  if (!kdirect3d::prepareUntextured<Calls>(this)) return;
  kdirect3d::Vertex point = {fX, -fY, kdirect3d::blitDepth<Calls>(), kPackColor(fR, fG, fB, fA), 0, 0};
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_POINTLIST, 1, &point);
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB,
                                       float fA) {
  if (!kdirect3d::prepareUntextured<Calls>(this)) return;
  D3DCOLOR color = kPackColor(fR, fG, fB, fA);
  float z = kdirect3d::blitDepth<Calls>();
  kdirect3d::Vertex line[2] = {{fX1, -fY1, z, color, 0, 0}, {fX2, -fY2, z, color, 0, 0}};
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_LINELIST, 1, line);
}

template <class Calls>
void KGraphicDirect3D<Calls>::fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB,
                                       float fA) {
  fillQuad(fX1, fY1, fX2, fY1, fX2, fY2, fX1, fY2, fR, fG, fB, fA);
}

template <class Calls>
void KGraphicDirect3D<Calls>::fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                                       float fY4, float fR, float fG, float fB, float fA) {
  fillShadedQuad(fX1, fY1, fX2, fY2, fX3, fY3, fX4, fY4, fR, fG, fB, fA, fR, fG, fB, fA, fR, fG, fB, fA, fR, fG, fB,
                 fA);
}

template <class Calls>
void KGraphicDirect3D<Calls>::fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3,
                                             float fX4, float fY4, float fR1, float fG1, float fB1, float fA1,
                                             float fR2, float fG2, float fB2, float fA2, float fR3, float fG3,
                                             float fB3, float fA3, float fR4, float fG4, float fB4, float fA4) {
  if (!kdirect3d::prepareUntextured<Calls>(this)) return;
  float z = kdirect3d::blitDepth<Calls>();
  // Corners given around the quad, drawn as the strip 1, 2, 4, 3.
  kdirect3d::Vertex strip[4] = {{fX1, -fY1, z, kPackColor(fR1, fG1, fB1, fA1), 0, 0},
                                {fX2, -fY2, z, kPackColor(fR2, fG2, fB2, fA2), 0, 0},
                                {fX4, -fY4, z, kPackColor(fR4, fG4, fB4, fA4), 0, 0},
                                {fX3, -fY3, z, kPackColor(fR3, fG3, fB3, fA3), 0, 0}};
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_TRIANGLESTRIP, 2, strip);
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB,
                                            float fA) {
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  if (fA <= 0 || !lpDevice || _lpWindow->_bDeviceLost || _lpWindow->isClipEmpty()) return;
  kdirect3d::unbindTexture<Calls>(lpDevice);
  kdirect3d::sendBlend<Calls>(lpDevice, true);
  kdirect3d::sendFactors<Calls>(lpDevice, K_BLEND_SRCALPHA, K_BLEND_INVSRCALPHA, K_BLEND_SRCALPHA, K_BLEND_INVSRCALPHA);
  kdirect3d::resetDirtyWorld<Calls>(lpDevice);
  D3DCOLOR color = kPackColor(fR, fG, fB, fA);
  kdirect3d::Vertex strip[4] = {{fX1, -fY1, 0, color, 0, 0},
                                {fX2, -fY1, 0, color, 0, 0},
                                {fX1, -fY2, 0, color, 0, 0},
                                {fX2, -fY2, 0, color, 0, 0}};
  kdirect3d::drawVertices<Calls>(lpDevice, D3DPT_TRIANGLESTRIP, 2, strip);
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawTexturedStrip(const float lpCorners[4][4], float fZ, uint32_t nColor) {
  kdirect3d::Vertex strip[4];
  for (int i = 0; i < 4; i++) {
    strip[i] = {lpCorners[i][0], lpCorners[i][1], fZ, nColor, lpCorners[i][2], lpCorners[i][3]};
  }
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_TRIANGLESTRIP, 2, strip);
}

template <class Calls>
void KGraphicDirect3D<Calls>::blitRectCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                             bool bFlipX, bool bFlipY, bool bBlended) {
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, 0, 1, 1.0f, bFlipX, bFlipY, 0, 0, bBlended);
    return;
  }
  if (!prepareDraw(0, bBlended, 1.0f)) return;
  kdirect3d::resetDirtyWorld<Calls>(kdirect3d::drawingDevice<Calls>());
  if (!checkDevice()) return;
  float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight;
  float corners[4][4];
  kdirect3d::rectStrip(fDestX - 0.5f, 0.5f - fDestY, fX2 - fX1, fY2 - fY1, (_fSourceOffsetX + fX1) / fW,
                       (_fSourceOffsetY + fY1) / fH, (_fSourceOffsetX + fX2) / fW, (_fSourceOffsetY + fY2) / fH, bFlipX,
                       bFlipY, corners);
  drawTexturedStrip(corners, kdirect3d::blitDepth<Calls>(), kPackBlitColor(_fBlitColor, 1.0f));
}

template <class Calls>
void KGraphicDirect3D<Calls>::blitTransformedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX,
                                                    float fDestY, float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                                    bool bFlipY, float fPivotX, float fPivotY, bool bBlended) {
  if (!(fZoom > 0) || (bBlended && !(fAlpha > 0))) return;
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY,
                      bBlended);
    return;
  }
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  if (!prepareDraw(0, bBlended, fAlpha) || !checkDevice()) return;
  kdirect3d::setTurnedWorld<Calls>(kdirect3d::drawingDevice<Calls>(), fAngle, fZoom, fDestX + fHalfX - 0.5f,
                                   0.5f - fDestY - fHalfY);
  float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight;
  float corners[4][4];
  kdirect3d::rectStrip(-fHalfX, fHalfY, fX2 - fX1, fY2 - fY1, (_fSourceOffsetX + fX1) / fW,
                       (_fSourceOffsetY + fY1) / fH, (_fSourceOffsetX + fX2) / fW, (_fSourceOffsetY + fY2) / fH, bFlipX,
                       bFlipY, corners);
  drawTexturedStrip(corners, kdirect3d::blitDepth<Calls>(), kPackBlitColor(_fBlitColor, bBlended ? fAlpha : 1.0f));
}

template <class Calls>
void KGraphicDirect3D<Calls>::blitSplicedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                                float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                                float fPivotX, float fPivotY, bool bBlended) {
  if (!_nPieceCount || !(fZoom > 0) || (bBlended && !(fAlpha > 0))) return;
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  if (!lpDevice || !checkDevice()) return;
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  kdirect3d::setTurnedWorld<Calls>(lpDevice, fAngle, fZoom, fDestX + fHalfX - 0.5f, 0.5f - fDestY - fHalfY);
  KSplicedPart parts[K_MAXSPLICEPIECES];
  int32_t nParts = getSplicedParts(_nPieceCount, _pieces, _fWidth, _fHeight, fX1, fY1, fX2, fY2, fHalfX, fHalfY, bFlipX,
                                   bFlipY, parts);
  uint32_t nColor = kPackBlitColor(_fBlitColor, bBlended ? fAlpha : 1.0f);
  float z = kdirect3d::blitDepth<Calls>();
  for (int32_t i = 0; i < nParts; i++) {
    const KSplicedPart &part = parts[i];
    if (!prepareDraw(part.nTexture, bBlended, fAlpha)) continue;
    float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight;
    float corners[4][4];
    kdirect3d::rectStrip(part.fX, -part.fY, part.fWidth, part.fHeight, part.fTexX / fW, part.fTexY / fH,
                         (part.fTexX + part.fWidth) / fW, (part.fTexY + part.fHeight) / fH, bFlipX, bFlipY, corners);
    drawTexturedStrip(corners, z, nColor);
  }
}

template <class Calls>
void KGraphicDirect3D<Calls>::blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1,
                                                     float fDestY1, float fDestX2, float fDestY2, float fAlpha,
                                                     float fAngle, bool bFlipX, bool bFlipY, float fPivotX,
                                                     float fPivotY) {
  if (!prepareDraw(0, true, fAlpha) || !checkDevice()) return;
  float fHalfX = (fDestX2 - fDestX1) / 2 + fPivotX, fHalfY = (fDestY2 - fDestY1) / 2 + fPivotY;
  kdirect3d::setTurnedWorld<Calls>(kdirect3d::drawingDevice<Calls>(), fAngle, 1.0f, fDestX1 + fHalfX - 0.5f,
                                   0.5f - fDestY1 - fHalfY);
  float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight;
  float corners[4][4];
  kdirect3d::rectStrip(-fHalfX, fHalfY, fDestX2 - fDestX1, fDestY2 - fDestY1, (_fSourceOffsetX + fX1) / fW,
                       (_fSourceOffsetY + fY1) / fH, (_fSourceOffsetX + fX2) / fW, (_fSourceOffsetY + fY2) / fH, bFlipX,
                       bFlipY, corners);
  drawTexturedStrip(corners, kdirect3d::blitDepth<Calls>(), kPackBlitColor(_fBlitColor, fAlpha));
}

template <class Calls>
void KGraphicDirect3D<Calls>::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3,
                                       float fSX4, float fSY4, float fDX1, float fDY1, float fDX2, float fDY2,
                                       float fDX3, float fDY3, float fDX4, float fDY4, float fAlpha) {
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  uint32_t nColor = kPackBlitColor(_fBlitColor, fAlpha);
  float z = kdirect3d::blitDepth<Calls>();
  if (!_nPieceCount) {
    if (!prepareDraw(0, true, fAlpha)) return;
    kdirect3d::resetDirtyWorld<Calls>(lpDevice);
    if (!checkDevice()) return;
    float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight, fOX = _fSourceOffsetX, fOY = _fSourceOffsetY;
    float corners[4][4] = {{fDX1 - 0.5f, 0.5f - fDY1, (fOX + fSX1) / fW, (fOY + fSY1) / fH},
                           {fDX2 - 0.5f, 0.5f - fDY2, (fOX + fSX2) / fW, (fOY + fSY2) / fH},
                           {fDX4 - 0.5f, 0.5f - fDY4, (fOX + fSX4) / fW, (fOY + fSY4) / fH},
                           {fDX3 - 0.5f, 0.5f - fDY3, (fOX + fSX3) / fW, (fOY + fSY3) / fH}};
    drawTexturedStrip(corners, z, nColor);
    return;
  }
  if (!lpDevice || !checkDevice()) return;
  prepareDraw(0, true, fAlpha);
  kdirect3d::resetDirtyWorld<Calls>(lpDevice);
  SplicePiece entries[K_MAXSPLICEPIECES];
  int32_t nEntries = getPiecesInRect(_nPieceCount, _pieces, _fWidth, _fHeight, entries);
  const float source[8] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4};
  const float dest[8] = {fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4};
  for (int32_t e = 0; e < nEntries; e++) {
    KQuadPieceTriangle triangles[32];
    int32_t nTriangles = getQuadPieceTriangles(source, dest, entries[e], triangles);
    if (nTriangles == 0 || !prepareDraw(entries[e].nTexture, true, fAlpha)) continue;
    float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight;
    for (int32_t n = 0; n < nTriangles; n++) {
      const KQuadPieceTriangle &from = triangles[n];
      kdirect3d::Vertex triangle[3];
      for (int k = 0; k < 3; k++) {
        triangle[k] = {from.fDestX[k] - 0.5f, 0.5f - from.fDestY[k], z, nColor, from.fTexX[k] / fW, from.fTexY[k] / fH};
      }
      kdirect3d::drawVertices<Calls>(lpDevice, D3DPT_TRIANGLELIST, 1, triangle);
    }
  }
}

template <class Calls>
void KGraphicDirect3D<Calls>::blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask,
                                             float fMaskX1, float fMaskY1, float fMaskX2, float fMaskY2, float fDestX1,
                                             float fDestY1, float fDestX2, float fDestY2, bool bFlipX, bool bFlipY) {
  KGraphicDirect3D *lpMaskGraphic = static_cast<KGraphicDirect3D *>(lpMask);
  if (!lpMaskGraphic) return;
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  if (!prepareDraw(0, true, 0.0f)) return;
  kdirect3d::resetDirtyWorld<Calls>(lpDevice);
  if (!checkDevice()) return;
  float fW = _cache.fScaledWidth, fH = _cache.fScaledHeight;
  Texture *lpMaskTexture;
  {
    // The mask may be a view, whose texture its source's thread may clear.
    KSysLockScope scope(_instances.lock());
    lpMaskTexture = lpMaskGraphic->getDeviceTexture(0);
  }
  lpDevice->SetTexture(1, lpMaskTexture);
  Calls::setFilter(lpDevice, 1, lpMaskGraphic->_nFilter);
  Calls::setWrap(lpDevice, 1, lpMaskGraphic->_nWrap);
  lpDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  lpDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  lpDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);

  float fMaskW = lpMaskGraphic->_textures[0].fWidth, fMaskH = lpMaskGraphic->_textures[0].fHeight;
  if (!(fMaskW > 0)) fMaskW = 1;
  if (!(fMaskH > 0)) fMaskH = 1;
  float fMOX = lpMaskGraphic->_fSourceOffsetX, fMOY = lpMaskGraphic->_fSourceOffsetY;
  float fLeft = fDestX1 - 0.5f, fRight = fDestX2 - 0.5f, fTop = 0.5f - fDestY1, fBottom = 0.5f - fDestY2;
  if (bFlipX) std::swap(fLeft, fRight);
  if (bFlipY) std::swap(fTop, fBottom);
  float u1 = (_fSourceOffsetX + fX1) / fW, v1 = (_fSourceOffsetY + fY1) / fH;
  float u2 = (_fSourceOffsetX + fX2) / fW, v2 = (_fSourceOffsetY + fY2) / fH;
  float mu1 = (fMOX + fMaskX1) / fMaskW, mv1 = (fMOY + fMaskY1) / fMaskH;
  float mu2 = (fMOX + fMaskX2) / fMaskW, mv2 = (fMOY + fMaskY2) / fMaskH;
  D3DCOLOR color = kPackColor(_fBlitColor[0], _fBlitColor[1], _fBlitColor[2], _fBlitColor[3]);
  kdirect3d::MaskVertex strip[4] = {{fLeft, fTop, 0, color, u1, v1, mu1, mv1},
                                    {fRight, fTop, 0, color, u2, v1, mu2, mv1},
                                    {fLeft, fBottom, 0, color, u1, v2, mu1, mv2},
                                    {fRight, fBottom, 0, color, u2, v2, mu2, mv2}};
  Calls::setVertexFormat(lpDevice, kdirect3d::kMaskVertexFormat);
  lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(kdirect3d::MaskVertex));
  lpDevice->SetTexture(1, nullptr);
  lpDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

template <class Calls>
void KGraphicDirect3D<Calls>::setTextureQuality(bool bBilinear) {
  // Only the graphic's own state: loader threads set it. Every draw compares
  // it with what the device has.
  _nFilter = bBilinear ? K_FILTER_BILINEAR : K_FILTER_NEAREST;
}

template <class Calls>
void KGraphicDirect3D<Calls>::setScale(float fScaleX, float fScaleY, bool bEnable) {
  if (_fScaleX != 0) _fSourceOffsetX = _fSourceOffsetX / _fScaleX * fScaleX;
  if (_fScaleY != 0) _fSourceOffsetY = _fSourceOffsetY / _fScaleY * fScaleY;
  _fScaleX = fScaleX;
  _fScaleY = fScaleY;
  _bScaleEnabled = bEnable;
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  if (_cache.lpTexture && lpDevice) kdirect3d::unbindTexture<Calls>(lpDevice);
}

#endif
