#ifndef MEMORY_ARCHIVE_H
#define MEMORY_ARCHIVE_H

// An archive kind held in memory, for tests and fuzz targets: files are
// served from a name -> bytes table, so archives of other kinds can be read
// from it through the resource layer.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "resource/KResource.h"

class MemoryFile : public KResourceFile {
public:
  // Each byte read is added to the count, when there is one.
  explicit MemoryFile(const std::string &data, std::shared_ptr<std::atomic<int64_t>> bytesRead = nullptr)
      : _data(data), _nPosition(0), _bytesRead(std::move(bytesRead)) {}

  int32_t seek(int32_t nWhence, int32_t nOffset) override {
    int64_t nBase = nWhence == 0 ? 0 : nWhence == 1 ? _nPosition : (int64_t)_data.size();
    int64_t nPosition = nBase + nOffset;
    if (nPosition < 0) return K_RES_IOERROR;
    _nPosition = nPosition;
    return K_RES_OK;
  }
  int32_t tell(int32_t *lpPosition) override {
    *lpPosition = (int32_t)_nPosition;
    return K_RES_OK;
  }
  int32_t read(void *lpBuffer, int32_t nLength) override {
    return readPartial(lpBuffer, nLength) == nLength ? K_RES_OK : K_RES_IOERROR;
  }
  int32_t readPartial(void *lpBuffer, int32_t nLength) override {
    if (nLength <= 0 || _nPosition >= (int64_t)_data.size()) return 0;
    int64_t nCount = std::min<int64_t>(nLength, (int64_t)_data.size() - _nPosition);
    memcpy(lpBuffer, _data.data() + _nPosition, (size_t)nCount);
    _nPosition += nCount;
    if (_bytesRead) *_bytesRead += nCount;
    return (int32_t)nCount;
  }

private:
  std::string _data;
  int64_t _nPosition;
  std::shared_ptr<std::atomic<int64_t>> _bytesRead;
};

class MemoryArchive : public KResourceArchive {
public:
  std::map<std::string, std::string> files;
  std::string acceptedPath;  // open() succeeds only for this path
  // The bytes read from its files, which may outlive it.
  std::shared_ptr<std::atomic<int64_t>> bytesRead = std::make_shared<std::atomic<int64_t>>(0);

  int32_t open(const char *lpszPath, int32_t, const char *) override {
    return acceptedPath == lpszPath ? K_RES_OK : K_RES_NOARCHIVE;
  }
  bool enumerate(const char *, enumProc, void *) override { return true; }
  bool getFileInfo(const char *lpszPath, KResourceFileInfo *lpInfo) override {
    auto it = files.find(lpszPath);
    if (it == files.end()) return false;
    *lpInfo = {false, true, 0, (int32_t)it->second.size()};
    return true;
  }
  KResourceFile *openFile(const char *lpszPath) override {
    auto it = files.find(lpszPath);
    return it == files.end() ? nullptr : new MemoryFile(it->second, bytesRead);
  }
  bool loadFile(const char *lpszPath, unsigned char **lpData, size_t *lpSize) override {
    auto it = files.find(lpszPath);
    if (it == files.end()) return false;
    *lpData = new unsigned char[it->second.size() + 1];
    memcpy(*lpData, it->second.data(), it->second.size());
    *lpSize = it->second.size();
    return true;
  }
};

#endif
