// Opening and closing a Direct3D window: library, window class and window,
// device with its formats and capabilities, first frames, requirements.
#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KGraphic.h"
#include "render/KInput.h"
#include "render/KTextBatchRelease.h"
#include "render/win32/KWindowDirect3D.h"

namespace {
const char *supported(bool bSupported) { return bSupported ? "supported" : "NOT supported"; }
}  // namespace

// The steps build on each other: fillPresentParams stores the desktop format, full screen replaces
// it with a chosen one, and the depth search then works against whichever format is final. A
// failed search returns before a device is made.
bool KWindowDirect3DBase::createDeviceAndBuffers(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  fillPresentParams(nWidth, nHeight, bWindowed);
  identifyAdapter();
  // A windowed device keeps the desktop format from fillPresentParams. This must stay ahead of the
  // depth search, which has to match the final back buffer format.
  if (!bWindowed) setBackBufferFormat(chooseFullscreenFormat());
  int32_t nDepthBits = 0, nStencilBits = 0;
  if ((_bDepthBuffer || _bStencilBuffer) && !findDepthStencilFormat(&nDepthBits, &nStencilBits)) {
    if (_bDepthBuffer) {
      KQEL::logMessage("%scouldn't find suitable depth buffer format for backbuffer format 0x%X, ERROR", _lpszPrefix,
                       (unsigned)getBackBufferFormat());
    }
    if (_bStencilBuffer) {
      KQEL::logMessage("%scouldn't find suitable stencil buffer format for backbuffer format 0x%X, ERROR",
                       _lpszPrefix, (unsigned)getBackBufferFormat());
    }
    return false;
  }
  if (!createDevice()) return false;

  // The depth is taken from the format really in use, so it can differ from the depth the caller
  // requested.
  _nActualDepth = getFormatDepth(getBackBufferFormat());
  if (!bWindowed) {
    KQEL::logMessage("%sswitched to fullscreen mode, %dx%dx%d", _lpszPrefix, (int)nWidth, (int)nHeight,
                     (int)_nActualDepth);
  }
  if (nDepthBits) KQEL::logMessage("%screated %d bits depth buffer", _lpszPrefix, (int)nDepthBits);
  if (nStencilBits) KQEL::logMessage("%screated %d bits stencil buffer", _lpszPrefix, (int)nStencilBits);
  logVertexProcessing();
  return true;
}

// Needs the device from createDeviceAndBuffers, because readDeviceCaps asks the device itself. A
// negative result ends the probe before the memory figure or the format tables are written.
bool KWindowDirect3DBase::probeCapabilities(uint64_t nDirectDrawMemory, uint64_t *lpMemoryFigure) {
  long hr = readDeviceCaps();
  if (hr < 0) {
    KQEL::logMessage("%sGetDeviceCaps returned 0x%X, ERROR", _lpszPrefix, (unsigned)hr);
    return false;
  }
  KQEL::logMessage("%snon-square textures are %s", _lpszPrefix, supported(_bNonSquareTextures));
  KQEL::logMessage("%sdisplay adapter supports %dx%d textures", _lpszPrefix, (int)_nMaxTextureWidth,
                   (int)_nMaxTextureHeight);
  *lpMemoryFigure = getVideoMemoryFigure(nDirectDrawMemory, _nTextureMemory);
  KQEL::logMessage("%s%llu bytes (%llu MB) of VRAM available", _lpszPrefix, (unsigned long long)*lpMemoryFigure,
                   (unsigned long long)bytesToMB(*lpMemoryFigure));
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    _bTextureFormats[i] = checkFormat(g_nProbedFormats[i], false);
    KQEL::logMessage("%s%s textures are %s", _lpszPrefix, g_lpszProbedFormatNames[i], supported(_bTextureFormats[i]));
  }
  // Render targets are asked for as such: a format may be a texture and not a target.
  for (int32_t i = 0; i < K_PROBED_FORMAT_COUNT; i++) {
    _bRenderTargetFormats[i] = checkFormat(g_nProbedFormats[i], true);
    KQEL::logMessage("%s%s render targets are %s", _lpszPrefix, g_lpszProbedFormatNames[i],
                     supported(_bRenderTargetFormats[i]));
  }
  return true;
}

