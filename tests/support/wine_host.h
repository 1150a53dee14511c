// Whether the Windows tests run under Wine, for the few findings where its
// devices differ from Windows' own and a test says which it expects where.
#ifndef WINE_HOST_H
#define WINE_HOST_H

#ifdef _WIN32
#include <windows.h>

inline bool runningUnderWine() {
  HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
  return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
}
#endif

#endif
