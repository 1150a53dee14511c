#ifndef KWINDOWD3D_H
#define KWINDOWD3D_H

#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 8 exists only on Windows: elsewhere its window never opens.
class KWindowD3D : public KWindowPlaceholder {
public:
  KWindowD3D(bool bDepthBuffer, bool bStencilBuffer);
};

#else

#include <windows.h>

#include "render/KWindowCaps.h"
#include "render/d3d8/KClipViewport.h"
#include "render/win32/KWindowWin32.h"

// The header leaves the Direct3D 8 headers out, so that it may stand beside
// another back end's: render/d3d8/KD3D8.h brings them and the back end's
// shared device state.
struct IDirect3D8;
struct IDirect3DDevice8;

// Ways to make creation and the frame fail on purpose, for tests of the
// failure paths.
class KWindowD3D;
struct KWindowD3DSeams {
  const wchar_t *lpszLibrary;      // the Direct3D 8 library to load, "d3d8.dll"
  int32_t nCreateDeviceFailures;   // CreateDevice calls to fail before asking the device
  void (*lpBeforePresent)(KWindowD3D *lpWindow);  // sees each finished frame before the flip presents it
  // Answers TestCooperativeLevel in place of the device while set (0 lets the device answer).
  HRESULT (*lpCooperativeLevel)(KWindowD3D *lpWindow);
};

// The Direct3D 8 back end's window: the native window, the Direct3D 8 device
// and the state the graphic, batch and shader code of the back end read.
// Clipping goes through the viewport, since the device has no scissor test.
class KWindowD3D : public KWindowWin32 {
public:
  KWindowD3D(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindowD3D() override;  // clears both callbacks, cleans up, leaves the system tools

  void setMipMapBias(float fBias) override;
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                        const char *lpszTitle = _VAXEL_DEFAULT_TITLE, int32_t nIgnored = 0) override;
  bool toggleFullScreen(bool bFullScreen) override;
  void resizeGameWindow(int32_t nWidth, int32_t nHeight) override;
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
  void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend = false) override;
  void setBlitDepth(float fDepth) override;
  void set3dMatrix(int32_t nKind, KMatrix *lpMatrix) override;
  void set3dAmbientLight(float fR, float fG, float fB, float fA) override;
  void set3dLight(int32_t nIndex, KWindow3dLight *lpLight) override;
  void set3dMatColor(float fR, float fG, float fB, float fA) override;
  void end3d() override;
  void restoreState() override;
  void setPixelShader(KPixelShader *lpShader) override;
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override;

  // Releases the device, the window and everything made for them.
  void cleanup();
  // The full-screen back-buffer format for the requested depth.
  int32_t chooseFullscreenFormat();
  // Picks the automatic depth-stencil format; false (and 0 bits) when none fits.
  bool findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits);
  // The default render and texture-stage states.
  void resetRenderStates();
  bool getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) override;
  // A clip rectangle that leaves nothing: every draw is skipped until the clip ends.
  bool isClipEmpty() const { return _bClip && _bClipEmpty; }

  // The window the back end's graphics, batches and shaders draw through.
  static KWindowD3D *getCurrent() { return _lpCurrent; }
  IDirect3DDevice8 *getDevice() const { return _lpDevice; }

  // Test seams; production code leaves them at their defaults.
  static KWindowD3DSeams _seams;

  HMODULE _hD3D8;               // "d3d8.dll"
  IDirect3D8 *_lpD3D;
  IDirect3DDevice8 *_lpDevice;
  bool _bDeviceLost;            // a reset is pending or running
  bool _bSceneBegun;            // a scene is open between frames
  int32_t _nViewWidth;          // logical size of the current drawing target
  int32_t _nViewHeight;
  int32_t _nTargetWidth;        // pixel size of the current drawing target
  int32_t _nTargetHeight;
  int32_t _nRequestedDepth;
  int32_t _nActualDepth;
  float _fMipMapBias;
  int32_t _nMaxFrameRate;
  bool _bRenderingToTarget;     // set by the graphics around render targets
  bool _bClip;                  // a clip rectangle is active
  bool _bClipEmpty;             // ... and covers no pixel
  uint32_t _nClearColor;        // ARGB
  char _szAdapterName[257];
  int32_t _nMaxTextureWidth;
  int32_t _nMaxTextureHeight;
  uint32_t _nTextureMemory;     // bytes, at creation
  bool _bNonSquareTextures;
  bool _bTextureFormats[K_PROBED_FORMAT_COUNT];
  bool _bRenderTargetFormats[K_PROBED_FORMAT_COUNT];
  KPixelShader *_lpPixelShader;
  float _fBlitDepth;
  bool _b3dNoBlend;             // begin3d's no-blend flag, read by the graphics
  int32_t _nDeviceResets;       // device resets so far, for diagnostics

  // Shared by the whole back end.
  static KMatrix _worldView;    // the game's world view, read by the graphics
  static KWindowD3D *_lpCurrent;

private:
  // The steps of createGameWindow, in order.
  bool openLibrary();
  bool createDeviceAndBuffers(int32_t nWidth, int32_t nHeight, bool bWindowed);
  void identifyAdapter();
  bool probeCapabilities(uint64_t nDirectDrawMemory, uint64_t *lpMemoryFigure);
  bool showFirstFrames(int32_t nWidth, int32_t nHeight);
  void becomeCurrentWindow(bool bWindowed);
  bool meetsRequirements(uint64_t nMemoryFigure);
  bool createDevice();
  void logDeviceCaps();
  void fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed);
  // Swap effect and presentation interval for the mode and the frame-rate cap.
  void setPresentMode();
  void setViewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void setPictureViewport();
  void applyWorldView(const KMatrix &projection, const KMatrix &view);
  // The view and projection of the whole target, as outside a clip rectangle.
  void applyTargetView();
  HRESULT testCooperativeLevel();
  // The device-loss order: release every device object, reset, re-create.
  void releaseDeviceObjects(bool bFull);
  void restoreDeviceObjects();
  HRESULT resetDevice();
  // Waits for a resettable device and resets it; false when the quit flag ended the wait.
  bool waitAndReset(const char *lpszCaller);
  // After a reset: default states, the whole back buffer cleared twice, the picture's viewport and world view.
  void clearAfterReset(uint32_t nColor);
  // A full-screen game sent to the background lets go of its device and minimises.
  void releaseInBackground();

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
  // Finishes a pending reset first (the device-loss branch).
  void framePresent() override;
  bool frameIsDeviceUsable() override;
  bool frameOpenScene() override;
  int32_t frameRateLimit() override;
};

#endif

#endif
