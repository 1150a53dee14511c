/*
 * Draws batches from OpenGL client arrays; outside Windows only the instance list is kept up.
 * Collected vertices go out through submitPending, while static 3D ones are written between lock
 * and unlock and drawn by drawStaticTriangles, from a buffer object if there is one. Both drawing
 * paths run between bindGraphic and endGraphic. They record the batch in KGraphicGL's shared
 * state, because the GL arrays go on pointing into its memory after the draw.
 */
#include "render/gl/KBatchGL.h"

#ifndef _WIN32

KInstanceList<KBatchGL> KBatchGL::_instances;

KBatchGL::KBatchGL() : KBatchPlaceholder(kOpenGLBatchAnswers) { _instances.add(this); }

KBatchGL::~KBatchGL() { _instances.remove(this); }

#else

#include <stddef.h>

#include "render/gl/KGL.h"
#include "render/gl/KGLTexturing.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KWindowGL.h"

KInstanceList<KBatchGL> KBatchGL::_instances;

KBatchGL::KBatchGL() : KBatch(kOpenGLBatchAnswers), _bStorage(false), _nBufferObject(0), _bRectangleMatrix(false) {
  _instances.add(this);
}

KBatchGL::~KBatchGL() {
  freeBuffer();
  _instances.remove(this);
}

namespace {
bool hasContext() { return KGraphicGL::canDraw(); }
}  // namespace

bool KBatchGL::createVertexBuffer() {
  releaseVertexBuffer();
  if (_nKind == K_BATCH_NONE) return true;
  if (_nKind == K_BATCH_STAT3D) {
    // At least one vertex is kept even for a capacity of 0, so the lock finds a vector that is not
    // empty.
    _statics.assign((size_t)(_nCapacity > 0 ? _nCapacity : 1), KBatchVertex3D{});
    // Without a context or driver support the name stays 0, and the batch draws straight from
    // _statics.
    if (hasContext() && KWindowGL::_lpCurrent && KWindowGL::_lpCurrent->_caps.bVBO) {
      g_glEntryPoints.glGenBuffersARB(1, &_nBufferObject);
    }
  }
  _bStorage = true;
  return true;
}

// Without a context the buffer object's name is just forgotten, as no GL call can be made.
void KBatchGL::releaseVertexBuffer() {
  if (_nBufferObject && hasContext()) g_glEntryPoints.glDeleteBuffersARB(1, &_nBufferObject);
  _nBufferObject = 0;
  // Has to come before the vertices are freed, or the GL arrays would be left pointing into
  // released memory.
  if (KGraphicGL::_lpBoundBatch == this && hasContext()) KGraphicGL::restoreQuadArrays();
  _lpStaticVertices = nullptr;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<KBatchVertex3D>().swap(_statics);
  _bStorage = false;
}

void KBatchGL::lockStaticBuffer() {
  if (_nKind == K_BATCH_STAT3D && !_statics.empty()) _lpStaticVertices = _statics.data();
}

void KBatchGL::unlockStaticBuffer() {
  if (!_lpStaticVertices) return;
  _lpStaticVertices = nullptr;
  if (!_nBufferObject || !hasContext()) return;
  const KGLEntryPoints &gl = g_glEntryPoints;
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, _nBufferObject);
  // The whole vector is sent, however few vertices were written since the lock.
  gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, (ptrdiff_t)(_statics.size() * sizeof(KBatchVertex3D)), _statics.data(),
                     GL_STATIC_DRAW_ARB);
  // While a buffer is bound, array pointers are read as offsets into it, so later client arrays
  // need it unbound.
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

float KBatchGL::getBlitDepth() { return KGraphicGL::_lpWindow ? KGraphicGL::_lpWindow->_fBlitDepth : 0.0f; }

bool KBatchGL::bindGraphic(KGraphic *lpGraphic) {
  // Batches are only ever bound to graphics of their own back end.
  KGraphicGL *lpGLGraphic = static_cast<KGraphicGL *>(lpGraphic);
  if (!lpGLGraphic || !lpGLGraphic->bindBatchPiece()) return false;
  const KGraphicTexture &texture = lpGLGraphic->_textures[0];
  _bRectangleMatrix = KGraphicGL::_nBoundTexture != -1 &&
                      isGLRectangleTexture((int32_t)texture.fWidth, (int32_t)texture.fHeight);
  // Rectangle textures are addressed in texels: on one 640 wide, a coordinate of 0.5 becomes 320.
  // The matrix mode goes back to GL_MODELVIEW, which the translation in submitPending relies on.
  if (_bRectangleMatrix) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(texture.fWidth, texture.fHeight, 1);
    glMatrixMode(GL_MODELVIEW);
  }
  return true;
}

