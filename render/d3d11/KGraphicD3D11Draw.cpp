// Drawing of the Direct3D 11 graphic: the program, texture, sampler and
// blend selection with its cache, untextured primitives and every textured
// blit. Vertices go in device space (y negated); pixel centres lie at half
// coordinates, so no shift is needed.
#include <math.h>
#include <string.h>

#include <utility>

#include "render/KBlitGeometry.h"
#include "render/KColor.h"
#include "render/d3d11/KBlendD3D11.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

namespace {

const int32_t kSrcAlpha = K_BLEND_SRCALPHA, kInvSrcAlpha = K_BLEND_INVSRCALPHA, kOne = K_BLEND_ONE;
// Points and lines name pixels: they pass through the centres of the pixels
// they light, which on this device lie half a pixel in.
const float kPixelCentre = 0.5f;

float blitDepth() { return KGraphicD3D11::_lpWindow ? KGraphicD3D11::_lpWindow->_fBlitDepth : 0.0f; }

// The untextured program (coloured, or a stencil one sampling opaque white)
// with no picture bound, and the identity world.
void prepareColoured() {
  KWindowD3D11 *lpWindow = KGraphicD3D11::_lpWindow;
  int32_t nProgram = lpWindow->getUntexturedProgram();
  lpWindow->selectProgram(nProgram);
  ID3D11ShaderResourceView *lpViews[2] = {
      nProgram == KWindowD3D11::K_PROGRAM_COLOURED ? nullptr : KGraphicD3D11::_lpWhiteView, nullptr};
  KGraphicD3D11::_lpD3DContext->PSSetShaderResources(0, 2, lpViews);
  KGraphicD3D11::_lpBoundView = nullptr;
  KGraphicD3D11::_fBoundTextureWidth = KGraphicD3D11::_fBoundTextureHeight = 1;
}

// The strip of a source rectangle at (left, top) in device space (y up).
void rectStrip(float fLeft, float fTop, float fWidth, float fHeight, float fU1, float fV1, float fU2, float fV2,
               bool bFlipX, bool bFlipY, float lpCorners[4][4]) {
  KBlitCorner strip[4];
  makeBlitStrip(fLeft, fTop, fLeft + fWidth, fTop - fHeight, fU1, fV1, fU2, fV2, bFlipX, bFlipY, strip);
  for (int i = 0; i < 4; i++) {
    lpCorners[i][0] = strip[i].x, lpCorners[i][1] = strip[i].y, lpCorners[i][2] = strip[i].u;
    lpCorners[i][3] = strip[i].v;
  }
}

// The blit colour with its alpha times fAlpha, as vertex colour bytes.
uint32_t blitColour(const float *lpBlitColour, float fAlpha) {
  const float kSwapped[4] = {lpBlitColour[2], lpBlitColour[1], lpBlitColour[0], lpBlitColour[3]};
  return kPackBlitColor(kSwapped, fAlpha);
}

bool isBlitColourActive(const float *lpBlitColour) {
  return lpBlitColour[0] < 1 || lpBlitColour[1] < 1 || lpBlitColour[2] < 1 || lpBlitColour[3] < 1;
}

}  // namespace

bool KGraphicD3D11::canDraw() {
  return _lpWindow && _lpD3DContext && !_lpWindow->_bResetting && !_lpWindow->refuseOffThread("D3D11: drawing");
}

void KGraphicD3D11::resetWorld() {
  if (!_bWorldChanged) return;
  _lpWindow->_worldMatrix = _identityMatrix;
  _lpWindow->uploadVertexGlobals();
  _bWorldChanged = false;
}

void KGraphicD3D11::setTurnedWorld(float fAngle, float fZoom, float fTranslateX, float fTranslateY) {
  // Zoom, then the turn (counter-clockwise on screen, y up here), then the
  // move: row vectors, so the translation is the last row.
  float fRadians = fAngle * 3.1415927f / 180.0f;
  float c = fZoom * cosf(fRadians), s = fZoom * sinf(fRadians);
  const float kWorld[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, fTranslateX, fTranslateY, 0, 1};
  memcpy(_lpWindow->_worldMatrix.m, kWorld, sizeof(kWorld));
  _lpWindow->uploadVertexGlobals();
  _bWorldChanged = true;
}

