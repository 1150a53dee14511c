#ifndef KINIREADER_H
#define KINIREADER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "core/KIdIndex.h"
#include "core/KList.h"
#include "core/KNameIndex.h"

// First tags of the binary form; load treats the 16 values from
// K_INI_BINARY_FIRST upwards as binary.
#define K_INI_BINARY_FIRST 0x494E4210u
#define K_INI_BINARY_PLAIN 0x494E4211u       // entries follow a 12-byte header
#define K_INI_BINARY_COMPRESSED 0x494E4212u  // a 20-byte header, then one zlib stream
#define K_INI_BINARY_ENCIPHERED 0x494E4213u  // compressed and enciphered: never read

#define K_INI_MAXTEXT 256  // a name, key or value of the text form keeps 255 bytes
#define K_INI_BINARY_ENTRYHEADER 5  // an entry's hash and value length byte, before its value

// Whether a caller reads the section of this name: a text file's sections
// that it does not are skipped as the file is parsed, and cost nothing.
typedef bool (*KIniSectionFilter)(const char *lpszSection);
// The same for each setting, given the caller's own data: a setting it does
// not keep costs nothing either.
typedef bool (*KIniSettingFilter)(void *lpUser, const char *lpszSection, const char *lpszKey);

// What a caller can ever read of a binary file, which no filter thins: a
// file claiming more is refused before its payload is inflated.
struct KIniBinaryBound {
  int32_t nMostEntries = INT32_MAX;
  int64_t nMostBytes = INT64_MAX;  // of its entries inflated, headers and values
};

// One key=value line of a text section.
class KIniTextSetting : public KObjectListable {
public:
  KIniTextSetting(const char *lpszKey, const char *lpszValue);
  ~KIniTextSetting() override;
  void setValue(const char *lpszValue);

  char *_lpszKey;
  char *_lpszValue;
};

// A [section] of the text form, keyed by its name in the reader's table.
class KIniTextSection : public KObjectHashable {
public:
  explicit KIniTextSection(const char *lpszName);
  ~KIniTextSection() override;

  char *_lpszName;                   // also the hash key
  KList<KIniTextSetting> _settings;  // in order of first appearance
  KNameIndex _keys;                  // the same settings by exact key: one per key
};

// A value of a loaded binary file, keyed by the hash of its section and key.
class KIniBinHashEntry : public KObjectHashableLong {
public:
  KIniBinHashEntry() : _lpValue(nullptr) {}
  const uint8_t *_lpValue;  // the length byte inside the loaded data, then the bytes
};

// A value on its way into a binary file; the names stay to tell duplicates
// from hash collisions.
class KIniBinHashEntryOut : public KObjectHashableLong {
public:
  char szSection[K_INI_MAXTEXT];
  char szKey[K_INI_MAXTEXT];
  char szValue[K_INI_MAXTEXT];
};

// Configuration files of sections and keys, in a text form that can be changed
// and written, or a hashed binary form that can only be read.
class KIniReader : public KObjectBase {
public:
  KIniReader();
  ~KIniReader() override;

