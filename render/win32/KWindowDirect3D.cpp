// The Direct3D windows' shared state, world view, device order of a reset
// and device steps of the frame's end.
#include "render/win32/KWindowDirect3D.h"

#include <string.h>

#include "core/KQEL.h"
#include "render/KColor.h"
#include "render/win32/KDeviceWait.h"

// Static, so one matrix serves every Direct3D window; the last setWorldView or setWorldMatrix
// wins.
KMatrix KWindowDirect3DBase::_worldView;

KWindowDirect3DBase::KWindowDirect3DBase(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix)
    : KWindowWin32(bDepthBuffer, bStencilBuffer, lpszPrefix),
      _bDeviceLost(false),
      _bSceneBegun(false),
      _nViewWidth(0),
      _nViewHeight(0),
      _nTargetWidth(0),
      _nTargetHeight(0),
      _nRequestedDepth(-1),
      _nActualDepth(-1),
      _fMipMapBias(0),
      _nMaxFrameRate(0),
      _bRenderingToTarget(false),
      _bClip(false),
      _nClearColor(0),
      _nMaxTextureWidth(0),
      _nMaxTextureHeight(0),
      _nTextureMemory(0),
      _bNonSquareTextures(false),
      _lpPixelShader(nullptr),
      _fBlitDepth(0),
      _b3dNoBlend(false),
      _nDeviceResets(0) {
  _szAdapterName[0] = 0;
  memset(_bTextureFormats, 0, sizeof(_bTextureFormats));
  memset(_bRenderTargetFormats, 0, sizeof(_bRenderTargetFormats));
}

KTexelSupport KWindowDirect3DBase::getTexelSupport(bool bRenderTarget) const {
  KTexelSupport support;
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    support.bFormats[i] = bRenderTarget ? _bRenderTargetFormats[i] : _bTextureFormats[i];
  }
  return support;
}

void KWindowDirect3DBase::setMipMapBias(float fBias) { _fMipMapBias = fBias; }
int32_t KWindowDirect3DBase::getWindowDepth() { return _nActualDepth; }
int32_t KWindowDirect3DBase::getVidMem() { return (int32_t)bytesToKB(_nTextureMemory); }

void KWindowDirect3DBase::getAdapterName(char *lpszBuffer, int32_t nBufferSize) {
  if (!lpszBuffer || nBufferSize <= 0) return;
  // strncpy writes no terminator when the name fills the buffer. With a size of 8 and a longer
  // name it copies 8 characters, and the line below turns the last into the terminator, leaving 7.
  strncpy(lpszBuffer, _szAdapterName, (size_t)nBufferSize);
  lpszBuffer[nBufferSize - 1] = 0;
}

bool KWindowDirect3DBase::getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) {
  nWidth = _nMaxTextureWidth;
  nHeight = _nMaxTextureHeight;
  return true;
}

bool KWindowDirect3DBase::getRectangleTexCap() { return _bNonSquareTextures; }
void KWindowDirect3DBase::setClearColor(float fR, float fG, float fB, float fA) { _nClearColor = kPackColor(fR, fG, fB, fA); }
void KWindowDirect3DBase::setBlitDepth(float fDepth) { _fBlitDepth = fDepth; }

KViewSizes KWindowDirect3DBase::viewSizes() {
  KViewSizes sizes = {_layout.nGameWidth, _layout.nGameHeight, _nViewWidth, _nViewHeight};
  return sizes;
}

// Drops an active clip rectangle first, then stores the world view before looking for a device, so
// that _worldView is up to date even when nothing can be sent. The clear comes last and needs a
// device too.
void KWindowDirect3DBase::setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) {
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
  KWorldViewTransforms transforms = makeWorldView(viewSizes(), fTranslateX, fTranslateY, fAngle, fZoom);
  _worldView = transforms.worldView;
  if (!hasDevice()) return;
  KMatrix identity;
  sendTransforms(&transforms.projection, &transforms.view, &identity);
  if (bClear) clearTarget(_nClearColor);
}

void KWindowDirect3DBase::setWorldMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix) return;
  KWorldViewTransforms transforms = makeWorldViewFromMatrix(viewSizes(), *lpMatrix);
  _worldView = transforms.worldView;
  if (!hasDevice()) return;
  // Only the view is sent; the projection and world transforms on the device stay as they were.
  sendTransforms(nullptr, &transforms.view, nullptr);
}

// The projection is not stored: without a device the call has no effect, and the next setWorldView
// with a device sends its own projection over it.
void KWindowDirect3DBase::setProjectionMatrix(KMatrix *lpMatrix) {
  if (!lpMatrix || !hasDevice()) return;
  KMatrix projection = makeCallerProjection(*lpMatrix);
  sendTransforms(&projection, nullptr, nullptr);
}

