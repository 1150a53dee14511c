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

#include "render/d3d8/KClipViewport.h"
#include "render/win32/KWindowDirect3D.h"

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
class KWindowD3D : public KWindowDirect3D {
public:
  KWindowD3D(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindowD3D() override;  // clears both callbacks, cleans up, leaves the system tools

  int32_t getAvailVidMem() override;
  void setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) override;
  void beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) override;
  void endStencil() override;
  void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend = false) override;
  void set3dMatrix(int32_t nKind, KMatrix *lpMatrix) override;
  void set3dAmbientLight(float fR, float fG, float fB, float fA) override;
  void set3dLight(int32_t nIndex, KWindow3dLight *lpLight) override;
  void set3dMatColor(float fR, float fG, float fB, float fA) override;
  void end3d() override;
  void restoreState() override;
  void setPixelShader(KPixelShader *lpShader) override;
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override;
  void resetRenderStates() override;
  bool getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) override;
  // A clip rectangle that leaves nothing: every draw is skipped until the clip ends.
  bool isClipEmpty() const { return _bClip && _bClipEmpty; }

  // The window the back end's graphics, batches and shaders draw through.
  static KWindowD3D *getCurrent() { return _lpCurrent; }
  IDirect3DDevice8 *getDevice() const { return _lpDevice; }

  // The device's answer, or the test seam's while one is set.
  HRESULT testCooperativeLevel();

  // Test seams; production code leaves them at their defaults.
  static KWindowD3DSeams _seams;

  HMODULE _hD3D8;               // "d3d8.dll"
  IDirect3D8 *_lpD3D;
  IDirect3DDevice8 *_lpDevice;
  bool _bClipEmpty;             // the active clip covers no pixel

  static KWindowD3D *_lpCurrent;

protected:
  // The device's answers (see render/win32/KWindowDirect3D.h).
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
  long testResettable() override;
  long setViewport(int32_t x, int32_t y, int32_t w, int32_t h) override;
  bool beginScene() override;
  void endScene() override;
  void clearTarget(uint32_t nColor) override;
  void present() override;
  void sendTransforms(const KMatrix *lpProjection, const KMatrix *lpView, const KMatrix *lpWorld) override;

  // The device's steps of the frame's end (see render/KFrameEnd.h).
  void frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) override;
  void frameCheckRenderTargets() override;
  void frameResetBatches() override;
  // Finishes a pending reset first (the device-loss branch), presents, and
  // lets go of the device when a full-screen game went to the background.
  void framePresent() override;
  bool frameIsDeviceUsable() override;
  // Windowed without a cap, the display's rate.
  int32_t frameRateLimit() override;

private:
  // Swap effect and presentation interval for the mode and the frame-rate cap.
  void setSwapAndInterval();
  // A full-screen game sent to the background lets go of its device and minimises.
  void releaseInBackground();
};

#endif

#endif
