// The OpenGL render-state cache: what is bound, blended and coloured, sent to
// the driver only when it changes; and the untextured quads the window's
// frame fills.
#include <string.h>

#include <unordered_map>

#include "render/KColor.h"
#include "render/gl/KGL.h"
#include "render/gl/KGLTexturing.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"

KWindowGL *KGraphicGL::_lpWindow = nullptr;
float KGraphicGL::_fTargetHeight = 0;
int32_t KGraphicGL::_nBoundTexture = -1;
int32_t KGraphicGL::_nBoundTarget = -1;
// Zero equals no packed setting, because sendTextureParameters sets bit 9 in each one, so zero
// makes the next call look the texture up.
uint32_t KGraphicGL::_nBoundParameters = 0;
float KGraphicGL::_fTexDivisorU = 1;
float KGraphicGL::_fTexDivisorV = 1;
int32_t KGraphicGL::_nBlendSrc = -1;
int32_t KGraphicGL::_nBlendDst = -1;
int32_t KGraphicGL::_nBlendSrcAlpha = -1;
int32_t KGraphicGL::_nBlendDstAlpha = -1;
int32_t KGraphicGL::_nBlending = -1;
uint32_t KGraphicGL::_nColor = 0xFFFFFFFF;
// True while the driver's current colour may differ from _nColor; setColor then sends even an
// equal value.
bool KGraphicGL::_bColorChanged = false;
KBatchGL *KGraphicGL::_lpBoundBatch = nullptr;
KTargetStack<KGraphicGL> KGraphicGL::_targets;
float KGraphicGL::_quadVertices[4 * 3] = {};
float KGraphicGL::_quadTexCoords[4 * 2] = {};
float KGraphicGL::_maskTexCoords[4 * 2] = {};

namespace {

// The filter and wrap each texture was last given, by texture name: views
// share textures with graphics whose settings differ.
std::unordered_map<uint32_t, uint32_t> g_sentParameters;

// Stored blend codes (K_BLEND_*) as GL factors.
unsigned int glFactorOf(int32_t nCode) {
  // Indexed by the stored code itself, so the order must follow the K_BLEND_* values; a code
  // outside the range gives GL_SRC_ALPHA instead of reading past the table.
  static const unsigned int kFactors[] = {GL_SRC_ALPHA,           GL_ZERO,          GL_ONE,
                                          GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,     GL_ONE_MINUS_DST_ALPHA,
                                          GL_DST_COLOR,           GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  return nCode >= K_BLEND_ZERO && nCode <= K_BLEND_SRCALPHASAT ? kFactors[nCode] : GL_SRC_ALPHA;
}

// With these factors a source alpha of 1 gives source * 1 + target * 0, a plain copy, which lets
// bindPieceState leave blending off.
bool isDefaultBlend(const KGraphic *lpGraphic) {
  return lpGraphic->_nSrcBlend == K_BLEND_SRCALPHA && lpGraphic->_nDstBlend == K_BLEND_INVSRCALPHA &&
         lpGraphic->_nAlphaSrcBlend == K_BLEND_SRCALPHA && lpGraphic->_nAlphaDstBlend == K_BLEND_INVSRCALPHA;
}

}  // namespace

// Rectangle textures accept no repeating wrap in GL, so they are clamped whatever nWrap says; an
// unknown nWrap is clamped too.
unsigned int KGraphicGL::getGLWrapMode(int32_t nWrap, bool bRectangle) {
  unsigned int nClamp = _lpWindow && _lpWindow->_caps.nEdgeClampMode ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  if (bRectangle) return nClamp;
  if (nWrap == K_WRAP_REPEAT) return GL_REPEAT;
  if (nWrap == K_WRAP_MIRROR) return GL_MIRRORED_REPEAT;
  return nClamp;
}

// The last name stays bound in GL; disabling both targets is what stops texturing, and the -1
// makes the next bindTexture enable the target and the coordinate array again.
void KGraphicGL::unbindTexture() {
  _nBoundTexture = -1;
  _nBoundTarget = -1;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  _fTexDivisorU = _fTexDivisorV = 1;
}

void KGraphicGL::setBlendFactors(unsigned int nSrc, unsigned int nDst, unsigned int nSrcAlpha,
                                 unsigned int nDstAlpha) {
  if ((int32_t)nSrc == _nBlendSrc && (int32_t)nDst == _nBlendDst && (int32_t)nSrcAlpha == _nBlendSrcAlpha &&
      (int32_t)nDstAlpha == _nBlendDstAlpha) {
    return;
  }
  if (g_glEntryPoints.glBlendFuncSeparate) g_glEntryPoints.glBlendFuncSeparate(nSrc, nDst, nSrcAlpha, nDstAlpha);
  _nBlendSrc = (int32_t)nSrc;
  _nBlendDst = (int32_t)nDst;
  _nBlendSrcAlpha = (int32_t)nSrcAlpha;
  _nBlendDstAlpha = (int32_t)nDstAlpha;
}

void KGraphicGL::setBlending(bool bOn) {
  // Three states: after a reset _nBlending is -1, equal to neither 0 nor 1, so either request
  // reaches the driver.
  if (_nBlending == (bOn ? 1 : 0)) return;
  if (bOn) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  _nBlending = bOn ? 1 : 0;
}

void KGraphicGL::setColor(uint32_t nColor) {
  if (!_bColorChanged && nColor == _nColor) return;
  // For example 0x80FF4020 is sent as red 255, green 64, blue 32, alpha 128.
  glColor4ub((GLubyte)(nColor >> 16), (GLubyte)(nColor >> 8), (GLubyte)nColor, (GLubyte)(nColor >> 24));
  _nColor = nColor;
  _bColorChanged = false;
}

void KGraphicGL::restoreQuadArrays() {
  if (!_lpBoundBatch) return;
  glDisableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, _quadVertices);
  glTexCoordPointer(2, GL_FLOAT, 0, _quadTexCoords);
  _lpBoundBatch = nullptr;
}

