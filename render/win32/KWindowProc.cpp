/*
 * Handles the native messages of a window, whether the engine made it or attached to one of a
 * host. The procedure finds its KWindowProcState through the window, offers the message to the
 * callbacks, and passes what they let through to default processing, which deals with quitting,
 * pointer visibility, system commands and taskbar previews. The state must stay alive from
 * attaching to detaching, because the window holds a bare pointer to it. The dwmapi functions are
 * looked up by name at run time, so previews need its handle in the state.
 */
#include "render/win32/KWindowProc.h"

#include <dwmapi.h>
#include <string.h>

#include "core/KNewArray.h"
#include "core/KQEL.h"
#include "image/KImageCodec.h"
#include "render/KInput.h"
#include "render/KWindowEvents.h"
#include "resource/KResource.h"

// Only overwrites the fields: nothing is detached or freed, so handles still in use must be dealt
// with first.
void KWindowProcState::reset(KWindow *lpOwner, const char *lpszPrefix) {
  lpWindow = lpOwner;
  lpszLogPrefix = lpszPrefix;
  hWnd = nullptr;
  bOwnWindow = bFullScreen = bQuit = bPointerOverFrame = bSkipFocusWait = bTouchSimulation = bTrackingLeave = false;
  hDwmapi = nullptr;
  lpPreviewImage = nullptr;
  lpPreviousProc = nullptr;
}

namespace {

// Where an attached window keeps the state (the engine's own windows use the user data).
const wchar_t kStateProperty[] = L"VaxelWindowState";

typedef HRESULT(WINAPI *SetWindowAttribute)(HWND, DWORD, LPCVOID, DWORD);
typedef HRESULT(WINAPI *SetIconicBitmap)(HWND, HBITMAP, DWORD);

// ShowCursor keeps a counter and the pointer is visible from 0 up, so one call may not be enough.
// From -3, showing takes three calls, returning -2, -1 and 0. One call is made even if the pointer
// is already in the wanted state.
void showSystemPointer(bool bShow) {
  if (bShow) {
    while (ShowCursor(TRUE) < 0) {
    }
  } else {
    while (ShowCursor(FALSE) >= 0) {
    }
  }
}

// A 32-bit DIB section of w x h, top-down when asked; null on failure.
HBITMAP makeBitmap(int32_t nWidth, int32_t nHeight, bool bTopDown, uint32_t **lpBits) {
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = nWidth;
  // A negative height makes the first row in memory the top one.
  info.bmiHeader.biHeight = bTopDown ? -nHeight : nHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC hdc = GetDC(nullptr);
  void *lpData = nullptr;
  HBITMAP hBitmap = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &lpData, nullptr, 0);
  ReleaseDC(nullptr, hdc);
  *lpBits = (uint32_t *)lpData;
  return lpData ? hBitmap : nullptr;
}

void sendThumbnail(KWindowProcState *lpState, LPARAM lParam) {
  // The message packs the width in the high word and the height in the low one: 0x00C80078 asks
  // for 200 x 120.
  int32_t nWidth = HIWORD(lParam), nHeight = LOWORD(lParam);
  // The product is taken in 64 bits, as 65535 x 65535 does not fit in 32.
  if (nWidth <= 0 || nHeight <= 0 || (int64_t)nWidth * nHeight > getImageMaxPixels()) {
    KQEL::logMessage("%sthumbnail size %dx%d refused", lpState->lpszLogPrefix, (int)nWidth, (int)nHeight);
    return;
  }
  uint32_t *lpBits = nullptr;
  HBITMAP hBitmap = makeBitmap(nWidth, nHeight, true, &lpBits);
  if (!hBitmap) return;
  size_t nPixels = (size_t)nWidth * (size_t)nHeight;
  // Without a usable preview image the thumbnail is still sent, with all pixels zero.
  memset(lpBits, 0, nPixels * 4);
  KImage *lpPreview = lpState->lpPreviewImage;
  if (lpPreview && lpPreview->_lpPixels) {
    // Resampling changes the image it works on, so it is done on a copy and the preview keeps its
    // full size for the next request.
    KImage copy;
    copy._nWidth = lpPreview->_nWidth;
    copy._nHeight = lpPreview->_nHeight;
    copy._lpPixels = kNewArray<uint32_t>((size_t)copy._nWidth * copy._nHeight, "the taskbar preview");
    if (copy._lpPixels) memcpy(copy._lpPixels, lpPreview->_lpPixels, (size_t)copy._nWidth * copy._nHeight * 4);
    if (copy._lpPixels) copy.resample(nWidth, nHeight);
    // The size is checked again because the loop reads nPixels entries, which a failed resample
    // would not provide.
    if (copy._lpPixels && copy._nWidth == nWidth && copy._nHeight == nHeight) {
      for (size_t i = 0; i < nPixels; i++) {
        uint32_t p = copy._lpPixels[i];
        // Swaps the lowest and third bytes and keeps the other two: 0x80112233 becomes 0x80332211.
        lpBits[i] = (p & 0xff00ff00u) | ((p & 0xff) << 16) | ((p >> 16) & 0xff);
      }
    }
  }
  SetIconicBitmap lpSet = (SetIconicBitmap)(void *)GetProcAddress(lpState->hDwmapi, "DwmSetIconicThumbnail");
  if (lpSet) lpSet(lpState->hWnd, hBitmap, DWM_SIT_DISPLAYFRAME);
  // The window manager works from its own copy, so the bitmap is still ours to delete.
  DeleteObject(hBitmap);
}

