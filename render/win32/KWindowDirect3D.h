#ifndef KWINDOWDIRECT3D_H
#define KWINDOWDIRECT3D_H

// What the Direct3D 9 and Direct3D 8 windows do the same. KWindowDirect3DBase
// holds the steps that make no device call: creation in its steps with the
// requirement checks, the device order of a reset (release, reset, clear,
// restore) for mode changes, the frame-rate switch and device loss, the world
// view, and the device steps of the frame's end. KWindowDirect3D<Calls>
// answers its device calls once for both versions, as the graphic does (see
// render/KGraphicDirect3D.h): the library, the present parameters, the device
// with its capabilities and the reset order, in the version's types that
// Calls brings (see render/d3d9/KDirect3D9Calls.h). This header includes no
// Direct3D header, so that both back ends may stand beside each other; the
// template's members are in render/win32/KWindowDirect3DDevice.h, which a back
// end includes after its own Direct3D header.

#include <stdint.h>

#include "render/KTexels.h"
#include "render/KWindowCaps.h"
#include "render/KWorldView.h"
#include "render/win32/KWindowWin32.h"

class KWindowDirect3DBase : public KWindowWin32 {
public:
  KWindowDirect3DBase(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix);

  void setMipMapBias(float fBias) override;
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                        const char *lpszTitle = _VAXEL_DEFAULT_TITLE, int32_t nIgnored = 0) override;
  bool toggleFullScreen(bool bFullScreen) override;
  void resizeGameWindow(int32_t nWidth, int32_t nHeight) override;
  int32_t getWindowDepth() override;
  int32_t getVidMem() override;
  void getAdapterName(char *lpszBuffer, int32_t nBufferSize) override;
  bool getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) override;
  bool getRectangleTexCap() override;
  void setMaxFrameRate(int32_t nFps) override;
  void setClearColor(float fR, float fG, float fB, float fA) override;
  void setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) override;
  void setProjectionMatrix(KMatrix *lpMatrix) override;
  void setWorldMatrix(KMatrix *lpMatrix) override;
  void setBlitDepth(float fDepth) override;

  void cleanup() override;
  // The default render and texture-stage states.
  virtual void resetRenderStates() = 0;
  // The probed formats the device takes for textures or for render targets.
  KTexelSupport getTexelSupport(bool bRenderTarget) const;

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

  static KMatrix _worldView;    // the game's world view, read by the graphics

protected:
  // The device's answers, in the back end's own interfaces.
  virtual bool hasDevice() = 0;
  virtual bool openLibrary() = 0;  // false, with its line, on failure
  // The present parameters of a w x h back buffer in the desktop's format,
  // and the adapter's name and driver logged.
  virtual void fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) = 0;
  virtual void identifyAdapter() = 0;
  // The present parameters for a mode: windowed flag, swap effect and
  // presentation interval, back-buffer format.
  virtual void setPresentMode(bool bFullScreen) = 0;
  virtual int32_t chooseFullscreenFormat() = 0;
  // Picks the automatic depth-stencil format; false (and 0 bits) when none fits.
  virtual bool findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) = 0;
  virtual bool createDevice() = 0;  // with the software retry; false, with its line
  virtual void logVertexProcessing() = 0;
  // Texture size, non-square textures and texture memory into the fields;
  // the device's answer, negative on failure.
  virtual long readDeviceCaps() = 0;
  virtual bool checkFormat(int32_t nFormat, bool bRenderTarget) = 0;
  virtual int32_t getBackBufferFormat() = 0;
  virtual void setBackBufferFormat(int32_t nFormat) = 0;
  virtual void getBackBufferSize(int32_t *lpWidth, int32_t *lpHeight) = 0;
  virtual void setBackBufferSize(int32_t nWidth, int32_t nHeight) = 0;
  // Binds the graphics and batches to this window's device and makes it
  // the back end's current window.
  virtual void bindBackEnd() = 0;
  // Shaders, batch buffers and graphics (render targets, or everything),
  // in the back end's order, and back after a reset.
  virtual void releaseDeviceObjects(bool bFull) = 0;
  virtual void restoreDeviceObjects() = 0;
  // The device, the Direct3D object and the library.
  virtual void releaseDevice() = 0;
  virtual long resetDevice() = 0;
  // 0 when the device can be reset (or works), else the device's answer.
  virtual long testResettable() = 0;
  virtual long setViewport(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  virtual bool beginScene() = 0;
  virtual void endScene() = 0;
  virtual void clearTarget(uint32_t nColor) = 0;
  virtual void present() = 0;
  // The projection, view and world transforms that are given.
  virtual void sendTransforms(const KMatrix *lpProjection, const KMatrix *lpView, const KMatrix *lpWorld) = 0;

  // After a reset: default states, the whole back buffer cleared twice, the picture's viewport and world view.
  void clearAfterReset(uint32_t nColor);
  // Waits for a resettable device and resets it; false when the quit flag ended the wait.
  bool waitAndReset(const char *lpszCaller);
  // Releases, resets once (a failure is logged for lpszCaller), clears and restores.
  void rebuildDevice(const char *lpszCaller, uint32_t nColor);
  void setPictureViewport();
  KViewSizes viewSizes();

  // The device's steps of the frame's end (see render/KFrameEnd.h).
  bool frameHasDevice() override;
  void frameClearClip() override;
  bool frameIsSceneOpen() override;
  void frameCloseScene() override;
  void frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) override;
  void frameEndBackBufferPixels() override;
  bool frameOpenScene() override;

