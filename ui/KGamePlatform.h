#ifndef KGAMEPLATFORM_H
#define KGAMEPLATFORM_H

// What each platform supplies to KGame: folders, the system's boxes and
// links, the crash filter and the end of the process.
#include <stddef.h>
#include <stdint.h>

// The per-user application-data folder, UTF-8, created when missing; false
// when the system has none or it does not fit in nSize bytes.
bool gameReadAppDataFolder(char *lpszOut, size_t nSize);
// Gives up the rest of the processor time slice.
void gameYield();
// The alert box: 0 for the first button or a closed box, 1 for the second.
int32_t gameAlertBox(const char *lpszCaption, const char *lpszText, const char *lpszButton1,
                     const char *lpszButton2);
// Opens a link with the system's handler, maximised.
void gameOpenLink(const char *lpszLink);
// Ends the process at once with the code.
[[noreturn]] void gameExit(uint32_t nCode);
// Installs (or removes) the process's filter of unhandled exceptions, which
// calls KGame::reportCrash.
void gameSetCrashFilter(bool bInstall);

#endif
