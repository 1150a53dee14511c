#ifndef KMUSICCOMMANDS_H
#define KMUSICCOMMANDS_H

// Background music talks to the system's media control interface in command
// strings. Every command goes through one sender, which tests may replace.
#include <stddef.h>

// Sends one command. Fills the answer (when given) on success and the
// system's error text on failure; false on failure.
typedef bool (*KMusicCommandSender)(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *lpszError,
                                    size_t nErrorSize);

// Replaces the sender; null restores the system's.
void kSetMusicCommandSender(KMusicCommandSender lpSender);

#endif