void KGraphicD3D11::setBlendFactors(int32_t nSrc, int32_t nDst, int32_t nSrcAlpha, int32_t nDstAlpha,
                                    int32_t nAdditiveAlpha) {
  int32_t nState = kBlendStateForD3D11({nSrc, nDst, nSrcAlpha, nDstAlpha}, nAdditiveAlpha);
  if (nState != K_D3D11_BLEND_CUSTOM) {
    setBlendState(nState);
  } else if (_nCachedBlendState != 3 || _nCachedSrcBlend != nSrc || _nCachedDstBlend != nDst ||
             _nCachedSrcBlendAlpha != nSrcAlpha || _nCachedDstBlendAlpha != nDstAlpha) {
    kRelease(&_lpCustomBlendState);
    D3D11_BLEND_DESC desc;
    memset(&desc, 0, sizeof(desc));
    for (D3D11_RENDER_TARGET_BLEND_DESC &target : desc.RenderTarget) {
      target.BlendEnable = TRUE;
      target.SrcBlend = (D3D11_BLEND)nSrc;
      target.DestBlend = (D3D11_BLEND)nDst;
      target.SrcBlendAlpha = (D3D11_BLEND)nSrcAlpha;
      target.DestBlendAlpha = (D3D11_BLEND)nDstAlpha;
      target.BlendOp = target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
      target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    }
    if (SUCCEEDED(_lpD3DDevice->CreateBlendState(&desc, &_lpCustomBlendState))) {
      const float kFactor[4] = {0, 0, 0, 0};
      _lpD3DContext->OMSetBlendState(_lpCustomBlendState, kFactor, 0xffffffff);
    }
    _nCachedBlendState = 3;
  }
  _nCachedSrcBlend = nSrc, _nCachedDstBlend = nDst, _nCachedSrcBlendAlpha = nSrcAlpha,
  _nCachedDstBlendAlpha = nDstAlpha;
}

void KGraphicD3D11::applyUntexturedState() {
  prepareColoured();
  // Coloured primitives always blend; their additive state needs additive alpha too.
  setBlendFactors(_nSrcBlend, _nDstBlend, _nAlphaSrcBlend, _nAlphaDstBlend, kOne);
  resetWorld();
}

bool KGraphicD3D11::applyTextureState(int32_t nIndex, bool bBlend, bool bForceTint, KGraphicD3D11 *lpMask) {
  if (!canDraw()) return false;
  {
    // A graphic deleted on another thread clears its views' textures under
    // the list's lock.
    KSysLockScope scope(_instances.lock());
    ID3D11ShaderResourceView *lpView = getTextureView(nIndex);
    if (!lpView) return false;
    if (lpView != _lpBoundView) {
      _lpD3DContext->PSSetShaderResources(0, 1, &lpView);
      _lpBoundView = lpView;
    }
    // A texture shared by graphics of different scales (views) needs its size each time.
    _fBoundTextureWidth = _textures[nIndex].fWidth * _fScaleX;
    _fBoundTextureHeight = _textures[nIndex].fHeight * _fScaleY;
    if (lpMask) {
      ID3D11ShaderResourceView *lpMaskView = lpMask->getTextureView(0);
      _lpD3DContext->PSSetShaderResources(1, 1, &lpMaskView);
    }
  }
  int32_t nProgram = lpMask                                             ? KWindowD3D11::K_PROGRAM_MASKED
                     : isBlitColourActive(_fBlitColor) || bForceTint ? KWindowD3D11::K_PROGRAM_TINTED
                                                                      : KWindowD3D11::K_PROGRAM_COPY;
  if (_lpWindow->_bStencilWrite) nProgram = _lpWindow->getUntexturedProgram();
  _lpWindow->selectProgram(nProgram);

  int32_t nFilter = _nFilter == K_FILTER_BILINEAR ? 1 : 0;
  int32_t nAddress = _nWrap == K_WRAP_REPEAT ? 1 : _nWrap == K_WRAP_MIRROR ? 2 : 0;
  if (nFilter != _nCachedFilter || nAddress != _nCachedAddress) {
    _lpD3DContext->PSSetSamplers(0, 1, &_lpSamplerStates[nFilter][nAddress]);
    _nCachedFilter = nFilter, _nCachedAddress = nAddress;
  }

  // An opaque picture drawn opaquely with the usual factors needs no blending.
  bool bDefaultFactors = _nSrcBlend == kSrcAlpha && _nDstBlend == kInvSrcAlpha && _nAlphaSrcBlend == kSrcAlpha &&
                         _nAlphaDstBlend == kInvSrcAlpha;
  bool bOpaque = !_bAlpha && !bForceTint && _fBlitColor[3] >= 1 && bDefaultFactors;
  if (!bBlend || bOpaque || _lpWindow->_b3dOpaque) {
    setBlendState(0);
  } else {
    setBlendFactors(_nSrcBlend, _nDstBlend, _nAlphaSrcBlend, _nAlphaDstBlend, kInvSrcAlpha);
  }
  return true;
}

