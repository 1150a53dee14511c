#ifndef KIMAGESIZE_H
#define KIMAGESIZE_H

#include <stddef.h>
#include <stdint.h>

// Reads up to nLength bytes of a file from nOffset into the buffer; the
// bytes read (fewer at its end or on an error).
typedef size_t (*KImageHeaderReader)(void *lpUser, uint64_t nOffset, unsigned char *lpBuffer, size_t nLength);

// A picture's width and height as its decoder will make them, read from its
// file's first bytes through the reader before anything is decoded, for the
// six formats of KImage (nFormat a K_IMAGE_ value): every file its decoder
// reads is sized so, reading forward only. False when the header cannot be
// read; the decoder checks the sizes again.
bool kReadImageSize(int32_t nFormat, KImageHeaderReader lpRead, void *lpUser, int64_t *lpWidth, int64_t *lpHeight);

#endif
