// The string table of KGame and the engine's built-in texts.
#include <stdio.h>
#include <string.h>

#include "core/KNewArray.h"
#include "core/KQEL.h"
#include "resource/KResource.h"
#include "text/KCharacterSetHook.h"
#include "text/KTextEncoding.h"
#include "ui/KGame.h"
#include "ui/KStringTableReader.h"

namespace {

// Both members point to literals, so a text handed out stays valid for the whole run.
struct BuiltinString {
  const char *lpszId;
  const char *lpszText;
};

// The callers pass arguments to match these conversions, in number, type and order, so a change
// here needs the same change there. The exception data is the one text that formatHexValue fills
// in and not printf.
const BuiltinString kBuiltinStrings[] = {
    {"BUILTIN_ERR_FILE", "Error opening file: %s"},
    {"BUILTIN_REPORT_CAPTION", "Crash report"},
    {"BUILTIN_ASSERTION", "Assertion failed at %s:%d"},
    {"BUILTIN_CRASH", "Exception 0x%08x (%s)"},
    {"BUILTIN_CRASH_PARAM", "Exception data: 0x%08x"},
    {"BUILTIN_REPORT_BODY", "OS: %s\nRenderer: %s\n\nStack trace:"},
    {"BUILTIN_REPORT_SEND", "Report to developer"},
    {"BUILTIN_REPORT_QUIT", "Quit"},
    {"BUILTIN_REPORT_EMAIL_SUBJECT", "%s crash report"},
    {"BUILTIN_ERR_MEMORY", "Out of memory"},
};

// Identifiers match exactly, case included. lpszId must not be null; getBuiltinString tests that
// first.
const char *defaultBuiltin(const char *lpszId) {
  for (const BuiltinString &entry : kBuiltinStrings) {
    if (!strcmp(entry.lpszId, lpszId)) return entry.lpszText;
  }
  return nullptr;
}

const char *encodingName(int32_t nEncoding) {
  switch (nEncoding) {
    case K_ENCODING_UTF8: return "utf8";
    case K_ENCODING_UTF16_LE: return "utf16";
    default: return "ansi";
  }
}

// The byte order does not matter for finding a terminator, so both UTF-16 orders count as wide.
bool isWideEncoding(int32_t nEncoding) {
  return nEncoding == K_ENCODING_UTF16_LE || nEncoding == K_ENCODING_UTF16_SWAP;
}

// Bytes of a text up to and including its terminator: one zero byte, or one
// zero 16-bit unit in the wide encodings.
size_t storedSize(const char *lpszText, int32_t nEncoding) {
  if (!isWideEncoding(nEncoding)) return strlen(lpszText) + 1;
  // A zero byte alone does not end a wide text, as a Latin letter has one in each unit. For "Hi"
  // the loop stops at n = 4, and the terminator makes it 6 bytes.
  size_t n = 0;
  while (lpszText[n] || lpszText[n + 1]) n += 2;
  return n + 2;
}

// The bytes of a character 0..255 in UTF-8.
void putUtf8Byte(FILE *f, uint8_t c) {
  if (c < 0x80) {
    fputc(c, f);
  } else {
    // The shift binds tighter than the or. 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
    fputc(0xC0 | c >> 6, f);
    fputc(0x80 | (c & 0x3F), f);
  }
}

}  // namespace

// The virtual call comes first, so a game's translation wins over the table. The result is null
// only for an identifier that neither knows, and callers format with it untested, so they must
// pass identifiers from the table.
const char *KGame::builtin(const char *lpszId) {
  const char *lpszText = getBuiltinString(lpszId);
  // A game's override that forgot one still gets a text it can format.
  return lpszText ? lpszText : defaultBuiltin(lpszId);
}

const char *KGame::getBuiltinString(const char *lpszId) {
  const char *lpszText = lpszId ? defaultBuiltin(lpszId) : nullptr;
  if (!lpszText) KQEL::logMessage("Game: unknown built-in string ID '%s'", lpszId ? lpszId : "");
  return lpszText;
}

// Searches from the front, so the first of two equal identifiers wins. The text belongs to the
// table and is in its encoding: for UTF-16 the pointer leads to 16-bit units. It must not be kept
// past a change of its entry or a clearing of the table.
const char *KGame::getString(const char *lpszId) {
  if (!lpszId) return nullptr;
  for (int32_t i = 0; i < _nStringCount; i++) {
    if (!strcmp(_lpStringIds[i], lpszId)) return _lpStringTexts[i];
  }
  return nullptr;
}

const char *KGame::getStringByIndex(int32_t nIndex) {
  return nIndex >= 0 && nIndex < _nStringCount ? _lpStringTexts[nIndex] : nullptr;
}

const char *KGame::getStringId(int32_t nIndex) const {
  return nIndex >= 0 && nIndex < _nStringCount ? _lpStringIds[nIndex] : nullptr;
}

