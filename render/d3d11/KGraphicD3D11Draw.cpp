// Drawing of the Direct3D 11 graphic: the program, texture, sampler and
// blend selection with its cache, untextured primitives, and the binding and
// drawing steps of the textured blits, whose geometry the textured graphic
// computes. Vertices go in device space (y negated); pixel centres lie at
// half coordinates, so no shift is needed.
#include <string.h>

#include "render/KColor.h"
#include "render/d3d11/KBlendD3D11.h"
#include "render/d3d11/KD3D11Objects.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KWindowD3D11.h"

namespace {

// Shorthands for blend factors: the first two are the usual source and destination pair, and kOne
// doubles as the additive alpha that untextured draws hand to setBlendFactors.
const int32_t kSrcAlpha = K_BLEND_SRCALPHA, kInvSrcAlpha = K_BLEND_INVSRCALPHA, kOne = K_BLEND_ONE;
// Points and lines name pixels: they pass through the centres of the pixels
// they light, which on this device lie half a pixel in.
const float kPixelCentre = 0.5f;

// The depth shared by the graphic's own draws, taken from the window; with no window it falls back
// to 0. drawSolidQuad does not use it and draws at depth 0.
float blitDepth() { return KGraphicD3D11::_lpWindow ? KGraphicD3D11::_lpWindow->_fBlitDepth : 0.0f; }

// The untextured program (coloured, or a stencil one sampling opaque white)
// with no picture bound, and the identity world.
void prepareColoured() {
  // The window is used unchecked, so callers must have passed canDraw first.
  KWindowD3D11 *lpWindow = KGraphicD3D11::_lpWindow;
  int32_t nProgram = lpWindow->getUntexturedProgram();
  lpWindow->selectProgram(nProgram);
  // Both slots are set in one call, so slot 1 ends up empty too. Any program other than the
  // coloured one gets the white view in slot 0.
  ID3D11ShaderResourceView *lpViews[2] = {
      nProgram == KWindowD3D11::K_PROGRAM_COLOURED ? nullptr : KGraphicD3D11::_lpWhiteView, nullptr};
  KGraphicD3D11::_lpD3DContext->PSSetShaderResources(0, 2, lpViews);
  // With the cached view null, the next applyTextureState finds its own view different and binds
  // it again; without this it would skip the bind and sample whatever was put in slot 0 here.
  KGraphicD3D11::_lpBoundView = nullptr;
  KGraphicD3D11::_fBoundTextureWidth = KGraphicD3D11::_fBoundTextureHeight = 1;
}

// The blit colour with its alpha times fAlpha, as vertex colour bytes.
uint32_t blitColour(const float *lpBlitColour, float fAlpha) {
  // Red and blue change places before packing, because kPackBlitColor takes them in the opposite
  // order to packColour, while the vertex wants red in its first byte.
  const float kSwapped[4] = {lpBlitColour[2], lpBlitColour[1], lpBlitColour[0], lpBlitColour[3]};
  return kPackBlitColor(kSwapped, fAlpha);
}

// True once any component drops below 1: {1, 1, 1, 0.5} counts, {1, 1, 1, 1} does not, and values
// above 1 do not count either. It decides between the tinted and the plain copy program.
bool isBlitColourActive(const float *lpBlitColour) {
  return lpBlitColour[0] < 1 || lpBlitColour[1] < 1 || lpBlitColour[2] < 1 || lpBlitColour[3] < 1;
}

}  // namespace

bool KGraphicD3D11::canDraw() {
  // The order matters: the pointers are tested before the window is read, and the thread check
  // runs last, so it is reached only with a window that is not resetting.
  return _lpWindow && _lpD3DContext && !_lpWindow->_bResetting && !_lpWindow->refuseOffThread("D3D11: drawing");
}

void KGraphicD3D11::resetWorld() {
  // The upload is paid for only after beginBlitTurn has left a turned matrix; otherwise the
  // identity is already in place.
  if (!_bWorldChanged) return;
  _lpWindow->_worldMatrix = _identityMatrix;
  _lpWindow->uploadVertexGlobals();
  _bWorldChanged = false;
}

