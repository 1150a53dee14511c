#ifndef KTEXTENCODING_H
#define KTEXTENCODING_H

#include <stdint.h>

// Every text handed to the text code travels with one of these encodings.
// Positions in a text count code units of its encoding.
enum {
  K_ENCODING_ANSI = 0,       // single byte: each byte is its own code point
  K_ENCODING_UTF8 = 1,       // bytes
  K_ENCODING_UTF16 = 2,      // 16-bit units in machine order
  K_ENCODING_UTF16_LE = 3,   // 16-bit units in machine order: the string table's form
  K_ENCODING_UTF16_SWAP = 4, // 16-bit units with their two bytes swapped
  K_ENCODING_UTF32 = 5,      // 32-bit units in machine order
  K_ENCODING_FONT = -1       // the font's own encoding (KTextFace::getEncoding)
};

// The encoding announced by a byte-order mark: FF FE gives 3 and FE FF gives 4
// when more than 2 bytes follow, EF BB BF gives 1 when more than 3 do, anything
// else 0. False only for no bytes.
bool detectEncoding(const void *lpBytes, int32_t nLength, int32_t *lpEncoding);

// The code point at *lpPosition (forward) or before it (backward), moving the
// position over it. 0 at the end of the text, for an encoding it does not
// know, and when stepping back from the start.
int32_t decodeChar(int32_t nEncoding, const void *lpText, int32_t *lpPosition, bool bForward);

// Writes one code point at *lpPosition and moves the position past it; a code
// point the encoding cannot hold becomes '?'. Nothing for an unknown encoding.
void encodeChar(void *lpBuffer, int32_t *lpPosition, int32_t nCodePoint, int32_t nEncoding);

// The process-wide encoding of the game's own texts: 0 until a string table
// sets it from its byte-order mark. The bitmap font answers it as its own.
int32_t getGlobalTextEncoding();
void setGlobalTextEncoding(int32_t nEncoding);

#endif
