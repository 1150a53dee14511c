#ifndef KGRAPHICD3D11_H
#define KGRAPHICD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

#ifdef _WIN32
#include <d3d11.h>

#include "core/KMatrix.h"
#include "render/d3d11/KBlendD3D11.h"

class KWindowD3D11;

// The vertex of coloured and textured draws: position (y negated), colour
// bytes red, green, blue, alpha in memory, texture coordinates.
struct VaxelD3D11DynLVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The vertex of the colour-and-mask blit: two pairs of texture coordinates.
struct VaxelD3D11MultiVertex {
  float x, y, z;
  uint32_t color;
  float uc, vc;
  float um, vm;
};
#endif

#ifndef _WIN32

// Direct3D 11 exists only on Windows: elsewhere its graphic holds its common
// state and draws nothing.
class KGraphicD3D11 : public KGraphicPlaceholder {
public:
  KGraphicD3D11();
  ~KGraphicD3D11() override;

  static KInstanceList<KGraphicD3D11> _instances;
};

#else

#include "render/KGraphicTextured.h"
#include "render/KTargetStack.h"

// The Direct3D 11 graphic; every live one is in the class's instance list.
// A texture entry's handle is the texture's shader-resource view, which holds
// the texture: views of other graphics borrow it as it is.
class KGraphicD3D11 : public KGraphicTextured {
public:
  KGraphicD3D11();
  ~KGraphicD3D11() override;  // freePicture, then the pixel copy; unlinks from the list

  static KInstanceList<KGraphicD3D11> _instances;

  // Decoding alone (a loader thread's mode) is counted while it runs, so
  // that a rebuild of the device passes over the graphic.
  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor, bool bAlpha,
                          bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                  const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                  bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) override;
  bool commitEditablePicture() override;
  // Render targets.
  bool makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) override;
  void beginRenderToTarget() override;
  void endRenderToTarget() override;
  void freePicture() override;

  // Drawing.
  void setTextureQuality(bool bBilinear) override;
  void setScale(float fScaleX, float fScaleY, bool bEnable) override;
  void setAlphaMode(int32_t nMode) override;
  void setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc, eVaxelAlphaOp nAlphaDst) override;
  void drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) override;
  void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;
  void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;
  void fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR,
                float fG, float fB, float fA) override;
  void fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR1,
                      float fG1, float fB1, float fA1, float fR2, float fG2, float fB2, float fA2, float fR3,
                      float fG3, float fB3, float fA3, float fR4, float fG4, float fB4, float fA4) override;

  // The view of texture entry nIndex; null when there is none.
  ID3D11ShaderResourceView *getTextureView(int32_t nIndex) const;
  // The rectangle (x1, y1)-(x2, y2) of a texture read back into lpOut at
  // (dx, dy), rows nOutRowLength pixels apart, as image pixels.
  void getPixels(ID3D11ShaderResourceView *lpView, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2,
                 int32_t nY2, int32_t nDestX, int32_t nDestY, int32_t nOutRowLength);

  // Once the window has (re)made its rendering resources: the vertex
  // buffers, samplers and blend states on its device, and a reset draw state.
  static void setup(KWindowD3D11 *lpWindow);
  // Before the window releases its device: the class objects and every
  // graphic's device textures. Decoded pixels awaiting their upload and
  // editable buffers stay.
  static void releaseAll();
  // After the window rebuilt its device objects: the textures made again.
  void reloadGraphic();
  // A render target begun and never ended is reported at the flip.
  static void checkMissingEndRenderToTarget();
  // A window on this thread that is not rebuilding its device objects.
  static bool canDraw();
  // Nothing bound, nothing cached; the window's world matrix the identity.
  static void resetDrawState();
  // An untextured quad of one colour, blended by its alpha; nothing when it
  // is transparent. Game pixels, y downward.
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);
  // The first nCount vertices of _stagedVertices through the dynamic buffer.
  static void submitVertices(int32_t nCount, D3D11_PRIMITIVE_TOPOLOGY nTopology);
  // Colour bytes red, green, blue, alpha in memory, each value x 255 truncated.
  static uint32_t packColour(float fR, float fG, float fB, float fA);

  static KWindowD3D11 *_lpWindow;
  static ID3D11Device *_lpD3DDevice;
  static ID3D11DeviceContext *_lpD3DContext;
  static ID3D11Buffer *_lpDynLVertexBuffer;        // four VaxelD3D11DynLVertex
  static ID3D11Buffer *_lpMultiVertexBuffer;       // four VaxelD3D11MultiVertex
  static ID3D11SamplerState *_lpSamplerStates[2][3];  // point, linear; clamp, wrap, mirror
  static ID3D11BlendState *_lpBlendStates[3];      // none, alpha, additive
  static ID3D11BlendState *_lpCustomBlendState;
  // A 1 x 1 opaque white texture: what the stencil programs sample for untextured draws.
  static ID3D11ShaderResourceView *_lpWhiteView;
  static KTargetStack<KGraphicD3D11> _targets;
  static ID3D11ShaderResourceView *_lpBoundView;
  static float _fBoundTextureWidth;
  static float _fBoundTextureHeight;
  static int32_t _nCachedFilter;                   // -1 nothing assumed
  static int32_t _nCachedAddress;
  static int32_t _nCachedBlendState;               // 0..2 the fixed states, 3 the custom one
  static int32_t _nCachedSrcBlend;
  static int32_t _nCachedDstBlend;
  static int32_t _nCachedSrcBlendAlpha;
  static int32_t _nCachedDstBlendAlpha;
  static bool _bWorldChanged;                      // a draw left its own world matrix
  static bool _bCorrectTransformed;                // the window's aspect correction, for the batch
  static float _fTransformedScaleX;
  static float _fTransformedScaleY;
  static float _fTransformedOffsetX;
  static float _fTransformedOffsetY;
  static KMatrix _identityMatrix;
  static VaxelD3D11DynLVertex _stagedVertices[4];