// Pairs with each successful bindGraphic; a scale left behind would distort the texture
// coordinates of the next draw.
void KBatchGL::endGraphic() {
  if (_bRectangleMatrix) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    _bRectangleMatrix = false;
  }
  // The colour array leaves the current colour undefined.
  KGraphicGL::_bColorChanged = true;
}

bool KBatchGL::submitPending(bool bDiscard) {
  if (!hasContext() || !_lpGraphic || !bindGraphic(_lpGraphic)) return false;
  // Lets releaseVertexBuffer see that the arrays point into this batch.
  KGraphicGL::_lpBoundBatch = this;
  glEnableClientState(GL_COLOR_ARRAY);
  bool bScreen = _nKind == K_BATCH_DYNTL;
  // Both layouts start at the first pending vertex, so the draws below count from 0.
  const unsigned char *lpFirst = bScreen ? (const unsigned char *)(_lpVerticesTL + _nRingStart)
                                         : (const unsigned char *)(_lpVerticesL + _nRingStart);
  int nStride = bScreen ? (int)sizeof(KBatchVertexTL) : (int)sizeof(KBatchVertexL);
  size_t nColorOffset = bScreen ? offsetof(KBatchVertexTL, nColor) : offsetof(KBatchVertexL, nColor);
  size_t nTexOffset = bScreen ? offsetof(KBatchVertexTL, u) : offsetof(KBatchVertexL, u);
  // Colour words are ARGB: bytes B, G, R, A in memory.
  if (KWindowGL::_lpCurrent && KWindowGL::_lpCurrent->_caps.bVertexArrayBGRA) {
    glColorPointer(GL_BGRA_EXT, GL_UNSIGNED_BYTE, nStride, lpFirst + nColorOffset);
  } else {
    // Converts to the order plain GL reads: 0x80FF4020 lies in memory as 20 40 FF 80 and becomes
    // FF 40 20 80. The result is a member because GL reads it only at the draw.
    _colors.resize((size_t)_nPending);
    for (int32_t i = 0; i < _nPending; i++) {
      uint32_t c = *(const uint32_t *)(lpFirst + (size_t)i * (size_t)nStride + nColorOffset);
      _colors[(size_t)i] = kArgbToRgbaBytes(c);
    }
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, _colors.data());
  }
  glTexCoordPointer(2, GL_FLOAT, nStride, lpFirst + nTexOffset);
  GLenum nMode = _nPendingPrimitive == K_BATCH_PRIM_LINES ? GL_LINES : GL_TRIANGLES;
  if (bScreen) {
    // Screen positions as homogeneous ones the window's box projects back.
    _positions.resize((size_t)_nPending * 4);
    for (int32_t i = 0; i < _nPending; i++) {
      convertScreenVertex(_lpVerticesTL[_nRingStart + i], KGraphicGL::_fTargetHeight, &_positions[(size_t)i * 4]);
    }
    glVertexPointer(4, GL_FLOAT, 0, _positions.data());
    glDrawArrays(nMode, 0, _nPending);
  } else {
    // World positions have y negated: the target's height brings them up.
    glVertexPointer(3, GL_FLOAT, nStride, lpFirst);
    // The push and pop confine the shift to this draw. In a target 480 high, a stored y of -100
    // lands at 380.
    glPushMatrix();
    glTranslatef(0, KGraphicGL::_fTargetHeight, 0);
    glDrawArrays(nMode, 0, _nPending);
    glPopMatrix();
  }
  endGraphic();
  return true;
}

void KBatchGL::drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) {
  if (!hasContext() || _statics.empty() || !bindGraphic(lpGraphic)) return;
  const KGLEntryPoints &gl = g_glEntryPoints;
  KGraphicGL::_lpBoundBatch = this;
  const unsigned char *lpBase = (const unsigned char *)_statics.data();
  // With the buffer bound, the same sums of base and offset give byte offsets instead of
  // addresses.
  if (_nBufferObject) {
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, _nBufferObject);
    lpBase = nullptr;  // offsets into the buffer object
  }
  int nStride = (int)sizeof(KBatchVertex3D);
  // submitPending may have left the colour array on, pointing at other vertices.
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, nStride, lpBase + offsetof(KBatchVertex3D, x));
  glNormalPointer(GL_FLOAT, nStride, lpBase + offsetof(KBatchVertex3D, nx));
  glTexCoordPointer(2, GL_FLOAT, nStride, lpBase + offsetof(KBatchVertex3D, u));
  // nFirst counts vertices but nTriangles counts triangles: 30 and 10 draw vertices 30 to 59.
  glDrawArrays(GL_TRIANGLES, nFirst, nTriangles * 3);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Unbound before restoreQuadArrays, whose client pointers would otherwise be taken as offsets.
  if (_nBufferObject) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  endGraphic();
  // The quad arrays again: the pointers above pointed into the buffer object.
  KGraphicGL::restoreQuadArrays();
}

#endif
