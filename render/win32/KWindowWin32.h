#ifndef KWINDOWWIN32_H
#define KWINDOWWIN32_H

// What every back end's window does the same on Windows: the native window
// (made or adopted), its title and accelerators, the message pump, the
// picture's place in the back buffer with the pointer clip and transform,
// frame timing, the software cursor and touch flags, the task bar's preview,
// saving the back buffer, and the system's part of the frame's end. A back
// end adds its device and the device steps of the frame's end.

#include <windows.h>

#include "render/KFrameEnd.h"
#include "render/KWindow.h"
#include "render/win32/KWindowProc.h"

class KWindowWin32 : public KWindow, public KFrameEnd {
public:
  // lpszPrefix is the back end's log prefix, such as "D3D9: ".
  KWindowWin32(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix);

  int32_t getDesktopDisplayFrequency() override;
  void useExistingWindow(K_WNDHANDLE hWnd) override;
  void setTitle(const char *lpszTitle) override;
  void setGamma(float fGamma) override;
  bool isQuit() override;
  void setQuit(bool bQuit) override;
  bool hasFocus() override;
  K_WNDHANDLE getWindowHandle() override;
  bool isWidescreenAvailable() override;
  void minimize() override;
  void restore() override;
  int32_t getWindowWidth() override;
  int32_t getWindowHeight() override;
  int32_t getActualWindowWidth() override;
  int32_t getActualWindowHeight() override;
  void resetFrameTime() override;
  double getFrameTime() override;
  void processEvents() override;
  // Refused off the window's thread; lets go of what other threads released,
  // then ends the frame.
  void flipBackBuffer(bool bWaitForFocus = true, bool bProcessEvents = true) override;
  void displayMouse(bool bDisplay) override;
  bool isDisplayingMouse() override;
  bool canDisplayMouse() override;
  bool saveBackBuffer(const char *lpszPath, int32_t nFormat = 0, int32_t nWidth = 0, int32_t nHeight = 0) override;
  void setPreviewImage(KImage *lpImage) override;
  bool isTouchscreen() override;
  void simulateTouchscreen(bool bSimulate) override;
  void forceWindowed() override;

  // Returns once the device has carried out every command given so far;
  // nothing to wait for by default.
  virtual void finishDeviceWork() {}
  // The game picture of the back buffer, resampled to w x h: the back end's
  // own device calls.
  virtual bool getBackBufferAsImage(int32_t nWidth, int32_t nHeight, KImage *lpImage) = 0;
  // Fits the game into the desktop (see render/KPictureLayout.h).
  void applyAspectCorrection(int32_t nDesktopWidth, int32_t nDesktopHeight, int32_t *lpWidth, int32_t *lpHeight);

  // Native window state shared with the window procedure: handle, quit,
  // full-screen, own-window, pointer-over-frame and skip-focus-wait flags,
  // composition library and preview image.
  KWindowProcState _proc;
  const char *_lpszPrefix;      // the back end's log prefix
  HWND _hExistingWindow;        // useExistingWindow
  HACCEL _hAccelerators;
  int32_t _nDisplayFrequency;
  wchar_t _szTitle[256];

protected:
  // What a failed createGameWindow puts back.
  struct KWindowCreation {
    bool bQuit;        // the quit flag as it was before
    bool bRegistered;  // this creation registered the window class
  };

  // Releases the device, the native window and everything made for them.
  virtual void cleanup() = 0;

  // Creation, in this order. The window there was goes (a preview set before
  // creation stays for the one being made), and the creation is logged.
  KWindowCreation beginGameWindow(int32_t nWidth, int32_t nHeight, bool bWindowed);
  // The window class for the mode: an adopted host window is always
  // windowed; sets the full-screen flag. False, with a line, on failure.
  bool registerClassForMode(bool *lpWindowed, KWindowCreation *lpCreation);
  // Registers the game's window class unless a host window is adopted
  // (*lpRegistered tells); false, with a line, on failure.
  bool registerWindowClass(bool *lpRegistered);
  // Registers a window class of the game's look and procedure under the
  // name, in place of one registered before.
  static bool registerNamedClass(const wchar_t *lpszClass);
  // Makes the native window of a w x h client area (windowed or full screen),
  // or adopts the host's, keeping its procedure; the accelerators and the
  // title come with it. False, with a line, on failure.
  bool openNativeWindow(int32_t nClientWidth, int32_t nClientHeight, bool bWindowed, const char *lpszTitle);
  // Before the native window: the picture's place for a w x h game, giving
  // the back buffer's size (the game's, or the desktop's aspect when
  // corrected), and the display's refresh rate.
  void placeGamePicture(int32_t nWidth, int32_t nHeight, int32_t *lpBackBufferWidth, int32_t *lpBackBufferHeight);
  // Shows the window and gives it the focus; an own window also lets the task
  // bar's preview messages through.
  void showNativeWindow();
  // The same, a full-screen window first made to cover the w x h mode from
  // the desktop's corner.
  void showGameWindow(int32_t nWidth, int32_t nHeight);
  // Creation's pointer clip: none while windowed; full screen keeps the
  // pointer on the picture or the game size. Whether the clip is the
  // picture's, which the pointer transform then follows.
  bool clipPointerAtCreation();
  // Once the device shows its first frames and the requirements are met: a
  // full-screen own window's task-bar preview, the success line, a fresh
  // frame clock and the messages so far.
  void finishGameWindow();
  // A failed creation undone: cleaned up, the window class it registered
  // gone again, the quit flag as before. Always false.
  bool failGameWindow(const KWindowCreation &creation);
  // The window class a failed creation registered goes again.
  static void unregisterWindowClass();

  // A mode change's end for a windowed mode: the style, the outer rectangle
  // centred on the desktop, shown in front with the focus.
  void placeWindowed(const RECT &outer, DWORD nStyle);
  // The last steps of a mode change: a pointer the frame showed is hidden
  // again when the game hides it, the task bar's preview follows the mode,
  // and the frame clock and the messages start afresh.
  void finishModeChange();

  // Clean-up, in this order: what the window lent the system (pointer clip,
  // preview, composition library), then, once the device is gone, the
  // accelerators and the native window (an adopted one gets its own
  // procedure back).
  void releaseSystemState();
  void closeNativeWindow();

  // Full screen: keeps the pointer on the picture or the game size.
  void clipPointer();
  // The input layer's pointer transform onto the picture, or scale 1;
  // returns whether it changed.
  bool setPointerTransform(bool bOnPicture);
  // One message through the accelerators to the window procedure.
  void pumpWindowMessage(MSG *lpMsg);

  // The system's steps of the frame's end.
  void frameSetDefaultWorldView() override;
  qelNativeCallBak frameEventHandler() override;
  bool frameCanDrawCursor() override;
  void frameDrawSoftwareCursor() override;
  void frameProcessEvents() override;
  bool frameWaitsForFocus() override;
  bool frameIsInBackground() override;
  bool frameIsQuitting() override;
  bool frameWaitForMessage() override;
  void frameClipPointer() override;
  bool frameSimulatesTouch() override;
  void frameRestoreFullScreen() override;
};

#endif
