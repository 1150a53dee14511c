// Opening and closing the OpenGL window: window class and window, pixel
// format and context, the driver's strings and extensions, first frames,
// requirements; the hidden window of the acceleration test.
#include "core/KQEL.h"
#include "render/KGestureArea.h"
#include "render/KInput.h"
#include "render/KTextBatchRelease.h"
#include "render/KWindowCaps.h"
#include "render/gl/KBatchGL.h"
#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KWindowGL.h"

namespace {

typedef const char *(WINAPI *WglExtensionsARB)(HDC);
typedef const char *(WINAPI *WglExtensionsEXT)();

const wchar_t kTestClass[] = L"__vaxel_opengl_acceltest_class_";
const int32_t kTestWidth = 800, kTestHeight = 600;

const char *supported(bool bSupported) { return bSupported ? "supported" : "NOT supported"; }
const char *glString(GLenum nName) { return (const char *)glGetString(nName); }
// The unused second argument fits the callback that the probe functions take. wglGetProcAddress
// finds entries only while a context is current.
void *lookUpEntry(const char *lpszName, void *) { return (void *)wglGetProcAddress(lpszName); }

// The WGL extension string of the current context; null when the driver has none.
const char *getWglExtensions(HDC hDC) {
  // The query is itself an extension, so it has to be looked up too. The ARB form takes the device
  // context and is tried first; the EXT form takes no argument.
  WglExtensionsARB lpARB = (WglExtensionsARB)(void *)wglGetProcAddress("wglGetExtensionsStringARB");
  if (lpARB) return lpARB(hDC);
  WglExtensionsEXT lpEXT = (WglExtensionsEXT)(void *)wglGetProcAddress("wglGetExtensionsStringEXT");
  return lpEXT ? lpEXT() : nullptr;
}

bool readDisplayMode(DEVMODEW *lpMode) {
  memset(lpMode, 0, sizeof(*lpMode));
  // Windows requires the structure's size to be filled in before the call.
  lpMode->dmSize = sizeof(*lpMode);
  return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, lpMode) != 0;
}

}  // namespace

KWindowGL::~KWindowGL() {
  _lpCallBack = nullptr;
  _lpQELCallBack = nullptr;
  if (!_bTestWindow) {
    ClipCursor(nullptr);
    leaveCurrentWindow();
    // Done before cleanup, so hasPixelShaders is false from here on, and a shader that outlives
    // the window only forgets its program names when freed, without calling into a context that is
    // gone.
    if (_lpCurrent == this) _lpCurrent = nullptr;
  }
  // Called here explicitly because this class's cleanup can no longer be reached once the base
  // destructor runs.
  cleanup();
  // Graphics that outlive the window find no window to draw for.
  if (KGraphicGL::_lpWindow == this) KGraphicGL::_lpWindow = nullptr;
}

