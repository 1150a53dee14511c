/*
 * Encodes an image in memory first and goes near the target path only once that has worked, so a
 * failed encode leaves the file there as it was.
 */
#include "render/KPictureSave.h"

#include "core/KQEL.h"
#include "core/KSafeSave.h"
#include "image/KImage.h"

bool kSavePicture(const char *lpszPrefix, const char *lpszCaller, KImage *lpImage, int32_t nFormat,
                  const char *lpszPath) {
  KImage::registerHandlers();
  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!lpImage->encode(nFormat, &lpData, &nSize)) {
    KQEL::logMessage("%sfailed to encode image in format %d for %s", lpszPrefix, (int)nFormat, lpszCaller);
    return false;
  }
  // A null path counts as a failed write, and the encoded bytes are freed before either outcome is
  // reported.
  bool bWritten = lpszPath && kSaveFileSafely(lpszPath, lpData, nSize);
  delete[] lpData;
  if (!bWritten) {
    KQEL::logMessage("%scouldn't write '%s' for %s, ERROR", lpszPrefix, lpszPath ? lpszPath : "", lpszCaller);
    return false;
  }
  return true;
}
