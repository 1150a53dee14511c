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

#include "render/win32/KWindowDirect3D.h"

// Ways to make creation fail on purpose, for tests of the failure paths.
class KWindowD3D9;
struct KWindowD3D9Seams {
  const wchar_t *lpszLibrary;      // the Direct3D 9 library to load, "d3d9.dll"
  int32_t nCreateDeviceFailures;   // CreateDevice calls to fail before asking the device
  void (*lpBeforePresent)(KWindowD3D9 *lpWindow);  // sees each finished frame before the flip presents it
};

// The default back end's window: the native window, the Direct3D 9 device
// and the state the graphic, batch and shader code of the back end read.
class KWindowD3D9 : public KWindowDirect3D {
public:
  KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindowD3D9() override;  // clears both callbacks, cleans up, leaves the system tools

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

  // The window the back end's graphics, batches and shaders draw through.
  static KWindowD3D9 *getCurrent() { return _lpCurrent; }
  IDirect3DDevice9 *getDevice() const { return _lpDevice; }
  // The device's answer to TestCooperativeLevel.
  HRESULT testCooperativeLevel() { return _lpDevice->TestCooperativeLevel(); }
  // The scissor test clips: no clip leaves the device nothing to draw.
  bool isClipEmpty() const { return false; }

  // Test seams; production code leaves them at their defaults.
  static KWindowD3D9Seams _seams;

  HMODULE _hD3D9;               // "d3d9.dll"
  IDirect3D9 *_lpD3D;
  IDirect3DDevice9 *_lpDevice;

  // Shared by the whole back end.
  static D3DPRESENT_PARAMETERS _presentParams;
  static D3DFORMAT _desktopFormat;
  static KWindowD3D9 *_lpCurrent;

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
  // Finishes a pending reset first (the device-loss branch).
  void framePresent() override;
  bool frameIsDeviceUsable() override;
  int32_t frameRateLimit() override;
};

#endif

#endif
