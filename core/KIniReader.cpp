/*
 * Loads settings grouped in sections from a file or from memory, answers lookups, and writes them
 * back as text. Both ways of loading end in adoptRawData(), where the first four bytes decide
 * between a binary form, looked up by hash, and text, which is split into lines and stored through
 * setValue(). Sections and settings sit in lists that keep their order for writing, with an index
 * beside each list for lookups. A load first clears what the reader held, and changing or writing
 * values works in text mode only.
 */
#include "core/KIniReader.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <locale>
#include <new>
#include <sstream>

#include "core/KByteOrder.h"
#include "core/KQEL.h"
#include "core/KSafeSave.h"
#include "core/KStringUtil.h"
#include "core/KWholeFile.h"

namespace {

// A null text becomes an empty one, so stored keys, names and values are never null. The caller
// frees the copy with delete[].
char *copyText(const char *lpszText) {
  if (!lpszText) lpszText = "";
  size_t nLength = strlen(lpszText);
  char *lpszCopy = new char[nLength + 1];
  memcpy(lpszCopy, lpszText, nLength + 1);
  return lpszCopy;
}

// Keeps at most K_INI_MAXTEXT - 1 bytes of [lpStart, lpEnd), which holds no zero byte.
void keepText(char *lpszOut, const char *lpStart, const char *lpEnd) {
  kCopyText(lpszOut, K_INI_MAXTEXT, lpStart, (size_t)(lpEnd - lpStart));
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The reader a text is parsed into, and what its caller reads.
struct ParsedText {
  KIniReader *lpReader;
  // A null filter keeps everything.
  KIniSectionFilter lpKeepSection;
  KIniSettingFilter lpKeepSetting;
  void *lpUser;
};

// A setting line of a loaded text: a key met twice keeps its final value.
void setParsedValue(void *lpUser, const char *lpszSection, const char *lpszKey, const char *lpszValue) {
  ParsedText *lpText = (ParsedText *)lpUser;
  if (lpText->lpKeepSection && !lpText->lpKeepSection(lpszSection)) return;
  if (lpText->lpKeepSetting && !lpText->lpKeepSetting(lpText->lpUser, lpszSection, lpszKey)) return;
  lpText->lpReader->setValue(lpszSection, lpszKey, lpszValue);
}

// Moves lpOut past the copied bytes and writes no zero byte; the caller must have measured the
// room beforehand.
void appendText(char *&lpOut, const char *lpszText) {
  size_t nLength = strlen(lpszText);
  memcpy(lpOut, lpszText, nLength);
  lpOut += nLength;
}

}  // namespace

KIniTextSetting::KIniTextSetting(const char *lpszKey, const char *lpszValue)
    : _lpszKey(copyText(lpszKey)), _lpszValue(copyText(lpszValue)) {}

KIniTextSetting::~KIniTextSetting() {
  delete[] _lpszKey;
  delete[] _lpszValue;
}

// The copy is made before the old value is freed, so lpszValue may point into the current value.
void KIniTextSetting::setValue(const char *lpszValue) {
  char *lpszCopy = copyText(lpszValue);
  delete[] _lpszValue;
  _lpszValue = lpszCopy;
}

KIniTextSection::KIniTextSection(const char *lpszName) : _lpszName(copyText(lpszName)), _keys(false) {
  setHashKey(_lpszName);
}

KIniTextSection::~KIniTextSection() {
  while (KIniTextSetting *lpSetting = _settings.getHead()) {
    _settings.remove(lpSetting);
    delete lpSetting;
  }
  delete[] _lpszName;
}

KIniReader::KIniReader()
    : _lpRawData(nullptr), _nRawSize(0), _bBinaryMode(false), _sectionIndex(false), _nSalt(0) {
  _szValueBuffer[0] = 0;
}

KIniReader::~KIniReader() { clear(); }

void KIniReader::clear() {
  // The index is emptied before the sections go, so that it never leads to a deleted one.
  _sectionIndex.clear();
  while (KIniTextSection *lpSection = _sections.getHead()) {
    _sections.remove(lpSection);
    delete lpSection;
  }
  freeBinary();
  delete[] _lpRawData;
  _lpRawData = nullptr;
  _nRawSize = 0;
  _bBinaryMode = false;
  _nSalt = 0;
}

// Entries are allocated in arrays, so whole blocks are deleted and not single entries. The table
// is cleared with them, as it would otherwise lead to freed memory.
void KIniReader::freeBinary() {
  for (KIniBinHashEntry *lpBlock : _entryBlocks) delete[] lpBlock;
  _entryBlocks.clear();
  _entryTable.clear();
}

bool KIniReader::load(const char *lpszPath, KIniSectionFilter lpKeep) {
  return loadKept(lpszPath, Keep{lpKeep, nullptr, nullptr, KIniBinaryBound()});
}

bool KIniReader::load(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser, const KIniBinaryBound &bound) {
  return loadKept(lpszPath, Keep{nullptr, lpKeep, lpUser, bound});
}

// Clearing comes first, so a load that fails leaves the reader empty, not with its former content.
bool KIniReader::loadKept(const char *lpszPath, const Keep &keep) {
  clear();
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!lpszPath || !kLoadFile(lpszPath, &lpData, &nSize)) return false;
  // The size is kept as an int32_t from here on, so larger files are refused before the cast.
  if (nSize > (size_t)INT32_MAX - 1) {
    KQEL::logMessage("KIniReader: %s: %llu bytes are too many, ERROR", lpszPath, (unsigned long long)nSize);
    delete[] lpData;
    return false;
  }
  // An empty file counts as a failure, as an empty block does in loadMemoryKept().
  if (nSize == 0) {
    delete[] lpData;
    return false;
  }
  // The file's bytes are parsed where they were read: a large file is held once.
  return adoptRawData((char *)lpData, (int32_t)nSize, lpszPath, keep);
}

