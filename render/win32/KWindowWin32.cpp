/*
 * Runs the system side of a game window, from creation through the frame loop to clean-up, while a
 * derived back end supplies the device. Creation goes from beginGameWindow through the class, the
 * picture's layout and the native window to finishGameWindow, and failGameWindow undoes it at a
 * failed step. The state in _proc is shared with the window procedure, so flags set by messages
 * steer the later frame steps. The layout maps the game's size onto the actual picture and drives
 * both pointer clip and pointer transform. An adopted host window takes shorter paths throughout,
 * told apart by bOwnWindow.
 */
#include "render/win32/KWindowWin32.h"

#include <string.h>

#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KHttpPoll.h"
#include "render/KInput.h"
#include "render/KPictureSave.h"
#include "render/KWindowCaps.h"

namespace {

typedef BOOL(WINAPI *ChangeWindowMessageFilterExFunction)(HWND, UINT, DWORD, void *);

const WORD kIconResource = 160;
const WORD kAcceleratorCommand = 1024;  // no handler acts on it: the keys do nothing

// The windowed style matches the one checkWindowedMode measures with; if the two differ, its
// answer no longer fits the window made here.
DWORD windowStyle(bool bFullScreen) {
  return bFullScreen ? WS_POPUP : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
}

}  // namespace

KWindowWin32::KWindowWin32(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix)
    : KWindow(bDepthBuffer, bStencilBuffer),
      _lpszPrefix(lpszPrefix),
      _hExistingWindow(nullptr),
      _hAccelerators(nullptr),
      _nDisplayFrequency(60) {
  _proc.reset(this, lpszPrefix);
  _szTitle[0] = 0;
}

// Full screen answers with the stored rate. Windowed asks the system for the current mode and
// falls back on the stored rate, 60 until placeGamePicture first replaces it.
int32_t KWindowWin32::getDesktopDisplayFrequency() {
  if (_proc.bFullScreen) return _nDisplayFrequency;
  DEVMODEW mode;
  memset(&mode, 0, sizeof(mode));
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return _nDisplayFrequency;
  return (int32_t)mode.dmDisplayFrequency;
}

// Only remembered here: registerClassForMode and openNativeWindow act on it at the next creation,
// so a window already open is not affected.
void KWindowWin32::useExistingWindow(K_WNDHANDLE hWnd) { _hExistingWindow = (HWND)hWnd; }

// Without a window the title is dropped, not kept for later; openNativeWindow takes its own.
void KWindowWin32::setTitle(const char *lpszTitle) {
  if (!_proc.hWnd) return;
  kTitleToWide(lpszTitle, _szTitle);
  SetWindowTextW(_proc.hWnd, _szTitle);
}

void KWindowWin32::setGamma(float fGamma) { _fGamma = fGamma; }
bool KWindowWin32::isQuit() { return _proc.bQuit; }
void KWindowWin32::setQuit(bool bQuit) { _proc.bQuit = bQuit; }
bool KWindowWin32::hasFocus() { return _proc.hWnd && GetForegroundWindow() == _proc.hWnd; }
K_WNDHANDLE KWindowWin32::getWindowHandle() { return (K_WNDHANDLE)_proc.hWnd; }
bool KWindowWin32::isWidescreenAvailable() { return _layout.bWidescreen; }

void KWindowWin32::minimize() {
  if (_proc.hWnd) ShowWindow(_proc.hWnd, SW_MINIMIZE);
}

void KWindowWin32::restore() {
  if (_proc.hWnd) ShowWindow(_proc.hWnd, SW_SHOWNORMAL);
}

int32_t KWindowWin32::getWindowWidth() { return _layout.nGameWidth; }
int32_t KWindowWin32::getWindowHeight() { return _layout.nGameHeight; }
int32_t KWindowWin32::getActualWindowWidth() { return _layout.nActualWidth; }
int32_t KWindowWin32::getActualWindowHeight() { return _layout.nActualHeight; }
void KWindowWin32::resetFrameTime() { _frameClock.reset(); }
double KWindowWin32::getFrameTime() { return _frameClock.getFrameTime(); }

