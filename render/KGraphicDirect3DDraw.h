/*
 * Turns drawing calls into immediate Direct3D calls, sending device state just where it differs
 * from what _cache records. Points, lines and fills go through prepareUntextured, which empties
 * stage 0 and sends the graphic's factors, then through drawVertices. Textured blits pass canBlit,
 * bind through prepareDraw, take either the identity or a turned world matrix, and then send their
 * corners. The cache is static, so all graphics of one back end share it. Code that changes the
 * stage 0 texture, blending, filter, wrap or world transform directly must update the cache too or
 * call resetDrawState, or later draws skip state they need.
 */
#ifndef KGRAPHICDIRECT3DDRAW_H
#define KGRAPHICDIRECT3DDRAW_H

// Drawing of the Direct3D 9 and Direct3D 8 graphic (render/KGraphicDirect3D.h):
// the state cache, untextured primitives, and the binding and drawing steps
// of the textured blits, whose geometry the textured graphic computes.
// Vertices go in device space (y negated), textured quads shifted by half a
// pixel.
// Included by a back end after its own Direct3D header, whose names it uses.
#include <string.h>

#include "render/KBlitGeometry.h"
#include "render/KColor.h"
#include "render/KGraphicDirect3D.h"

// The -1 entries match no stored filter, wrap or blend code, so the first draw that needs one of
// them sends it. The texture, blending and world entries have no unknown value: they claim no
// texture, blending off and the identity, which resetDrawState makes true on the device.
template <class Calls>
KDirect3DDrawCache<typename Calls::Texture> KGraphicDirect3D<Calls>::_cache = {nullptr, 1.0f, 1.0f, -1, -1,   false,
                                                                               -1,      -1,   -1,   -1, false};
template <class Calls>
KBatchScreenMapping KGraphicDirect3D<Calls>::_screenMapping = {false, 1.0f, 1.0f, 0.0f, 0.0f};

namespace kdirect3d {

// Position, colour and one texture coordinate pair: the layout of all drawing.
struct Vertex {
  // Field order must follow the vertex format: position, then diffuse colour, then texture
  // coordinates. The position is untransformed, so the device's world matrix applies to it; that
  // is why a leftover turn has to be undone.
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
const DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The masked blit's vertices carry a second pair for the mask.
struct MaskVertex {
  // The same order with two coordinate pairs, 32 bytes against Vertex's 24. Format and stride must
  // change together, as drawMaskedStrip does.
  float x, y, z;
  D3DCOLOR color;
  float u0, v0, u1, v1;
};
const DWORD kMaskVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// The device to draw with; none off the window's thread.
template <class Calls>
typename Calls::Device *drawingDevice() {
  // The window is tested before its prefix is read. Callers must be ready for null, which also
  // comes back when the window has no device.
  typename Calls::Window *lpWindow = KGraphicDirect3D<Calls>::_lpWindow;
  if (!lpWindow || kRefuseOffThread(lpWindow, lpWindow->_lpszPrefix, "drawing")) return nullptr;
  return lpWindow->getDevice();
}

// Falls back to depth 0 while no window is bound.
template <class Calls>
float blitDepth() {
  return KGraphicDirect3D<Calls>::_lpWindow ? KGraphicDirect3D<Calls>::_lpWindow->_fBlitDepth : 0.0f;
}

// Undoes the matrix that beginBlitTurn left. The flag saves a SetTransform call between
// consecutive unturned draws.
template <class Calls>
void resetDirtyWorld(typename Calls::Device *lpDevice) {
  if (!KGraphicDirect3D<Calls>::_cache.bWorldDirty) return;
  lpDevice->SetTransform(D3DTS_WORLD, &kIdentity);
  KGraphicDirect3D<Calls>::_cache.bWorldDirty = false;
}

// Switches colour blending and separate alpha blending together, so one cached flag describes
// both.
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
  // Both become -1, the value the cache starts with and keeps on such a device, so the comparison
  // below depends on the colour pair alone.
  if (!Calls::kSeparateAlphaBlend) nAlphaSrc = nAlphaDst = -1;
  if (cache.nSrcBlend == nSrc && cache.nDstBlend == nDst && cache.nAlphaSrcBlend == nAlphaSrc &&
      cache.nAlphaDstBlend == nAlphaDst) {
    return;
  }
  // The stored codes already use Direct3D's numbering, so they go out without translation.
  lpDevice->SetRenderState(D3DRS_SRCBLEND, (DWORD)nSrc);
  lpDevice->SetRenderState(D3DRS_DESTBLEND, (DWORD)nDst);
  if (Calls::kSeparateAlphaBlend) Calls::setAlphaBlendFactors(lpDevice, nAlphaSrc, nAlphaDst);
  cache.nSrcBlend = nSrc, cache.nDstBlend = nDst, cache.nAlphaSrcBlend = nAlphaSrc, cache.nAlphaDstBlend = nAlphaDst;
}

template <class Calls>
void unbindTexture(typename Calls::Device *lpDevice) {
  KDirect3DDrawCache<typename Calls::Texture> &cache = KGraphicDirect3D<Calls>::_cache;
  // Trusts the cache: a texture set on stage 0 without recording it here would stay bound.
  if (!cache.lpTexture) return;
  lpDevice->SetTexture(0, nullptr);
  cache.lpTexture = nullptr;
  // Sizes of 1 keep the divisors nonzero while nothing is bound.
  cache.fScaledWidth = cache.fScaledHeight = 1.0f;
}

// nPrimitives counts primitives, not vertices: a strip of four corners is 2, a line is 1. The
// vertices are read during the call, so callers may pass arrays on their stack.
template <class Calls>
void drawVertices(typename Calls::Device *lpDevice, D3DPRIMITIVETYPE nType, UINT nPrimitives,
                  const Vertex *lpVertices) {
  Calls::setVertexFormat(lpDevice, kVertexFormat);
  lpDevice->DrawPrimitiveUP(nType, nPrimitives, lpVertices, sizeof(Vertex));
}

// Untextured primitives: the call's own colour, blended by the graphic's factors.
template <class Calls>
bool prepareUntextured(KGraphic *lpGraphic) {
  // May be null here. checkDevice repeats the window, thread and device tests, so the pointer is
  // used just after it has passed.
  typename Calls::Device *lpDevice = drawingDevice<Calls>();
  if (!KGraphicDirect3D<Calls>::checkDevice()) return false;
  unbindTexture<Calls>(lpDevice);
  sendBlend<Calls>(lpDevice, true);
  sendFactors<Calls>(lpDevice, lpGraphic->_nSrcBlend, lpGraphic->_nDstBlend, lpGraphic->_nAlphaSrcBlend,
                     lpGraphic->_nAlphaDstBlend);
  resetDirtyWorld<Calls>(lpDevice);
  return true;
}

}  // namespace kdirect3d

