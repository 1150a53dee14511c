/*
 * Turns the text settings of one file section into typed values. readFileKeys walks a key table,
 * builds each key's name from its format and writes the result through an untyped pointer, so an
 * entry's type must match the variable it points to. Hexadecimal and float values go through
 * readFileHex and readFileFloat, which fetch the text into a local buffer and convert it; integers
 * are left to the reader. No state is kept between calls.
 */
#include "player/CSceneFileKeys.h"

#include <float.h>
#include <stdio.h>
#include <string.h>

#include "core/KAsciiText.h"
#include "core/KIniReader.h"
#include "player/CPlayer.h"

uint32_t parseHex32(const char *lpszText) {
  const char *p = lpszText;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool bNegative = false;
  if (*p == '+' || *p == '-') bNegative = *p++ == '-';
  // The prefix is skipped only when a digit follows: "0x1F" reads 31, while "0xg" stops at the x
  // and reads 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    char cNext = p[2];
    if ((cNext >= '0' && cNext <= '9') || (cNext >= 'a' && cNext <= 'f') || (cNext >= 'A' && cNext <= 'F')) p += 2;
  }
  uint32_t nValue = 0;
  bool bOverflow = false;
  for (;; p++) {
    uint32_t nDigit;
    if (*p >= '0' && *p <= '9') nDigit = (uint32_t)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') nDigit = (uint32_t)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') nDigit = (uint32_t)(*p - 'A' + 10);
    else break;
    // Tested before the shift, which would push the top four bits out: "FFFFFFFF" still fits, a
    // ninth significant digit does not.
    if (nValue > 0x0FFFFFFFu) bOverflow = true;
    nValue = (nValue << 4) | nDigit;
  }
  // Overflow is decided ahead of the sign, so "-123456789" gives 0xFFFFFFFF too.
  if (bOverflow) return 0xFFFFFFFFu;
  return bNegative ? 0u - nValue : nValue;
}

float clampToFloat(double fValue) {
  // Limited before the cast, since converting a double outside the float range is undefined. NaN
  // fails both comparisons and passes through.
  if (fValue > FLT_MAX) return FLT_MAX;
  if (fValue < -FLT_MAX) return -FLT_MAX;
  return (float)fValue;
}

uint32_t readFileHex(KIniReader *lpIni, const char *lpszSection, const char *lpszKey) {
  char szValue[CPLAYER_PATHSIZE];
  if (!lpIni->getString(lpszSection, lpszKey, szValue, sizeof(szValue))) return 0;
  return parseHex32(szValue);
}

float readFileFloat(KIniReader *lpIni, const char *lpszSection, const char *lpszKey, float fDefault) {
  char szValue[CPLAYER_PATHSIZE];
  if (!lpIni->getString(lpszSection, lpszKey, szValue, sizeof(szValue))) return fDefault;
  return clampToFloat(KIniReader::stringToDouble(szValue));
}

int32_t readFileWord(KIniReader *lpIni, const char *lpszSection, const char *lpszKey, const CFileWord *lpWords,
                     size_t nWords, int32_t nMissing, int32_t nUnknown) {
  char szValue[CPLAYER_NAMESIZE];
  if (!lpIni->getString(lpszSection, lpszKey, szValue, sizeof(szValue))) return nMissing;
  for (size_t i = 0; i < nWords; i++) {
    if (kAsciiEqualNoCase(szValue, lpWords[i].lpszWord)) return lpWords[i].nValue;
  }
  return nUnknown;
}

void readFileKeys(KIniReader *lpIni, const char *lpszSection, const CFileKey *lpKeys, size_t nKeys, long a, long b,
                  long c) {
  char szKey[CPLAYER_NAMESIZE];
  for (size_t i = 0; i < nKeys; i++) {
    const CFileKey &key = lpKeys[i];
    // "key%ldquadoffset%ldx" with a = 2 and b = 1 gives "key2quadoffset1x"; a format with fewer
    // numbers ignores the rest.
    snprintf(szKey, sizeof(szKey), key.lpszFormat, a, b, c);
    switch (key.nType) {
      case CKEY_INT:
        *(int32_t *)key.lpTarget = lpIni->getIntValue(lpszSection, szKey, (int32_t)key.fDefault);
        break;
      case CKEY_INT_AS_FLOAT:
        *(float *)key.lpTarget = (float)lpIni->getIntValue(lpszSection, szKey, (int32_t)key.fDefault);
        break;
      case CKEY_FLOAT:
        *(float *)key.lpTarget = readFileFloat(lpIni, lpszSection, szKey, (float)key.fDefault);
        break;
      // The table's default is not used here: a missing key stores 0.
      case CKEY_HEX:
        *(uint32_t *)key.lpTarget = readFileHex(lpIni, lpszSection, szKey);
        break;
      case CKEY_BOOL:
        *(uint8_t *)key.lpTarget = lpIni->getIntValue(lpszSection, szKey, (int32_t)key.fDefault) != 0;
        break;
      case CKEY_TEXT: {
        char *lpszText = (char *)key.lpTarget;
        lpszText[0] = 0;
        // Emptied again on failure, so a missing text ends up empty whatever the call left in the
        // target.
        if (!lpIni->getString(lpszSection, szKey, lpszText, CPLAYER_NAMESIZE)) lpszText[0] = 0;
        break;
      }
    }
  }
}