// A key found in the accelerator table ends here as a command and is never dispatched as a key
// press. That keeps F10 from opening the window menu through the default handling.
void KWindowWin32::pumpWindowMessage(MSG *lpMsg) {
  if (_hAccelerators && TranslateAcceleratorW(_proc.hWnd, _hAccelerators, lpMsg)) return;
  TranslateMessage(lpMsg);
  DispatchMessageW(lpMsg);
}

// The window is checked before each message because handling one may close it. Only this window's
// messages are taken, and the HTTP poll runs once per call even when there is no window.
void KWindowWin32::processEvents() {
  MSG msg;
  while (_proc.hWnd && PeekMessageW(&msg, _proc.hWnd, 0, 0, PM_REMOVE)) pumpWindowMessage(&msg);
  kPollHttpRequests(this);
}

void KWindowWin32::flipBackBuffer(bool bWaitForFocus, bool bProcessEvents) {
  char szOperation[32];
  snprintf(szOperation, sizeof(szOperation), "%sflip", _lpszPrefix);
  if (refuseOffThread(szOperation)) return;
  // What graphics deleted on other threads let go of since the last flip.
  releaseQueued();
  endFrame(bWaitForFocus, bProcessEvents);
}

void KWindowWin32::frameSetDefaultWorldView() { setDefaultWorldView(); }
qelNativeCallBak KWindowWin32::frameEventHandler() { return _lpQELCallBack; }
bool KWindowWin32::frameCanDrawCursor() { return canDisplayMouse(); }
void KWindowWin32::frameDrawSoftwareCursor() { KInput::drawSoftwareCursor(); }
void KWindowWin32::frameProcessEvents() { processEvents(); }

// The skip flag is used up by the first call that sees it, so one deactivation spares one wait. An
// adopted window never waits and leaves the flag as it is.
bool KWindowWin32::frameWaitsForFocus() {
  if (!_proc.bOwnWindow) return false;
  if (!_proc.bSkipFocusWait) return true;
  _proc.bSkipFocusWait = false;
  return false;
}

// Not the plain opposite of hasFocus: without a window both are false.
bool KWindowWin32::frameIsInBackground() { return _proc.hWnd && GetForegroundWindow() != _proc.hWnd; }
bool KWindowWin32::frameIsQuitting() { return _proc.bQuit; }

// Blocks until a message comes for any window of this thread, unlike processEvents, which takes
// only the game window's and does not wait.
bool KWindowWin32::frameWaitForMessage() {
  MSG msg;
  // 0 is the queue's end, -1 a failed wait: neither is a message.
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
  pumpWindowMessage(&msg);
  return true;
}

void KWindowWin32::frameClipPointer() {
  if (!_proc.bFullScreen) return;
  short x, y;
  // The position is read before the clip and the transform change, since both can alter what the
  // pointer's place means to the game. It is written back only when the transform really changed.
  KInput::getMousePosition(false, x, y);
  clipPointer();
  if (setPointerTransform(clipsPointerToPicture(_layout, KInput::isPointerHidden()))) KInput::setMousePosition(x, y);
}

bool KWindowWin32::frameSimulatesTouch() { return _proc.bTouchSimulation; }
void KWindowWin32::frameRestoreFullScreen() { toggleFullScreen(true); }

void KWindowWin32::displayMouse(bool bDisplay) { _bDisplayMouse = bDisplay; }
bool KWindowWin32::isDisplayingMouse() { return _bDisplayMouse; }
bool KWindowWin32::canDisplayMouse() { return !_proc.bPointerOverFrame && hasFocus(); }
bool KWindowWin32::isTouchscreen() { return _proc.bTouchSimulation; }