template <class Calls>
void KGraphicDirect3D<Calls>::resetDrawState() {
  // The cache is reset even when there is no device to send to. Filter, wrap and factors become
  // unknown and are sent again by later draws; the remaining entries are claims about the device,
  // which the calls below make true.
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
  // Once the flag is set the device is not asked again, and nothing here clears it. Any answer but
  // D3D_OK counts as lost, including a device that is ready to be reset.
  if (lpWindow->_bDeviceLost || lpWindow->testCooperativeLevel() != D3D_OK) {
    lpWindow->_bDeviceLost = true;
    return false;
  }
  // A clip that leaves nothing reaches no device state: nothing is drawn.
  return !lpWindow->isClipEmpty();
}

template <class Calls>
void KGraphicDirect3D<Calls>::bindTexture(int32_t nIndex) {
  // Callers must already have a device and hold the instance list's lock, as prepareDraw does: the
  // texture pointer of a view can be cleared from another thread.
  Texture *lpTexture = getDeviceTexture(nIndex);
  if (lpTexture != _cache.lpTexture) {
    kdirect3d::drawingDevice<Calls>()->SetTexture(0, lpTexture);
    _cache.lpTexture = lpTexture;
  }
  // A texture shared by graphics of different scales (views) needs its size each time.
  const KGraphicTexture &entry = _textures[nIndex >= 0 && nIndex < K_MAXSPLICEPIECES ? nIndex : 0];
  // Size in scaled units: a texture 256 wide drawn at scale 0.5 gives 128, so source x 64 falls at
  // 64 / 128 = 0.5 of its width.
  _cache.fScaledWidth = lpTexture ? entry.fWidth * _fScaleX : 1.0f;
  _cache.fScaledHeight = lpTexture ? entry.fHeight * _fScaleY : 1.0f;
}