bool KIniReader::loadMemory(const void *lpData, int32_t nSize, const char *lpszName, KIniSectionFilter lpKeep) {
  return loadMemoryKept(lpData, nSize, lpszName, Keep{lpKeep, nullptr, nullptr, KIniBinaryBound()});
}

bool KIniReader::loadMemory(const void *lpData, int32_t nSize, const char *lpszName, KIniSettingFilter lpKeep,
                            void *lpUser, const KIniBinaryBound &bound) {
  return loadMemoryKept(lpData, nSize, lpszName, Keep{nullptr, lpKeep, lpUser, bound});
}

bool KIniReader::loadMemoryKept(const void *lpData, int32_t nSize, const char *lpszName, const Keep &keep) {
  // This frees the reader's own bytes, so lpData must not point into them.
  clear();
  if (!lpData || nSize <= 0) return false;
  char *lpCopy = new (std::nothrow) char[(size_t)nSize];
  if (!lpCopy) {
    KQEL::logMessage("KIniReader: %s: no memory for %d bytes, ERROR", lpszName ? lpszName : "", (int)nSize);
    return false;
  }
  memcpy(lpCopy, lpData, (size_t)nSize);
  return adoptRawData(lpCopy, nSize, lpszName ? lpszName : "", keep);
}

// Takes ownership of lpData, which must come from new[]: clear() releases it with delete[] when
// parsing fails.
bool KIniReader::adoptRawData(char *lpData, int32_t nSize, const char *lpszName, const Keep &keep) {
  _lpRawData = lpData;
  _nRawSize = nSize;
  if (parseLoaded(lpszName, keep)) return true;
  clear();
  return false;
}

bool KIniReader::parseLoaded(const char *lpszName, const Keep &keep) {
  // Sixteen consecutive values of the first little-endian word, from K_INI_BINARY_FIRST up, select
  // the binary form. That parser receives the bound alone; the filters act on text only.
  if (_nRawSize >= 4 && readLE32((const uint8_t *)_lpRawData) - K_INI_BINARY_FIRST < 16) {
    _bBinaryMode = true;
    return parseBinary(lpszName, keep.binary);
  }

  ParsedText text = {this, keep.lpSection, keep.lpSetting, keep.lpUser};
  walkText(_lpRawData, (size_t)_nRawSize, setParsedValue, &text);
  // The sections now hold copies of all that was kept, so the raw text can go.
  delete[] _lpRawData;
  _lpRawData = nullptr;
  _nRawSize = 0;
  return true;
}

