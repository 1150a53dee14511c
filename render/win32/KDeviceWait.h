#ifndef KDEVICEWAIT_H
#define KDEVICEWAIT_H

// The wait of a Direct3D window for its device during a mode change: a
// device call repeated every 3 ms, with the window's messages pumped, until
// it succeeds. The first failure is logged with the back end's prefix
// ("D3D8: waiting for device in toggleFullScreen, Reset returned 0x..."); a
// quit ends the wait with a line and false, so a game in the background can
// still close.

#include <stdint.h>

#include <functional>

#include "render/KWindow.h"

bool kWaitForDevice(KWindow *lpWindow, const char *lpszPrefix, const char *lpszCaller, const char *lpszCall,
                    const std::function<long()> &call);

#endif