  // Reads a whole file (through the resource layer once it has started), in
  // either form; false when it cannot be read or is empty, leaving the reader
  // empty. With a filter, only the sections it keeps are read of a text file
  // (a binary file names no section: all of it is read).
  bool load(const char *lpszPath, KIniSectionFilter lpKeep = nullptr);
  // The same, keeping only the settings of a text file that the filter keeps.
  // A binary file holding more entries or bytes than the bound is refused,
  // with a line, before its payload is inflated: a file in that form cannot
  // be filtered, so the caller bounds it by what it can ever read. So is
  // one whose payload cannot be given memory, in either load.
  bool load(const char *lpszPath, KIniSettingFilter lpKeep, void *lpUser,
            const KIniBinaryBound &bound = KIniBinaryBound());
  // The same from bytes in memory (copied); the name only serves the log.
  bool loadMemory(const void *lpData, int32_t nSize, const char *lpszName, KIniSectionFilter lpKeep = nullptr);
  bool loadMemory(const void *lpData, int32_t nSize, const char *lpszName, KIniSettingFilter lpKeep, void *lpUser,
                  const KIniBinaryBound &bound = KIniBinaryBound());
  // Copies the value of a key into the buffer, cut to size - 1 bytes; false
  // when there is no such key.
  bool getString(const char *lpszSection, const char *lpszKey, char *lpszBuffer, int32_t nBufferSize);
  // The leading decimal number of the value (0 when there is none), or the
  // default when the key is missing.
  int32_t getIntValue(const char *lpszSection, const char *lpszKey, int32_t nDefault);
  // Sets a key of the text form, creating its section; false in binary mode.
  bool setValue(const char *lpszSection, const char *lpszKey, const char *lpszValue);
  // Writes the binary form (compressed for kind 2 or 3, plain otherwise), or
  // the text form when that fails; false in binary mode or when nothing could
  // be written. A failed write keeps the previous file whole.
  bool writeFile(const char *lpszPath, int32_t nKind);
  // Forgets everything: empty, text mode, salt 0.
  void clear();
  // A number with '.' as the decimal point whatever the user's locale.
  static double stringToDouble(const char *lpszText);

  // The salted hash under which the binary form stores a value.
  static uint32_t hashOf(uint32_t nSalt, const char *lpszSection, const char *lpszKey);
  // Builds the entry table from the binary data held in _lpRawData; false,
  // with a line, when it holds more entries or bytes than the bound, or its
  // payload cannot be given memory.
  bool parseBinary(const char *lpszName, const KIniBinaryBound &bound = KIniBinaryBound());
  // Writes the binary form of a text; false when the keys collided under
  // every salt tried or the file could not be written.
  bool compress(const char *lpszText, const char *lpszPath, int32_t nKind);

  char *_lpRawData;                    // the file's bytes, while needed
  int32_t _nRawSize;                   // byte count of the raw data
  bool _bBinaryMode;                   // read through hashes; nothing can change
  char _szValueBuffer[K_INI_MAXTEXT];  // scratch text of getIntValue
  KList<KIniTextSection> _sections;    // text mode, in order of first appearance
  KNameIndex _sectionIndex;            // text mode, by exact name
  uint32_t _nSalt;                     // binary mode: the hash salt of the file
  std::vector<KIniBinHashEntry *> _entryBlocks;  // binary mode: the entries, new[] blocks of them
  KIdIndex _entryTable;                          // binary mode, by hash: one entry a hash

private:
  // What a load keeps of a text file: the sections of the one filter and
  // the settings of the other (none given keeps everything).
  struct Keep {
    KIniSectionFilter lpSection;
    KIniSettingFilter lpSetting;
    void *lpUser;
    KIniBinaryBound binary;
  };
  bool loadKept(const char *lpszPath, const Keep &keep);
  bool loadMemoryKept(const void *lpData, int32_t nSize, const char *lpszName, const Keep &keep);
  typedef void (*SettingProc)(void *lpUser, const char *lpszSection, const char *lpszKey, const char *lpszValue);
  // Calls lpProc for every setting line of a text, up to its first zero byte.
  static void walkText(const char *lpText, size_t nLength, SettingProc lpProc, void *lpUser);
  // The text form of the sections, with its final zero byte counted in lpLength.
  char *buildText(size_t *lpLength) const;
  // Takes the new[] bytes of a file and parses them.
  bool adoptRawData(char *lpData, int32_t nSize, const char *lpszName, const Keep &keep);
  // Tells the two forms apart and parses the raw data; false for a binary
  // file past the caller's bound.
  bool parseLoaded(const char *lpszName, const Keep &keep);
  void freeBinary();
  void readEntries(const uint8_t *lpStart, const uint8_t *lpEnd, int32_t nCount, const char *lpszName);
  // A compressed payload inflated in place of the raw data; a damaged one
  // leaves the reader without entries, one without memory refuses the file.
  enum class Payload { kInflated, kDamaged, kNoMemory };
  Payload inflatePayload(int32_t nCount, const char *lpszName);
};

#endif