// For use after a context switch or anything else that makes the remembered state untrue: the
// cached values are set so that the next setters send again. The array pointers are sent here
// because client state belongs to the context.
void KGraphicGL::resetDrawCache() {
  unbindTexture();
  _nBlendSrc = _nBlendDst = _nBlendSrcAlpha = _nBlendDstAlpha = -1;
  _nBlending = -1;
  _bColorChanged = true;
  g_sentParameters.clear();
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, _quadVertices);
  glTexCoordPointer(2, GL_FLOAT, 0, _quadTexCoords);
  _lpBoundBatch = nullptr;
  KPixelShaderGL::forgetState();
  setColor(0xFFFFFFFF);
}

// lpWindow must not be null. Its height becomes the target height, from which the draws flip y,
// and the target stack is emptied.
void KGraphicGL::resetRenderState(KWindowGL *lpWindow) {
  _lpWindow = lpWindow;
  _targets.clear();
  _fTargetHeight = (float)lpWindow->getWindowHeight();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  resetDrawCache();
  setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Needed when a texture is changed around the cache or a name is newly generated, since GL can
// hand out a deleted name again. Both records go: a stale _nBoundParameters would let
// sendTextureParameters return before reading the map.
void KGraphicGL::forgetTextureParameters(uint32_t nName) {
  g_sentParameters.erase(nName);
  if ((int32_t)nName == _nBoundTexture) _nBoundParameters = 0;
}

void KGraphicGL::sendTextureParameters(uint32_t nName, int32_t nTarget) {
  bool bRectangle = nTarget == GL_TEXTURE_RECTANGLE_ARB;
  bool bMipmaps = _bMipmaps && !bRectangle;
  // Filter in the low four bits, wrap from bit 4, mipmaps in bit 8, bit 9 constantly set: filter 1
  // and wrap 2 with mipmaps pack to 0x321.
  uint32_t nWanted = (uint32_t)_nFilter | (uint32_t)_nWrap << 4 | (bMipmaps ? 1u : 0u) << 8 | 1u << 9;
  if (_nBoundParameters == nWanted) return;
  auto sent = g_sentParameters.find(nName);
  // Filter and wrap live in the texture object, so going from one texture to another and back
  // sends nothing unless a graphic wants other settings.
  if (sent == g_sentParameters.end() || sent->second != nWanted) {
    unsigned int nFilter = _nFilter == K_FILTER_NEAREST ? GL_NEAREST : GL_LINEAR;
    unsigned int nMinFilter = nFilter;
    if (bMipmaps) nMinFilter = nFilter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri((GLenum)nTarget, GL_TEXTURE_MIN_FILTER, (GLint)nMinFilter);
    glTexParameteri((GLenum)nTarget, GL_TEXTURE_MAG_FILTER, (GLint)nFilter);
    unsigned int nWrap = getGLWrapMode(_nWrap, bRectangle);
    glTexParameteri((GLenum)nTarget, GL_TEXTURE_WRAP_S, (GLint)nWrap);
    glTexParameteri((GLenum)nTarget, GL_TEXTURE_WRAP_T, (GLint)nWrap);
    if (_lpWindow->_fMipMapBias != 0) {
      glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, _lpWindow->_fMipMapBias);
    }
    g_sentParameters[nName] = nWanted;
  }
  _nBoundParameters = nWanted;
}

