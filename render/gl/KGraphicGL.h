#ifndef KGRAPHICGL_H
#define KGRAPHICGL_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifndef _WIN32

// OpenGL through WGL exists only on Windows: elsewhere its graphic holds its
// common state and draws nothing.
class KGraphicGL : public KGraphicPlaceholder {
public:
  KGraphicGL();
  ~KGraphicGL() override;

  static KInstanceList<KGraphicGL> _instances;
};

#else

#include "render/KGraphicTextured.h"
#include "render/KTargetStack.h"

class KBatchGL;
class KWindowGL;

// The OpenGL graphic: power-of-two textures on GL_TEXTURE_2D, or on the
// rectangle target when the two sides differ; every live one is in the
// class's instance list. The class also keeps the render-state cache every
// OpenGL draw goes through, so that consecutive draws of one graphic send no
// state at all.
class KGraphicGL : public KGraphicTextured {
public:
  KGraphicGL();
  ~KGraphicGL() override;  // freePicture, then the pixel copy; unlinks from the list

  // Render targets, on pbuffers whose colour buffer becomes the texture.
  bool makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) override;
  void beginRenderToTarget() override;
  void endRenderToTarget() override;
  bool isRenderTargetLost() override;
  bool makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) override;

  // Texture parameters: every texture is told again at its next bind.
  void setTextureQuality(bool bBilinear) override;
  void setScale(float fScaleX, float fScaleY, bool bEnable) override;
  // Texture coordinates count texels on the rectangle target: its divisor is 1.
  float getRawTextureWidth() override;
  float getRawTextureHeight() override;

  // The blit colour as set; a shaded quad switches it off (blits draw
  // untinted) and it is reported as set until the next setBlitColor.
  void getBlitColor(float *lpColor) override;
  void setBlitColor(float fR, float fG, float fB, float fA) override;

  // Drawing.
  void drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) override;
  void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;
  void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;
  void fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR,
                float fG, float fB, float fA) override;
  void fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR1,
                      float fG1, float fB1, float fA1, float fR2, float fG2, float fB2, float fA2, float fR3,
                      float fG3, float fB3, float fA3, float fR4, float fG4, float fB4, float fA4) override;

  // The GL name of texture nIndex, 0 when there is none.
  uint32_t getTextureName(int32_t nIndex) const;
  // The one way a textured draw sets state: texture nIndex bound (with its
  // target, divisors and parameters), blending unless the picture is opaque
  // with the usual factors (always when bForceBlend, never in opaque 3D),
  // and the blit colour times fAlpha as the current colour. False when the
  // texture does not exist or the context cannot draw.
  bool bindPiece(int32_t nIndex, float fAlpha, bool bForceBlend = false);
  // The same without blending, in the blit colour.
  bool bindPieceOpaque(int32_t nIndex);
  // A batch's state: bindPiece(0, 1, true), or untextured and blended alike
  // for a graphic without a texture. False when the context cannot draw.
  bool bindBatchPiece();
  // Untextured drawing in (r, g, b, a), blended by the graphic's factors.
  void setSolidState(float fR, float fG, float fB, float fA);

  // The render-state cache: all of it as after a fresh context, drawing for the window.
  static void resetRenderState(KWindowGL *lpWindow);
  // The cache forgets what is bound, and the device draws from the quad arrays.
  static void resetDrawCache();
  // No texture bound: texturing and texture coordinates off.
  static void unbindTexture();
  // The blend-function-separate entry, called only when the factors change.
  static void setBlendFactors(unsigned int nSrc, unsigned int nDst, unsigned int nSrcAlpha, unsigned int nDstAlpha);
  // Blending on or off, sent only when it changes.
  static void setBlending(bool bOn);
  // The current colour, sent only when it changes (packed as ARGB).
  static void setColor(uint32_t nColor);
  // The quad arrays again, after a batch bound its own.
  static void restoreQuadArrays();
  // An untextured quad of one colour, blended by its alpha; nothing when it is
  // transparent. Game pixels, y downward (flipped against the target height).
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);
  // The GL wrap mode of a stored one (K_WRAP_*); the rectangle target only clamps.
  static unsigned int getGLWrapMode(int32_t nWrap, bool bRectangle);
  // What was sent to a texture is forgotten: it was deleted, or set behind the cache.
  static void forgetTextureParameters(uint32_t nName);
  // A render target begun and never ended is reported at the flip.
  static void checkMissingEndRenderToTarget();
  // Whether a draw may go to the context: a window, on its thread.
  static bool canDraw();

  static KWindowGL *_lpWindow;          // the window the graphics draw for
  static float _fTargetHeight;          // y flip: the game height, 0 in a render target
  static int32_t _nBoundTexture;        // -1 none
  static int32_t _nBoundTarget;         // -1 none
  static uint32_t _nBoundParameters;    // filter and wrap sent to the bound texture
  static float _fTexDivisorU;
  static float _fTexDivisorV;
  static int32_t _nBlendSrc;            // -1 none
  static int32_t _nBlendDst;
  static int32_t _nBlendSrcAlpha;
  static int32_t _nBlendDstAlpha;
  static int32_t _nBlending;            // -1 unknown, else 0 or 1
  static uint32_t _nColor;              // the current colour (ARGB)
  static bool _bColorChanged;           // the current colour may not be _nColor
  static KBatchGL *_lpBoundBatch;       // whose arrays are bound; null: the quad arrays
  static KTargetStack<KGraphicGL> _targets;  // the current target first, then up to three outer ones
  static float _quadVertices[4 * 3];
  static float _quadTexCoords[4 * 2];
  static float _maskTexCoords[4 * 2];
  static KInstanceList<KGraphicGL> _instances;