private:
  // The steps of createGameWindow, in order.
  bool createDeviceAndBuffers(int32_t nWidth, int32_t nHeight, bool bWindowed);
  bool probeCapabilities(uint64_t nDirectDrawMemory, uint64_t *lpMemoryFigure);
  bool showFirstFrames(int32_t nWidth, int32_t nHeight);
  void becomeCurrentWindow();
  bool meetsRequirements(uint64_t nMemoryFigure);
};

template <class Calls>
class KWindowDirect3D : public KWindowDirect3DBase {
public:
  typedef typename Calls::Window Window;  // the back end's own class
  typedef typename Calls::Graphic Graphic;
  typedef typename Calls::Batch Batch;
  typedef typename Calls::Direct3D Direct3D;
  typedef typename Calls::Device Device;
  typedef typename Calls::PresentParams PresentParams;

  KWindowDirect3D(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix);

  int32_t getAvailVidMem() override;

  // The window the back end's graphics, batches and shaders draw through.
  static Window *getCurrent() { return _lpCurrent; }
  Device *getDevice() const { return _lpDevice; }

  HMODULE _hLibrary;  // the version's library, "d3d9.dll" or "d3d8.dll"
  Direct3D *_lpD3D;
  Device *_lpDevice;

  // Shared by the whole back end: the one set of present parameters of the
  // device, kept for every reset (mode changes and the frame-rate switch edit
  // it in place), and the desktop's format at creation, the windowed back
  // buffer's.
  static PresentParams _presentParams;
  static int32_t _nDesktopFormat;
  static Window *_lpCurrent;

protected:
  // The device's answers (see KWindowDirect3DBase).
  bool hasDevice() override;
  bool openLibrary() override;
  void fillPresentParams(int32_t nWidth, int32_t nHeight, bool bWindowed) override;
  void identifyAdapter() override;
  void setPresentMode(bool bFullScreen) override;
  int32_t chooseFullscreenFormat() override;
  bool findDepthStencilFormat(int32_t *lpDepthBits, int32_t *lpStencilBits) override;
  bool createDevice() override;
  void logVertexProcessing() override;
  long readDeviceCaps() override;
  bool checkFormat(int32_t nFormat, bool bRenderTarget) override;
  int32_t getBackBufferFormat() override;
  void setBackBufferFormat(int32_t nFormat) override;
  void getBackBufferSize(int32_t *lpWidth, int32_t *lpHeight) override;
  void setBackBufferSize(int32_t nWidth, int32_t nHeight) override;
  void bindBackEnd() override;
  void releaseDeviceObjects(bool bFull) override;
  void restoreDeviceObjects() override;
  void releaseDevice() override;
  long resetDevice() override;
  long setViewport(int32_t x, int32_t y, int32_t w, int32_t h) override;
  bool beginScene() override;
  void endScene() override;
  void clearTarget(uint32_t nColor) override;
  void present() override;
  void sendTransforms(const KMatrix *lpProjection, const KMatrix *lpView, const KMatrix *lpWorld) override;
};

#endif