// Brings texture, filter, wrap and blending in line with this graphic, touching the device where
// the cache differs. The world transform is left to the caller. On a false return for a missing
// texture the other state has still been sent, and the cache agrees with it.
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
      // The device takes the bias as a DWORD holding the float's bits, so it is copied and not
      // converted: -0.5 goes out as 0xBF000000, where a cast would lose the fraction.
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
  // Kept apart from bBlended: with blending switched off for the window, the factors are still
  // sent below and the cache stays in step.
  bool bBlend = bBlended && !_lpWindow->_b3dNoBlend;
  // An opaque picture drawn opaquely with the usual factors needs no blending.
  if (bBlend && !bForceBlend && !_bAlpha && _fBlitColor[3] * fAlpha >= 1.0f && _nSrcBlend == K_BLEND_SRCALPHA &&
      _nDstBlend == K_BLEND_INVSRCALPHA &&
      (!Calls::kSeparateAlphaBlend ||
       (_nAlphaSrcBlend == K_BLEND_SRCALPHA && _nAlphaDstBlend == K_BLEND_INVSRCALPHA))) {
    // With source alpha 1 these factors give source × 1 + destination × 0, the source itself. A
    // blit alpha of 1 with fAlpha 1 gets here; fAlpha 0.5 gives 0.5 and keeps blending on.
    bBlend = false;
  }
  kdirect3d::sendBlend<Calls>(lpDevice, bBlend);
  if (bBlended) kdirect3d::sendFactors<Calls>(lpDevice, _nSrcBlend, _nDstBlend, _nAlphaSrcBlend, _nAlphaDstBlend);
  // Null means the graphic has no texture at nIndex, and the caller must not draw.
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
  // Corners go around the rectangle, as fillShadedQuad expects: (10, 20)-(30, 40) becomes (10,
  // 20), (30, 20), (30, 40), (10, 40).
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
  // Two triangles, corners 1, 2, 4 and 2, 4, 3. Sent in the order given, the strip would be 1, 2,
  // 3 and 2, 3, 4, which overlap and leave part of the quad uncovered.
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_TRIANGLESTRIP, 2, strip);
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB,
                                            float fA) {
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  // A device pointer implies a bound window, so the window is read after that test. The lost flag
  // is read without asking the device, unlike in checkDevice.
  if (fA <= 0 || !lpDevice || _lpWindow->_bDeviceLost || _lpWindow->isClipEmpty()) return;
  kdirect3d::unbindTexture<Calls>(lpDevice);
  kdirect3d::sendBlend<Calls>(lpDevice, true);
  // No graphic is involved here, so the usual alpha factors are given outright.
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
KBlitSpace KGraphicDirect3D<Calls>::getBlitSpace() {
  // Pixel centres lie at whole coordinates: quads move half a pixel up and left.
  return {0.5f, 0.5f};
}

template <class Calls>
bool KGraphicDirect3D<Calls>::canBlit() {
  // Asking has a side effect: checkDevice may mark the device lost.
  return kdirect3d::drawingDevice<Calls>() && checkDevice();
}

template <class Calls>
bool KGraphicDirect3D<Calls>::bindBlitTexture(int32_t nIndex, bool bBlended, float fAlpha,
                                              KTexelDivisors *lpDivisors) {
  // On failure the divisors stay unset, so the caller must skip this piece.
  if (!prepareDraw(nIndex, bBlended, fAlpha)) return false;
  *lpDivisors = {_cache.fScaledWidth, _cache.fScaledHeight};
  return true;
}

template <class Calls>
void KGraphicDirect3D<Calls>::useBlitIdentity() {
  kdirect3d::resetDirtyWorld<Calls>(kdirect3d::drawingDevice<Calls>());
}

template <class Calls>
void KGraphicDirect3D<Calls>::beginBlitTurn(const KBlitTurn &turn) {
  // Left uninitialised, so getMatrix has to fill all sixteen values.
  D3DMATRIX world;
  turn.getMatrix(&world.m[0][0]);
  kdirect3d::drawingDevice<Calls>()->SetTransform(D3DTS_WORLD, &world);
  // Makes the next unturned blit or untextured primitive restore the identity; without it that
  // draw would be turned as well.
  _cache.bWorldDirty = true;
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) {
  uint32_t nColor = kPackBlitColor(_fBlitColor, fAlpha);
  float z = kdirect3d::blitDepth<Calls>();
  kdirect3d::Vertex strip[4];
  // The corners are already in device space, so y is not negated here as it is in the untextured
  // primitives.
  for (int i = 0; i < 4; i++) strip[i] = {lpStrip[i].x, lpStrip[i].y, z, nColor, lpStrip[i].u, lpStrip[i].v};
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_TRIANGLESTRIP, 2, strip);
}

