// Textures of the OpenGL graphic: the device steps of uploading and reading
// texels back, and releasing. A picture with alpha is encoded into 32-bit
// words that read as bytes B, G, R, A (sent as GL_BGRA; its pixel copy holds
// them, so re-uploads convert nothing); an opaque picture's pixels are sent
// as they are, as GL_RGBA.
#include "render/gl/KGraphicGL.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/KQEL.h"
#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/gl/KGL.h"
#include "render/gl/KGLTexturing.h"
#include "render/gl/KWindowGL.h"

KInstanceList<KGraphicGL> KGraphicGL::_instances;

namespace {

// The texture format word: the texel format, and whether the texture was
// made with a sized (true colour) internal format.
const int32_t kTrueColorFormat = 0x100;

int32_t texelFormatOf(int32_t nFormat) { return nFormat & 0xFF; }

unsigned int internalFormatOf(int32_t nFormat) {
  bool bAlpha = texelFormatOf(nFormat) == K_FORMAT_A8R8G8B8;
  if (nFormat & kTrueColorFormat) return bAlpha ? GL_RGBA8 : GL_RGB8;
  return bAlpha ? GL_RGBA : GL_RGB;
}

// A texture deleted on another thread goes on the window's.
void deleteTextureOnWindowThread(void *lpObject) {
  GLuint nName = (GLuint)(uintptr_t)lpObject;
  if (KGraphicGL::_nBoundTexture == (int32_t)nName) KGraphicGL::unbindTexture();
  glDeleteTextures(1, &nName);
  // GL hands the name out again, as a texture with no parameters set.
  KGraphicGL::forgetTextureParameters(nName);
}

}  // namespace

KGraphicGL::KGraphicGL()
    : KGraphicTextured("OpenGL: "),
      _hPbuffer(nullptr),
      _hPbufferDC(nullptr),
      _hPbufferRC(nullptr),
      _fSetBlitColor{1.0f, 1.0f, 1.0f, 1.0f} {
  _instances.add(this);
}

KGraphicGL::~KGraphicGL() {
  releaseForDestruction();
  _instances.remove(this);
}

uint32_t KGraphicGL::getTextureName(int32_t nIndex) const {
  if (nIndex < 0 || nIndex >= _nTextureCount || nIndex >= K_MAXSPLICEPIECES) return 0;
  return (uint32_t)(uintptr_t)_textures[nIndex].lpTexture;
}

bool KGraphicGL::canDraw() {
  KWindowGL *lpWindow = _lpWindow;
  return lpWindow && lpWindow->_hGLRC && !lpWindow->refuseOffThread("OpenGL: drawing");
}

bool KGraphicGL::waitForDevice() {
  KWindowGL *lpWindow = _lpWindow;
  return lpWindow && lpWindow->_hGLRC && !lpWindow->refuseOffThread("OpenGL: upload");
}

KTextureLimits KGraphicGL::getTextureLimits() {
  KWindowGL *lpWindow = _lpWindow;
  if (!lpWindow) return {false, 0, 0};
  return getGLTextureLimits(lpWindow->_caps.bRectangleTextures, _bForceSquare, lpWindow->_nMaxTextureSize);
}

void KGraphicGL::forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) {
  _instances.forEach([&fn](KGraphicGL *lpGraphic) { fn(lpGraphic); });
}

namespace {
// The texels of a texture: B, G, R, A words, the alpha dropped by an RGB texture.
int32_t textureTexelFormat(bool bAlpha) { return bAlpha ? K_FORMAT_A8R8G8B8 : K_FORMAT_X8R8G8B8; }
}  // namespace

int32_t KGraphicGL::getPictureTexelFormat(bool bTrueColor, bool bAlpha) {
  // An opaque picture's pixels go to the driver as they are (GL_RGBA), so its
  // copy keeps them unconverted; only pictures with alpha are encoded, for
  // the colour key and the colour their transparent edges take.
  return bAlpha ? K_FORMAT_A8R8G8B8 : -1;
}

