#ifndef KMISCTOOLSPLATFORM_H
#define KMISCTOOLSPLATFORM_H

// What each platform supplies to KMiscTools's start-up and to safe saving.
#include <stddef.h>
#include <stdio.h>

// "Windows 6.1 build 7601 (Windows 7 Service Pack 1) 32-bit", or the platform's own.
void miscReadOSVersion(char *lpszOut, size_t nSize);
// The full path of the executable's folder, UTF-8, without a trailing
// separator; false when it is too long for a system path or for the buffer.
bool miscReadGameFolder(char *lpszOut, size_t nSize);
// Tells the player, as the program's last words, why the game cannot run.
void miscShowFatalMessage(const char *lpszMessage);
// The login name, empty when the system gives none.
void miscReadUserName(char *lpszOut, size_t nSize);
// Switches the input-method editor off for the calling thread, where there is one.
void miscDisableInputMethod();
// The documents (bPreferences false) or application-data folder, created when
// missing, UTF-8; false when the system has none.
bool miscReadUserFolder(bool bPreferences, char *lpszOut, size_t nSize);

// Flushes an open file's bytes through the runtime and the system to the disk.
bool miscFlushToDisk(FILE *lpFile);
// Moves lpszFrom over lpszTo in one step, replacing it; the move reaches the
// disk before the call returns.
bool miscReplaceFile(const char *lpszFrom, const char *lpszTo);

// The short form of an existing file's path (UTF-8), which names the music's
// device; false when there is no such file or the form does not fit.
bool miscShortPath(const char *lpszPath, char *lpszOut, size_t nSize);
// Sends one command to the system's media control interface (a KMusicCommandSender).
bool miscSendMusicCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *lpszError,
                          size_t nErrorSize);

#endif
