#ifndef KWINDOWSYSTEM_H
#define KWINDOWSYSTEM_H

#include <windows.h>

// How checkWindowedMode finds the task bar: a FindWindowW-like lookup of a
// window by class and title. Tests replace it, since the system's own shell
// may already own a task bar; null restores FindWindowW.
typedef HWND (*KWindowLookup)(const wchar_t *lpszClass, const wchar_t *lpszTitle);
void kSetTaskBarLookup(KWindowLookup lpLookup);

#endif