void KGraphicD3D11::drawCorners(const float lpCorners[4][4], uint32_t nColour) {
  float z = blitDepth();
  for (int i = 0; i < 4; i++) {
    _stagedVertices[i] = {lpCorners[i][0], lpCorners[i][1], z, nColour, lpCorners[i][2], lpCorners[i][3]};
  }
  submitVertices(4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

void KGraphicD3D11::drawColouredQuad(float fX1, float fY1, float fX2, float fY2, float fZ, uint32_t nColour) {
  const float kCorners[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX1, fY2}, {fX2, fY2}};
  for (int i = 0; i < 4; i++) _stagedVertices[i] = {kCorners[i][0], -kCorners[i][1], fZ, nColour, 0, 0};
  submitVertices(4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

void KGraphicD3D11::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB,
                                  float fA) {
  if (fA <= 0 || !canDraw()) return;
  prepareColoured();
  setBlendFactors(kSrcAlpha, kInvSrcAlpha, kSrcAlpha, kInvSrcAlpha, kOne);
  resetWorld();
  drawColouredQuad(fX1, fY1, fX2, fY2, 0, packColour(fR, fG, fB, fA));
}

void KGraphicD3D11::drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) {
  if (!canDraw()) return;
  applyUntexturedState();
  _stagedVertices[0] = {fX + kPixelCentre, -(fY + kPixelCentre), blitDepth(), packColour(fR, fG, fB, fA), 0, 0};
  submitVertices(1, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
}

void KGraphicD3D11::drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (!canDraw()) return;
  applyUntexturedState();
  uint32_t nColour = packColour(fR, fG, fB, fA);
  float z = blitDepth();
  _stagedVertices[0] = {fX1 + kPixelCentre, -(fY1 + kPixelCentre), z, nColour, 0, 0};
  _stagedVertices[1] = {fX2 + kPixelCentre, -(fY2 + kPixelCentre), z, nColour, 0, 0};
  submitVertices(2, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
}

void KGraphicD3D11::fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (!canDraw()) return;
  applyUntexturedState();
  drawColouredQuad(fX1, fY1, fX2, fY2, blitDepth(), packColour(fR, fG, fB, fA));
}

void KGraphicD3D11::fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                             float fR, float fG, float fB, float fA) {
  fillShadedQuad(fX1, fY1, fX2, fY2, fX3, fY3, fX4, fY4, fR, fG, fB, fA, fR, fG, fB, fA, fR, fG, fB, fA, fR, fG, fB, fA);
}