namespace {

// Binds a texture for an upload or a read on its own target; the cache
// forgets what it had bound.
void bindForTransfer(GLuint nName, unsigned int nTarget) {
  KGraphicGL::unbindTexture();
  glEnable(nTarget);
  glBindTexture(nTarget, nName);
}

void endTransfer(unsigned int nTarget) {
  glBindTexture(nTarget, 0);
  glDisable(nTarget);
}

unsigned int targetOf(const KGraphicTexture &entry) {
  return isGLRectangleTexture((int32_t)entry.fWidth, (int32_t)entry.fHeight) ? GL_TEXTURE_RECTANGLE_ARB
                                                                              : GL_TEXTURE_2D;
}

}  // namespace

bool KGraphicGL::createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) {
  if (nIndex < 0 || nIndex >= K_MAXSPLICEPIECES || !canDraw()) return false;
  int32_t nFormat = textureTexelFormat(_bAlpha) | (_bTrueColor ? kTrueColorFormat : 0);
  KGraphicTexture &entry = _textures[nIndex];
  // The same size and format: the texture is kept, its texels replaced.
  if (!bRenderTarget && !_bEditable && entry.lpTexture && entry.nFormat == nFormat &&
      (int32_t)entry.fWidth == nWidth && (int32_t)entry.fHeight == nHeight) {
    return true;
  }
  releaseTexture(nIndex);
  unsigned int nTarget = isGLRectangleTexture(nWidth, nHeight) ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
  GLuint nName = 0;
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &nName);
  bindForTransfer(nName, nTarget);
  if (bMipmaps && nTarget == GL_TEXTURE_2D) glTexParameteri(nTarget, GL_GENERATE_MIPMAP, GL_TRUE);
  // New texels start transparent black (calloc's pages come zeroed).
  size_t nBytes = (size_t)((uint64_t)nWidth * (uint64_t)nHeight * 4);
  void *lpZeros = calloc(nBytes ? nBytes : 1, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(nTarget, 0, (GLint)internalFormatOf(nFormat), nWidth, nHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
               lpZeros);
  free(lpZeros);
  GLenum nError = glGetError();
  endTransfer(nTarget);
  if (!lpZeros || nError != GL_NO_ERROR) {
    KQEL::logMessage("OpenGL: glTexImage2D returned 0x%X for a %dx%d texture, ERROR", (unsigned)nError, (int)nWidth,
                     (int)nHeight);
    glDeleteTextures(1, &nName);
    return false;
  }
  entry.lpTexture = (void *)(uintptr_t)nName;
  entry.nFormat = nFormat;
  entry.fWidth = (float)nWidth;
  entry.fHeight = (float)nHeight;
  return true;
}

void KGraphicGL::releaseTexture(int32_t nIndex) {
  KGraphicTexture &entry = _textures[nIndex];
  GLuint nName = (GLuint)(uintptr_t)entry.lpTexture;
  entry.lpTexture = nullptr;
  entry.nFormat = -1;
  if (!nName || _lpSource) return;
  KWindowGL *lpWindow = _lpWindow;
  if (!lpWindow || !lpWindow->_hGLRC) return;
  if (!lpWindow->isWindowThread()) {
    // Off the window's thread the context is not touched: the window
    // deletes the texture at its next flip.
    lpWindow->releaseLater((void *)(uintptr_t)nName, deleteTextureOnWindowThread);
    return;
  }
  deleteTextureOnWindowThread((void *)(uintptr_t)nName);
}

void KGraphicGL::forgetBoundTexture() {
  if (canDraw()) unbindTexture();
}

