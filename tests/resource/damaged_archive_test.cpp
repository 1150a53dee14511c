/*
 * Damages archives in known ways and checks that the zip and tar kinds refuse what they cannot
 * trust, keep what is still sound and log the reason. The zip cases start from good fixtures: each
 * row edits the bytes, which are then linked into the resource layer as a file held in memory and
 * opened by name. The tar cases are built from nothing by the header helpers and written to a
 * scratch file. Both tests are tables, so a new kind of damage needs only a new row.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <memory>
#include <string>

#include "resource/KResourceArchiveTar.h"
#include "resource/KResourceArchiveZip.h"
#include "tests/resource/memory_archive.h"
#include "tests/resource/resource_test_support.h"

namespace {

using DamagedArchive = ResourceTest;

// Zip fields are little-endian: 0x7ffffff0 is stored as f0 ff ff 7f. Bytes are overwritten in
// place, so the archive keeps its size and all later offsets stay right.
void put32(std::string &bytes, size_t nOffset, uint32_t nValue) {
  for (int i = 0; i < 4; i++) bytes[nOffset + i] = (char)(nValue >> (8 * i));
}

void put16(std::string &bytes, size_t nOffset, uint16_t nValue) {
  bytes[nOffset] = (char)nValue;
  bytes[nOffset + 1] = (char)(nValue >> 8);
}

// The casts to unsigned char matter where char is signed: a byte of 0x80 or more would otherwise
// widen to a negative number and spoil the other half.
uint16_t get16(const std::string &bytes, size_t nOffset) {
  return (uint16_t)((unsigned char)bytes[nOffset] | (unsigned char)bytes[nOffset + 1] << 8);
}

// Finds the first directory entry, which in two.zip is that of one.txt. The end record is sought
// from the back instead, as it closes the archive.
size_t centralHeader(const std::string &zip) { return zip.find("PK\x01\x02"); }
size_t endRecord(const std::string &zip) { return zip.rfind("PK\x05\x06"); }
// A local header has 30 fixed bytes, then a name and an extra field whose lengths stand at 26 and
// 28. A 7-byte name without extra field puts the data at 37. The string must begin with a local
// header.
size_t firstData(const std::string &zip) { return 30 + get16(zip, 26) + get16(zip, 28); }

// two.zip holds one.txt ("1") and two.txt ("2"), both stored; data.zip's
// data/deflated.txt is deflated.
struct ZipCase {
  const char *lpszName;
  const char *lpszBase;
  std::function<void(std::string &)> damage;
  int32_t nOpen;               // result of open
  const char *lpszEntry;       // an entry to open and load
  const char *lpszContent;     // its content, or null when it must fail
  const char *lpszLogged;      // a log line part, or null
};

TEST_F(DamagedArchive, ZipFailsCleanlyWithALogLine) {
  // In the end record, +16 is the directory's offset. In a directory entry, +20 is the compressed
  // size, +24 the full size, +28 the name length and +42 the local header's offset. The log shows
  // sizes in decimal: 0xfffffff0 is 4294967280 and 0x7ffffff0 is 2147483632.
  const ZipCase cases[] = {
      {"truncated to half", "two.zip", [](std::string &z) { z.resize(z.size() / 2); }, K_RES_NOARCHIVE, nullptr,
       nullptr, nullptr},
      {"no end record", "two.zip", [](std::string &z) { z[endRecord(z)] = 'X'; }, K_RES_NOARCHIVE, nullptr, nullptr,
       nullptr},
      {"directory past the end", "two.zip", [](std::string &z) { put32(z, endRecord(z) + 16, 0x7ffffff0); },
       K_RES_NOARCHIVE, nullptr, nullptr, nullptr},
      {"entry count lies high", "two.zip",
       [](std::string &z) {
         // The count is stored twice, for this disk and for the whole archive. Both are changed so
         // that they agree and only the lie itself is tested.
         put16(z, endRecord(z) + 8, 40);
         put16(z, endRecord(z) + 10, 40);
       },
       K_RES_OK, "two.txt", "2", "is damaged after 2 entries, WARNING"},
      {"entry count lies low", "two.zip",
       [](std::string &z) {
         put16(z, endRecord(z) + 8, 1);
         put16(z, endRecord(z) + 10, 1);
       },
       K_RES_OK, "one.txt", "1", "with 1 entry"},
      {"entry claims 4 GB", "two.zip", [](std::string &z) { put32(z, centralHeader(z) + 24, 0xfffffff0); }, K_RES_OK,
       "one.txt", nullptr, "claims 4294967280 bytes from 1, ERROR"},
      {"name of 10,000 bytes", "two.zip", [](std::string &z) { put16(z, centralHeader(z) + 28, 10000); }, K_RES_OK,
       "two.txt", nullptr, "is damaged after 0 entries, WARNING"},
      {"compressed size past the archive", "two.zip",
       [](std::string &z) { put32(z, centralHeader(z) + 20, 0x7ffffff0); }, K_RES_OK, "one.txt", nullptr,
       "claims 1 bytes from 2147483632, ERROR"},
      {"local header past the end", "two.zip", [](std::string &z) { put32(z, centralHeader(z) + 42, 0x7ffffff0); },
       K_RES_OK, "one.txt", nullptr, "cannot open 'one.txt'"},
      {"unknown method", "two.zip",
       [](std::string &z) {
         // The method stands in the local header at 8 and in the directory entry at 10. Both get
         // the same value, so the refusal is not due to a mismatch.
         put16(z, 8, 99);
         put16(z, centralHeader(z) + 10, 99);
       },
       K_RES_OK, "one.txt", nullptr, ", ERROR"},
      {"bad CRC", "two.zip", [](std::string &z) { z[firstData(z)] ^= 0x55; }, K_RES_OK, "one.txt", nullptr,
       "cannot inflate 'one.txt'"},
      {"corrupt deflate stream", "data.zip",
       [](std::string &z) {
         // The local header of the deflated entry: version 2.0, no flags, method 8.
         size_t nLocal = z.find(std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10));
         // firstData counts from the start of its string, so it gets the archive from this local
         // header on, and nLocal is added back afterwards.
         std::string local = z.substr(nLocal);
         size_t nData = nLocal + firstData(local);
         // The low three bits of 0xff announce a last block of type 3, which deflate reserves, so
         // the stream is invalid from its first byte.
         for (int i = 0; i < 8; i++) z[nData + i] = (char)0xff;
       },
       K_RES_OK, "data/deflated.txt", nullptr, "cannot inflate 'data/deflated.txt'"},
  };
  for (const ZipCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    std::string bytes = readFile(fixture(c.lpszBase));
    c.damage(bytes);
    // Drops the previous row's archive; otherwise its "bad.zip" would be asked first and the new
    // bytes never read.
    KResource::cleanup();
    KResource::createDirectArchive();
    MemoryArchive *lpMemory = new MemoryArchive();
    lpMemory->files["bad.zip"] = bytes;
    KResource::linkArchive(lpMemory);

    // The capture begins before open, so lines from opening the archive and from loading the entry
    // are both seen.
    LogCapture log;
    KResourceArchiveZip archive;
    ASSERT_EQ(archive.open("bad.zip", 0, nullptr), c.nOpen);
    if (c.lpszEntry) {
      // The entry is tried through openFile and loadFile, which must agree: a damaged one has to
      // fail at opening, not later while reading.
      std::unique_ptr<KResourceFile> file(archive.openFile(c.lpszEntry));
      unsigned char *lpData = nullptr;
      size_t nSize = 0;
      bool bLoaded = archive.loadFile(c.lpszEntry, &lpData, &nSize);
      if (c.lpszContent) {
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(bLoaded);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(lpData), nSize), c.lpszContent);
      } else {
        EXPECT_EQ(file, nullptr);
        EXPECT_FALSE(bLoaded);
      }
      // On a refusal the pointer is still null, which delete[] accepts.
      delete[] lpData;
    }
    if (c.lpszLogged) {
      // At least one line, not exactly one, since both attempts on a damaged entry may log it.
      EXPECT_GE(log.count(c.lpszLogged), 1) << log.text();
    }
  }
}

// A tar header block; the size field is given as the raw 12 bytes.
std::string tarHeader(const std::string &name, const std::string &sizeField, char cType = '0') {
  // The checksum at 148 stays zero; the expected entries show that members are listed without it.
  std::string block(512, '\0');
  block.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
  block.replace(100, 8, std::string("0000644\0", 8));
  block.replace(124, 12, sizeField.substr(0, 12));
  block.replace(136, 12, std::string("14000000000\0", 12));
  block[156] = cType;
  // The literal is split because "\000" would be read as a single octal escape and the version
  // digits would be lost.
  block.replace(257, 8, std::string("ustar\0" "00", 8));
  return block;
}

// Gives 11 digits and the closing null, 12 bytes in all: 4000 becomes "00000007640".
std::string octal(size_t n) {
  char field[13];
  snprintf(field, sizeof(field), "%011o", (unsigned)n);
  return std::string(field, 12);
}

// Data is padded to whole 512-byte blocks: 4 bytes get 508 zeros. The outer modulus keeps data
// that already fits, or is empty, from getting a whole block more.
std::string tarMember(const std::string &name, const std::string &data, char cType = '0') {
  return tarHeader(name, octal(data.size()), cType) + data + std::string((512 - data.size() % 512) % 512, '\0');
}

// Two zero blocks, the end mark of a tar.
const std::string END(1024, '\0');

struct TarCase {
  const char *lpszName;
  std::string bytes;
  // The number that open must log; refused members do not count.
  int32_t nEntries;
  std::string entry;        // an entry to load, or empty
  std::string content;
  const char *lpszLogged;   // a log line part, or null
};

TEST_F(DamagedArchive, TarFailsCleanlyWithALogLine) {
  const std::string good = tarMember("good.txt", "good");
  const std::string longName(10000, 'x');
  // In octal, "77777777777" is 8589934591 and "17777777777" is 2147483647, the largest int32_t.
  // Rows that begin with the good member show that it survives damage after it. A name filling all
  // 100 bytes of its field is listed by its first 99.
  const TarCase cases[] = {
      {"entry claims 8 GB", good + tarHeader("huge.bin", "77777777777") + END, 1, "good.txt", "good",
       "seems to be invalid, WARNING"},
      {"entry claims 2 GB", good + tarHeader("big.bin", "17777777777") + END, 1, "big.bin", "<none>",
       "seems to be invalid, WARNING"},
      {"entry runs past the end", good + tarHeader("cut.bin", octal(4000)) + std::string(600, 'c'), 1, "cut.bin",
       "<none>", "seems to be invalid, WARNING"},
      {"binary size", good + tarHeader("bin.bin", std::string("\x80\0\0\0\0\0\0\0\0\0\x10\0", 12)) + END, 1, "good.txt",
       "good", "seems to be invalid, WARNING"},
      {"name without terminator", tarMember(std::string(100, 'n'), "named") + END, 1, std::string(99, 'n'), "named",
       nullptr},
      {"cut inside a header", good + tarHeader("next.txt", octal(1)).substr(0, 300), 1, "good.txt", "good", nullptr},
      // Cut to fit, the name would be found by a lookup of its first characters.
      {"long name of 10,000 bytes", tarMember("././@LongLink", longName, 'L') + tarMember("short", "long one") + good + END,
       1, std::string(255, 'x'), "<none>", "has an entry name longer than 255 bytes, WARNING"},
      {"empty file", "", 0, "", "", nullptr},
      {"other types make no entry", tarMember("link", "", '2') + tarMember("fifo", "", '6') + good + END, 1,
       "good.txt", "good", nullptr},
  };
  for (const TarCase &c : cases) {
    SCOPED_TRACE(c.lpszName);
    std::string path = scratchFile("damaged.tar");
    writeFile(path, c.bytes);
    LogCapture log;
    KResourceArchiveTar archive;
    // No tar damage makes open fail, not even an empty file; it shows only in the entry count and
    // the log.
    ASSERT_EQ(archive.open(path.c_str(), 0, nullptr), K_RES_OK);
    std::string counted = std::to_string(c.nEntries) + (c.nEntries == 1 ? " entry" : " entries");
    EXPECT_EQ(log.count("with " + counted), 1) << log.text();
    if (!c.entry.empty()) {
      unsigned char *lpData = nullptr;
      size_t nSize = 0;
      // Stays as it is when the load is refused, so one comparison covers both outcomes.
      std::string loaded = "<none>";
      if (archive.loadFile(c.entry.c_str(), &lpData, &nSize)) loaded.assign(reinterpret_cast<char *>(lpData), nSize);
      delete[] lpData;
      EXPECT_EQ(loaded, c.content);
    }
    if (c.lpszLogged) {
      // Exactly one: open reports the damage and the load must not repeat it.
      EXPECT_EQ(log.count(c.lpszLogged), 1) << log.text();
    }
    // Closed before the removal, as Windows does not delete a file that is open in the usual way.
    archive.close();
    remove(path.c_str());
  }
}

}  // namespace