void KGraphicD3D11::fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4,
                                   float fY4, float fR1, float fG1, float fB1, float fA1, float fR2, float fG2,
                                   float fB2, float fA2, float fR3, float fG3, float fB3, float fA3, float fR4,
                                   float fG4, float fB4, float fA4) {
  if (!canDraw()) return;
  applyUntexturedState();
  float z = blitDepth();
  // Corners given around the quad, drawn as the strip 1, 2, 4, 3.
  _stagedVertices[0] = {fX1, -fY1, z, packColour(fR1, fG1, fB1, fA1), 0, 0};
  _stagedVertices[1] = {fX2, -fY2, z, packColour(fR2, fG2, fB2, fA2), 0, 0};
  _stagedVertices[2] = {fX4, -fY4, z, packColour(fR4, fG4, fB4, fA4), 0, 0};
  _stagedVertices[3] = {fX3, -fY3, z, packColour(fR3, fG3, fB3, fA3), 0, 0};
  submitVertices(4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

void KGraphicD3D11::blitRectCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                   bool bFlipX, bool bFlipY, bool bBlended) {
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, 0, 1, 1.0f, bFlipX, bFlipY, 0, 0, bBlended);
    return;
  }
  if (!applyTextureState(0, bBlended, false, nullptr)) return;
  resetWorld();
  float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight;
  float corners[4][4];
  rectStrip(fDestX, -fDestY, fX2 - fX1, fY2 - fY1, (_fSourceOffsetX + fX1) / fW, (_fSourceOffsetY + fY1) / fH,
            (_fSourceOffsetX + fX2) / fW, (_fSourceOffsetY + fY2) / fH, bFlipX, bFlipY, corners);
  drawCorners(corners, blitColour(_fBlitColor, 1.0f));
}

void KGraphicD3D11::blitTransformedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                          float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                          float fPivotX, float fPivotY, bool bBlended) {
  if (!(fZoom > 0) || (bBlended && !(fAlpha > 0))) return;
  if (_nPieceCount) {
    blitSplicedCommon(fX1, fY1, fX2, fY2, fDestX, fDestY, fAngle, fZoom, fAlpha, bFlipX, bFlipY, fPivotX, fPivotY,
                      bBlended);
    return;
  }
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  if (!applyTextureState(0, bBlended, bBlended && fAlpha < 1, nullptr)) return;
  setTurnedWorld(fAngle, fZoom, fDestX + fHalfX, -fDestY - fHalfY);
  float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight;
  float corners[4][4];
  rectStrip(-fHalfX, fHalfY, fX2 - fX1, fY2 - fY1, (_fSourceOffsetX + fX1) / fW, (_fSourceOffsetY + fY1) / fH,
            (_fSourceOffsetX + fX2) / fW, (_fSourceOffsetY + fY2) / fH, bFlipX, bFlipY, corners);
  drawCorners(corners, blitColour(_fBlitColor, bBlended ? fAlpha : 1.0f));
}

void KGraphicD3D11::blitSplicedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                      float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                      float fPivotX, float fPivotY, bool bBlended) {
  if (!_nPieceCount || !(fZoom > 0) || (bBlended && !(fAlpha > 0)) || !canDraw()) return;
  float fHalfX = (fX2 - fX1) / 2 + fPivotX, fHalfY = (fY2 - fY1) / 2 + fPivotY;
  setTurnedWorld(fAngle, fZoom, fDestX + fHalfX, -fDestY - fHalfY);
  KSplicedPart parts[K_MAXSPLICEPIECES];
  int32_t nParts = getSplicedParts(_nPieceCount, _pieces, _fWidth, _fHeight, fX1, fY1, fX2, fY2, fHalfX, fHalfY,
                                   bFlipX, bFlipY, parts);
  uint32_t nColour = blitColour(_fBlitColor, bBlended ? fAlpha : 1.0f);
  for (int32_t i = 0; i < nParts && !_lpWindow->_bResetting; i++) {
    const KSplicedPart &part = parts[i];
    if (!applyTextureState(part.nTexture, bBlended, bBlended && fAlpha < 1, nullptr)) continue;
    float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight;
    float corners[4][4];
    rectStrip(part.fX, -part.fY, part.fWidth, part.fHeight, part.fTexX / fW, part.fTexY / fH,
              (part.fTexX + part.fWidth) / fW, (part.fTexY + part.fHeight) / fH, bFlipX, bFlipY, corners);
    drawCorners(corners, nColour);
  }
}

