/*
 * Serves files, folders, the clock and system facts through the Windows wide-character calls.
 * Paths come in as UTF-8, are converted into fixed buffers and fail if they do not convert; names
 * and folders read from the system are converted back. The clock has state shared between calls:
 * initMillisecond picks the high-resolution counter or the tick count once, and getMilliseconds
 * and getSeedValue follow that choice, so it should run before them.
 */
#include "core/KMiscTools.h"

#include <windows.h>
#include <shlobj.h>

#include <io.h>
#include <stdio.h>
#include <string.h>

#include "core/KMiscToolsPlatform.h"
#include "core/KQEL.h"
#include "core/win32/KWideText.h"

namespace {

bool g_bClockStarted = false;
// Set only once a frequency above zero has been read, which is what lets getMilliseconds divide by
// g_nFrequency.
bool g_bCounter = false;
int64_t g_nFrequency = 0;
int64_t g_nStartCount = 0;
uint32_t g_nStartTime = 0;

struct OSName {
  DWORD nMajor;
  DWORD nMinor;     // ANY_MINOR matches every minor version
  int nWorkstation; // 1 workstation only, 0 other product types only, -1 any
  const char *lpszName;
};
const DWORD ANY_MINOR = 0xffffffff;

// First match wins; an unknown major version is plain "Windows".
const OSName g_osNames[] = {
    {4, 0, -1, "Windows 95"},
    {4, 90, -1, "Windows ME"},
    {4, ANY_MINOR, -1, "Windows 98"},
    {5, 0, -1, "Windows 2000"},
    {5, 2, -1, "Windows Server 2003"},
    {5, ANY_MINOR, -1, "Windows XP"},
    {6, 0, 1, "Windows Vista"},
    {6, 0, 0, "Windows Server 2008"},
    {6, 1, 1, "Windows 7"},
    {6, 1, 0, "Windows Server 2008 RC2"},
    {6, ANY_MINOR, -1, "Windows Vista"},
};

// Version 5.1 passes over the rows for 5.0 and 5.2 and stops at the ANY_MINOR row, "Windows XP";
// 6.1 on a workstation gives "Windows 7". Exact rows must therefore stand before the ANY_MINOR row
// of the same major version.
const char *osName(const OSVERSIONINFOEXW &info) {
  bool bWorkstation = info.wProductType == VER_NT_WORKSTATION;
  for (const OSName &name : g_osNames) {
    if (name.nMajor != info.dwMajorVersion) continue;
    if (name.nMinor != ANY_MINOR && name.nMinor != info.dwMinorVersion) continue;
    if (name.nWorkstation >= 0 && (name.nWorkstation == 1) != bWorkstation) continue;
    return name.lpszName;
  }
  return "Windows";
}

// The true version: GetVersionEx reports what the executable's manifest
// claims to support, not what runs.
bool readVersion(OSVERSIONINFOEXW *lpInfo) {
  memset(lpInfo, 0, sizeof(*lpInfo));
  // The size tells the system that the longer structure is passed, the one with the product type
  // osName needs.
  lpInfo->dwOSVersionInfoSize = sizeof(*lpInfo);
  typedef LONG(WINAPI * RtlGetVersionProc)(OSVERSIONINFOEXW *);
  HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
  RtlGetVersionProc lpGetVersion =
      hNtdll ? reinterpret_cast<RtlGetVersionProc>(reinterpret_cast<void *>(GetProcAddress(hNtdll, "RtlGetVersion")))
             : nullptr;
  // RtlGetVersion reports success as 0, GetVersionExW as nonzero.
  if (lpGetVersion && lpGetVersion(lpInfo) == 0) return true;
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(lpInfo)) != 0;
}

// Looks the function up at run time and gives null when the library or the function is missing, so
// callers test the result. The library is not released, which keeps the returned pointer valid.
template <class Proc> Proc systemProc(const wchar_t *lpszLibrary, const char *lpszName) {
  HMODULE hLibrary = LoadLibraryW(lpszLibrary);
  return hLibrary ? reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(hLibrary, lpszName))) : nullptr;
}

}  // namespace

