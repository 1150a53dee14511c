#ifndef KWINDOWPROC_H
#define KWINDOWPROC_H

// The window procedure every back end's window shares: native messages
// become events, and quit, activation, pointer visibility, screensaver,
// monitor power and the task bar's previews are handled here.

#include <windows.h>

#include "image/KImage.h"
#include "render/KWindow.h"

// The window state the procedure reads and changes; each window holds one and
// the native window's user data (a property on an attached window) points at it.
struct KWindowProcState {
  KWindow *lpWindow;          // the window object
  const char *lpszLogPrefix;  // "D3D9: ", "D3D8: ", "GL: "...
  HWND hWnd;
  bool bOwnWindow;            // the engine created the native window
  bool bFullScreen;
  bool bQuit;
  bool bPointerOverFrame;     // the system pointer is shown over the window frame
  bool bSkipFocusWait;        // set on deactivation: the next flip does not wait
  bool bTouchSimulation;
  bool bTrackingLeave;        // the system reports the pointer leaving the client area
  HMODULE hDwmapi;            // desktop composition, null when missing
  KImage *lpPreviewImage;     // own copy, for the task bar's thumbnail
  WNDPROC lpPreviousProc;     // an attached window's own procedure

  void reset(KWindow *lpOwner, const char *lpszPrefix);
};

LRESULT CALLBACK kWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

// Attaches the state to a native window; an attached window of the host keeps
// its own procedure for what the engine does not handle, and its user data.
void kAttachWindowProc(KWindowProcState *lpState, HWND hWnd, bool bReplaceProc);
// Undoes the attachment; an attached window gets its own procedure back.
void kDetachWindowProc(KWindowProcState *lpState);

// A UTF-8 title as at most 255 UTF-16 units, cut at a whole character.
void kTitleToWide(const char *lpszTitle, wchar_t szOut[256]);

// Sets the composition attributes that make the task bar ask for previews.
void kSetIconicAttributes(KWindowProcState *lpState, bool bOn);

#endif