// Calls lpProc once for each setting line, in file order, with the section name last seen; lines
// before the first header belong to the section "". Blanks are not trimmed: "x = 1" gives the key
// "x " and the value " 1".
void KIniReader::walkText(const char *lpText, size_t nLength, SettingProc lpProc, void *lpUser) {
  char szSection[K_INI_MAXTEXT] = "", szKey[K_INI_MAXTEXT], szValue[K_INI_MAXTEXT];
  // A zero byte ends the text early, which also drops the one that buildText() puts at the end.
  const char *lpEnd = (const char *)memchr(lpText, 0, nLength);
  if (!lpEnd) lpEnd = lpText + nLength;

  const char *p = lpText;
  while (p < lpEnd) {
    if (isLineEnd(*p)) {
      p++;
      continue;
    }
    const char *lpLine = p;
    while (p < lpEnd && !isLineEnd(*p)) p++;
    const char *lpLineEnd = p;

    // "[name]": what follows the ']' on the same line is a setting line.
    if (*lpLine == '[') {
      const char *lpClose = (const char *)memchr(lpLine + 1, ']', (size_t)(lpLineEnd - lpLine - 1));
      keepText(szSection, lpLine + 1, lpClose ? lpClose : lpLineEnd);
      // A header alone on its line makes no call, so a section without settings is not stored.
      // "[a]x=1" goes on with "x=1".
      if (!lpClose || lpClose + 1 == lpLineEnd) continue;
      lpLine = lpClose + 1;
    }

    // The first '=' splits the line: "a=b=c" gives the key "a" and the value "b=c". Without one,
    // the whole line is the key and the value is empty.
    const char *lpEquals = (const char *)memchr(lpLine, '=', (size_t)(lpLineEnd - lpLine));
    keepText(szKey, lpLine, lpEquals ? lpEquals : lpLineEnd);
    keepText(szValue, lpEquals ? lpEquals + 1 : lpLineEnd, lpLineEnd);
    lpProc(lpUser, szSection, szKey, szValue);
  }
}

bool KIniReader::getString(const char *lpszSection, const char *lpszKey, char *lpszBuffer, int32_t nBufferSize) {
  if (!lpszBuffer || nBufferSize <= 0) return false;
  // In text mode a missing key leaves an empty string in the buffer; in binary mode the buffer
  // stays as it was.
  if (!_bBinaryMode) lpszBuffer[0] = 0;
  if (!lpszSection || !lpszKey) return false;

  const char *lpValue = nullptr;
  size_t nLength = 0;
  if (_bBinaryMode) {
    // The names themselves are not compared here: the salted hash of section and key alone picks
    // the entry.
    const KIniBinHashEntry *lpEntry = static_cast<const KIniBinHashEntry *>(
        _entryTable.hashFind(hashOf(_nSalt, lpszSection, lpszKey)));
    if (!lpEntry) return false;
    // A binary value starts with its length, and the text follows it.
    nLength = lpEntry->_lpValue[0];
    lpValue = (const char *)lpEntry->_lpValue + 1;
  } else {
    KIniTextSection *lpSection = static_cast<KIniTextSection *>(_sectionIndex.find(lpszSection));
    if (!lpSection) return false;
    KIniTextSetting *lpSetting = static_cast<KIniTextSetting *>(lpSection->_keys.find(lpszKey));
    if (!lpSetting) return false;
    lpValue = lpSetting->_lpszValue;
    nLength = strlen(lpValue);
  }

  // A value too long for the buffer is cut to fit, and the call still returns true.
  if (nLength > (size_t)nBufferSize - 1) nLength = (size_t)nBufferSize - 1;
  memcpy(lpszBuffer, lpValue, nLength);
  lpszBuffer[nLength] = 0;
  return true;
}

// The default stands in only for a missing setting: a value without leading digits gives 0, and
// "12abc" gives 12. Each call overwrites the reader's shared value buffer.
int32_t KIniReader::getIntValue(const char *lpszSection, const char *lpszKey, int32_t nDefault) {
  if (!getString(lpszSection, lpszKey, _szValueBuffer, sizeof(_szValueBuffer))) return nDefault;
  // strtol saturates on overflow; so does the 32-bit atol of the game's platform.
  long nValue = strtol(_szValueBuffer, nullptr, 10);
  // Where long has 64 bits, the value can exceed the 32-bit range: 3000000000 becomes 2147483647.
  if (nValue > INT32_MAX) return INT32_MAX;
  if (nValue < INT32_MIN) return INT32_MIN;
  return (int32_t)nValue;
}

