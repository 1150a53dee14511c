/*
 * Runs the given device call in a loop, where any result of zero or more counts as success, as
 * with an HRESULT. The quit flag is tested only after a failure, so a call that succeeds at once
 * returns true even when a quit is pending.
 */
#include "render/win32/KDeviceWait.h"

#include <windows.h>

#include "core/KQEL.h"

bool kWaitForDevice(KWindow *lpWindow, const char *lpszPrefix, const char *lpszCaller, const char *lpszCall,
                    const std::function<long()> &call) {
  bool bLogged = false;
  for (;;) {
    long hr = call();
    if (hr >= 0) return true;
    if (!bLogged) {
      KQEL::logMessage("%swaiting for device in %s, %s returned 0x%X", lpszPrefix, lpszCaller, lpszCall,
                       (unsigned)hr);
      bLogged = true;
    }
    // Pumped before the quit test, so that a quit raised by these messages ends the wait in the
    // same round.
    lpWindow->processEvents();
    if (lpWindow->isQuit()) {
      KQEL::logMessage("%squitting while waiting for device in %s", lpszPrefix, lpszCaller);
      return false;
    }
    Sleep(3);
  }
}