// May run more than once: the test window's creation calls it before starting and after a failure,
// and the destructor calls it again. The context and device context are nulled as they go, so they
// are not released twice.
void KWindowGL::cleanup() {
  releaseSystemState();
  if (_hGLRC) {
    // What lives in the context goes with it: the fonts' batch first.
    if (!_bTestWindow) {
      kReleaseTextBatch();
      KInput::cleanup();
      // GL objects can be deleted only while their context is current, so buffers and pictures are
      // freed before wglMakeCurrent lets it go. The C++ objects stay alive and listed.
      KBatchGL::_instances.forEach([](KBatchGL *lpBatch) { lpBatch->freeBuffer(); });
      KGraphicGL::_instances.forEach([](KGraphicGL *lpGraphic) { lpGraphic->freePicture(); });
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(_hGLRC);
    _hGLRC = nullptr;
  }
  // The device context goes after the GL context that draws through it and before
  // closeNativeWindow, while its window still exists.
  if (_hDC) ReleaseDC(_proc.hWnd, _hDC);
  _hDC = nullptr;
  bool bHadWindow = _proc.hWnd != nullptr;
  if (bHadWindow && _proc.bFullScreen) {
    // A null mode returns the display to the settings stored in the registry, undoing
    // switchDisplayMode.
    ChangeDisplaySettingsW(nullptr, 0);
    if (!_bTestWindow) KQEL::logMessage("OpenGL: switched back to windowed mode");
  }
  closeNativeWindow();
  if (bHadWindow && !_bTestWindow) KQEL::logMessage("OpenGL: cleaned up");
}

bool KWindowGL::switchDisplayMode() {
  DEVMODEW mode;
  memset(&mode, 0, sizeof(mode));
  mode.dmSize = sizeof(mode);
  mode.dmPelsWidth = (DWORD)_nModeWidth;
  mode.dmPelsHeight = (DWORD)_nModeHeight;
  mode.dmBitsPerPel = (DWORD)_nDepth;
  // Windows reads just the members named in dmFields, so a member added above needs its flag here.
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // CDS_FULLSCREEN makes the change temporary: it is not written to the registry as the user's
  // setting.
  return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// Runs the steps in the order WGL demands: a pixel format on the device context, then a context
// made from it, then that context made current. The first failure stops the chain and names itself
// for the log. Whatever was obtained by then stays in _hDC and _hGLRC for cleanup to release.
bool KWindowGL::createContext() {
  _hDC = GetDC(_proc.hWnd);
  PIXELFORMATDESCRIPTOR pfd;
  memset(&pfd, 0, sizeof(pfd));
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = (BYTE)_nDepth;
  // These are requests, not guarantees: ChoosePixelFormat returns the closest format the driver
  // offers.
  pfd.cDepthBits = _bDepthBuffer ? 16 : 0;
  pfd.cStencilBits = _bStencilBuffer ? 1 : 0;
  const char *lpszFailure = nullptr;
  int nFormat = _hDC ? ChoosePixelFormat(_hDC, &pfd) : 0;
  // Zero covers both a missing device context and no matching format.
  if (!nFormat) {
    lpszFailure = "ChoosePixelFormat";
  } else if (!SetPixelFormat(_hDC, nFormat, &pfd)) {
    // Windows allows a window's pixel format to be set only once, so another format needs a new
    // window.
    lpszFailure = "SetPixelFormat";
  } else if (!(_hGLRC = wglCreateContext(_hDC))) {
    lpszFailure = "wglCreateContext";
  } else if (!wglMakeCurrent(_hDC, _hGLRC)) {
    lpszFailure = "wglMakeCurrent";
  }
  if (lpszFailure && !_bTestWindow) KQEL::logMessage("OpenGL: %s ERROR", lpszFailure);
  return !lpszFailure;
}

// Needs the context from createContext to be current, as glGetString and the entry point lookups
// answer for the current context. Later steps read the _caps and _nMaxTextureSize it fills in.
void KWindowGL::probeDriver() {
  double fVersion = parseGLVersion(glString(GL_VERSION));
  KQEL::logMessage("OpenGL: system supports version %g", fVersion);
  const char *lpszRenderer = glString(GL_RENDERER), *lpszVendor = glString(GL_VENDOR);
  snprintf(_szAdapterName, sizeof(_szAdapterName), "%s", lpszRenderer ? lpszRenderer : "");
  KQEL::logMessage("OpenGL: display adapter is '%s' '%s'", lpszVendor ? lpszVendor : "", _szAdapterName);
  bool bWarn = false;
  _bAccelerated = isAcceleratedRenderer(lpszRenderer, lpszVendor, &bWarn);
  if (bWarn) KQEL::logMessage("OpenGL: driver seems to do software rendering");
  GLint nMaxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &nMaxTexture);
  // If the driver leaves the value at 0, 1024 is assumed.
  _nMaxTextureSize = nMaxTexture ? (int32_t)nMaxTexture : 1024;
  KQEL::logMessage("OpenGL: display adapter supports %dx%d textures", (int)_nMaxTextureSize, (int)_nMaxTextureSize);

  // Entry points belong to the context that gave them: the hidden test
  // window's go with it, the game window's stay in the process-wide table.
  KGLEntryPoints testEntries = {};
  KGLEntryPoints *lpEntries = _bTestWindow ? &testEntries : &g_glEntryPoints;
  probeGLExtensions(glString(GL_EXTENSIONS), fVersion, lookUpEntry, nullptr, blendFuncAdapter, &_caps, lpEntries);
  probeWGLExtensions(getWglExtensions(_hDC), lookUpEntry, nullptr, &_caps, lpEntries);
}

void KWindowGL::showFirstFrames() {
  _nViewWidth = _layout.nGameWidth;
  _nViewHeight = _layout.nGameHeight;
  setDefaultState();
  setPictureViewport();
  // Two presented black frames, so no stale picture shows; no focus wait yet.
  for (int i = 0; i < 2; i++) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The pixel format is double buffered, so clearing and swapping twice covers both buffers.
    SwapBuffers(_hDC);
  }
  processEvents();
}