// Picks one of the fixed blend states when the factors match one, else builds a custom state.
// nAdditiveAlpha is the alpha factor that the additive match expects, and it differs between
// untextured draws (kOne) and textured ones (kInvSrcAlpha).
void KGraphicD3D11::setBlendFactors(int32_t nSrc, int32_t nDst, int32_t nSrcAlpha, int32_t nDstAlpha,
                                    int32_t nAdditiveAlpha) {
  int32_t nState = kBlendStateForD3D11({nSrc, nDst, nSrcAlpha, nDstAlpha}, nAdditiveAlpha);
  if (nState != K_D3D11_BLEND_CUSTOM) {
    // The cached factors below record the last call, even one that ended in a fixed state, so
    // equal factors alone do not prove that the custom state is bound; its number, 3, must match
    // as well.
    setBlendState(nState);
  } else if (_nCachedBlendState != 3 || _nCachedSrcBlend != nSrc || _nCachedDstBlend != nDst ||
             _nCachedSrcBlendAlpha != nSrcAlpha || _nCachedDstBlendAlpha != nDstAlpha) {
    // The context keeps its own reference to a bound state, so the old object can be released
    // while still in use.
    kRelease(&_lpCustomBlendState);
    D3D11_BLEND_DESC desc;
    memset(&desc, 0, sizeof(desc));
    // The zeroed descriptor leaves independent blending off, in which case Direct3D reads only the
    // first target; the others are filled alike.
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

// Needs canDraw to have succeeded. The graphic's own factors apply, and the world returns to the
// identity, so a turn left by an earlier blit does not rotate this primitive.
void KGraphicD3D11::applyUntexturedState() {
  prepareColoured();
  // Coloured primitives always blend; their additive state needs additive alpha too.
  setBlendFactors(_nSrcBlend, _nDstBlend, _nAlphaSrcBlend, _nAlphaDstBlend, kOne);
  resetWorld();
}

// Common entry of the plain and masked blits. It leaves the world matrix alone: the blit sets that
// through useBlitIdentity or beginBlitTurn.
bool KGraphicD3D11::applyTextureState(int32_t nIndex, bool bBlend, bool bForceTint, KGraphicD3D11 *lpMask) {
  if (!canDraw()) return false;
  {
    // A graphic deleted on another thread clears its views' textures under
    // the list's lock.
    KSysLockScope scope(_instances.lock());
    ID3D11ShaderResourceView *lpView = getTextureView(nIndex);
    // Leaving here also guards the _textures accesses below, which are reached only for an entry
    // that has a view.
    if (!lpView) return false;
    if (lpView != _lpBoundView) {
      _lpD3DContext->PSSetShaderResources(0, 1, &lpView);
      _lpBoundView = lpView;
    }
    // A texture shared by graphics of different scales (views) needs its size each time.
    _fBoundTextureWidth = _textures[nIndex].fWidth * _fScaleX;
    // A stored height of 256 at scale 2 gives 512, and bindBlitTexture passes that on as the
    // divisor for source coordinates.
    _fBoundTextureHeight = _textures[nIndex].fHeight * _fScaleY;
    if (lpMask) {
      // The mask's first entry goes to slot 1. It is bound on every masked blit without a cache,
      // because drawMaskedStrip empties the slot after drawing.
      ID3D11ShaderResourceView *lpMaskView = lpMask->getTextureView(0);
      _lpD3DContext->PSSetShaderResources(1, 1, &lpMaskView);
    }
  }
  // A mask wins over a tint, and a tint over a plain copy. A white blit colour drawn at alpha 0.5
  // still needs the tinted program, which bForceTint requests, since that alpha is not part of
  // _fBlitColor.
  int32_t nProgram = lpMask                                             ? KWindowD3D11::K_PROGRAM_MASKED
                     : isBlitColourActive(_fBlitColor) || bForceTint ? KWindowD3D11::K_PROGRAM_TINTED
                                                                      : KWindowD3D11::K_PROGRAM_COPY;
  // While the stencil is being written, the window's own program replaces whichever was chosen
  // above.
  if (_lpWindow->_bStencilWrite) nProgram = _lpWindow->getUntexturedProgram();
  _lpWindow->selectProgram(nProgram);

  int32_t nFilter = _nFilter == K_FILTER_BILINEAR ? 1 : 0;
  // The numbers index _lpSamplerStates: clamp 0, wrap 1, mirror 2. Any other wrap value falls to
  // clamp.
  int32_t nAddress = _nWrap == K_WRAP_REPEAT ? 1 : _nWrap == K_WRAP_MIRROR ? 2 : 0;
  if (nFilter != _nCachedFilter || nAddress != _nCachedAddress) {
    _lpD3DContext->PSSetSamplers(0, 1, &_lpSamplerStates[nFilter][nAddress]);
    _nCachedFilter = nFilter, _nCachedAddress = nAddress;
  }

  // An opaque picture drawn opaquely with the usual factors needs no blending.
  bool bDefaultFactors = _nSrcBlend == kSrcAlpha && _nDstBlend == kInvSrcAlpha && _nAlphaSrcBlend == kSrcAlpha &&
                         _nAlphaDstBlend == kInvSrcAlpha;
  // bForceTint has to be ruled out too: a fading blit carries its alpha in the vertices, so
  // _fBlitColor[3] can still be 1 while the result is translucent.
  bool bOpaque = !_bAlpha && !bForceTint && _fBlitColor[3] >= 1 && bDefaultFactors;
  if (!bBlend || bOpaque || _lpWindow->_b3dOpaque) {
    setBlendState(0);
  } else {
    setBlendFactors(_nSrcBlend, _nDstBlend, _nAlphaSrcBlend, _nAlphaDstBlend, kInvSrcAlpha);
  }
  return true;
}

// Corners go top left, top right, bottom left, bottom right, as a strip needs. The rectangle (10,
// 20)-(30, 40) becomes (10, -20), (30, -20), (10, -40), (30, -40).
void KGraphicD3D11::drawColouredQuad(float fX1, float fY1, float fX2, float fY2, float fZ, uint32_t nColour) {
  const float kCorners[4][2] = {{fX1, fY1}, {fX2, fY1}, {fX1, fY2}, {fX2, fY2}};
  for (int i = 0; i < 4; i++) _stagedVertices[i] = {kCorners[i][0], -kCorners[i][1], fZ, nColour, 0, 0};
  submitVertices(4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

void KGraphicD3D11::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB,
                                  float fA) {
  if (fA <= 0 || !canDraw()) return;
  prepareColoured();
  // Being static, it has no graphic's factors to follow, so it names ordinary alpha blending
  // itself.
  setBlendFactors(kSrcAlpha, kInvSrcAlpha, kSrcAlpha, kInvSrcAlpha, kOne);
  resetWorld();
  drawColouredQuad(fX1, fY1, fX2, fY2, 0, packColour(fR, fG, fB, fA));
}

void KGraphicD3D11::drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) {
  if (!canDraw()) return;
  applyUntexturedState();
  // Pixel (3, 4) becomes the vertex (3.5, -4.5): the half is added before the negation, so that it
  // moves down the screen. Filled shapes take their edges unshifted.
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

KBlitSpace KGraphicD3D11::getBlitSpace() { return {0.0f, 0.0f}; }

bool KGraphicD3D11::canBlit() { return canDraw(); }

bool KGraphicD3D11::bindBlitTexture(int32_t nIndex, bool bBlended, float fAlpha, KTexelDivisors *lpDivisors) {
  // The alpha forces a tint only on a blended blit. The divisors are read afterwards because
  // applyTextureState is what updates the bound size.
  if (!applyTextureState(nIndex, bBlended, bBlended && fAlpha < 1, nullptr)) return false;
  *lpDivisors = {_fBoundTextureWidth, _fBoundTextureHeight};
  return true;
}

void KGraphicD3D11::useBlitIdentity() { resetWorld(); }

// The turn goes straight into the window's world matrix and stays for every strip or triangle
// drawn until resetWorld; the flag is what makes that reset happen.
void KGraphicD3D11::beginBlitTurn(const KBlitTurn &turn) {
  turn.getMatrix(_lpWindow->_worldMatrix.m);
  _lpWindow->uploadVertexGlobals();
  _bWorldChanged = true;
}

void KGraphicD3D11::drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) {
  uint32_t nColour = blitColour(_fBlitColor, fAlpha);
  float z = blitDepth();
  // Unlike the fills, y is not negated here: the corners already come in device space.
  for (int i = 0; i < 4; i++) _stagedVertices[i] = {lpStrip[i].x, lpStrip[i].y, z, nColour, lpStrip[i].u, lpStrip[i].v};
  submitVertices(4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

void KGraphicD3D11::drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) {
  uint32_t nColour = blitColour(_fBlitColor, fAlpha);
  float z = blitDepth();
  for (int i = 0; i < 3; i++) {
    // Only the first three staged vertices are replaced and submitted; the fourth keeps its
    // earlier content.
    _stagedVertices[i] = {lpTriangle[i].x, lpTriangle[i].y, z, nColour, lpTriangle[i].u, lpTriangle[i].v};
  }
  submitVertices(3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

bool KGraphicD3D11::bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors,
                                   KTexelDivisors *lpMaskDivisors) {
  // The cast is unchecked, so the mask must be a Direct3D 11 graphic as well.
  KGraphicD3D11 *lpMaskGraphic = static_cast<KGraphicD3D11 *>(lpMask);
  // Forcing the tint keeps an opaque picture from taking the unblended path, where the mask's
  // alpha would have no effect.
  if (!_lpMultiVertexBuffer || !applyTextureState(0, true, true, lpMaskGraphic)) return false;
  *lpDivisors = {_fBoundTextureWidth, _fBoundTextureHeight};
  // The mask's size is taken without its scale, and a size of zero becomes 1 so that dividing by
  // it stays defined.
  float fMaskW = lpMaskGraphic->_textures[0].fWidth, fMaskH = lpMaskGraphic->_textures[0].fHeight;
  *lpMaskDivisors = {fMaskW > 0 ? fMaskW : 1, fMaskH > 0 ? fMaskH : 1};
  return true;
}

void KGraphicD3D11::drawMaskedStrip(const KMaskedCorner lpStrip[4]) {
  uint32_t nColour = packColour(_fBlitColor[0], _fBlitColor[1], _fBlitColor[2], _fBlitColor[3]);
  float z = blitDepth();
  // These vertices carry two pairs of texture coordinates, so they bypass _stagedVertices and
  // submitVertices and use their own buffer and stride.
  VaxelD3D11MultiVertex strip[4];
  for (int i = 0; i < 4; i++) {
    const KMaskedCorner &c = lpStrip[i];
    strip[i] = {c.x, c.y, z, nColour, c.u, c.v, c.mu, c.mv};
  }
  D3D11_MAPPED_SUBRESOURCE mapped;
  // Discarding hands out fresh memory, so an earlier quad the GPU has yet to draw keeps its
  // vertices.
  if (SUCCEEDED(_lpD3DContext->Map(_lpMultiVertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    memcpy(mapped.pData, strip, sizeof(strip));
    _lpD3DContext->Unmap(_lpMultiVertexBuffer, 0);
    UINT nStride = sizeof(VaxelD3D11MultiVertex), nOffset = 0;
    _lpD3DContext->IASetVertexBuffers(0, 1, &_lpMultiVertexBuffer, &nStride, &nOffset);
    _lpD3DContext->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    _lpD3DContext->Draw(4, 0);
  }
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
  // The source offset is kept in scaled units: 10 at scale 1 becomes 20 at scale 2. An old scale
  // of 0 cannot be divided out, so the offset then stays as it is.
  if (_fScaleX != 0) _fSourceOffsetX = _fSourceOffsetX / _fScaleX * fScaleX;
  if (_fScaleY != 0) _fSourceOffsetY = _fSourceOffsetY / _fScaleY * fScaleY;
  _fScaleX = fScaleX;
  _fScaleY = fScaleY;
  _bScaleEnabled = bEnable;
  // The bound view is shared by all graphics, so this may drop another graphic's texture, which
  // that graphic's next draw binds again.
  if (_lpBoundView && canDraw()) forgetBoundTexture();
}

void KGraphicD3D11::setAlphaMode(int32_t nMode) {
  KBlendFactorsD3D11 factors;
  // When the mode yields no factors, the graphic keeps those it had.
  if (kAlphaModeFactorsD3D11(nMode, &factors)) setBlendFactorsOf(factors);
}

void KGraphicD3D11::setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc,
                               eVaxelAlphaOp nAlphaDst) {
  setBlendFactorsOf(kAlphaOpFactorsD3D11(nSrc, nDst, nAlphaSrc, nAlphaDst));
}

// Only the graphic's fields change; the device sees the factors at its next draw, through
// setBlendFactors.
void KGraphicD3D11::setBlendFactorsOf(const KBlendFactorsD3D11 &factors) {
  _nSrcBlend = factors.nSrc;
  _nDstBlend = factors.nDst;
  _nAlphaSrcBlend = factors.nSrcAlpha;
  _nAlphaDstBlend = factors.nDstAlpha;
}