protected:
  // The device steps of the textured graphic (see render/KGraphicTextured.h).
  bool waitForDevice() override;
  KTextureLimits getTextureLimits() override;
  bool createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) override;
  void writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight, int32_t nTexture,
                   int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) override;
  bool copyTexels(const uint32_t *lpTexels, int32_t nFormat, int32_t nWidth, int32_t nHeight, int32_t nTexture,
                  int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) override;
  int32_t getPictureTexelFormat(bool bTrueColor, bool bAlpha) override;
  void readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                  int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) override;
  void remakeRenderTarget() override;
  void forgetBoundTexture() override;
  void releaseTexture(int32_t nIndex) override;
  void releaseTargetSurfaces() override;
  void forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) override;
  KSysLock *getGraphicListLock() override { return _instances.lock(); }
  // Its binding and drawing steps of the shared blits.
  KBlitSpace getBlitSpace() override;
  bool canBlit() override;
  bool bindBlitTexture(int32_t nIndex, bool bBlended, float fAlpha, KTexelDivisors *lpDivisors) override;
  void useBlitIdentity() override;
  void beginBlitTurn(const KBlitTurn &turn) override;
  void endBlitTurn() override;
  void drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) override;
  void drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) override;
  bool bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors, KTexelDivisors *lpMaskDivisors) override;
  void drawMaskedStrip(const KMaskedCorner lpStrip[4]) override;
  bool skipsClearStretch() const override;

private:
  bool createRenderTarget(int32_t nWidth, int32_t nHeight, bool bAlpha, bool bDepth);
  // The texture's sampling parameters, sent when they differ from what it has.
  void sendTextureParameters(uint32_t nName, int32_t nTarget);
  bool bindTexture(int32_t nIndex);  // the texture, its target, divisors and parameters
  bool bindPieceState(int32_t nIndex, bool bBlended, float fAlpha, bool bForceBlend, bool bUntextured = false);

  // The pbuffer of a render target (WGL handles), null when none.
  void *_hPbuffer;
  void *_hPbufferDC;
  void *_hPbufferRC;
  // What setBlitColor stored; _fBlitColor is the colour blits draw in, white
  // while the blit colour is switched off.
  float _fSetBlitColor[4];
};

#endif

#endif