// Sends an all-zero bitmap of the client size, not the preview image. An empty client area sends
// nothing.
void sendLivePreview(KWindowProcState *lpState) {
  RECT rc;
  if (!GetClientRect(lpState->hWnd, &rc) || rc.right <= 0 || rc.bottom <= 0) return;
  uint32_t *lpBits = nullptr;
  HBITMAP hBitmap = makeBitmap(rc.right, rc.bottom, false, &lpBits);
  if (!hBitmap) return;
  memset(lpBits, 0, (size_t)rc.right * rc.bottom * 4);
  typedef HRESULT(WINAPI * SetLive)(HWND, HBITMAP, POINT *, DWORD);
  SetLive lpSet = (SetLive)(void *)GetProcAddress(lpState->hDwmapi, "DwmSetIconicLivePreviewBitmap");
  if (lpSet) lpSet(lpState->hWnd, hBitmap, nullptr, DWM_SIT_DISPLAYFRAME);
  DeleteObject(hBitmap);
}

// What activation changes besides the event record.
void onActivation(KWindowProcState *lpState, bool bActive) {
  if (bActive) {
    if (lpState->bFullScreen) {
      ShowWindow(lpState->hWnd, SW_SHOWNORMAL);
      SetFocus(lpState->hWnd);
    } else if (KInput::isPointerHidden()) {
      showSystemPointer(false);
    }
  } else {
    // Releases the pointer so that it can reach other windows.
    ClipCursor(nullptr);
    if (!lpState->bFullScreen) {
      // Pairs with the hiding on activation, so a game that hides the pointer does not hide it
      // over other programs.
      if (KInput::isPointerHidden()) showSystemPointer(true);
      lpState->bSkipFocusWait = true;
    }
  }
}

// Cases that return have dealt with the message; those that break go on to the host's procedure or
// to the system's.
LRESULT defaultProcessing(KWindowProcState *lpState, HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  switch (nMessage) {
    case WM_CLOSE:
    case WM_DESTROY:
      // Returning here keeps DefWindowProcW from destroying the window on WM_CLOSE; the quit flag
      // and message tell the game instead.
      lpState->bQuit = true;
      PostQuitMessage(0);
      return 1;
    case WM_NCMOUSEMOVE:
      // The flag limits the change to one for each crossing onto the frame. WM_MOUSEMOVE reverses
      // it once the pointer is back inside and the window has focus.
      if (!lpState->bFullScreen && !lpState->bPointerOverFrame) {
        if (KInput::isPointerHidden()) showSystemPointer(true);
        lpState->bPointerOverFrame = true;
      }
      break;
    case WM_MOUSEMOVE:
      // The pointer sample is refreshed by messages only: a pointer that leaves
      // the window must send one too.
      if (!lpState->bTrackingLeave) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hWnd, 0};
        // A leave request is used up by one WM_MOUSELEAVE, which clears the flag so that the next
        // move asks again.
        lpState->bTrackingLeave = TrackMouseEvent(&track) != FALSE;
      }
      if (!lpState->bFullScreen && lpState->bPointerOverFrame && lpState->lpWindow->hasFocus()) {
        if (KInput::isPointerHidden()) showSystemPointer(false);
        lpState->bPointerOverFrame = false;
      }
      break;
    case WM_MOUSELEAVE:
      lpState->bTrackingLeave = false;
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command internally, so they are masked off before
      // comparing.
      switch (wParam & 0xfff0) {
        case SC_KEYMENU:
          // Swallowed because the system would otherwise enter its menu loop and hold up the game.
          if (lpState->bOwnWindow) return 0;
          break;
        case SC_SCREENSAVE:
          if (lpState->bFullScreen) return 0;
          KQEL::logMessage("%sallowing screensaver", lpState->lpszLogPrefix);
          break;
        case SC_MONITORPOWER:
          if (lpState->bFullScreen) return 0;
          KQEL::logMessage("%sallowing monitor power-off", lpState->lpszLogPrefix);
          break;
      }
      break;
    case WM_DWMSENDICONICTHUMBNAIL:
      if (lpState->hDwmapi) {
        sendThumbnail(lpState, lParam);
        return 0;
      }
      break;
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
      if (lpState->hDwmapi) {
        sendLivePreview(lpState);
        return 0;
      }
      break;
  }
  // A replaced procedure must be reached through CallWindowProcW, as the stored value may be a
  // handle and not a plain address.
  if (lpState->lpPreviousProc) return CallWindowProcW(lpState->lpPreviousProc, hWnd, nMessage, wParam, lParam);
  return DefWindowProcW(hWnd, nMessage, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK kWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  // The property is tried first, since the user data of an attached window may hold the host's
  // object. Messages that arrive before the state is stored find neither and get the system's
  // handling.
  KWindowProcState *lpState = (KWindowProcState *)GetPropW(hWnd, kStateProperty);
  if (!lpState) lpState = (KWindowProcState *)GetWindowLongPtrW(hWnd, GWLP_USERDATA);
  if (!lpState) return DefWindowProcW(hWnd, nMessage, wParam, lParam);
  KWindow *lpWindow = lpState->lpWindow;
  KNativeMessage message = {nMessage, (uintptr_t)wParam, (intptr_t)lParam};
  // Settings are written before the callbacks run, so a callback that refuses the message cannot
  // prevent it.
  if (kIsDeactivation(message)) KResource::flushSettings();
  KInput::markPointerStale();

  // A false result from the window's callback skips activation handling and events, but default
  // processing still runs.
  bool bEvents = !lpWindow->_lpCallBack || lpWindow->_lpCallBack((K_WNDHANDLE)hWnd, nMessage, wParam, lParam);
  if (bEvents) {
    if (nMessage == WM_ACTIVATE) onActivation(lpState, !kIsDeactivation(message));
    short nCursorX, nCursorY;
    KInput::getPointerSample(true, nCursorX, nCursorY);
    if (!kDeliverNativeMessage(message, nCursorX, nCursorY, lpState->bTouchSimulation, lpWindow->_lpQELCallBack)) {
      // A close is never an event, so a refusal cannot keep the game from quitting.
      return 0;
    }
  }
  return defaultProcessing(lpState, hWnd, nMessage, wParam, lParam);
}