bool KGraphicGL::bindTexture(int32_t nIndex) {
  GLuint nName;
  {
    // A graphic deleted on another thread clears its views' textures under
    // the list's lock.
    KSysLockScope scope(_instances.lock());
    nName = getTextureName(nIndex);
  }
  if (!nName) return false;
  const KGraphicTexture &entry = _textures[nIndex];
  bool bRectangle = isGLRectangleTexture((int32_t)entry.fWidth, (int32_t)entry.fHeight);
  int32_t nTarget = bRectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
  if ((int32_t)nName != _nBoundTexture) {
    if (_nBoundTexture < 0) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (nTarget != _nBoundTarget) {
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_RECTANGLE_ARB);
      glEnable((GLenum)nTarget);
      _nBoundTarget = nTarget;
      KPixelShaderGL::setTextureTarget((unsigned int)nTarget);
    }
    glBindTexture((GLenum)nTarget, nName);
    _nBoundTexture = (int32_t)nName;
    _nBoundParameters = 0;
  }
  // Refreshed even when the texture was already bound, since graphics sharing it can differ in
  // scale.
  _fTexDivisorU = getGLTexCoordDivisor(entry.fWidth, _fScaleX, bRectangle);
  _fTexDivisorV = getGLTexCoordDivisor(entry.fHeight, _fScaleY, bRectangle);
  sendTextureParameters(nName, nTarget);
  return true;
}

// Settles texture, blending and colour together; false means that nothing may be drawn.
// bUntextured lets a graphic without a texture continue in plain colour.
bool KGraphicGL::bindPieceState(int32_t nIndex, bool bBlended, float fAlpha, bool bForceBlend, bool bUntextured) {
  if (!canDraw()) return false;
  if (!bindTexture(nIndex)) {
    if (!bUntextured) return false;
    if (_nBoundTexture != -1) unbindTexture();
  }
  bBlended = bBlended || bForceBlend;
  bool bBlend = bBlended && !_lpWindow->_b3dOpaque;
  // An opaque picture drawn opaquely with the usual factors needs no blending.
  if (bBlend && !bForceBlend && !_bAlpha && _fBlitColor[3] * fAlpha >= 1.0f && isDefaultBlend(this)) bBlend = false;
  // With a blit alpha of 1 and fAlpha 0.8 the product is 0.8, so even an opaque picture blends; at
  // 1.0 with the usual factors it is written directly.
  setBlending(bBlend);
  if (bBlend) {
    setBlendFactors(glFactorOf(_nSrcBlend), glFactorOf(_nDstBlend), glFactorOf(_nAlphaSrcBlend),
                    glFactorOf(_nAlphaDstBlend));
  }
  setColor(kPackBlitColor(_fBlitColor, bBlended ? fAlpha : 1.0f));
  return true;
}

bool KGraphicGL::bindPiece(int32_t nIndex, float fAlpha, bool bForceBlend) {
  return bindPieceState(nIndex, true, fAlpha, bForceBlend);
}

bool KGraphicGL::bindPieceOpaque(int32_t nIndex) { return bindPieceState(nIndex, false, 1.0f, false); }

bool KGraphicGL::bindBatchPiece() { return bindPieceState(0, true, 1.0f, true, true); }

// Texturing must be off, or the last texture would tint the shape. The graphic's own blend factors
// apply, unlike in drawSolidQuad.
void KGraphicGL::setSolidState(float fR, float fG, float fB, float fA) {
  if (_nBoundTexture != -1) unbindTexture();
  restoreQuadArrays();
  setBlending(true);
  setBlendFactors(glFactorOf(_nSrcBlend), glFactorOf(_nDstBlend), glFactorOf(_nAlphaSrcBlend),
                  glFactorOf(_nAlphaDstBlend));
  setColor(kPackColor(fR, fG, fB, fA));
}

void KGraphicGL::drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) {
  if (fA <= 0) return;
  if (_nBoundTexture != -1) unbindTexture();
  restoreQuadArrays();
  setBlending(true);
  setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  setColor(kPackColor(fR, fG, fB, fA));
  float h = _fTargetHeight;
  // Strip order is top left, top right, bottom left, bottom right. With a target height of 600,
  // fY1 10 and fY2 30 become 590 and 570.
  const float fStrip[4 * 3] = {fX1, h - fY1, 0, fX2, h - fY1, 0, fX1, h - fY2, 0, fX2, h - fY2, 0};
  memcpy(_quadVertices, fStrip, sizeof(fStrip));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
