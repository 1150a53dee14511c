#ifndef KWINDOWGL_H
#define KWINDOWGL_H

#include "render/KPlaceholders.h"

#ifndef _WIN32

// OpenGL through WGL exists only on Windows: elsewhere its window never opens.
class KWindowGL : public KWindowPlaceholder {
public:
  KWindowGL(bool bDepthBuffer, bool bStencilBuffer);
};

#else

#include <windows.h>

#include "render/KWorldView.h"
#include "render/gl/KGLCaps.h"
#include "render/win32/KWindowWin32.h"

// A way to see each finished frame, for tests of the frame's end.
class KWindowGL;
struct KWindowGLSeams {
  void (*lpBeforeSwap)(KWindowGL *lpWindow);  // sees each frame before the flip swaps it
};

// The OpenGL back end's window: the native window, a WGL context with a
// fixed pixel format on it, the driver's capabilities, and the state the
// graphic, batch and shader code of the back end read. Drawing to the window
// the projection is GL's y-up box; the graphics flip y against the target
// height (KGraphicGL::_fTargetHeight).
class KWindowGL : public KWindowWin32 {
public:
  KWindowGL(bool bDepthBuffer, bool bStencilBuffer);
  // Clears both callbacks; a game window lets go of the fonts' batch, the
  // input layer and every batch and picture of its context first.
  ~KWindowGL() override;

  void setRequirements(int32_t nMinTextureSize, uint32_t nMinVideoMemory, int32_t nFeatures) override;
  void setMipMapBias(float fBias) override;
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                        const char *lpszTitle = _VAXEL_DEFAULT_TITLE, int32_t nIgnored = 0) override;
  bool toggleFullScreen(bool bFullScreen) override;
  void resizeGameWindow(int32_t nWidth, int32_t nHeight) override;
  bool getAccelerationCap() override;
  int32_t getWindowDepth() override;
  int32_t getVidMem() override;
  int32_t getAvailVidMem() override;
  void getAdapterName(char *lpszBuffer, int32_t nBufferSize) override;
  bool getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) override;
  bool getRectangleTexCap() override;
  void setMaxFrameRate(int32_t nFps) override;
  void setClearColor(float fR, float fG, float fB, float fA) override;
  void setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) override;
  void setProjectionMatrix(KMatrix *lpMatrix) override;
  void setWorldMatrix(KMatrix *lpMatrix) override;
  void setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) override;
  void beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) override;
  void endStencil() override;
  void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bOpaque = false) override;
  void setBlitDepth(float fDepth) override;
  void set3dMatrix(int32_t nKind, KMatrix *lpMatrix) override;
  void set3dAmbientLight(float fR, float fG, float fB, float fA) override;
  void set3dLight(int32_t nIndex, KWindow3dLight *lpLight) override;
  void set3dMatColor(float fR, float fG, float fB, float fA) override;
  void end3d() override;
  void restoreState() override;
  void setPixelShader(KPixelShader *lpShader) override;
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override;
  bool getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) override;

  // Outside the table: the projection (as setProjectionMatrix) and the
  // model-view matrix as given.
  void setProjectionTransform(KMatrix *lpMatrix);
  void setWorldTransform(KMatrix *lpMatrix);

  // Releases the context, the display mode, the accelerators and the window.
  void cleanup() override;

  // Stands in for glBlendFuncSeparateEXT on a driver without it: the colour
  // factors for both.
  static void K_GLAPI blendFuncAdapter(unsigned int nSrcRGB, unsigned int nDstRGB, unsigned int nSrcAlpha,
                                       unsigned int nDstAlpha);

  HDC _hDC;
  HGLRC _hGLRC;
  char _szAdapterName[256];     // GL_RENDERER, empty when the driver gives none
  int32_t _nMaxTextureSize;
  bool _bAccelerationChecked;
  bool _bAccelerated;
  KGLCaps _caps;
  bool _bTestWindow;            // the hidden window of getAccelerationCap
  int32_t _nDepth;              // bits per pixel of the display mode
  int32_t _nModeWidth;          // the display mode's (or the client area's) size
  int32_t _nModeHeight;
  int32_t _nViewWidth;          // logical size of the current drawing target
  int32_t _nViewHeight;
  bool _bRenderingToTarget;     // set by the graphics around render targets
  bool _bClip;                  // a clip rectangle is active
  float _fClearColor[4];
  float _fMipMapBias;
  int32_t _nMaxFrameRate;
  KPixelShader *_lpPixelShader;
  float _fBlitDepth;            // z of every blit, stored negated
  bool _b3dOpaque;              // begin3d's opaque flag: blits do not blend
  KMatrix _projectionMatrix;    // set3dMatrix's two matrices
  KMatrix _viewMatrix;

  // The OpenGL game window the graphics and shaders work for.
  static KWindowGL *_lpCurrent;
  // Test seams; production code leaves them at their defaults.
  static KWindowGLSeams _seams;

protected:
  // The device's steps of the frame's end (see render/KFrameEnd.h).
  bool frameHasDevice() override;
  void frameClearClip() override;
  bool frameIsSceneOpen() override;
  void frameCloseScene() override;
  void frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) override;
  void frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) override;
  void frameEndBackBufferPixels() override;
  void frameCheckRenderTargets() override;
  void frameResetBatches() override;
  void framePresent() override;
  bool frameIsDeviceUsable() override;
  bool frameOpenScene() override;
  int32_t frameRateLimit() override;

private:
  // The steps of createGameWindow, in order.
  bool createContext();  // pixel format, context, made current; false with its line
  void probeDriver();
  void showFirstFrames();
  void logCapabilities();
  void becomeCurrentWindow();
  bool meetsRequirements();
  // The hidden acceleration-test window: a context and the driver's strings.
  bool createTestWindow();
  // The display mode of a full-screen game; false when the display refuses it.
  bool switchDisplayMode();
  void setPictureViewport();
  void sendSwapInterval();
  KViewSizes viewSizes();
  // The fixed projection and model-view of the window's picture.
  void setDefaultState();
};

#endif

#endif