void KGraphicD3D11::blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1,
                                           float fDestX2, float fDestY2, float fAlpha, float fAngle, bool bFlipX,
                                           bool bFlipY, float fPivotX, float fPivotY) {
  if (!applyTextureState(0, true, fAlpha < 1, nullptr)) return;
  float fHalfX = (fDestX2 - fDestX1) / 2 + fPivotX, fHalfY = (fDestY2 - fDestY1) / 2 + fPivotY;
  setTurnedWorld(fAngle, 1.0f, fDestX1 + fHalfX, -fDestY1 - fHalfY);
  float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight;
  float corners[4][4];
  rectStrip(-fHalfX, fHalfY, fDestX2 - fDestX1, fDestY2 - fDestY1, (_fSourceOffsetX + fX1) / fW,
            (_fSourceOffsetY + fY1) / fH, (_fSourceOffsetX + fX2) / fW, (_fSourceOffsetY + fY2) / fH, bFlipX, bFlipY,
            corners);
  drawCorners(corners, blitColour(_fBlitColor, fAlpha));
}

void KGraphicD3D11::blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4,
                             float fSY4, float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3,
                             float fDX4, float fDY4, float fAlpha) {
  uint32_t nColour = blitColour(_fBlitColor, fAlpha);
  float z = blitDepth();
  if (!_nPieceCount) {
    if (!applyTextureState(0, true, fAlpha < 1, nullptr)) return;
    resetWorld();
    float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight, fOX = _fSourceOffsetX, fOY = _fSourceOffsetY;
    float corners[4][4] = {{fDX1, -fDY1, (fOX + fSX1) / fW, (fOY + fSY1) / fH},
                           {fDX2, -fDY2, (fOX + fSX2) / fW, (fOY + fSY2) / fH},
                           {fDX4, -fDY4, (fOX + fSX4) / fW, (fOY + fSY4) / fH},
                           {fDX3, -fDY3, (fOX + fSX3) / fW, (fOY + fSY3) / fH}};
    drawCorners(corners, nColour);
    return;
  }
  if (!canDraw()) return;
  SplicePiece entries[K_MAXSPLICEPIECES];
  int32_t nEntries = getPiecesInRect(_nPieceCount, _pieces, _fWidth, _fHeight, entries);
  const float source[8] = {fSX1, fSY1, fSX2, fSY2, fSX3, fSY3, fSX4, fSY4};
  const float dest[8] = {fDX1, fDY1, fDX2, fDY2, fDX3, fDY3, fDX4, fDY4};
  for (int32_t e = 0; e < nEntries && !_lpWindow->_bResetting; e++) {
    KQuadPieceTriangle triangles[32];
    int32_t nTriangles = getQuadPieceTriangles(source, dest, entries[e], triangles);
    if (nTriangles == 0 || !applyTextureState(entries[e].nTexture, true, fAlpha < 1, nullptr)) continue;
    resetWorld();
    float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight;
    for (int32_t n = 0; n < nTriangles; n++) {
      const KQuadPieceTriangle &from = triangles[n];
      for (int k = 0; k < 3; k++) {
        _stagedVertices[k] = {from.fDestX[k], -from.fDestY[k], z, nColour, from.fTexX[k] / fW, from.fTexY[k] / fH};
      }
      submitVertices(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
  }
}

void KGraphicD3D11::blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1,
                                   float fMaskY1, float fMaskX2, float fMaskY2, float fDestX1, float fDestY1,
                                   float fDestX2, float fDestY2, bool bFlipX, bool bFlipY) {
  KGraphicD3D11 *lpMaskGraphic = static_cast<KGraphicD3D11 *>(lpMask);
  if (!lpMaskGraphic || !_lpMultiVertexBuffer || !applyTextureState(0, true, true, lpMaskGraphic)) return;
  resetWorld();
  float fW = _fBoundTextureWidth, fH = _fBoundTextureHeight;
  float fMaskW = lpMaskGraphic->_textures[0].fWidth, fMaskH = lpMaskGraphic->_textures[0].fHeight;
  if (!(fMaskW > 0)) fMaskW = 1;
  if (!(fMaskH > 0)) fMaskH = 1;
  float fMOX = lpMaskGraphic->_fSourceOffsetX, fMOY = lpMaskGraphic->_fSourceOffsetY;
  float fLeft = fDestX1, fRight = fDestX2, fTop = -fDestY1, fBottom = -fDestY2;
  if (bFlipX) std::swap(fLeft, fRight);
  if (bFlipY) std::swap(fTop, fBottom);
  float u1 = (_fSourceOffsetX + fX1) / fW, v1 = (_fSourceOffsetY + fY1) / fH;
  float u2 = (_fSourceOffsetX + fX2) / fW, v2 = (_fSourceOffsetY + fY2) / fH;
  float mu1 = (fMOX + fMaskX1) / fMaskW, mv1 = (fMOY + fMaskY1) / fMaskH;
  float mu2 = (fMOX + fMaskX2) / fMaskW, mv2 = (fMOY + fMaskY2) / fMaskH;
  uint32_t nColour = packColour(_fBlitColor[0], _fBlitColor[1], _fBlitColor[2], _fBlitColor[3]);
  float z = blitDepth();
  const VaxelD3D11MultiVertex kStrip[4] = {{fLeft, fTop, z, nColour, u1, v1, mu1, mv1},
                                           {fRight, fTop, z, nColour, u2, v1, mu2, mv1},
                                           {fLeft, fBottom, z, nColour, u1, v2, mu1, mv2},
                                           {fRight, fBottom, z, nColour, u2, v2, mu2, mv2}};
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(_lpD3DContext->Map(_lpMultiVertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
  memcpy(mapped.pData, kStrip, sizeof(kStrip));
  _lpD3DContext->Unmap(_lpMultiVertexBuffer, 0);
  UINT nStride = sizeof(VaxelD3D11MultiVertex), nOffset = 0;
  _lpD3DContext->IASetVertexBuffers(0, 1, &_lpMultiVertexBuffer, &nStride, &nOffset);
  _lpD3DContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  _lpD3DContext->Draw(4, 0);
  // The mask leaves slot 1 for the next masked blit.
  ID3D11ShaderResourceView *lpNone = nullptr;
  _lpD3DContext->PSSetShaderResources(1, 1, &lpNone);
}

void KGraphicD3D11::setTextureQuality(bool bBilinear) {
  // Only the graphic's own state: loader threads set it. Every draw compares
  // it with the bound sampler.
  _nFilter = bBilinear ? K_FILTER_BILINEAR : K_FILTER_NEAREST;
}

void KGraphicD3D11::setScale(float fScaleX, float fScaleY, bool bEnable) {
  if (_fScaleX != 0) _fSourceOffsetX = _fSourceOffsetX / _fScaleX * fScaleX;
  if (_fScaleY != 0) _fSourceOffsetY = _fSourceOffsetY / _fScaleY * fScaleY;
  _fScaleX = fScaleX;
  _fScaleY = fScaleY;
  _bScaleEnabled = bEnable;
  if (_lpBoundView && canDraw()) forgetBoundTexture();
}

void KGraphicD3D11::setAlphaMode(int32_t nMode) {
  KBlendFactorsD3D11 factors;
  if (kAlphaModeFactorsD3D11(nMode, &factors)) setBlendFactorsOf(factors);
}

void KGraphicD3D11::setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc,
                               eVaxelAlphaOp nAlphaDst) {
  setBlendFactorsOf(kAlphaOpFactorsD3D11(nSrc, nDst, nAlphaSrc, nAlphaDst));
}

void KGraphicD3D11::setBlendFactorsOf(const KBlendFactorsD3D11 &factors) {
  _nSrcBlend = factors.nSrc;
  _nDstBlend = factors.nDst;
  _nAlphaSrcBlend = factors.nSrcAlpha;
  _nAlphaDstBlend = factors.nDstAlpha;
}