void KWindowWin32::simulateTouchscreen(bool bSimulate) {
  _proc.bTouchSimulation = bSimulate;
  KInput::setTouchSimulation(bSimulate);
}

void KWindowWin32::forceWindowed() {
  // A window already windowed returns before the restore mark is set, so it is not sent to full
  // screen later on this call's account.
  if (!_proc.bFullScreen) return;
  toggleFullScreen(false);
  // The presents that cleared the new back buffers may still be running on
  // the driver's own thread; a box window shown meanwhile can deadlock the
  // system's window code with them (seen under Wine, where the box then
  // never shows). The box comes after the device's work.
  finishDeviceWork();
  _bRestoreFullScreen = true;
}

void KWindowWin32::applyAspectCorrection(int32_t nDesktopWidth, int32_t nDesktopHeight, int32_t *lpWidth,
                                         int32_t *lpHeight) {
  KAspectRequest request = {_proc.bFullScreen, _bFixedAspectRatio, _bActualWindowedSize, _nActualWindowedWidth,
                            _nActualWindowedHeight};
  ::applyAspectCorrection(_lpszPrefix, &_layout, request, nDesktopWidth, nDesktopHeight, lpWidth, lpHeight);
}

void KWindowWin32::clipPointer() {
  KPointerClip clip = getPointerClip(_layout, KInput::isPointerHidden());
  // The clip's right and bottom are the last pixels inside, while the system's rectangle ends one
  // past them: 0 to 799 becomes 0 to 800.
  RECT rc = {clip.nLeft, clip.nTop, clip.nRight + 1, clip.nBottom + 1};
  ClipCursor(&rc);
}

bool KWindowWin32::setPointerTransform(bool bOnPicture) {
  // An empty picture would divide by zero below, so it gets the plain scale. Otherwise an 800x600
  // game shown at 1600x1200 gets a factor of 0.5 on both axes, counted from the picture's offset.
  if (!bOnPicture || _layout.nActualWidth <= 0 || _layout.nActualHeight <= 0) return KInput::setMouseScale(1.0f);
  return KInput::setMouseTransform(_layout.nOffsetX, _layout.nOffsetY,
                                   (float)_layout.nGameWidth / (float)_layout.nActualWidth,
                                   (float)_layout.nGameHeight / (float)_layout.nActualHeight);
}

KWindowWin32::KWindowCreation KWindowWin32::beginGameWindow(int32_t nWidth, int32_t nHeight, bool bWindowed) {
  // The quit flag is copied before the clean-up, so that failGameWindow can put back the value
  // from before this creation.
  KWindowCreation creation = {_proc.bQuit, false};
  KImage *lpPreview = _proc.lpPreviewImage;
  // Taken out of the state during the clean-up, because releaseSystemState deletes whatever
  // preview it finds there.
  _proc.lpPreviewImage = nullptr;
  cleanup();
  _proc.lpPreviewImage = lpPreview;
  KQEL::logMessage("%screating %dx%d game window (%s mode)", _lpszPrefix, (int)nWidth, (int)nHeight,
                   bWindowed ? "windowed" : "fullscreen");
  return creation;
}

bool KWindowWin32::registerClassForMode(bool *lpWindowed, KWindowCreation *lpCreation) {
  if (_hExistingWindow) *lpWindowed = true;
  if (!registerWindowClass(&lpCreation->bRegistered)) return false;
  _proc.bFullScreen = !*lpWindowed;
  return true;
}

bool KWindowWin32::registerWindowClass(bool *lpRegistered) {
  *lpRegistered = false;
  if (_hExistingWindow) return true;
  if (!registerNamedClass(KQEL::getWindowClassName())) {
    KQEL::logMessage("%sRegisterClassEx ERROR", _lpszPrefix);
    return false;
  }
  *lpRegistered = true;
  return true;
}

