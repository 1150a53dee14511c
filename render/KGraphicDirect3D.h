#ifndef KGRAPHICDIRECT3D_H
#define KGRAPHICDIRECT3D_H

// The graphic that the Direct3D 9 and Direct3D 8 back ends share: the state
// cache and every draw, texture upload and read-back, the render-target
// stack and the binding to the window's device. The two devices take the same
// calls but for a few, which Calls brings with the version's types (see
// render/d3d9/KDirect3D9Calls.h). This header includes no Direct3D header,
// so that either back end's graphic may stand beside the other's; the member
// definitions are in render/KGraphicDirect3DTextures.h,
// render/KGraphicDirect3DDraw.h and render/KGraphicDirect3DTargets.h, which
// a back end includes after its own Direct3D header.

#include <stdio.h>

#include "render/KGraphicTextured.h"
#include "render/KInstanceList.h"
#include "render/KTargetStack.h"
#include "render/KWindow.h"

// Whether the window refuses the operation on this thread, logged under the
// back end's prefix ("D3D9: drawing").
inline bool kRefuseOffThread(const KWindow *lpWindow, const char *lpszPrefix, const char *lpszOperation) {
  if (lpWindow->isWindowThread()) return false;
  char szOperation[64];
  snprintf(szOperation, sizeof(szOperation), "%s%s", lpszPrefix, lpszOperation);
  return lpWindow->refuseOffThread(szOperation);
}

// The device state the back end last sent, shared by every graphic and by the
// batches, so that consecutive draws of one graphic send no state at all.
template <class Texture>
struct KDirect3DDrawCache {
  Texture *lpTexture;  // bound on stage 0, or null
  float fScaledWidth;  // its size times the drawing graphic's scale
  float fScaledHeight;
  int32_t nFilter;                         // -1: unknown
  int32_t nWrap;                           // -1: unknown
  bool bBlend;                             // blending (and separate alpha blending where the device has it) on
  int32_t nSrcBlend, nDstBlend;            // -1: unknown
  int32_t nAlphaSrcBlend, nAlphaDstBlend;  // -1: unknown, or a device without separate alpha factors
  bool bWorldDirty;                        // a draw left a non-identity world transform
};

// Ways to make device calls fail on purpose, for tests of the failure paths.
struct KDirect3DGraphicSeams {
  int32_t nOutOfMemoryTargets;  // render-target creations to refuse as out of video memory
};

// Every live graphic of a back end is in its class's instance list.
template <class Calls>
class KGraphicDirect3D : public KGraphicTextured {
 public:
  typedef typename Calls::Graphic Graphic;  // the back end's own class
  typedef typename Calls::Window Window;
  typedef typename Calls::Device Device;
  typedef typename Calls::Surface Surface;
  typedef typename Calls::Texture Texture;

  explicit KGraphicDirect3D(const char *lpszPrefix);
  ~KGraphicDirect3D() override;  // freePicture, then the pixel copy; unlinks from the list

  // Render targets.
  bool makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) override;
  void beginRenderToTarget() override;
  void endRenderToTarget() override;
  bool makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) override;

  // Drawing.
  void setTextureQuality(bool bBilinear) override;
  void setScale(float fScaleX, float fScaleY, bool bEnable) override;
  void drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) override;
  void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;
  void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override;
  void fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR,
                float fG, float fB, float fA) override;
  void fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR1,
                      float fG1, float fB1, float fA1, float fR2, float fG2, float fB2, float fA2, float fR3, float fG3,
                      float fB3, float fA3, float fR4, float fG4, float fB4, float fA4) override;

  // What the batches draw with: the device texture of entry nIndex (null when
  // there is none), and the draw state of that texture, blending forced on
  // when bForceBlend. False when no texture was bound.
  Texture *getDeviceTexture(int32_t nIndex) const;
  bool prepareDraw(int32_t nIndex, bool bBlended, float fAlpha, bool bForceBlend = false);

  // The texels (x1, y1)-(x2, y2) of level 0 of a texture into lpOut at (dx,
  // dy), rows nOutRowLength pixels apart; a render target through a
  // system-memory copy.
  void getPixels(Texture *lpTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                 int32_t nDestX, int32_t nDestY, int32_t nOutRowLength);

  // The back end's part of the window's device order.
  static void createBackBufferSurfaces(Window *lpWindow);  // bind to the window and its device
  static void releaseDeviceObjects(bool bAll);  // before a reset (render targets) or destruction (everything)
  static void reloadRenderTargets();            // after a reset
  static void checkMissingEndRenderToTarget();  // each frame, before presenting
  // An untextured quad in the current view at depth 0, blended by alpha;
  // nothing for an alpha of 0 or less, on a lost device or inside a clip that
  // leaves nothing. The bars and the gamma overlay.
  static void drawSolidQuad(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA);
  // The drawing state cache back to nothing known, the device to no texture,
  // blending off and the identity world transform.
  static void resetDrawState();
  // Whether a draw may go to the device; marks the window's device lost when
  // the device says so. False too when a clip leaves nothing to draw.
  static bool checkDevice();

  static KInstanceList<Graphic> _instances;
  static KDirect3DDrawCache<Texture> _cache;
  static KBatchScreenMapping _screenMapping;  // the window's aspect correction outside render targets, none inside
  static KDirect3DGraphicSeams _seams;
  static Window *_lpWindow;  // bound by createBackBufferSurfaces
  static Device *_lpDevice;
  static Surface *_lpBackBuffer;  // the window's surfaces, outside targets
  static Surface *_lpDepthStencil;
  static KTargetStack<Graphic> _targets;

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
  void readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                  int32_t nDestY, int32_t nOutRowLength) override;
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
  // The device to draw and upload with, null before the window binds one.
  static Device *device();
  // A texture let go on another thread, released on the window's.
  static void releaseTextureOnWindowThread(void *lpObject);
  // Level by level from a picture halved on the processor, down to 64 (a
  // device without mipmaps made for it).
  void writeMipChain(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                     Texture *lpTexture);
  bool createRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth);
  bool createTargetTexture(int32_t nWidth, int32_t nHeight, int32_t nFormat, Texture **lpTexture);
  bool createDepthSurface(int32_t nWidth, int32_t nHeight);
  void bindTexture(int32_t nIndex);
};

#endif
