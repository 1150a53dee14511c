#ifndef KSTRINGTABLEREADER_H
#define KSTRINGTABLEREADER_H

#include <stddef.h>
#include <stdint.h>

// Reads the lines of a string table file in two passes over the same grammar:
// count sizes the buffers, fill writes exactly what count counted.
//   - the byte-order mark picks the encoding (big-endian UTF-16 is swapped
//     into little-endian first); blanks are tab and space; CR and LF end lines
//   - an entry starts after leading blanks; '#' there makes a comment line
//   - the identifier runs to a blank or a line break and that character is
//     consumed with it; blanks after a blank are skipped
//   - a text starting with '"' is quoted: "" stands for ", CR is dropped, LF
//     kept; otherwise the text is the rest of the line
// Identifiers keep one byte per character ('?' above U+00FF); texts are
// re-encoded in the table's encoding with a zero unit after each.
class KStringTableReader {
public:
  // Copies the file's bytes, followed by four zero bytes so that a character
  // cut by the end reads no further.
  KStringTableReader(const uint8_t *lpData, size_t nSize);
  ~KStringTableReader();
  KStringTableReader(const KStringTableReader &) = delete;
  KStringTableReader &operator=(const KStringTableReader &) = delete;

  // 0 single byte, 1 UTF-8, 3 UTF-16 (little-endian, after swapping).
  int32_t getEncoding() const { return _nEncoding; }
  // Entries, identifier bytes and text bytes, terminators included.
  void count(int32_t *lpEntries, size_t *lpIdBytes, size_t *lpTextBytes);
  // Writes the identifiers and texts into the two buffers of the given sizes
  // and the entry pointers into the arrays of nMaxEntries. Returns the entries
  // found and, through the sizes, the bytes they need: equal to the counts.
  int32_t fill(int32_t nMaxEntries, char **lpIds, char **lpTexts, char *lpIdBuffer, size_t *lpIdBytes,
               char *lpTextBuffer, size_t *lpTextBytes);

private:
  struct Output;
  int32_t walk(Output *lpOut, size_t *lpIdBytes, size_t *lpTextBytes);
  int32_t peek() const;
  int32_t next();

  uint8_t *_lpText;      // the content after the mark, then four zero bytes
  int32_t _nEncoding;
  int32_t _nUnitSize;    // bytes per code unit of the content
  int32_t _nPosition;    // in code units
};

#endif