bool KIniReader::setValue(const char *lpszSection, const char *lpszKey, const char *lpszValue) {
  if (_bBinaryMode || !lpszSection || !lpszKey) return false;

  KIniTextSection *lpSection = static_cast<KIniTextSection *>(_sectionIndex.find(lpszSection));
  if (!lpSection) {
    lpSection = new KIniTextSection(lpszSection);
    // Indexed before it joins the list, so that on failure the new section can simply be deleted.
    if (!_sectionIndex.add(lpSection->_lpszName, lpSection)) {
      delete lpSection;
      return false;
    }
    _sections.addToTail(lpSection);
  }

  // A section holds each key once: setting it again replaces its value.
  KIniTextSetting *lpSetting = static_cast<KIniTextSetting *>(lpSection->_keys.find(lpszKey));
  if (lpSetting) {
    lpSetting->setValue(lpszValue);
    return true;
  }
  lpSetting = new KIniTextSetting(lpszKey, lpszValue);
  lpSection->_settings.addToTail(lpSetting);
  lpSection->_keys.add(lpSetting->_lpszKey, lpSetting);
  return true;
}

// Measures in a first pass and writes in a second, so both must count the same pieces. A section
// "a" holding x=1 takes 1 + 5 + 4 = 10 bytes: "[a]", "x=1" and an empty line, each with its line
// break, then the zero byte. The length returned includes that zero byte, and the caller frees the
// text with delete[].
char *KIniReader::buildText(size_t *lpLength) const {
  size_t nLength = 1;  // the final zero byte
  for (KIniTextSection *lpSection = _sections.getHead(); lpSection;
       lpSection = KList<KIniTextSection>::next(lpSection)) {
    nLength += strlen(lpSection->_lpszName) + 4;  // "[", "]\n" and the closing "\n"
    for (KIniTextSetting *lpSetting = lpSection->_settings.getHead(); lpSetting;
         lpSetting = KList<KIniTextSetting>::next(lpSetting))
      nLength += strlen(lpSetting->_lpszKey) + strlen(lpSetting->_lpszValue) + 2;  // "=" and "\n"
  }

  char *lpText = new char[nLength];
  char *lpOut = lpText;
  for (KIniTextSection *lpSection = _sections.getHead(); lpSection;
       lpSection = KList<KIniTextSection>::next(lpSection)) {
    appendText(lpOut, "[");
    appendText(lpOut, lpSection->_lpszName);
    appendText(lpOut, "]\n");
    for (KIniTextSetting *lpSetting = lpSection->_settings.getHead(); lpSetting;
         lpSetting = KList<KIniTextSetting>::next(lpSetting)) {
      appendText(lpOut, lpSetting->_lpszKey);
      appendText(lpOut, "=");
      appendText(lpOut, lpSetting->_lpszValue);
      appendText(lpOut, "\n");
    }
    appendText(lpOut, "\n");
  }
  *lpOut = 0;
  *lpLength = nLength;
  return lpText;
}

bool KIniReader::writeFile(const char *lpszPath, int32_t nKind) {
  if (_bBinaryMode || !lpszPath) return false;

  size_t nLength = 0;
  char *lpText = buildText(&nLength);
  // Plain text is written only when compress() returns false; nKind matters to compress() alone.
  bool bWritten = compress(lpText, lpszPath, nKind) || kSaveFileSafely(lpszPath, lpText, nLength);
  delete[] lpText;
  return bWritten;
}

// The classic locale makes '.' the decimal point whatever the global locale is. Null, or a text
// that does not start with a number, gives 0.0.
double KIniReader::stringToDouble(const char *lpszText) {
  if (!lpszText) return 0.0;
  std::istringstream stream(lpszText);
  stream.imbue(std::locale::classic());
  double fValue = 0.0;
  stream >> fValue;
  return fValue;
}
