#ifndef CSCENEFILEKEYS_H
#define CSCENEFILEKEYS_H

#include <stddef.h>
#include <stdint.h>

class KIniReader;

// Scene and brush files are read through tables of keys: each names a key
// (a format taking up to three numbers), how its value is read, its default
// and where it goes.
enum {
  CKEY_INT,           // decimal, int32_t
  CKEY_INT_AS_FLOAT,  // decimal, stored in a float
  CKEY_FLOAT,         // '.' decimal point, float
  CKEY_HEX,           // hexadecimal, uint32_t
  CKEY_BOOL,          // decimal, non-zero is true, uint8_t
  CKEY_TEXT,          // text, char[CPLAYER_NAMESIZE]
};

struct CFileKey {
  const char *lpszFormat;
  int32_t nType;
  double fDefault;
  void *lpTarget;
};

// A word of a word-valued key and the value it stands for.
struct CFileWord {
  const char *lpszWord;
  int32_t nValue;
};

// Reads every key of the table from the section; a key's name is its format
// with the numbers a, b and c.
void readFileKeys(KIniReader *lpIni, const char *lpszSection, const CFileKey *lpKeys, size_t nKeys, long a = 0,
                  long b = 0, long c = 0);
// The value of the word the key holds (case-insensitive), nMissing when the
// key is absent, nUnknown for any other word.
int32_t readFileWord(KIniReader *lpIni, const char *lpszSection, const char *lpszKey, const CFileWord *lpWords,
                     size_t nWords, int32_t nMissing, int32_t nUnknown);
// A hexadecimal key, 0 when missing.
uint32_t readFileHex(KIniReader *lpIni, const char *lpszSection, const char *lpszKey);
// A float key, the default when missing.
float readFileFloat(KIniReader *lpIni, const char *lpszSection, const char *lpszKey, float fDefault);
// Optional white space and sign, optional "0x", hexadecimal digits: a value
// past 32 bits reads 0xFFFFFFFF, a negative one is negated in 32 bits, as the
// game's platform reads them.
uint32_t parseHex32(const char *lpszText);
// A double brought into the float range (NaN stays NaN).
float clampToFloat(double fValue);

#endif
