#ifndef KZIPENTRYSTREAM_H
#define KZIPENTRYSTREAM_H

#include <zlib.h>

#include <memory>

#include "resource/KResourceEntryFile.h"
#include "resource/KZipCipher.h"
#include "resource/KZipEntryReader.h"

// An open zip entry read from the archive file as it is asked for, never
// held whole: its stored bytes are deciphered and inflated forward, a piece
// at a time, so that reading an entry's first bytes (a picture's header)
// costs those bytes, not the entry's size. The last bytes given are kept,
// so that a header reader's short steps back (reading again what it just
// read) cost no more inflating; a read before them starts the entry over.
// Reads give what the entry has from the position on, nothing before its
// start. Its CRC is not checked: that takes the whole entry, whose whole
// read checks it.
class KResourceFileZipStream : public KResourceEntryFile {
public:
  // Reads the archive file (owned) from nDataOffset, where the entry's
  // stored bytes begin (the cipher's header first, when enciphered).
  KResourceFileZipStream(KResource *lpArchiveFile, int64_t nDataOffset, const KZipEntryFacts &facts,
                         const char *lpszPassword);
  ~KResourceFileZipStream() override;

  // False when the entry's data cannot be reached at its open, or the
  // password does not match: nothing can be read.
  bool isStarted() const { return _bStarted; }
  // 0 when exactly nLength bytes came from the entry, else 1002.
  int32_t read(void *lpBuffer, int32_t nLength) override;
  // The number of bytes given.
  int32_t readPartial(void *lpBuffer, int32_t nLength) override;

  // How far back a read is served from the bytes kept: far more than any
  // header reader steps back.
  static constexpr int32_t kKeptBytes = 4096;

private:
  // Back to the entry's first byte; false when its data cannot be reached
  // or the password does not match.
  bool restart();
  // The entry's next bytes, at most nLength: how many, 0 at its end or once
  // it is found damaged.
  int32_t produce(unsigned char *lpOut, int32_t nLength);
  // The next stored bytes, deciphered; how many, 0 when none are left.
  int32_t readStored(unsigned char *lpOut, int32_t nLength);
  // Keeps the bytes just produced, the entry's from _nGiven on.
  void keep(const unsigned char *lpBytes, int32_t nLength);
  // The kept bytes from the position on, at most nLength: how many.
  int32_t takeKept(int64_t nPosition, unsigned char *lpOut, int32_t nLength) const;

  std::unique_ptr<KResource> _lpArchive;
  int64_t _nDataOffset;
  KZipEntryFacts _facts;
  char _szPassword[256];
  std::unique_ptr<KZipCipher> _lpCipher;
  z_stream _stream;
  bool _bStarted;
  bool _bInflating;     // _stream holds an inflater
  bool _bEnded;         // the entry gave its last byte, or is damaged
  uint64_t _nStoredLeft;
  int64_t _nGiven;      // entry bytes produced since the start
  unsigned char _piece[4096];
  unsigned char _kept[kKeptBytes];  // entry byte n at n % kKeptBytes, the last given
};

#endif
