// The blocking boxes and the system's default handlers: the warning message
// box, the alert box built in memory, the beep, and opening files and addresses.
#include "core/KMiscTools.h"

#include <windows.h>
#include <shellapi.h>

#include <new>
#include <string>
#include <vector>

#include "core/KAlertLayout.h"
#include "core/KMiscToolsWindow.h"
#include "core/KQEL.h"
#include "core/win32/KWideText.h"

namespace {

// Tells the dialog manager to use the system's message font, as the
// measures are taken with it.
const WORD MESSAGE_FONT = 0x7fff;
const WORD BUTTON_CLASS = 0x0080, EDIT_CLASS = 0x0081, STATIC_CLASS = 0x0082;
const UINT_PTR KEEP_SHOWN_TIMER = 1;
const UINT KEEP_SHOWN_PERIOD_MS = 250;

HICON warningIcon() {
  static HICON hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));  // IDI_WARNING in its wide form
  return hIcon;
}

// A dialog template in memory: words, with items aligned on double words.
class DialogTemplate {
public:
  void header(DWORD nStyle, DWORD nExStyle, WORD nItems, const KAlertRect &rect, const wchar_t *lpszTitle) {
    dword(nStyle);
    dword(nExStyle);
    _words.push_back(nItems);
    box(rect);
    _words.push_back(0);  // no menu
    _words.push_back(0);  // the dialog class
    text(lpszTitle);
    _words.push_back(MESSAGE_FONT);
  }

  void item(DWORD nStyle, WORD nId, WORD nClass, const KAlertRect &rect, const wchar_t *lpszText) {
    if (_words.size() % 2) _words.push_back(0);
    dword(nStyle | WS_CHILD | WS_VISIBLE);
    dword(0);
    box(rect);
    _words.push_back(nId);
    _words.push_back(0xffff);
    _words.push_back(nClass);
    text(lpszText);
    _words.push_back(0);  // no creation data
  }

  const DLGTEMPLATE *get() const { return reinterpret_cast<const DLGTEMPLATE *>(_words.data()); }

private:
  void dword(DWORD nValue) {
    _words.push_back(LOWORD(nValue));
    _words.push_back(HIWORD(nValue));
  }
  void box(const KAlertRect &rect) {
    _words.push_back((WORD)rect.x);
    _words.push_back((WORD)rect.y);
    _words.push_back((WORD)rect.w);
    _words.push_back((WORD)rect.h);
  }
  void text(const wchar_t *lpszText) {
    for (; *lpszText; lpszText++) _words.push_back((WORD)*lpszText);
    _words.push_back(0);
  }

  std::vector<WORD> _words;  // a vector of words is aligned for the template's double words
};

// The message as the text box shows it: line feeds become line breaks,
// carriage returns go, and the whole stays within the box's limit.
std::wstring messageText(const std::wstring &text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); i++) {
    wchar_t c = text[i];
    if (c == L'\r') continue;
    size_t nUnits = c == L'\n' ? 2 : (c >= 0xd800 && c < 0xdc00 ? 2 : 1);
    if (out.size() + nUnits > K_ALERT_MAX_TEXT) break;
    if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
      if (nUnits == 2 && i + 1 < text.size()) out += text[++i];
    }
  }
  return out;
}

int32_t textWidth(HDC hDC, const wchar_t *lpszText, size_t nLength) {
  SIZE size = {0, 0};
  if (nLength) GetTextExtentPoint32W(hDC, lpszText, (int)nLength, &size);
  return size.cx;
}

// The pixel measures of the box in its font, which is selected into hDC.
KAlertMeasures measureAlert(HDC hDC, const std::wstring &text, const std::wstring &button1, const std::wstring *lpButton2) {
  KAlertMeasures measures = {};
  int32_t nAlphabet = textWidth(hDC, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52);
  measures.nAverageWidth = (nAlphabet / 26 + 1) / 2;
  measures.nButton1Width = textWidth(hDC, button1.c_str(), button1.size());
  measures.nButton2Width = lpButton2 ? textWidth(hDC, lpButton2->c_str(), lpButton2->size()) : -1;
  std::wstring line;
  measures.nLines = 0;
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && text[i] != L'\n') {
      if (text[i] != L'\r') line += text[i];
      continue;
    }
    size_t nMeasured = line.size() < K_ALERT_MEASURED_LINE ? line.size() : K_ALERT_MEASURED_LINE;
    int32_t nWidth = textWidth(hDC, line.c_str(), nMeasured);
    if (nWidth > measures.nWidestLine) measures.nWidestLine = nWidth;
    measures.nLines++;
    line.clear();
  }
  return measures;
}