bool KWindowWin32::registerNamedClass(const wchar_t *lpszClass) {
  HINSTANCE hInstance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc;
  memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  // A name can be registered only once per module, so the earlier class goes first. That works
  // only when no window of the class is left, which is why beginGameWindow cleans up before. The
  // query fills wc, hence the second clearing.
  if (GetClassInfoExW(hInstance, lpszClass, &wc)) UnregisterClassW(lpszClass, hInstance);
  memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  // Without this style the window gets no double-click messages.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = kWindowProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(kIconResource));
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszClassName = lpszClass;
  return RegisterClassExW(&wc) != 0;
}

void KWindowWin32::unregisterWindowClass() {
  UnregisterClassW(KQEL::getWindowClassName(), GetModuleHandleW(nullptr));
}

bool KWindowWin32::failGameWindow(const KWindowCreation &creation) {
  // The window must be gone before its class can be unregistered. The quit flag comes last, so
  // that nothing the clean-up does to it stays.
  cleanup();
  if (creation.bRegistered) unregisterWindowClass();
  _proc.bQuit = creation.bQuit;
  return false;
}

bool KWindowWin32::openNativeWindow(int32_t nClientWidth, int32_t nClientHeight, bool bWindowed,
                                    const char *lpszTitle) {
  DWORD nStyle = _hExistingWindow ? (DWORD)GetWindowLongPtrW(_hExistingWindow, GWL_STYLE) : windowStyle(!bWindowed);
  RECT rc = {0, 0, nClientWidth, nClientHeight};
  // Turns the client size into the outer size that CreateWindowExW expects. A full-screen popup
  // has no frame, so its size stays the same; an adopted window keeps its own size and the result
  // goes unused.
  AdjustWindowRect(&rc, nStyle, FALSE);

  ACCEL accelerators[5] = {
      {FALT | FVIRTKEY, VK_RETURN, kAcceleratorCommand},
      {FVIRTKEY, VK_F10, kAcceleratorCommand},
      {FCONTROL | FVIRTKEY, VK_F10, kAcceleratorCommand},
      {FSHIFT | FVIRTKEY, VK_F10, kAcceleratorCommand},
      {FCONTROL | FSHIFT | FVIRTKEY, VK_F10, kAcceleratorCommand},
  };
  _hAccelerators = CreateAcceleratorTableW(accelerators, 5);
  kTitleToWide(lpszTitle, _szTitle);

  if (_hExistingWindow) {
    // The host's class has its own procedure, so this one must be put in its place; a window of
    // the game's class already has it.
    kAttachWindowProc(&_proc, _hExistingWindow, true);
    _proc.bOwnWindow = false;
    return true;
  }
  int32_t nWindowWidth = rc.right - rc.left, nWindowHeight = rc.bottom - rc.top;
  HWND hWnd = CreateWindowExW(0, KQEL::getWindowClassName(), _szTitle, nStyle,
                              (getDesktopWidth() - nWindowWidth) / 2, (getDesktopHeight() - nWindowHeight) / 2,
                              nWindowWidth, nWindowHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hWnd) {
    KQEL::logMessage("%sCreateWindowEx ERROR", _lpszPrefix);
    return false;
  }
  // Messages sent while CreateWindowExW runs reach the procedure before this state is attached.
  kAttachWindowProc(&_proc, hWnd, false);
  _proc.bOwnWindow = true;
  return true;
}

void KWindowWin32::placeGamePicture(int32_t nWidth, int32_t nHeight, int32_t *lpBackBufferWidth,
                                    int32_t *lpBackBufferHeight) {
  // The full-screen flag must be set by now, as both the aspect correction and the refresh rate
  // depend on it. The layout starts as the plain game size, and the correction may then change it
  // and the back buffer's size.
  _layout.reset(nWidth, nHeight);
  *lpBackBufferWidth = nWidth;
  *lpBackBufferHeight = nHeight;
  applyAspectCorrection(getDesktopWidth(), getDesktopHeight(), lpBackBufferWidth, lpBackBufferHeight);
  _nDisplayFrequency = getDesktopDisplayFrequency();
}