void kAttachWindowProc(KWindowProcState *lpState, HWND hWnd, bool bReplaceProc) {
  lpState->hWnd = hWnd;
  if (bReplaceProc) {
    // The host's own procedure still runs underneath and may keep its own
    // object in the user data: the state goes into a property instead.
    SetPropW(hWnd, kStateProperty, (HANDLE)lpState);
    lpState->lpPreviousProc = (WNDPROC)SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)kWindowProc);
  } else {
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, (LONG_PTR)lpState);
  }
}

void kDetachWindowProc(KWindowProcState *lpState) {
  if (!lpState->hWnd || !IsWindow(lpState->hWnd)) return;
  // The property shows which way the state was attached. A window already destroyed is left alone
  // by the check above.
  if (GetPropW(lpState->hWnd, kStateProperty) == (HANDLE)lpState) {
    if (lpState->lpPreviousProc) SetWindowLongPtrW(lpState->hWnd, GWLP_WNDPROC, (LONG_PTR)lpState->lpPreviousProc);
    lpState->lpPreviousProc = nullptr;
    RemovePropW(lpState->hWnd, kStateProperty);
  } else {
    SetWindowLongPtrW(lpState->hWnd, GWLP_USERDATA, 0);
  }
}

// When on, Windows asks for the pictures with the two DWM messages that defaultProcessing answers.
// Without dwmapi nothing happens.
void kSetIconicAttributes(KWindowProcState *lpState, bool bOn) {
  if (!lpState->hWnd || !lpState->hDwmapi) return;
  SetWindowAttribute lpSet = (SetWindowAttribute)(void *)GetProcAddress(lpState->hDwmapi, "DwmSetWindowAttribute");
  if (!lpSet) return;
  BOOL bValue = bOn ? TRUE : FALSE;
  lpSet(lpState->hWnd, DWMWA_FORCE_ICONIC_REPRESENTATION, &bValue, sizeof(bValue));
  lpSet(lpState->hWnd, DWMWA_HAS_ICONIC_BITMAP, &bValue, sizeof(bValue));
}

// The output is terminated in each case: empty for a null or unconvertible title or failed memory,
// else at most 255 units.
void kTitleToWide(const char *lpszTitle, wchar_t szOut[256]) {
  szOut[0] = 0;
  if (!lpszTitle) return;
  // The count includes the terminator, so "Hi" gives 3.
  int nUnits = MultiByteToWideChar(CP_UTF8, 0, lpszTitle, -1, nullptr, 0);
  if (nUnits <= 0) return;
  wchar_t *lpszWide = kNewArray<wchar_t>((size_t)nUnits, "a window title");
  if (!lpszWide) return;
  MultiByteToWideChar(CP_UTF8, 0, lpszTitle, -1, lpszWide, nUnits);
  int n = nUnits - 1 < 255 ? nUnits - 1 : 255;
  // A cut must not split a surrogate pair. For 300 units n is 255, and if the unit at index 254 is
  // the first half of a pair, n drops to 254.
  if (n < nUnits - 1 && n > 0 && lpszWide[n - 1] >= 0xd800 && lpszWide[n - 1] < 0xdc00) n--;
  memcpy(szOut, lpszWide, (size_t)n * sizeof(wchar_t));
  szOut[n] = 0;
  delete[] lpszWide;
}
