#ifndef KWINDOWD3D9_H
#define KWINDOWD3D9_H

#include "render/KPlaceholders.h"

#ifndef _WIN32

// Direct3D 9 exists only on Windows: elsewhere its window never opens.
class KWindowD3D9 : public KWindowPlaceholder {
public:
  KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer);
};

#else

#include <windows.h>
#include <d3d9.h>

#include "render/KFrameClock.h"
#include "render/KPictureLayout.h"
#include "render/KWindowCaps.h"
#include "render/win32/KWindowProc.h"

// Ways to make creation fail on purpose, for tests of the failure paths.
class KWindowD3D9;
struct KWindowD3D9Seams {
  const wchar_t *lpszLibrary;      // the Direct3D 9 library to load, "d3d9.dll"
  int32_t nCreateDeviceFailures;   // CreateDevice calls to fail before asking the device
  void (*lpBeforePresent)(KWindowD3D9 *lpWindow);  // sees each finished frame before the flip presents it
};

// The default back end's window: the native window, the Direct3D 9 device and
// the state the graphic, batch and shader code of the back end read.
class KWindowD3D9 : public KWindow {
public:
  KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindowD3D9() override;  // clears both callbacks, cleans up, leaves the system tools

  int32_t getDesktopDisplayFrequency() override;
  void useExistingWindow(K_WNDHANDLE hWnd) override;
  void setMipMapBias(float fBias) override;
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                        const char *lpszTitle = _VAXEL_DEFAULT_TITLE, int32_t nIgnored = 0) override;
  bool toggleFullScreen(bool bFullScreen) override;
  void resizeGameWindow(int32_t nWidth, int32_t nHeight) override;
  void setTitle(const char *lpszTitle) override;
  void setGamma(float fGamma) override;
  bool isQuit() override;
  void setQuit(bool bQuit) override;
  bool hasFocus() override;
  K_WNDHANDLE getWindowHandle() override;
  bool isWidescreenAvailable() override;
  void minimize() override;
  void restore() override;
  int32_t getWindowWidth() override;
  int32_t getWindowHeight() override;
  int32_t getActualWindowWidth() override;
  int32_t getActualWindowHeight() override;
  int32_t getWindowDepth() override;
  int32_t getVidMem() override;
  int32_t getAvailVidMem() override;
  void getAdapterName(char *lpszBuffer, int32_t nBufferSize) override;
  bool getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) override;
  bool getRectangleTexCap() override;
  void setMaxFrameRate(int32_t nFps) override;
  void resetFrameTime() override;
  double getFrameTime() override;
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
  void processEvents() override;
  void flipBackBuffer(bool bWaitForFocus = true, bool bProcessEvents = true) override;
  void displayMouse(bool bDisplay) override;
  bool isDisplayingMouse() override;
  bool canDisplayMouse() override;
  bool saveBackBuffer(const char *lpszPath, int32_t nFormat = 0, int32_t nWidth = 0, int32_t nHeight = 0) override;
  void setPixelShader(KPixelShader *lpShader) override;
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override;
  void setPreviewImage(KImage *lpImage) override;
  bool isTouchscreen() override;
  void simulateTouchscreen(bool bSimulate) override;
  void forceWindowed() override;

  // Releases the device, the window and everything made for them.
  void cleanup();
  // The full-screen back-buffer format for the requested depth.
  D3DFORMAT chooseFullscreenFormat();
  // Picks the automatic depth-stencil format; false (and 0 bits) when none fits.
  bool findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits);
  // The default render and texture-stage states.
  void resetRenderStates();
  // The game picture of the back buffer, resampled to w x h.
  bool getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage);
  // Fits the game into the desktop (see render/KPictureLayout.h).
  void applyAspectCorrection(int32_t nDesktopWidth, int32_t nDesktopHeight, int32_t *lpWidth, int32_t *lpHeight);

  // The window the back end's graphics, batches and shaders draw through.
  static KWindowD3D9 *getCurrent() { return _lpCurrent; }
  IDirect3DDevice9 *getDevice() const { return _lpDevice; }

  // Test seams; production code leaves them at their defaults.
  static KWindowD3D9Seams _seams;

  // Native window state shared with the window procedure: handle, quit,
  // full-screen, own-window, pointer-over-frame and skip-focus-wait flags,
  // composition library and preview image.
  KWindowProcState _proc;

  HMODULE _hD3D9;               // "d3d9.dll"
  IDirect3D9 *_lpD3D;
  IDirect3DDevice9 *_lpDevice;
  bool _bDeviceLost;            // a reset is pending or running
  bool _bSceneBegun;            // a scene is open between frames
  HWND _hExistingWindow;        // useExistingWindow
  HACCEL _hAccelerators;
  KPictureLayout _layout;       // game size, actual size, offsets, scales, widescreen
  int32_t _nViewWidth;          // logical size of the current drawing target
  int32_t _nViewHeight;
  int32_t _nTargetWidth;        // pixel size of the current drawing target
  int32_t _nTargetHeight;
  int32_t _nRequestedDepth;
  int32_t _nActualDepth;
  int32_t _nDisplayFrequency;
  float _fMipMapBias;
  bool _bRestoreFullScreen;     // forceWindowed: back to full screen at the next flip
  int32_t _nMaxFrameRate;
  KFrameClock _frameClock;
  bool _bRenderingToTarget;     // set by the graphics around render targets
  float _fGamma;
  bool _bClip;                  // a clip rectangle is active
  uint32_t _nClearColor;        // ARGB
  wchar_t _szTitle[256];
  char _szAdapterName[257];
  int32_t _nMaxTextureWidth;
  int32_t _nMaxTextureHeight;
  uint32_t _nTextureMemory;     // bytes, at creation
  bool _bNonSquareTextures;
  bool _bTextureFormats[K_PROBED_FORMAT_COUNT];
  bool _bRenderTargetFormats[K_PROBED_FORMAT_COUNT];
  bool _bDisplayMouse;
  KPixelShader *_lpPixelShader;
  float _fBlitDepth;
  bool _b3dNoBlend;             // begin3d's no-blend flag, read by the graphics
  int32_t _nDeviceResets;       // device resets so far, for diagnostics

  // Shared by the whole back end.
  static D3DPRESENT_PARAMETERS _presentParams;
  static D3DFORMAT _desktopFormat;
  static KMatrix _worldView;    // the game's world view, read by the graphics
  static KWindowD3D9 *_lpCurrent;

private:
  bool createDevice();
  void logDeviceCaps();
  void fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed);
  void setPresentInterval();
  void setViewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void setPictureViewport();
  void applyWorldView(const KMatrix &projection, const KMatrix &view);
  // Full screen: keeps the pointer on the picture or the game size.
  void clipPointer();
  // The input layer's pointer transform onto the picture, or scale 1;
  // returns whether it changed.
  bool setPointerTransform(bool bOnPicture);
  // The device-loss order: release every device object, reset, re-create.
  void releaseDeviceObjects(bool bFull);
  void restoreDeviceObjects();
  HRESULT resetDevice();
  // Waits for a resettable device and resets it; false when the quit flag ended the wait.
  bool waitAndReset(const char *lpszCaller);
  // After a reset: default states, the whole back buffer cleared twice, the picture's viewport and world view.
  void clearAfterReset(D3DCOLOR color);
  void drawBars();
  void pumpWindowMessage(MSG *lpMsg);
};

#endif

#endif