protected:
  // The device steps of the textured graphic (see render/KGraphicTextured.h).
  bool waitForDevice() override;
  KTextureLimits getTextureLimits() override;
  bool createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) override;
  void writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight, int32_t nTexture,
                   int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY) override;
  void readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                  int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) override;
  // The device outlives the textures a switch to or from full screen takes.
  bool readsPixelCopyBack() const override { return true; }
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
  void drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) override;
  void drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) override;
  bool bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors, KTexelDivisors *lpMaskDivisors) override;
  void drawMaskedStrip(const KMaskedCorner lpStrip[4]) override;

private:
  // The batch draws with this graphic's state.
  friend class KBatchD3D11;

  bool createRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth);
  bool createTargetDepth(int32_t nWidth, int32_t nHeight);
  // The device textures let go; the picture's pixels, pieces and sizes stay
  // for reloadGraphic.
  void releaseDeviceTextures();
  // The rectangle's texels into a dynamic texture through a discarding map;
  // the rest of the texture is cleared.
  void writeDynamicTexels(ID3D11Texture2D *lpTexture, const D3D11_TEXTURE2D_DESC &desc, int32_t nTexelFormat,
                          const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                          int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX, int32_t nDestY);

  // The window's untextured program and blending for one colour, and the
  // world matrix back to the identity when a draw changed it.
  void applyUntexturedState();
  // Texture entry nIndex, its program, sampler and blending; false when the
  // entry has no view.
  bool applyTextureState(int32_t nIndex, bool bBlend, bool bForceTint, KGraphicD3D11 *lpMask);
  void setBlendFactorsOf(const KBlendFactorsD3D11 &factors);
  static void setBlendState(int32_t nState);
  static void setBlendFactors(int32_t nSrc, int32_t nDst, int32_t nSrcAlpha, int32_t nDstAlpha, int32_t nAdditive);
  static void resetWorld();
  static void drawColouredQuad(float fX1, float fY1, float fX2, float fY2, float fZ, uint32_t nColour);

  uint32_t *_lpCommittedPixels;  // an editable picture's committed pixels, uploaded again after a rebuild
  int32_t _nDecoding;            // decodes running on loader threads; under the instance list's lock
};

#endif

#endif
