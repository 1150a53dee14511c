/*
 * Makes a zip archive in a scratch file, entry by entry, reads its bytes back and removes the
 * file.
 */
#include "tests/support/zip_bytes.h"

#include <stdio.h>

#include "tests/support/test_files.h"
#include "zip.h"

std::string zipArchiveBytes(const std::vector<std::pair<std::string, std::string>> &entries, bool bDeflate) {
  // The library writes files only: the archive is made aside and read back.
  const std::string path = scratchFile("zip_bytes.zip");
  zipFile hZip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!hZip) return "";
  bool bMade = true;
  for (const auto &entry : entries) {
    zip_fileinfo info = {};
    // After the first failure the && chain skips every later entry.
    bMade = bMade &&
            zipOpenNewFileInZip(hZip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                bDeflate ? Z_DEFLATED : 0, bDeflate ? Z_DEFAULT_COMPRESSION : 0) == ZIP_OK &&
            zipWriteInFileInZip(hZip, entry.second.data(), (unsigned)entry.second.size()) == ZIP_OK &&
            zipCloseFileInZip(hZip) == ZIP_OK;
  }
  // zipClose stands before the && so that it also runs after a failure and frees the handle. It
  // writes the archive's directory too, so the file can be read back only after it.
  bMade = zipClose(hZip, nullptr) == ZIP_OK && bMade;
  std::string bytes = bMade ? readFile(path) : "";
  remove(path.c_str());
  return bytes;
}
