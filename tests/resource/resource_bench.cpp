// The resource layer against its floor, side by side in one run:
//  - the first open and full read of a 20 MB deflated zip entry, against
//    zlib's inflate and crc32 of the same bytes alone;
//  - 20,000 lookups in a 20,000-entry zip and tar, against the same number
//    of lookups in a 20-entry one.
//   resource_bench [scratch folder [open|lookups]]
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "resource/KResource.h"
#include "tests/core/bench_clock.h"
#include "tests/support/raw_deflate.h"
#include "zip.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The fastest of several rounds, in milliseconds of CPU time per call; each
// round makes nCalls calls, so that it lasts well above the clock's step.
double bestOf(int nRounds, int nCalls, const std::function<void()> &call) {
  double best = 1e30;
  for (int i = 0; i < nRounds; i++) {
    double fStart = threadMillis();
    for (int n = 0; n < nCalls; n++) call();
    best = std::min(best, (threadMillis() - fStart) / nCalls);
  }
  return best;
}

// Text-like bytes that deflate about as well as game data: words drawn from a
// small vocabulary by a fixed generator.
Bytes makeText(size_t nSize) {
  static const char *const words[] = {"scene ", "sprite ", "alpha ", "key=", "value\n", "[layer]\n", "0.25 ",
                                      "music ", "brush ", "event ", "onDown ", "x=12 ", "y=340 ", "frame "};
  Bytes text;
  text.reserve(nSize);
  uint32_t nState = 12345;
  while (text.size() < nSize) {
    nState = nState * 1103515245u + 12345u;
    const char *lpszWord = words[(nState >> 16) % (sizeof(words) / sizeof(words[0]))];
    text.insert(text.end(), lpszWord, lpszWord + strlen(lpszWord));
    if ((nState >> 8) % 7 == 0) text.push_back((unsigned char)('a' + (nState >> 20) % 26));
  }
  text.resize(nSize);
  return text;
}