void KGraphicGL::writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                             int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                             int32_t nDestY) {
  GLuint nName = getTextureName(nTexture);
  if (!nName || !lpPixels || !canDraw()) return;
  const KGraphicTexture &entry = _textures[nTexture];
  if (!clipTexelCopy(nWidth, nHeight, (int32_t)entry.fWidth, (int32_t)entry.fHeight, nX1, nY1, nX2, nY2, nDestX,
                     nDestY)) {
    return;
  }
  int32_t w = nX2 - nX1, h = nY2 - nY1;
  unsigned int nTarget = targetOf(entry);
  if (!lpMask && texelFormatOf(entry.nFormat) == K_FORMAT_X8R8G8B8) {
    // An RGB texture takes the pixels as they are: no key nor alpha to work out.
    bindForTransfer(nName, nTarget);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, nWidth);
    glTexSubImage2D(nTarget, 0, nDestX, nDestY, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                    lpPixels + (size_t)nY1 * (size_t)nWidth + (size_t)nX1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    endTransfer(nTarget);
    return;
  }
  std::vector<uint32_t> texels((size_t)w * (size_t)h);
  KTexelSource source = {lpPixels, lpMask, nWidth, nHeight, _bColorKeyEnabled, _nColorKey};
  encodeTexels(source, nX1, nY1, nX2, nY2, texelFormatOf(entry.nFormat), (uint8_t *)texels.data(), w * 4);
  bindForTransfer(nName, nTarget);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(nTarget, 0, nDestX, nDestY, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels.data());
  endTransfer(nTarget);
}

bool KGraphicGL::copyTexels(const uint32_t *lpTexels, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                            int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                            int32_t nDestY) {
  GLuint nName = getTextureName(nTexture);
  if (!nName || !canDraw()) return false;
  const KGraphicTexture &entry = _textures[nTexture];
  if (texelFormatOf(entry.nFormat) != nFormat) return false;
  if (!clipTexelCopy(nWidth, nHeight, (int32_t)entry.fWidth, (int32_t)entry.fHeight, nX1, nY1, nX2, nY2, nDestX,
                     nDestY)) {
    return true;
  }
  // The rows go straight from the copy: GL skips to the next row by itself.
  unsigned int nTarget = targetOf(entry);
  bindForTransfer(nName, nTarget);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, nWidth);
  glTexSubImage2D(nTarget, 0, nDestX, nDestY, nX2 - nX1, nY2 - nY1, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                  lpTexels + (size_t)nY1 * (size_t)nWidth + (size_t)nX1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  endTransfer(nTarget);
  return true;
}

void KGraphicGL::readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                            int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) {
  GLuint nName = getTextureName(nTexture);
  if (!nName || !lpOut || !canDraw()) return;
  const KGraphicTexture &entry = _textures[nTexture];
  int32_t nTextureWidth = (int32_t)entry.fWidth, nTextureHeight = (int32_t)entry.fHeight;
  if (nX1 < 0) nDestX -= nX1, nX1 = 0;
  if (nY1 < 0) nDestY -= nY1, nY1 = 0;
  if (nX2 > nTextureWidth) nX2 = nTextureWidth;
  if (nY2 > nTextureHeight) nY2 = nTextureHeight;
  if (nX2 <= nX1 || nY2 <= nY1) return;
  // GL reads whole textures: sized in 64 bits, packed without row padding.
  uint64_t nBytes = (uint64_t)nTextureWidth * (uint64_t)nTextureHeight * 4;
  if (nBytes > (uint64_t)SIZE_MAX) return;
  std::vector<uint8_t> texels((size_t)nBytes);
  unsigned int nTarget = targetOf(entry);
  bindForTransfer(nName, nTarget);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(nTarget, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels.data());
  endTransfer(nTarget);
  int32_t nPitch = nTextureWidth * 4;
  const uint8_t *lpFrom = texels.data() + (size_t)nY1 * (size_t)nPitch + (size_t)nX1 * 4;
  uint32_t *lpTo = lpOut + (size_t)nDestY * (size_t)nOutRowLength + (size_t)nDestX;
  decodeTexels(lpFrom, nPitch, texelFormatOf(entry.nFormat), nX2 - nX1, nY2 - nY1, lpTo, nOutRowLength);
}
