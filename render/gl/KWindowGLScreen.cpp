// The OpenGL window on the screen: full screen and back through the display
// settings, and resizing an adopted window.
#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KWindowGL.h"

// Returns false only when the display refuses the full-screen mode and the game goes on in a
// window. A call that changes nothing, or comes before the GL context exists, returns true with no
// work done. An adopted window is only ever asked for windowed mode, whatever the caller passes.
bool KWindowGL::toggleFullScreen(bool bFullScreen) {
  if (!_proc.bOwnWindow) bFullScreen = false;
  if (bFullScreen == _proc.bFullScreen || !_hGLRC) return true;
  int32_t nWidth = _layout.nGameWidth, nHeight = _layout.nGameHeight;
  int32_t nDesktopWidth = getDesktopWidth(), nDesktopHeight = getDesktopHeight();
  _proc.bFullScreen = bFullScreen;
  _nModeWidth = nWidth;
  _nModeHeight = nHeight;
  // The windowed size has to be settled here because the frame rectangle below is computed from
  // it. The full-screen branch settles its own size later and never uses that rectangle.
  if (!bFullScreen) {
    _layout.reset(nWidth, nHeight);
    applyAspectCorrection(nDesktopWidth, nDesktopHeight, &_nModeWidth, &_nModeHeight);
  }
  DWORD nStyle = bFullScreen ? WS_POPUP : (WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  RECT rc = {0, 0, _nModeWidth, _nModeHeight};
  // Grows the client size to the outer window size, so that caption and borders don't eat into the
  // picture. The left and top edges come out negative: the client area stays at 0, 0 and the frame
  // lies around it.
  AdjustWindowRect(&rc, nStyle, FALSE);
  // Read before the mode and window change, and put back once KInput is initialized again.
  int32_t nPointerX = KInput::getMouseX(), nPointerY = KInput::getMouseY();
  ClipCursor(nullptr);

  bool bResult = true;
  DEVMODEW mode;
  memset(&mode, 0, sizeof(mode));
  mode.dmSize = sizeof(mode);
  // Full screen keeps the depth and refresh rate in force now, so they are read before the display
  // is switched.
  EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
  if (bFullScreen) {
    _layout.reset(nWidth, nHeight);
    applyAspectCorrection(nDesktopWidth, nDesktopHeight, &_nModeWidth, &_nModeHeight);
    _nDepth = (int32_t)mode.dmBitsPerPel;
    _nDisplayFrequency = (int32_t)mode.dmDisplayFrequency;
    KQEL::logMessage("OpenGL: toggling display mode to fullscreen, %dx%dx%d", (int)_nModeWidth, (int)_nModeHeight,
                     (int)_nDepth);
    if (!switchDisplayMode()) {
      KQEL::logMessage("OpenGL: failed to switch to fullscreen, continuing in windowed mode");
      // The flag, layout and mode size were already set for full screen. They return to the plain
      // game size because the shared steps below run after a failure too.
      _proc.bFullScreen = false;
      _layout.reset(nWidth, nHeight);
      _nModeWidth = nWidth;
      _nModeHeight = nHeight;
      bResult = false;
    } else {
      KQEL::logMessage("OpenGL: toggled to fullscreen mode, %dx%dx%d", (int)_nModeWidth, (int)_nModeHeight,
                       (int)_nDepth);
      SetWindowLongPtrW(_proc.hWnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
      // SWP_FRAMECHANGED makes Windows apply the style set just above; without it the old caption
      // and borders could stay in the cached frame.
      SetWindowPos(_proc.hWnd, nullptr, 0, 0, _nModeWidth, _nModeHeight, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
      setPictureViewport();
      clipPointer();
    }
  } else {
    KQEL::logMessage("OpenGL: toggling to windowed mode");
    // A null mode brings back the desktop's registered settings, before the window is placed on
    // it.
    ChangeDisplaySettingsW(nullptr, 0);
    _nDepth = (int32_t)mode.dmBitsPerPel;
    placeWindowed(rc, nStyle);
    setPictureViewport();
  }

  _nViewWidth = nWidth;
  _nViewHeight = nHeight;
  _bRenderingToTarget = false;
  KGraphicGL::resetRenderState(this);
  _lpCurrent = this;
  KInput::initialize(this);
  bool bOnPicture = _proc.bFullScreen && clipsPointerToPicture(_layout, KInput::isPointerHidden());
  if (bOnPicture || _bActualWindowedSize) setPointerTransform(true);
  KInput::setMousePosition(nPointerX, nPointerY);
  setCurrentWindow(this);
  KGestureArea::setScreenSize();
  // glClear obeys the scissor rectangle, so the test must be off for the clear to reach the bars
  // around a corrected picture. Clearing and flipping twice covers both the front and the back
  // buffer.
  glDisable(GL_SCISSOR_TEST);
  for (int i = 0; i < 2; i++) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    flipBackBuffer(true, true);
  }
  if (_layout.bCorrected) {
    glScissor(_layout.nOffsetX, _layout.nOffsetY, _layout.nActualWidth, _layout.nActualHeight);
    glEnable(GL_SCISSOR_TEST);
  }
  sendSwapInterval();
  finishModeChange();
  return bResult;
}

void KWindowGL::resizeGameWindow(int32_t nWidth, int32_t nHeight) {
  if (_proc.bOwnWindow || !_hGLRC) return;
  // Refused before anything is changed, so the layout and view sizes stay those the target's
  // drawing began with.
  if (_bRenderingToTarget) {
    KQEL::logMessage("OpenGL: resizeGameWindow called while rendering to target, ERROR");
    return;
  }
  _layout.reset(nWidth, nHeight);
  _nModeWidth = _nViewWidth = nWidth;
  _nModeHeight = _nViewHeight = nHeight;
  KGraphicGL::resetRenderState(this);
  _lpCurrent = this;
  // The game now fills the client area: a scaled pointer would point elsewhere.
  setPointerTransform(false);
  KGestureArea::setScreenSize();
  setPictureViewport();
  setDefaultWorldView();
}
