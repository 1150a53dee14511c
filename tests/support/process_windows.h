// The windows of another process, as the tests that drive the game see them.
#ifndef PROCESS_WINDOWS_H
#define PROCESS_WINDOWS_H

#ifdef _WIN32
#include <windows.h>

#include <string>

// The window's caption (nItem 0) or the text of its dialog item nItem, in UTF-8.
std::string windowText(HWND hWnd, int nItem = 0);

// Whether the game's process still runs, then one line per top-level window
// of it: class, caption, visible or hidden, and whether it holds a text item
// (id 1000) as the engine's boxes do. For failure messages.
std::string describeProcessWindows(HANDLE hProcess);
#endif

#endif
