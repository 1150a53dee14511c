/*
 * Fills a table of functions through which the system tools ask about the game window, leave full
 * screen, switch the pointer and pass web request results to the window as events; the window is
 * looked up anew at each call that needs it.
 */
#include "render/KWindowTools.h"

#include "core/KMiscToolsWindow.h"
#include "render/KInput.h"
#include "render/KWindow.h"

static_assert((int)K_HTTP_SUCCEEDED == (int)K_HTTPSUCCESS && (int)K_HTTP_FAILED == (int)K_HTTPFAILURE,
              "one pair of result values");

namespace {

bool hasWindow() { return KWindow::getCurrentWindow() != nullptr; }

void forceWindowed() {
  if (KWindow *lpWindow = KWindow::getCurrentWindow()) lpWindow->forceWindowed();
}

void showPointer(bool bShow) {
  if (bShow)
    KInput::showPointer();
  else
    KInput::hidePointer();
}

void dispatchHttpResult(const KHttpResult &result) {
  KWindow *lpWindow = KWindow::getCurrentWindow();
  // Without a window the result is dropped.
  if (!lpWindow) return;
  KEvent event;
  KInput::clearEvent(&event, K_EVENT_HTTP_REQUEST);
  event.httpEventType = result.nEventType;
  event.httpRequestId = result.nRequestId;
  event.httpResponseCode = result.nResponseCode;
  event.httpResponseData = result.lpData;
  event.httpResponseSize = result.nSize;
  lpWindow->dispatchEvent(&event);
}

}  // namespace

void kInstallWindowTools() {
  // Static, because the hooks are handed over by address.
  static const KMiscToolsWindowHooks hooks = {hasWindow, forceWindowed, KInput::isPointerHidden, showPointer,
                                              dispatchHttpResult};
  kSetMiscToolsWindowHooks(&hooks);
}