template <class Calls>
void KGraphicDirect3D<Calls>::drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) {
  uint32_t nColor = kPackBlitColor(_fBlitColor, fAlpha);
  float z = kdirect3d::blitDepth<Calls>();
  kdirect3d::Vertex triangle[3];
  for (int i = 0; i < 3; i++) {
    triangle[i] = {lpTriangle[i].x, lpTriangle[i].y, z, nColor, lpTriangle[i].u, lpTriangle[i].v};
  }
  kdirect3d::drawVertices<Calls>(kdirect3d::drawingDevice<Calls>(), D3DPT_TRIANGLELIST, 1, triangle);
}

template <class Calls>
bool KGraphicDirect3D<Calls>::bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors,
                                             KTexelDivisors *lpMaskDivisors) {
  // Unchecked cast: the mask must be a graphic of this same back end.
  KGraphicDirect3D *lpMaskGraphic = static_cast<KGraphicDirect3D *>(lpMask);
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  // An alpha of 0 keeps prepareDraw from taking its opaque shortcut. Blending has to stay on even
  // for a picture without alpha, because the mask supplies transparency.
  if (!prepareDraw(0, true, 0.0f)) return false;
  *lpDivisors = {_cache.fScaledWidth, _cache.fScaledHeight};
  Texture *lpMaskTexture;
  {
    // The mask may be a view, whose texture its source's thread may clear.
    KSysLockScope scope(_instances.lock());
    lpMaskTexture = lpMaskGraphic->getDeviceTexture(0);
  }
  lpDevice->SetTexture(1, lpMaskTexture);
  // The cache covers stage 0 alone, so stage 1 is set up afresh for each masked blit.
  Calls::setFilter(lpDevice, 1, lpMaskGraphic->_nFilter);
  Calls::setWrap(lpDevice, 1, lpMaskGraphic->_nWrap);
  // Stage 1 passes the colour from stage 0 through and multiplies its alpha by the mask texel's:
  // 0.5 under a mask alpha of 0.5 gives 0.25.
  lpDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  lpDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  lpDevice->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  // Takes the second coordinate pair, u1 and v1 of MaskVertex.
  lpDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  // The mask is measured by its unscaled texture size, unlike the picture, so its scale has no
  // effect here. An empty entry yields 1 and avoids a division by zero.
  float fMaskW = lpMaskGraphic->_textures[0].fWidth, fMaskH = lpMaskGraphic->_textures[0].fHeight;
  *lpMaskDivisors = {fMaskW > 0 ? fMaskW : 1, fMaskH > 0 ? fMaskH : 1};
  return true;
}

// Needs a successful bindMaskedBlit just before it, and ends that setup: a second strip needs a
// new bind.
template <class Calls>
void KGraphicDirect3D<Calls>::drawMaskedStrip(const KMaskedCorner lpStrip[4]) {
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  D3DCOLOR color = kPackColor(_fBlitColor[0], _fBlitColor[1], _fBlitColor[2], _fBlitColor[3]);
  kdirect3d::MaskVertex strip[4];
  for (int i = 0; i < 4; i++) {
    const KMaskedCorner &c = lpStrip[i];
    strip[i] = {c.x, c.y, 0, color, c.u, c.v, c.mu, c.mv};
  }
  Calls::setVertexFormat(lpDevice, kdirect3d::kMaskVertexFormat);
  lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(kdirect3d::MaskVertex));
  // Stage 1 must be emptied and disabled again, or the following ordinary draws would still have
  // their alpha multiplied by the mask.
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
  // The view origin is stored scaled, so it is taken back to pixels and scaled anew: 20 at scale 2
  // is pixel 10, which becomes 30 at scale 3. An old scale of 0 cannot be divided out, and the
  // offset then stays as it was.
  if (_fScaleX != 0) _fSourceOffsetX = _fSourceOffsetX / _fScaleX * fScaleX;
  if (_fScaleY != 0) _fSourceOffsetY = _fSourceOffsetY / _fScaleY * fScaleY;
  _fScaleX = fScaleX;
  _fScaleY = fScaleY;
  _bScaleEnabled = bEnable;
  Device *lpDevice = kdirect3d::drawingDevice<Calls>();
  // Drops the cached sizes along with the texture, since they may have been computed with the old
  // scale.
  if (_cache.lpTexture && lpDevice) kdirect3d::unbindTexture<Calls>(lpDevice);
}

#endif