void miscReadOSVersion(char *lpszOut, size_t nSize) {
  OSVERSIONINFOEXW info;
  // With everything zero the text still forms, as "Windows 0.0 build 0 (Windows)" and the bit
  // width.
  if (!readVersion(&info)) memset(&info, 0, sizeof(info));
  char szServicePack[260];
  wideToUtf8(info.szCSDVersion, szServicePack, sizeof(szServicePack));
  char szName[260];
  snprintf(szName, sizeof(szName), "%s%s%s", osName(info), szServicePack[0] ? " " : "", szServicePack);
  snprintf(lpszOut, nSize, "Windows %d.%d build %d (%s) %d-bit", (int)info.dwMajorVersion, (int)info.dwMinorVersion,
           (int)info.dwBuildNumber, szName, (int)sizeof(void *) * 8);
}

bool miscReadGameFolder(char *lpszOut, size_t nSize) {
  // Long enough for any module path.
  wchar_t szModule[32768];
  lpszOut[0] = 0;
  DWORD nLength = GetModuleFileNameW(nullptr, szModule, sizeof(szModule) / sizeof(szModule[0]));
  // A path that does not fit is cut and the buffer's size is returned, so reaching that size is a
  // failure.
  if (!nLength || nLength >= sizeof(szModule) / sizeof(szModule[0])) return false;
  wchar_t *lpszSlash = wcsrchr(szModule, L'\\');
  if (lpszSlash) *lpszSlash = 0;
  return miscGameFolderFromModule(szModule, lpszOut, nSize);
}

bool miscGameFolderFromModule(const wchar_t *lpszFolder, char *lpszOut, size_t nSize) {
  // The folder must leave room in a system path for at least a separator and a name.
  if (wcslen(lpszFolder) > K_MAXPATH - 3) {
    lpszOut[0] = 0;
    return false;
  }
  return wideToUtf8(lpszFolder, lpszOut, (int)nSize);
}

void miscShowFatalMessage(const char *lpszMessage) {
  wchar_t szMessage[1024];
  // A message that cannot be converted shows no box.
  if (!utf8ToWide(lpszMessage, szMessage, 1024)) return;
  MessageBoxW(nullptr, szMessage, L"Orvane", MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void miscReadUserName(char *lpszOut, size_t nSize) {
  // Leaves an empty name if the lookup or the call below fails.
  lpszOut[0] = 0;
  typedef BOOL(WINAPI * GetUserNameProc)(LPWSTR, LPDWORD);
  GetUserNameProc lpGetUserName = systemProc<GetUserNameProc>(L"advapi32.dll", "GetUserNameW");
  wchar_t szName[257];
  // Counted in characters with the terminator, not in bytes.
  DWORD nLength = sizeof(szName) / sizeof(szName[0]);
  if (lpGetUserName && lpGetUserName(szName, &nLength)) wideToUtf8(szName, lpszOut, (int)nSize);
}

void miscDisableInputMethod() {
  typedef BOOL(WINAPI * DisableImeProc)(DWORD);
  DisableImeProc lpDisable = systemProc<DisableImeProc>(L"imm32.dll", "ImmDisableIME");
  // Acts on the calling thread only.
  if (lpDisable) lpDisable(GetCurrentThreadId());
}

bool miscReadUserFolder(bool bPreferences, char *lpszOut, size_t nSize) {
  wchar_t szFolder[MAX_PATH];
  // The create flag has the system make the folder if it is missing.
  int nFolder = (bPreferences ? CSIDL_APPDATA : CSIDL_PERSONAL) | CSIDL_FLAG_CREATE;
  if (FAILED(SHGetFolderPathW(nullptr, nFolder, nullptr, 0, szFolder))) return false;
  wideToUtf8(szFolder, lpszOut, (int)nSize);
  return true;
}

// The high-resolution counter is steady across processors on every system
// the game runs on, so the main thread is not bound to one.
void KMiscTools::initMillisecond() {
  if (g_bClockStarted) return;
  g_bClockStarted = true;
  LARGE_INTEGER frequency, count;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&count)) {
    g_bCounter = true;
    g_nFrequency = frequency.QuadPart;
    g_nStartCount = count.QuadPart;
    KQEL::logMessage("System: using high-performance counter");
  } else {
    g_nStartTime = GetTickCount();
    KQEL::logMessage("System: using system time");
  }
}

int32_t KMiscTools::getMilliseconds() {
  if (g_bCounter) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Multiplying first keeps the fraction: at 10000000 counts a second, 25000 counts give 2 ms,
    // while dividing first would give 0.
    return (int32_t)(uint32_t)((count.QuadPart - g_nStartCount) * 1000 / g_nFrequency);
  }
  // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 is 16 ms.
  return (int32_t)(GetTickCount() - g_nStartTime);
}

