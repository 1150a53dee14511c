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

#include "render/d3d9/KDirect3D9Calls.h"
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
// What it does as Direct3D 8 does is in KWindowDirect3D<KDirect3D9Calls>.
class KWindowD3D9 : public KWindowDirect3D<KDirect3D9Calls> {
public:
  KWindowD3D9(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindowD3D9() override;  // clears both callbacks, cleans up, leaves the system tools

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

  // The device's answer to TestCooperativeLevel.
  HRESULT testCooperativeLevel() { return _lpDevice->TestCooperativeLevel(); }
  // The scissor test clips: no clip leaves the device nothing to draw.
  bool isClipEmpty() const { return false; }

  // Test seams; production code leaves them at their defaults.
  static KWindowD3D9Seams _seams;

protected:
  // 0 when the device can be reset (or works), else the device's answer.
  long testResettable() override;

  // The device's steps of the frame's end (see render/KFrameEnd.h).
  void frameDrawSolidQuad(const KRectangle &rect, float fR, float fG, float fB, float fA) override;
  void frameCheckRenderTargets() override;
  void frameResetBatches() override;
  // Finishes a pending reset first (the device-loss branch).
  void framePresent() override;
  void finishDeviceWork() override;
  bool frameIsDeviceUsable() override;
  int32_t frameRateLimit() override;
};

#endif

#endif
