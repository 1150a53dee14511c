#ifndef KWINDOW_H
#define KWINDOW_H

#include <stdint.h>

#include <vector>

#include "core/KMatrix.h"
#include "core/KObjectBase.h"
#include "core/KSysLock.h"
#include "core/Erenderer.h"
#include "render/KDisplay.h"
#include "render/KEvent.h"

class KImage;
class KPixelShader;

#define _VAXEL_DEFAULT_TITLE "Vaxel game"

// Culling of begin3d.
enum KWindow3dCulling : int32_t { K_CULLING_NONE = 0, K_CULLING_CW = 1, K_CULLING_CCW = 2 };
// Light types of set3dLight.
enum KWindow3dLightType : int32_t { K_LIGHT_POINT = 0, K_LIGHT_DIR = 1 };
// Kind argument of set3dMatrix.
enum { K_TRANSFORM_PROJECTION = 0, K_TRANSFORM_CAMERA = 1, K_TRANSFORM_WORLD = 2 };
// Feature bits of setRequirements.
enum { K_WINDOW_FEATURE_RENDERTARGET = 1 };  // render targets must work
// Argument of setOrientation and KEvent::devOrientation.
enum { K_PORTRAIT = 0, K_LANDSCAPE = 1, K_RPORTRAIT = 2, K_RLANDSCAPE = 3 };

// Defaults of the common window state.
#define K_WINDOW_DEFAULT_MIN_TEXTURE_SIZE 512
#define K_WINDOW_DEFAULT_MIN_VIDEO_MEMORY 4194304u  // bytes (4 MB)

// The native window handle; the same type as the system's HWND.
typedef struct HWND__ *K_WNDHANDLE;

// Native message hook (setCallBack): window, message, first and second
// parameter. Returning false keeps the message from becoming an event.
typedef bool (*qelWindowCallBak)(K_WNDHANDLE hWnd, unsigned int nMessage, uintptr_t wParam, intptr_t lParam);

// A light for set3dLight.
struct KWindow3dLight {
  KWindow3dLightType nType;
  float fColor[4];  // diffuse r, g, b, a in 0..1
  KVector3 vPosition;
  KVector3 vDirection;
  float fConstAttenuation;
  float fLinearAttenuation;
  float fQuadAttenuation;
};