void KWindowDirect3DBase::setPictureViewport() {
  setViewport(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
}

void KWindowDirect3DBase::clearAfterReset(uint32_t nColor) {
  resetRenderStates();
  int32_t nBackBufferWidth, nBackBufferHeight;
  getBackBufferSize(&nBackBufferWidth, &nBackBufferHeight);
  // A Direct3D clear is confined to the viewport, so it is opened to the whole back buffer first;
  // otherwise the bars around the picture would keep old content.
  setViewport(0, 0, nBackBufferWidth, nBackBufferHeight);
  // Each round clears and presents one buffer, so two rounds leave no stale picture in a pair of
  // flipping buffers.
  for (int i = 0; i < 2; i++) {
    beginScene();
    clearTarget(nColor);
    endScene();
    present();
  }
  setPictureViewport();
  setDefaultWorldView();
}

bool KWindowDirect3DBase::waitAndReset(const char *lpszCaller) {
  // A full-screen device stays lost while the window lacks the focus: wait
  // unless the game is quitting. The device then stays marked lost and the
  // next flip finishes the reset.
  if (!kWaitForDevice(this, _lpszPrefix, lpszCaller, "TestCooperativeLevel", [this]() { return testResettable(); })) {
    return false;
  }
  // The reset is waited for as well, since it can still fail after the test has passed. Here too a
  // quit ends the wait with false.
  return kWaitForDevice(this, _lpszPrefix, lpszCaller, "Reset", [this]() { return resetDevice(); });
}

void KWindowDirect3DBase::rebuildDevice(const char *lpszCaller, uint32_t nColor) {
  // Direct3D refuses a reset while resources in its default pool are alive, so the release comes
  // before it and the restore after it.
  releaseDeviceObjects(false);
  long hr = resetDevice();
  if (hr < 0) KQEL::logMessage("%sReset returned 0x%X for %s, ERROR", _lpszPrefix, (unsigned)hr, lpszCaller);
  _bDeviceLost = false;
  clearAfterReset(nColor);
  restoreDeviceObjects();
}

void KWindowDirect3DBase::setMaxFrameRate(int32_t nFps) {
  int32_t nOld = _nMaxFrameRate;
  _nMaxFrameRate = nFps;
  // Only a change of sign needs the device. Going from 60 to 75 just stores the number, while
  // going from 60 to -1 changes the present parameters, which take effect only through a reset.
  if ((nOld < 0) == (nFps < 0) || !hasDevice()) return;
  setPresentMode(_proc.bFullScreen);
  _bDeviceLost = true;
  // The open scene is closed before the reset and its flag dropped, so that the flag doesn't claim
  // a scene while the device is being rebuilt.
  if (_bSceneBegun) endScene();
  _bSceneBegun = false;
  rebuildDevice("setMaxFrameRate", 0xff000000);
  _bSceneBegun = true;
  beginScene();
}

bool KWindowDirect3DBase::frameHasDevice() { return hasDevice(); }

void KWindowDirect3DBase::frameClearClip() {
  if (_bClip) setClipRect(false, 0, 0, 0, 0);
}

bool KWindowDirect3DBase::frameIsSceneOpen() { return _bSceneBegun; }

void KWindowDirect3DBase::frameCloseScene() {
  endScene();
  _bSceneBegun = false;
}

// Closes the scene to change the viewport and opens it again, without touching _bSceneBegun, so
// frameIsSceneOpen answers the same before and after. frameEndBackBufferPixels must follow to
// bring back the picture's viewport and world view.
void KWindowDirect3DBase::frameBeginBackBufferPixels(int32_t *lpWidth, int32_t *lpHeight) {
  int32_t nBackBufferWidth, nBackBufferHeight;
  getBackBufferSize(&nBackBufferWidth, &nBackBufferHeight);
  endScene();
  setViewport(0, 0, nBackBufferWidth, nBackBufferHeight);
  beginScene();
  // The world transform is sent as identity so that no earlier one shifts what is drawn in
  // back-buffer pixels.
  KMatrix projection, view, identity;
  makeBackBufferPixelView(nBackBufferWidth, nBackBufferHeight, &projection, &view);
  sendTransforms(&projection, &view, &identity);
  *lpWidth = nBackBufferWidth;
  *lpHeight = nBackBufferHeight;
}

void KWindowDirect3DBase::frameEndBackBufferPixels() {
  endScene();
  setPictureViewport();
  beginScene();
  setDefaultWorldView();
}

bool KWindowDirect3DBase::frameOpenScene() {
  setPictureViewport();
  // A failure leaves _bSceneBegun alone, so after frameCloseScene it stays false and
  // frameIsSceneOpen goes on reporting no scene.
  if (!beginScene()) return false;
  _bSceneBegun = true;
  return true;
}