void KWindowWin32::showNativeWindow() {
  ShowWindow(_proc.hWnd, SW_SHOWNORMAL);
  UpdateWindow(_proc.hWnd);
  SetFocus(_proc.hWnd);
  if (!_proc.bOwnWindow) return;
  _proc.hDwmapi = LoadLibraryW(L"dwmapi.dll");
  // Looked up at run time, so the game also starts on systems whose user32 lacks the function. The
  // filter matters when the game runs with higher rights than the task bar, whose messages would
  // otherwise be blocked.
  ChangeWindowMessageFilterExFunction lpFilter = (ChangeWindowMessageFilterExFunction)(void *)GetProcAddress(
      GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx");
  if (lpFilter) {
    lpFilter(_proc.hWnd, WM_DWMSENDICONICLIVEPREVIEWBITMAP, MSGFLT_ALLOW, nullptr);
    lpFilter(_proc.hWnd, WM_DWMSENDICONICTHUMBNAIL, MSGFLT_ALLOW, nullptr);
  }
}

void KWindowWin32::showGameWindow(int32_t nWidth, int32_t nHeight) {
  if (_proc.bFullScreen) SetWindowPos(_proc.hWnd, nullptr, 0, 0, nWidth, nHeight, SWP_NOZORDER | SWP_NOREDRAW);
  showNativeWindow();
}

bool KWindowWin32::clipPointerAtCreation() {
  // Drops a clip left over from before, which a windowed game would otherwise keep.
  ClipCursor(nullptr);
  if (!_proc.bFullScreen) return false;
  bool bOnPicture = clipsPointerToPicture(_layout, KInput::isPointerHidden());
  clipPointer();
  return bOnPicture;
}

void KWindowWin32::finishGameWindow() {
  if (_proc.lpPreviewImage && _proc.bOwnWindow && _proc.hDwmapi && _proc.bFullScreen) {
    kSetIconicAttributes(&_proc, true);
  }
  KQEL::logMessage("%sgame window successfully created, actual size is %dx%d", _lpszPrefix,
                   (int)_layout.nActualWidth, (int)_layout.nActualHeight);
  resetFrameTime();
  processEvents();
}

// Centres the outer rectangle, frame included: 806x629 on a 1920x1080 desktop lands at 557, 225.
void KWindowWin32::placeWindowed(const RECT &outer, DWORD nStyle) {
  SetWindowLongPtrW(_proc.hWnd, GWL_STYLE, nStyle);
  int32_t nWindowWidth = outer.right - outer.left, nWindowHeight = outer.bottom - outer.top;
  // A style set on an existing window shows in its frame only after SWP_FRAMECHANGED, so this
  // follows the style change. HWND_NOTOPMOST takes away any topmost place.
  SetWindowPos(_proc.hWnd, HWND_NOTOPMOST, (getDesktopWidth() - nWindowWidth) / 2,
               (getDesktopHeight() - nWindowHeight) / 2, nWindowWidth, nWindowHeight,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  SetForegroundWindow(_proc.hWnd);
  ShowWindow(_proc.hWnd, SW_SHOWNORMAL);
  UpdateWindow(_proc.hWnd);
  SetFocus(_proc.hWnd);
}

void KWindowWin32::finishModeChange() {
  if (_proc.bPointerOverFrame) {
    if (KInput::isPointerHidden()) {
      // The system keeps a show count and hides the pointer only below zero, so one call may not
      // be enough: from 1 it takes two.
      while (ShowCursor(FALSE) >= 0) {
      }
    }
    _proc.bPointerOverFrame = false;
  }
  if (_proc.lpPreviewImage && _proc.bOwnWindow) kSetIconicAttributes(&_proc, _proc.bFullScreen);
  resetFrameTime();
  processEvents();
}

void KWindowWin32::releaseSystemState() {
  ClipCursor(nullptr);
  delete _proc.lpPreviewImage;
  _proc.lpPreviewImage = nullptr;
  if (_proc.hDwmapi) FreeLibrary(_proc.hDwmapi);
  // Nulled so that a later setPreviewImage does not use the freed library.
  _proc.hDwmapi = nullptr;
}

void KWindowWin32::closeNativeWindow() {
  if (_hAccelerators) DestroyAcceleratorTable(_hAccelerators);
  _hAccelerators = nullptr;
  HWND hWnd = _proc.hWnd;
  // The handle may outlive its window, for instance when a host has destroyed it; then there is
  // nothing to detach or destroy.
  if (hWnd && IsWindow(hWnd)) {
    // Detached before destruction, so the messages DestroyWindow sends no longer reach the state.
    kDetachWindowProc(&_proc);
    if (_proc.bOwnWindow) {
      DestroyWindow(hWnd);
      MSG msg;
      // Removes a pending WM_QUIT, which would otherwise end the next window's frameWaitForMessage
      // at once.
      PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
  }
  _proc.hWnd = nullptr;
  _proc.bOwnWindow = false;
}

bool KWindowWin32::saveBackBuffer(const char *lpszPath, int32_t nFormat, int32_t nWidth, int32_t nHeight) {
  // Each zero is filled in separately: 400x0 in an 800x600 game saves 400x600. Negative sizes stay
  // and are refused below.
  if (nWidth == 0) nWidth = _layout.nGameWidth;
  if (nHeight == 0) nHeight = _layout.nGameHeight;
  // Multiplied in 64 bits, as 65536x65536 would wrap to 0 in 32 and pass the limit.
  if (nWidth <= 0 || nHeight <= 0 || (int64_t)nWidth * nHeight > getImageMaxPixels()) {
    KQEL::logMessage("%spicture size %dx%d refused for saveBackBuffer, ERROR", _lpszPrefix, (int)nWidth,
                     (int)nHeight);
    return false;
  }
  KImage image;
  if (!getBackBufferAsImage(nWidth, nHeight, &image)) return false;
  return kSavePicture(_lpszPrefix, "saveBackBuffer", &image, nFormat, lpszPath);
}

void KWindowWin32::setPreviewImage(KImage *lpImage) {
  // An adopted window takes no preview. With no window yet the image is accepted and waits for the
  // next creation.
  if (_proc.hWnd && !_proc.bOwnWindow) return;
  delete _proc.lpPreviewImage;
  _proc.lpPreviewImage = nullptr;
  // A null or empty image only removes the old preview. Otherwise the pixels are copied, so the
  // caller's image stays its own; if the memory is refused, there is no preview at all.
  if (lpImage && lpImage->_lpPixels) {
    KImage *lpCopy = new KImage();
    char szName[16];
    getBackEndName(_lpszPrefix, szName, sizeof(szName));
    uint32_t *lpPixels = allocImagePixels(szName, lpImage->_nWidth, lpImage->_nHeight,
                                          (uint64_t)lpImage->_nWidth * lpImage->_nHeight * 4, 1);
    if (lpPixels) {
      memcpy(lpPixels, lpImage->_lpPixels, (size_t)lpImage->_nWidth * lpImage->_nHeight * 4);
      storeDecodedImage(lpCopy, lpImage->_nWidth, lpImage->_nHeight, lpPixels, lpImage->_bGreyscale,
                        lpImage->_bHasAlpha);
      _proc.lpPreviewImage = lpCopy;
    } else {
      delete lpCopy;
    }
  }
  // Before the window is shown the library is not loaded, and finishGameWindow sets the attributes
  // instead.
  if (_proc.hWnd && _proc.hDwmapi) kSetIconicAttributes(&_proc, _proc.lpPreviewImage && _proc.bFullScreen);
}