// Runs with the game size, while the device has the back buffer size; the two differ when the
// layout places the picture inside a larger buffer. Only a failing viewport call makes it return
// false.
bool KWindowDirect3DBase::showFirstFrames(int32_t nWidth, int32_t nHeight) {
  resetRenderStates();
  _nViewWidth = _nTargetWidth = nWidth;
  _nViewHeight = _nTargetHeight = nHeight;
  _bRenderingToTarget = false;
  // Two rounds, because there is one back buffer besides the picture on screen: where the buffers
  // are flipped, a single round would leave one of them uncleared.
  for (int i = 0; i < 2; i++) {
    beginScene();
    clearTarget(0);
    endScene();
    present();
  }
  // The viewport is narrowed to the picture only after the clears. A Direct3D clear stays inside
  // the viewport, so the borders around the picture would otherwise be missed.
  long hr = setViewport(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
  if (hr < 0) {
    KQEL::logMessage("%sSetViewport returned 0x%X, ERROR", _lpszPrefix, (unsigned)hr);
    return false;
  }
  setWorldView(0, 0, 0, 1, false);
  return true;
}

void KWindowDirect3DBase::becomeCurrentWindow() {
  bool bCorrectedClip = clipPointerAtCreation();
  bindBackEnd();
  KInput::initialize(this);
  // The transform is set after KInput::initialize, since an initialization that resets the
  // mapping, as kInputInitialize does, would wipe an earlier one.
  if (bCorrectedClip || _bActualWindowedSize) setPointerTransform(true);
  setCurrentWindow(this);
  KGestureArea::setScreenSize();
}

// Runs after becomeCurrentWindow, as the render target test creates a real graphic and needs the
// back end bound to this window.
bool KWindowDirect3DBase::meetsRequirements(uint64_t nMemoryFigure) {
  if (!checkWindowRequirements(_lpszPrefix, _nMaxTextureWidth, _nMaxTextureHeight, _nMinTextureSize, nMemoryFigure,
                               _nMinVideoMemory)) {
    return false;
  }
  if (_nRequiredFeatures & K_WINDOW_FEATURE_RENDERTARGET) {
    KGraphic *lpGraphic = KQEL::createKGraphic();
    bool bTargets = lpGraphic && lpGraphic->makeRenderTarget(256, 256, true, true, false);
    // The trial graphic is deleted before its result is examined, so both outcomes free it;
    // deleting null does nothing.
    delete lpGraphic;
    KQEL::logMessage("%srender targets are %s", _lpszPrefix, supported(bTargets));
    if (!bTargets) {
      KQEL::logMessage("%sminimum requirement of render targets support not met, ERROR", _lpszPrefix);
      return false;
    }
  }
  return true;
}

// Each step that can fail goes through failGameWindow with the creation record from
// beginGameWindow. The native window must exist before the device, because the present parameters
// and CreateDevice take its handle.
bool KWindowDirect3DBase::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                       const char *lpszTitle, int32_t nIgnored) {
  uint64_t nDirectDrawMemory = KWindow::queryVideoMemory();
  KWindowCreation creation = beginGameWindow(nWidth, nHeight, bWindowed);
  if (!openLibrary()) return failGameWindow(creation);
  // The mode is passed by address, so the registration can change it; the steps below use the
  // value it leaves.
  if (!registerClassForMode(&bWindowed, &creation)) return failGameWindow(creation);

  _nRequestedDepth = _nActualDepth = nDepth;
  int32_t nBackBufferWidth, nBackBufferHeight;
  // From here two sizes are in play: the back buffer size goes to the window and the device, the
  // game size to the first frames.
  placeGamePicture(nWidth, nHeight, &nBackBufferWidth, &nBackBufferHeight);

  if (!openNativeWindow(nBackBufferWidth, nBackBufferHeight, bWindowed, lpszTitle)) return failGameWindow(creation);
  if (!createDeviceAndBuffers(nBackBufferWidth, nBackBufferHeight, bWindowed)) return failGameWindow(creation);
  uint64_t nMemoryFigure = 0;
  if (!probeCapabilities(nDirectDrawMemory, &nMemoryFigure)) return failGameWindow(creation);

  showGameWindow(nBackBufferWidth, nBackBufferHeight);
  if (!showFirstFrames(nWidth, nHeight)) return failGameWindow(creation);
  becomeCurrentWindow();
  if (!meetsRequirements(nMemoryFigure)) return failGameWindow(creation);
  finishGameWindow();
  beginScene();
  // The window is handed over with a scene open. toggleFullScreen and resizeGameWindow rely on
  // this flag to know whether a scene must be ended before a reset.
  _bSceneBegun = true;
  return true;
}

// Tears down in dependency order: the text batch and the device objects go while the device still
// exists, then the device, and the native window it presents to goes last.
void KWindowDirect3DBase::cleanup() {
  releaseSystemState();
  KInput::cleanup();
  kReleaseTextBatch();
  releaseDeviceObjects(true);
  releaseDevice();
  _bSceneBegun = false;
  closeNativeWindow();
  KQEL::logMessage("%scleaned up", _lpszPrefix);
}