struct AlertState {
  std::wstring message;
  bool bTwoButtons;
  HWND hForeground;  // the window the box centres on
  HWND hDialog;
  AlertState *lpOuter;  // the alert this one shows over, if any
};

// The alert shown on this thread, for the key filter.
thread_local AlertState *t_lpShownAlert = nullptr;

// The dialog manager turns Escape into the command of the button whose id
// is the cancel id, which the second button has: the filter takes Escape
// first, so that it closes the box with 0 as closing it does.
LRESULT CALLBACK alertKeyFilter(int nCode, WPARAM wParam, LPARAM lParam) {
  const MSG *lpMsg = reinterpret_cast<const MSG *>(lParam);
  AlertState *lpState = t_lpShownAlert;
  if (nCode == MSGF_DIALOGBOX && lpState && lpState->hDialog && lpMsg->message == WM_KEYDOWN &&
      lpMsg->wParam == VK_ESCAPE && (lpMsg->hwnd == lpState->hDialog || IsChild(lpState->hDialog, lpMsg->hwnd))) {
    EndDialog(lpState->hDialog, 0);
    return 1;
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

void placeAlert(HWND hDialog, HWND hForeground) {
  RECT box, around;
  GetWindowRect(hDialog, &box);
  if (!hForeground || !GetWindowRect(hForeground, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  int x = around.left + ((around.right - around.left) - (box.right - box.left)) / 2;
  int y = around.top + ((around.bottom - around.top) - (box.bottom - box.top)) / 2;
  SetWindowPos(hDialog, HWND_TOPMOST, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE);
}

INT_PTR CALLBACK alertProc(HWND hDialog, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  AlertState *lpState = reinterpret_cast<AlertState *>(GetWindowLongPtrW(hDialog, DWLP_USER));
  switch (nMessage) {
  case WM_INITDIALOG:
    lpState = reinterpret_cast<AlertState *>(lParam);
    lpState->hDialog = hDialog;
    SetWindowLongPtrW(hDialog, DWLP_USER, (LONG_PTR)lpState);
    SetDlgItemTextW(hDialog, K_ALERT_ID_MESSAGE, lpState->message.c_str());
    placeAlert(hDialog, lpState->hForeground);
    SetForegroundWindow(hDialog);
    SetFocus(GetDlgItem(hDialog, lpState->bTwoButtons ? K_ALERT_ID_BUTTON2 : K_ALERT_ID_BUTTON1));
    SetTimer(hDialog, KEEP_SHOWN_TIMER, KEEP_SHOWN_PERIOD_MS, nullptr);
    KMiscTools::signalUser();
    return FALSE;  // the focus is set
  case WM_TIMER:
    // The box is the player's only way on: should the system hide it (the
    // game's window leaving full screen can), it comes back.
    if (wParam != KEEP_SHOWN_TIMER) break;
    if (!IsWindowVisible(hDialog)) {
      KQEL::logMessage("System: the alert box was hidden, showing it again");
      ShowWindow(hDialog, SW_SHOWNORMAL);
      SetForegroundWindow(hDialog);
    }
    return TRUE;
  case WM_CTLCOLORDLG:
    return (INT_PTR)GetStockObject(WHITE_BRUSH);
  case WM_CTLCOLORSTATIC:
    if (GetDlgCtrlID((HWND)lParam) == K_ALERT_ID_MESSAGE) {
      SetBkColor((HDC)wParam, RGB(255, 255, 255));
      return (INT_PTR)GetStockObject(WHITE_BRUSH);
    }
    SetBkColor((HDC)wParam, GetSysColor(COLOR_BTNFACE));
    return (INT_PTR)GetSysColorBrush(COLOR_BTNFACE);
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC hDC = BeginPaint(hDialog, &paint);
    if (warningIcon()) DrawIcon(hDC, 16, 10, warningIcon());
    EndPaint(hDialog, &paint);
    return TRUE;
  }
  case WM_CLOSE:
    // The close box, or the system's close of a box without one.
    EndDialog(hDialog, 0);
    return TRUE;
  case WM_COMMAND:
    if (HIWORD(wParam) != BN_CLICKED || !lpState) break;
    // With two buttons the cancel id is the second button; Escape and
    // closing never reach here (see alertKeyFilter and WM_CLOSE).
    if (LOWORD(wParam) == IDOK) EndDialog(hDialog, 0);
    if (LOWORD(wParam) == IDCANCEL) EndDialog(hDialog, lpState->bTwoButtons ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

int32_t showAlert(const std::wstring &caption, const std::wstring &text, const std::wstring &button1,
                  const std::wstring *lpButton2) {
  NONCLIENTMETRICSW metrics;
  metrics.cbSize = sizeof(metrics);
  HFONT hFont = nullptr;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    hFont = CreateFontIndirectW(&metrics.lfMessageFont);
  if (!hFont) {
    KQEL::logMessage("System: no message font for the alert box, ERROR");
    return lpButton2 ? 1 : 0;
  }
  HDC hDC = GetDC(nullptr);
  HGDIOBJ hOld = SelectObject(hDC, hFont);
  // Only the lines that are shown count, so that a flood of line feeds
  // cannot push the box past the template's 16-bit units.
  AlertState state = {messageText(text), lpButton2 != nullptr, GetForegroundWindow(), nullptr, t_lpShownAlert};
  KAlertMeasures measures = measureAlert(hDC, state.message, button1, lpButton2);
  SelectObject(hDC, hOld);
  ReleaseDC(nullptr, hDC);
  DeleteObject(hFont);

  KAlertLayout layout = kLayoutAlert(measures);
  if (layout.nWidth > 0x7fff || layout.nHeight > 0x7fff) {
    KQEL::logMessage("System: the alert box would be %d x %d units, too large, ERROR", layout.nWidth, layout.nHeight);
    return -1;
  }
  DialogTemplate dialog;
  // Visible in its template, the box is shown as soon as WM_INITDIALOG has
  // set its focus; without the style the dialog manager would show it only
  // once the thread's queue runs empty, which a game window that keeps
  // repainting can put off for ever.
  DWORD nStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | (lpButton2 ? 0 : WS_SYSMENU);
  KAlertRect whole = {0, 0, layout.nWidth, layout.nHeight};
  dialog.header(nStyle, WS_EX_TOPMOST, (WORD)(lpButton2 ? 4 : 3), whole, caption.c_str());
  dialog.item(0, K_ALERT_ID_FOOTER, STATIC_CLASS, layout.footer, L"");
  dialog.item(WS_TABSTOP | BS_DEFPUSHBUTTON, K_ALERT_ID_BUTTON1, BUTTON_CLASS, layout.button1, button1.c_str());
  if (lpButton2)
    dialog.item(WS_TABSTOP | BS_PUSHBUTTON, K_ALERT_ID_BUTTON2, BUTTON_CLASS, layout.button2, lpButton2->c_str());
  dialog.item(WS_TABSTOP | ES_MULTILINE | ES_READONLY, K_ALERT_ID_MESSAGE, EDIT_CLASS, layout.message, L"");
  HHOOK hFilter = SetWindowsHookExW(WH_MSGFILTER, alertKeyFilter, nullptr, GetCurrentThreadId());
  t_lpShownAlert = &state;
  INT_PTR nResult = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr, alertProc, (LPARAM)&state);
  t_lpShownAlert = state.lpOuter;
  if (hFilter) UnhookWindowsHookEx(hFilter);
  if (nResult == -1) KQEL::logMessage("System: the alert box could not be shown (%lu), ERROR", GetLastError());
  return (int32_t)nResult;
}

}  // namespace

void KMiscTools::messageBox(const char *lpszCaption, const char *lpszText) {
  KBoxScreen screen;
  // With no owner, system-modal only adds the top-most style, which some
  // systems do not take from MB_TOPMOST alone.
  MessageBoxW(nullptr, utf8ToWideString(lpszText).c_str(), utf8ToWideString(lpszCaption).c_str(),
              MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SYSTEMMODAL | MB_SETFOREGROUND);
}

int32_t KMiscTools::alertBox(const char *lpszCaption, const char *lpszText, const char *lpszButton1,
                             const char *lpszButton2) {
  KBoxScreen screen;
  try {
    std::wstring button2 = utf8ToWideString(lpszButton2);
    return showAlert(utf8ToWideString(lpszCaption), utf8ToWideString(lpszText), utf8ToWideString(lpszButton1),
                     lpszButton2 ? &button2 : nullptr);
  } catch (const std::bad_alloc &) {
    KQEL::logMessage("System: no memory for the alert box, ERROR");
    return -1;
  }
}

void KMiscTools::signalUser() { MessageBeep(MB_ICONEXCLAMATION); }

void KMiscTools::launchFile(const char *lpszPath, bool bMaximized) {
  if (!lpszPath) return;
  ShellExecuteW(nullptr, L"open", utf8ToWideString(lpszPath).c_str(), nullptr, nullptr,
                bMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void KMiscTools::launchURL(const char *lpszURL, bool bMaximized) { launchFile(lpszURL, bMaximized); }