void KWindowGL::logCapabilities() {
  KQEL::logMessage("OpenGL: game window successfully created, actual size is %dx%d", (int)_layout.nActualWidth,
                   (int)_layout.nActualHeight);
  KQEL::logMessage("OpenGL: non-square textures are %s", supported(_caps.bRectangleTextures));
  KQEL::logMessage("OpenGL: wait for vertical blank is %s", supported(_caps.bSwapControl));
  KQEL::logMessage("OpenGL: multitexturing is %s", supported(_caps.bMultiTexture));
  KQEL::logMessage("OpenGL: clamp to edge is %s", supported(_caps.nEdgeClampMode != 0));
  KQEL::logMessage("OpenGL: render targets are %s", supported(_caps.bRenderTargets));
  KQEL::logMessage("OpenGL: VBOs are %s", supported(_caps.bVBO));
  KQEL::logMessage("OpenGL: pixel shaders are %s", supported(_caps.bPixelShaders));
  // Besides logging, this starts the game on the fixed pipeline; KPixelShaderGL::bind turns
  // fragment programs on when a shader is used.
  if (_caps.bPixelShaders) glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

void KWindowGL::becomeCurrentWindow() {
  bool bOnPicture = clipPointerAtCreation();
  _nViewWidth = _layout.nGameWidth;
  _nViewHeight = _layout.nGameHeight;
  _bRenderingToTarget = false;
  KGraphicGL::resetRenderState(this);
  // From here on hasPixelShaders can return true, so pixel shaders can load only after this step.
  _lpCurrent = this;
  KInput::initialize(this);
  if (bOnPicture || _bActualWindowedSize) setPointerTransform(true);
  setCurrentWindow(this);
  KGestureArea::setScreenSize();
}

bool KWindowGL::meetsRequirements() {
  // The driver tells nothing of its memory: only the texture size is checked.
  if (!checkWindowRequirements(_lpszPrefix, _nMaxTextureSize, _nMaxTextureSize, _nMinTextureSize, 0, 0)) return false;
  if (!(_nRequiredFeatures & K_WINDOW_FEATURE_RENDERTARGET)) return true;
  KGraphic *lpGraphic = KQEL::createKGraphic();
  // Support is proved by making a real 256x256 target rather than by reading _caps. This needs the
  // window to be current already, so it comes after becomeCurrentWindow. When no graphic can be
  // created, the test counts as passed.
  bool bTargets = !lpGraphic || lpGraphic->makeRenderTarget(256, 256, true, true, false);
  delete lpGraphic;
  if (bTargets) return true;
  const char *lpszExtensions = glString(GL_EXTENSIONS);
  KQEL::logMessage("OpenGL: render target test failed");
  KQEL::logMessage("OpenGL: GL extensions: %s", lpszExtensions ? lpszExtensions : "");
  const char *lpszWgl = getWglExtensions(_hDC);
  if (lpszWgl) KQEL::logMessage("OpenGL: WGL extensions: %s", lpszWgl);
  KQEL::logMessage("OpenGL: minimum requirement of render targets support not met, ERROR");
  return false;
}

bool KWindowGL::createTestWindow() {
  if (!registerNamedClass(kTestClass)) return false;
  DWORD nStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT rc = {0, 0, kTestWidth, kTestHeight};
  // Grows the rectangle by the frame and caption, so that the client area is 800x600.
  AdjustWindowRect(&rc, nStyle, FALSE);
  int32_t nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
  // Never shown, never given the window object: it only carries a context.
  _proc.hWnd = CreateWindowExW(0, kTestClass, L"_vaxel_test_opengl_acceleration", nStyle,
                               (getDesktopWidth() - nWidth) / 2, (getDesktopHeight() - nHeight) / 2, nWidth,
                               nHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!_proc.hWnd) return false;
  _proc.bOwnWindow = true;
  DEVMODEW mode;
  // 32 bits are assumed when the display mode cannot be read.
  _nDepth = readDisplayMode(&mode) ? (int32_t)mode.dmBitsPerPel : 32;
  // A failure here leaves the window and any context in place; createGameWindow then calls
  // cleanup.
  if (!createContext()) return false;
  probeDriver();
  ClipCursor(nullptr);
  return true;
}

bool KWindowGL::getAccelerationCap() {
  // The test runs once per window object; later calls return the stored answer.
  if (_bAccelerationChecked) return _bAccelerated;
  KWindowGL *lpTest = new KWindowGL(false, false);
  lpTest->_bTestWindow = true;
  // The result is not checked: if creation fails, _bAccelerated keeps the false set by the
  // constructor, which is the answer wanted. The flag set above sends the call down the short test
  // path.
  lpTest->createGameWindow(kTestWidth, kTestHeight, -1, true, "_vaxel_test_opengl_acceleration", 0);
  bool bAccelerated = lpTest->_bAccelerated;
  // Deleting the test window also leaves the thread with no current context.
  delete lpTest;
  _bAccelerationChecked = true;
  _bAccelerated = bAccelerated;
  // The test window's context was current: the game's draws go on in its own.
  if (_hGLRC) wglMakeCurrent(_hDC, _hGLRC);
  return _bAccelerated;
}

bool KWindowGL::createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                 const char *lpszTitle, int32_t nIgnored) {
  if (_bTestWindow) {
    cleanup();
    bool bCreated = createTestWindow();
    if (!bCreated) cleanup();
    return bCreated;
  }
  KWindowCreation creation = beginGameWindow(nWidth, nHeight, bWindowed);
  if (!registerClassForMode(&bWindowed, &creation)) return failGameWindow(creation);
  placeGamePicture(nWidth, nHeight, &_nModeWidth, &_nModeHeight);
  DEVMODEW mode;
  bool bMode = readDisplayMode(&mode);
  // A depth of -1 means the desktop's own: on a 32-bit desktop the game gets 32.
  _nDepth = nDepth == -1 && bMode ? (int32_t)mode.dmBitsPerPel : nDepth;
  if (_proc.bFullScreen) {
    if (switchDisplayMode()) {
      KQEL::logMessage("OpenGL: switched to fullscreen mode, %dx%dx%d", (int)_nModeWidth, (int)_nModeHeight,
                       (int)_nDepth);
    } else {
      KQEL::logMessage("OpenGL: failed to switch to fullscreen, continuing in windowed mode");
      _proc.bFullScreen = false;
      // Back in windowed mode the layout and mode size return to the size the game asked for,
      // replacing what placeGamePicture worked out for the full screen.
      _layout.reset(nWidth, nHeight);
      _nModeWidth = nWidth;
      _nModeHeight = nHeight;
    }
  }
  // The windowed flag is taken from _proc and not from bWindowed, because the fallback above may
  // have just changed it.
  if (!openNativeWindow(_nModeWidth, _nModeHeight, !_proc.bFullScreen, lpszTitle)) return failGameWindow(creation);
  showGameWindow(_nModeWidth, _nModeHeight);
  if (!createContext()) return failGameWindow(creation);
  // The order matters from here: probing needs the context, the log and the requirements need the
  // probed values, and the render target test needs the window to be current.
  probeDriver();
  showFirstFrames();
  logCapabilities();
  becomeCurrentWindow();
  if (!meetsRequirements()) return failGameWindow(creation);
  // Waits until now because sendSwapInterval depends on _caps.bSwapControl and the entry point
  // found by probeDriver. It also applies a frame rate set before the window existed.
  sendSwapInterval();
  if (_proc.lpPreviewImage && _proc.bOwnWindow && _proc.hDwmapi && _proc.bFullScreen) {
    kSetIconicAttributes(&_proc, true);
  }
  resetFrameTime();
  processEvents();
  return true;
}
