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
#include "render/d3d8/KDirect3D8Calls.h"
#include "render/win32/KWindowDirect3D.h"

// The header leaves the Direct3D 8 headers out, so that it may stand beside
// another back end's: render/d3d8/KD3D8.h brings them.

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
// What it does as Direct3D 9 does is in KWindowDirect3D<KDirect3D8Calls>.
class KWindowD3D : public KWindowDirect3D<KDirect3D8Calls> {
public:
  KWindowD3D(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindowD3D() override;  // clears both callbacks, cleans up, leaves the system tools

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

  // The device's answer, or the test seam's while one is set.
  HRESULT testCooperativeLevel();

  // Test seams; production code leaves them at their defaults.
  static KWindowD3DSeams _seams;

  bool _bClipEmpty;             // the active clip covers no pixel

protected:
  // 0 when the device can be reset (or works), else the device's answer.
  long testResettable() override;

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
  // A full-screen game sent to the background lets go of its device and minimises.
  void releaseInBackground();
};

#endif

#endif