bool KGame::readStringTable(const char *lpszPath) {
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!KResource::loadFile(lpszPath, &lpData, &nSize)) {
    // Emptied before abortOnFile, which a game may override to return, so no strings of an earlier
    // table are left.
    clearStringTable();
    abortOnFile(lpszPath);
    return false;  // a game's abortOnFile returned: the table stays empty
  }
  clearStringTable();
  KStringTableReader reader(lpData, nSize);
  // The data goes before count and fill run, so the reader must not depend on it after its
  // construction.
  delete[] lpData;

  int32_t nEntries = 0;
  size_t nIdBytes = 0, nTextBytes = 0;
  // Two passes: count gives the sizes to allocate, then fill writes the entries into those arrays.
  reader.count(&nEntries, &nIdBytes, &nTextBytes);
  _nStringEncoding = reader.getEncoding();
  _lpStringIds = kNewArray<char *>((size_t)nEntries + 1, "the string table's identifiers");
  _lpStringTexts = kNewArray<char *>((size_t)nEntries + 1, "the string table's texts");
  // The marks must start at 0: loaded texts lie inside _lpTextBuffer, and a marked one would be
  // freed on its own.
  _lpStringOwned = kNewArray<uint8_t>((size_t)nEntries + 1, "the string table's marks", true);
  _lpIdBuffer = kNewArray<char>(nIdBytes + 1, "the string table's identifiers");
  // Whole 16-bit units, so that every UTF-16 text starts aligned.
  _lpTextBuffer = reinterpret_cast<char *>(kNewArray<uint16_t>(nTextBytes / 2 + 1, "the string table's texts"));
  // _nStringCount is still 0 here, so clearStringTable frees whichever arrays were made without
  // looking at their unfilled entries.
  if (!_lpStringIds || !_lpStringTexts || !_lpStringOwned || !_lpIdBuffer || !_lpTextBuffer) {
    clearStringTable();
    return false;
  }
  reader.fill(nEntries, _lpStringIds, _lpStringTexts, _lpIdBuffer, &nIdBytes, _lpTextBuffer, &nTextBytes);
  // Set only once the entries are filled. Equal counts say that every identifier lies in
  // _lpIdBuffer.
  _nStringCount = _nStringLoaded = nEntries;

  KQEL::logMessage("Game: strings table read, %d entries, %s encoding", (int)_nStringCount,
                   encodingName(_nStringEncoding));
  setGlobalTextEncoding(_nStringEncoding);
  callCharacterSetHook(_nStringCount, _lpStringTexts, _nStringEncoding);
  return true;
}

bool KGame::writeStringTable(const char *lpszPath) {
  FILE *f = KQEL::openFile(lpszPath, "wb");
  if (!f) return false;
  // The UTF-8 byte order mark. The file is written in UTF-8 whatever encoding the table has in
  // memory.
  fputs("\xEF\xBB\xBF", f);
  for (int32_t i = 0; i < _nStringCount; i++) {
    for (const char *p = _lpStringIds[i]; *p; p++) putUtf8Byte(f, (uint8_t)*p);
    fputc('\t', f);

    // The text in UTF-8; quoted when it starts with a quote or holds a line break.
    const char *lpszText = _lpStringTexts[i];
    // The opening quote comes before the text, so a first pass over the whole text has to decide
    // on it. A quote further inside does not by itself ask for quoting.
    bool bQuoted = false;
    int32_t nAt = 0;
    for (int32_t c, nFirst = 1; (c = decodeChar(_nStringEncoding, lpszText, &nAt, true)) != 0; nFirst = 0) {
      if ((nFirst && c == '"') || c == '\r' || c == '\n') bQuoted = true;
    }
    if (bQuoted) fputc('"', f);
    nAt = 0;
    int32_t nPrevious = 0;
    for (int32_t c; (c = decodeChar(_nStringEncoding, lpszText, &nAt, true)) != 0; nPrevious = c) {
      // Inside quotes a quote is doubled, so the text "Go" with its own quotes is written as
      // """Go""".
      if (bQuoted && c == '"') fputc('"', f);
      // A lone line feed becomes a CR LF pair; one that already follows a carriage return is left,
      // or the pair would gain a second return.
      if (c == '\n' && nPrevious != '\r') fputc('\r', f);
      char szUtf8[4];
      int32_t nLength = 0;
      encodeChar(szUtf8, &nLength, c, K_ENCODING_UTF8);
      fwrite(szUtf8, 1, (size_t)nLength, f);
    }
    if (bQuoted) fputc('"', f);
    fputs("\r\n", f);
  }
  // The error flag has to be read while f is open. fclose still writes out buffered bytes, so its
  // result counts too, and it is called even after an error.
  bool bWritten = !ferror(f);
  return fclose(f) == 0 && bWritten;
}