// The game window and its device. Slots follow the order of the script
// methods; "common" bodies are written once here, every other slot belongs to
// a back end. Coordinates are game pixels, y downward; colours 0..1; angles
// in degrees. Windows come only from KQEL::createKWindow.
class KWindow : public KObjectBase {
public:
  // Stores the two buffer requests first; the rest of the common state gets its defaults.
  KWindow(bool bDepthBuffer, bool bStencilBuffer);
  ~KWindow() override;                                                                    // 0
  virtual void setFixedAspectRatio(bool bFixed);                                           // 1 common: stored for full screen
  virtual void setRequirements(int32_t nMinTextureSize, uint32_t nMinVideoMemory, int32_t nFeatures);  // 2 common: stored, checked at creation
  virtual void enableFullscreenWindow(bool bEnable);                                       // 3 common: nothing
  virtual int32_t getDesktopWidth();                                                       // 4 common: primary screen width
  virtual int32_t getDesktopHeight();                                                      // 5 common: primary screen height
  virtual int32_t getDesktopDisplayFrequency() = 0;                                        // 6 refresh rate in Hz
  virtual bool checkWindowedMode(int32_t nWidth, int32_t nHeight);                         // 7 common: a window of that client size fits beside the task bar
  virtual void useExistingWindow(K_WNDHANDLE hWnd) = 0;                                    // 8 adopt a native window at creation
  virtual void setActualWindowedSize(int32_t nWidth, int32_t nHeight);                     // 9 common: scale the game into this client size
  virtual void setMipMapBias(float fBias) = 0;                                             // 10
  virtual bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed,
                                const char *lpszTitle = _VAXEL_DEFAULT_TITLE, int32_t nIgnored = 0) = 0;  // 11 open window and device
  virtual bool toggleFullScreen(bool bFullScreen) = 0;                                     // 12
  virtual void resizeGameWindow(int32_t nWidth, int32_t nHeight) = 0;                      // 13
  virtual void setTitle(const char *lpszTitle) = 0;                                        // 14 UTF-8
  virtual void setGamma(float fGamma) = 0;                                                 // 15 0..1
  virtual void setOrientation(int32_t nOrientation);                                       // 16 common: nothing
  virtual void enableMultiTouch(bool bEnable);                                             // 17 common: nothing
  virtual bool isQuit() = 0;                                                               // 18
  virtual void setQuit(bool bQuit) = 0;                                                    // 19
  virtual void terminate();                                                                // 20 common: setQuit(true), post the quit message
  virtual bool hasFocus() = 0;                                                             // 21
  virtual K_WNDHANDLE getWindowHandle() = 0;                                               // 22
  virtual bool getAccelerationCap();                                                       // 23 common: true (OpenGL has its own)
  virtual bool isWidescreenAvailable() = 0;                                                // 24
  virtual void minimize() = 0;                                                             // 25
  virtual void restore() = 0;                                                              // 26
  virtual int32_t getWindowWidth() = 0;                                                    // 27 game width
  virtual int32_t getWindowHeight() = 0;                                                   // 28 game height
  virtual int32_t getActualWindowWidth() = 0;                                              // 29 client or screen width
  virtual int32_t getActualWindowHeight() = 0;                                             // 30
  virtual int32_t getWindowDepth() = 0;                                                    // 31 bits per pixel
  virtual int32_t getVidMem() = 0;                                                         // 32 KB
  virtual int32_t getAvailVidMem() = 0;                                                    // 33 KB
  virtual void getAdapterName(char *lpszBuffer, int32_t nBufferSize) = 0;                  // 34
  virtual bool getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) = 0;                   // 35
  virtual bool getRectangleTexCap() = 0;                                                   // 36 non-square textures
  virtual void setRectangleTexCap(bool bEnable);                                           // 37 common: nothing
  virtual void setMaxFrameRate(int32_t nFps) = 0;                                          // 38
  virtual void resetFrameTime() = 0;                                                       // 39
  virtual double getFrameTime() = 0;                                                       // 40 milliseconds
  virtual void setClearColor(float fR, float fG, float fB, float fA) = 0;                  // 41
  virtual void setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) = 0;  // 42
  virtual void setDefaultWorldView();                                                      // 43 common: setWorldView(0, 0, 0, 1, false)
  virtual void setProjectionMatrix(KMatrix *lpMatrix) = 0;                                 // 44
  virtual void setWorldMatrix(KMatrix *lpMatrix) = 0;                                      // 45
  virtual void setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) = 0;  // 46
  virtual void beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) = 0;  // 47
  virtual void endStencil() = 0;                                                           // 48
  virtual void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend = false) = 0;  // 49
  virtual void setBlitDepth(float fDepth) = 0;                                             // 50
  virtual void set3dMatrix(int32_t nKind, KMatrix *lpMatrix) = 0;                          // 51 K_TRANSFORM_*
  virtual void set3dAmbientLight(float fR, float fG, float fB, float fA) = 0;              // 52
  virtual void set3dLight(int32_t nIndex, KWindow3dLight *lpLight) = 0;                    // 53
  virtual void set3dMatColor(float fR, float fG, float fB, float fA) = 0;                  // 54
  virtual void end3d() = 0;                                                                // 55
  virtual void restoreState() = 0;                                                         // 56
  virtual void processEvents() = 0;                                                        // 57 pump the window's messages
  virtual void flipBackBuffer(bool bWaitForFocus = true, bool bProcessEvents = true) = 0;  // 58 end the frame
  virtual void setCallBack(qelWindowCallBak lpCallBack);                                   // 59 common: native message hook
  virtual void setQELCallBack(qelNativeCallBak lpCallBack);                                // 60 common: event handler
  virtual void displayMouse(bool bDisplay) = 0;                                            // 61 software cursor
  virtual bool isDisplayingMouse() = 0;                                                    // 62
  virtual bool canDisplayMouse() = 0;                                                      // 63
  virtual bool saveBackBuffer(const char *lpszPath, int32_t nFormat = 0, int32_t nWidth = 0, int32_t nHeight = 0) = 0;  // 64 K_IMAGE_* format
  virtual void setPixelShader(KPixelShader *lpShader) = 0;                                 // 65
  virtual void setPixelShaderParam(int32_t nRegister, float fValue[4]) = 0;                // 66
  virtual void enumerateDisplays(qelEnumDisplayCallBack lpCallBack);                       // 67 common: modes above 14 bits per pixel
  virtual void setPreviewImage(KImage *lpImage) = 0;                                       // 68
  virtual bool isTouchscreen() = 0;                                                        // 69
  virtual void simulateTouchscreen(bool bSimulate) = 0;                                    // 70
  virtual void forceWindowed() = 0;                                                        // 71
  virtual float getScreenScale();                                                          // 72 common: 1.0
  virtual void dispatchEvent(KEvent *lpEvent);                                             // 73 common: to the event handler, when one is set

  // Touch simulation from the mouse, one finger shared by every window (main
  // thread only). Rewrites a window record before the gesture recogniser and
  // the handler see it, and makes a converted touch the input layer's pointer.
  static void convertMouseToTouch(KEvent *lpEvent, qelNativeCallBak lpHandler);
  // The mouse records that follow a touch the handler accepted.
  static void sendTouchMouseEvents(KEvent *lpEvent, qelNativeCallBak lpHandler);
  // Every frame flip, with the milliseconds since the previous flip: sends a
  // release that has waited its 20 ms.
  static void tickTouchSimulation(int32_t nElapsed, qelNativeCallBak lpHandler);

  // Total video memory in bytes (DirectDraw); 0 on any failure.
  static uint32_t queryVideoMemory();
  // The engine's current window, used by the system tools: every back end
  // sets it when its window is ready and clears it when that window goes.
  static KWindow *getCurrentWindow();
  static void setCurrentWindow(KWindow *lpWindow);
  // Clears the current window when it is this one.
  void leaveCurrentWindow();

  // Threads. The window belongs to the thread that made it (the game's main
  // thread): device work happens there alone (see KGraphic.h).
  bool isWindowThread() const;
  // On another thread than the window's: logs that the operation was
  // refused, and gives true.
  bool refuseOffThread(const char *lpszOperation) const;
  // A device object let go on another thread: the window's thread calls
  // lpRelease on it at its next flip, or when the window goes.
  void releaseLater(void *lpObject, void (*lpRelease)(void *lpObject));
  void releaseQueued();  // the window's thread only
  int32_t getQueuedReleaseCount();

  // Common state every back end keeps and the common bodies use.
  bool _bDepthBuffer;               // depth buffer requested
  bool _bStencilBuffer;             // stencil buffer requested
  bool _bFixedAspectRatio;
  bool _bActualWindowedSize;        // setActualWindowedSize was called
  int32_t _nActualWindowedWidth;
  int32_t _nActualWindowedHeight;
  int32_t _nMinTextureSize;         // K_WINDOW_DEFAULT_MIN_TEXTURE_SIZE
  uint32_t _nMinVideoMemory;        // bytes, K_WINDOW_DEFAULT_MIN_VIDEO_MEMORY
  int32_t _nRequiredFeatures;       // K_WINDOW_FEATURE_* bits
  qelWindowCallBak _lpCallBack;     // native message hook, or null
  qelNativeCallBak _lpQELCallBack;  // event handler, or null
  const void *_lpWindowThread;      // KSysThread::currentThread() of the maker
  struct DeferredRelease {
    void *lpObject;
    void (*lpRelease)(void *lpObject);
  };
  KSysLock _releaseLock;            // guards _releases, on every thread
  std::vector<DeferredRelease> _releases;
};

#endif