uint32_t KMiscTools::getSeedValue() {
  if (g_bCounter) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return (uint32_t)count.QuadPart;
  }
  return GetTickCount();
}

bool KMiscTools::createDirectory(const char *lpszPath) {
  wchar_t szPath[K_MAXPATH];
  return utf8ToWide(lpszPath, szPath, K_MAXPATH) && CreateDirectoryW(szPath, nullptr);
}

bool KMiscTools::fileExists(const char *lpszPath) {
  wchar_t szPath[K_MAXPATH];
  // Folders count as existing too.
  return utf8ToWide(lpszPath, szPath, K_MAXPATH) && GetFileAttributesW(szPath) != INVALID_FILE_ATTRIBUTES;
}

bool KMiscTools::removeFile(const char *lpszPath) {
  wchar_t szPath[K_MAXPATH];
  return utf8ToWide(lpszPath, szPath, K_MAXPATH) && DeleteFileW(szPath);
}

bool KMiscTools::renameFile(const char *lpszOldPath, const char *lpszNewPath) {
  wchar_t szOld[K_MAXPATH], szNew[K_MAXPATH];
  // MoveFileW fails when the new name exists, so no separate check is needed; miscReplaceFile is
  // the call that replaces.
  return utf8ToWide(lpszOldPath, szOld, K_MAXPATH) && utf8ToWide(lpszNewPath, szNew, K_MAXPATH) &&
         MoveFileW(szOld, szNew);
}

bool miscFlushToDisk(FILE *lpFile) {
  // The stream's buffer must reach the system before FlushFileBuffers can put it on the disk.
  if (fflush(lpFile) != 0) return false;
  HANDLE hFile = (HANDLE)_get_osfhandle(_fileno(lpFile));
  return hFile != INVALID_HANDLE_VALUE && FlushFileBuffers(hFile);
}

bool miscReplaceFile(const char *lpszFrom, const char *lpszTo) {
  wchar_t szFrom[K_MAXPATH], szTo[K_MAXPATH];
  if (!utf8ToWide(lpszFrom, szFrom, K_MAXPATH) || !utf8ToWide(lpszTo, szTo, K_MAXPATH)) return false;
  // A file the player made read-only is never replaced (Wine would let it be).
  DWORD nAttributes = GetFileAttributesW(szTo);
  // A missing target reads as INVALID_FILE_ATTRIBUTES, which has every bit set, so it must be
  // ruled out before the read-only bit is tested.
  if (nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_READONLY)) return false;
  // Write-through makes the call return only once the move is on the disk.
  return MoveFileExW(szFrom, szTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool KMiscTools::removeDirectory(const char *lpszPath) {
  wchar_t szPath[K_MAXPATH];
  return utf8ToWide(lpszPath, szPath, K_MAXPATH) && RemoveDirectoryW(szPath);
}

void KMiscTools::enumerateFolder(const char *lpszFolder, enumProc lpCallback, void *lpUser) {
  if (!lpszFolder || !lpCallback) return;
  char szPattern[K_MAXPATH_UTF8];
  // A cut pattern could name another folder, so a path that does not fit is logged and nothing is
  // listed.
  if (snprintf(szPattern, sizeof(szPattern), "%s\\*.*", lpszFolder) >= (int)sizeof(szPattern)) {
    KQEL::logMessage("System: folder '%.300s' is too long to list, ERROR", lpszFolder);
    return;
  }
  wchar_t szWidePattern[K_MAXPATH];
  if (!utf8ToWide(szPattern, szWidePattern, K_MAXPATH)) return;

  WIN32_FIND_DATAW found;
  HANDLE hFind = FindFirstFileW(szWidePattern, &found);
  if (hFind == INVALID_HANDLE_VALUE) return;
  // FindFirstFileW has already delivered the first entry, so the callback runs before the next one
  // is fetched.
  do {
    char szName[K_MAXPATH_UTF8];  // any name the system has fits
    wideToUtf8(found.cFileName, szName, sizeof(szName));
    // A false answer stops the listing, and the search handle is still closed below. "." and ".."
    // are passed on like other folders.
    if (!lpCallback(szName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, lpUser)) break;
  } while (FindNextFileW(hFind, &found));
  FindClose(hFind);
}