void KGame::setString(const char *lpszId, const char *lpszText) {
  if (!lpszId || !lpszText) return;
  int32_t nIndex = 0;
  while (nIndex < _nStringCount && strcmp(_lpStringIds[nIndex], lpszId)) nIndex++;
  if (nIndex == _nStringCount) {
    // A new identifier grows the arrays by one. All four allocations are made before the table is
    // touched, so when one fails the table stays as it was.
    size_t nIdSize = strlen(lpszId) + 1;
    char **lpIds = kNewArray<char *>((size_t)_nStringCount + 1, "the string table's identifiers");
    char **lpTexts = kNewArray<char *>((size_t)_nStringCount + 1, "the string table's texts");
    uint8_t *lpOwned = kNewArray<uint8_t>((size_t)_nStringCount + 1, "the string table's marks");
    char *lpszNewId = kNewArray<char>(nIdSize, "a string identifier");
    if (!lpIds || !lpTexts || !lpOwned || !lpszNewId) {
      delete[] lpIds;
      delete[] lpTexts;
      delete[] lpOwned;
      delete[] lpszNewId;
      return;
    }
    if (_nStringCount) {
      memcpy(lpIds, _lpStringIds, sizeof(char *) * (size_t)_nStringCount);
      memcpy(lpTexts, _lpStringTexts, sizeof(char *) * (size_t)_nStringCount);
      memcpy(lpOwned, _lpStringOwned, (size_t)_nStringCount);
    }
    lpIds[nIndex] = lpszNewId;
    memcpy(lpIds[nIndex], lpszId, nIdSize);
    // No text and no mark yet: the shared code below sees nothing to free and then puts the copy
    // in.
    lpTexts[nIndex] = nullptr;
    lpOwned[nIndex] = 0;
    delete[] _lpStringIds;
    delete[] _lpStringTexts;
    delete[] _lpStringOwned;
    _lpStringIds = lpIds;
    _lpStringTexts = lpTexts;
    _lpStringOwned = lpOwned;
    // _nStringLoaded stays, so the new index is at or above it, which marks this identifier as a
    // separate allocation.
    _nStringCount++;
  }
  size_t nSize = storedSize(lpszText, _nStringEncoding);
  // Texts are allocated as 16-bit units for alignment, and so must be freed as uint16_t. A text of
  // 3 bytes gets 3 / 2 + 1 = 2 units, which is 4 bytes.
  char *lpszCopy = reinterpret_cast<char *>(kNewArray<uint16_t>(nSize / 2 + 1, "a string"));
  if (!lpszCopy) return;  // the entry keeps its text
  // A loaded text is not freed when replaced; its bytes stay in _lpTextBuffer until the table is
  // cleared.
  if (_lpStringOwned[nIndex]) delete[] reinterpret_cast<uint16_t *>(_lpStringTexts[nIndex]);
  memcpy(lpszCopy, lpszText, nSize);
  _lpStringTexts[nIndex] = lpszCopy;
  _lpStringOwned[nIndex] = 1;
}

void KGame::removeString(const char *lpszId) {
  if (!lpszId) return;
  int32_t nIndex = 0;
  while (nIndex < _nStringCount && strcmp(_lpStringIds[nIndex], lpszId)) nIndex++;
  if (nIndex == _nStringCount) return;
  // Identifiers below _nStringLoaded are parts of _lpIdBuffer and cannot be freed singly. This
  // test needs the old boundary, so it comes before the counts change.
  if (nIndex >= _nStringLoaded) delete[] _lpStringIds[nIndex];
  if (_lpStringOwned[nIndex]) delete[] reinterpret_cast<uint16_t *>(_lpStringTexts[nIndex]);
  size_t nAfter = (size_t)(_nStringCount - nIndex - 1);
  memmove(_lpStringIds + nIndex, _lpStringIds + nIndex + 1, sizeof(char *) * nAfter);
  memmove(_lpStringTexts + nIndex, _lpStringTexts + nIndex + 1, sizeof(char *) * nAfter);
  memmove(_lpStringOwned + nIndex, _lpStringOwned + nIndex + 1, nAfter);
  // The boundary moves with the entries. With 5 loaded of 7, removing index 2 leaves 4 loaded of
  // 6, and the first separately allocated identifier, once at 5, is now at 4.
  if (nIndex < _nStringLoaded) _nStringLoaded--;
  _nStringCount--;
}

// Frees the separately allocated strings first, while the arrays that list them still exist, then
// the arrays and shared buffers. Null pointers and zero counts at the end allow repeated calls, as
// from cleanup and then the destructor. _nStringEncoding is kept, so a later setString still takes
// texts in that encoding.
void KGame::clearStringTable() {
  for (int32_t i = 0; i < _nStringCount; i++) {
    if (i >= _nStringLoaded) delete[] _lpStringIds[i];
    if (_lpStringOwned[i]) delete[] reinterpret_cast<uint16_t *>(_lpStringTexts[i]);
  }
  delete[] _lpStringIds;
  delete[] _lpStringTexts;
  delete[] _lpStringOwned;
  delete[] _lpIdBuffer;
  delete[] reinterpret_cast<uint16_t *>(_lpTextBuffer);
  _lpStringIds = _lpStringTexts = nullptr;
  _lpStringOwned = nullptr;
  _lpIdBuffer = _lpTextBuffer = nullptr;
  _nStringCount = _nStringLoaded = 0;
}