// One deflated entry whose raw stream is the given one.
void writeDeflatedZip(const std::string &path, const char *lpszName, const Bytes &raw, const Bytes &data) {
  zipFile hZip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info = {};
  zipOpenNewFileInZip2(hZip, lpszName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
  zipWriteInFileInZip(hZip, raw.data(), (unsigned)raw.size());
  zipCloseFileInZipRaw(hZip, (uLong)data.size(), crc32(0, data.data(), (uInt)data.size()));
  zipClose(hZip, nullptr);
}

std::string entryName(int i) {
  char szName[64];
  snprintf(szName, sizeof(szName), "data/scenes/scene%05d/layer.ini", i);
  return szName;
}

void writeStoredZip(const std::string &path, int nEntries) {
  zipFile hZip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  for (int i = 0; i < nEntries; i++) {
    zip_fileinfo info = {};
    zipOpenNewFileInZip(hZip, entryName(i).c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    zipWriteInFileInZip(hZip, "x", 1);
    zipCloseFileInZip(hZip);
  }
  zipClose(hZip, nullptr);
}

void writeTar(const std::string &path, int nEntries) {
  std::string tar;
  for (int i = 0; i < nEntries; i++) {
    std::string block(512, '\0');
    std::string name = entryName(i);
    block.replace(0, name.size(), name);
    block.replace(100, 8, std::string("0000644\0", 8));
    block.replace(124, 12, std::string("00000000001\0", 12));
    block.replace(136, 12, std::string("14000000000\0", 12));
    block[156] = '0';
    block.replace(257, 6, std::string("ustar\0", 6));
    block.replace(148, 8, "        ");
    unsigned nSum = 0;
    for (unsigned char c : block) nSum += c;
    char szSum[8];
    snprintf(szSum, sizeof(szSum), "%06o", nSum);
    block.replace(148, 7, std::string(szSum, 7));
    tar += block + "x" + std::string(511, '\0');
  }
  tar += std::string(1024, '\0');
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(tar.data(), 1, tar.size(), f);
  fclose(f);
}

void firstOpen(const std::string &folder) {
  const size_t nSize = 20 * 1024 * 1024;
  Bytes data = makeText(nSize);
  Bytes raw = deflateRaw(data, 6);
  std::string path = folder + "/bench_big.zip";
  writeDeflatedZip(path, "big.txt", raw, data);
  KResource::cleanup();
  KResource::createDirectArchive();
  if (KResource::addArchive(path.c_str()) != 0) {
    printf("cannot register %s\n", path.c_str());
    return;
  }

  uLong nExpectedCrc = crc32(0, data.data(), (uInt)data.size());
  bool bSame = true;
  // The caller reads into a buffer of its own; the layer inflates into a new
  // one at each first open, as the floor does.
  Bytes read(nSize);
  double fProject = bestOf(5, 4, [&] {
    KResource file;
    if (file.open("big.txt") != 0 || file.read(read.data(), (int32_t)nSize) != 0) bSame = false;
  });
  bSame = bSame && read == data;
  double fLoad = bestOf(5, 4, [&] {
    unsigned char *lpData = nullptr;
    size_t nLoaded = 0;
    if (!KResource::loadFile("big.txt", &lpData, &nLoaded) || nLoaded != nSize) bSame = false;
    delete[] lpData;
  });
  double fFloor = bestOf(5, 4, [&] {
    unsigned char *lpOut = new unsigned char[nSize];
    z_stream stream = {};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = raw.data();
    stream.avail_in = (uInt)raw.size();
    stream.next_out = lpOut;
    stream.avail_out = (uInt)nSize;
    bSame = bSame && inflate(&stream, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&stream);
    bSame = bSame && crc32(0, lpOut, (uInt)nSize) == nExpectedCrc;
    delete[] lpOut;
  });
  printf("first open of a %u MB deflated entry (%u KB stored):\n", (unsigned)(nSize >> 20),
         (unsigned)(raw.size() >> 10));
  printf("  open and read through KResource  %8.2f ms\n", fProject);
  printf("  KResource::loadFile              %8.2f ms\n", fLoad);
  printf("  zlib inflate and crc32 alone     %8.2f ms\n", fFloor);
  printf("  ratio %.2f (target 1.10)%s\n", fProject / fFloor, bSame ? "" : "  DATA DIFFERS");
  // The read copies the entry once more into the caller's buffer; the floor
  // has no such copy, so the ratio carries it.
  remove(path.c_str());
}

// Microseconds per lookup of 20,000 names spread over the archive's entries.
double lookupTime(const std::string &path, int nEntries, int nLookups) {
  KResource::cleanup();
  KResource::createDirectArchive();
  if (KResource::addArchive(path.c_str()) != 0) return -1;
  std::vector<std::string> names;
  for (int i = 0; i < nLookups; i++) names.push_back(entryName((int)((i * 7919LL) % nEntries)));
  int nFound = 0;
  double fMs = bestOf(5, 40, [&] {
    nFound = 0;
    KResourceFileInfo info;
    for (const std::string &name : names) nFound += KResource::getFileInfo(name.c_str(), &info);
  });
  if (nFound != nLookups) printf("  only %d of %d names found in %s\n", nFound, nLookups, path.c_str());
  return fMs * 1000.0 / nLookups;
}

void lookups(const std::string &folder) {
  const int nLookups = 20000;
  const char *kinds[] = {"zip", "tar"};
  for (const char *lpszKind : kinds) {
    double times[2];
    const int sizes[2] = {20000, 20};
    for (int n = 0; n < 2; n++) {
      std::string path = folder + "/bench_" + std::to_string(sizes[n]) + "." + lpszKind;
      if (!strcmp(lpszKind, "zip"))
        writeStoredZip(path, sizes[n]);
      else
        writeTar(path, sizes[n]);
      times[n] = lookupTime(path, sizes[n], nLookups);
      remove(path.c_str());
    }
    printf("%d lookups in a %s archive:\n", nLookups, lpszKind);
    printf("  of 20,000 entries  %8.3f us per lookup\n", times[0]);
    printf("  of 20 entries      %8.3f us per lookup\n", times[1]);
    printf("  ratio %.2f (target 2.00)\n", times[0] / times[1]);
  }
}

}  // namespace

int main(int argc, char **argv) {
  KMiscTools::initMiscTools();
  std::string folder = argc > 1 ? argv[1] : ".";
  std::string part = argc > 2 ? argv[2] : "all";
  if (part != "lookups") firstOpen(folder);
  if (part != "open") lookups(folder);
  KResource::cleanup();
  return 0;
}
