/*
 * Maps a path's extension, in upper or lower case, to a reader's type number by table lookup.
 */
#include <ctype.h>
#include <string.h>

#include "media/KSound.h"

namespace {

// Extensions the readers take, lower-case, with their file type.
const struct {
  const char *lpszExtension;
  int32_t nType;
} kTypes[] = {{"wav", 0}, {"ogg", 1}, {"caf", 2}, {"aif", 2}, {"aiff", 2}};

}  // namespace

int32_t KSound::getFileType(const char *lpszPath) {
  const char *lpszDot = strrchr(lpszPath, '.');
  // Four characters and the terminator just fill szExtension, so longer extensions must be turned
  // away before the copy.
  if (!lpszDot || strlen(lpszDot + 1) > 4) return -1;
  char szExtension[5] = {0};
  for (size_t i = 0; lpszDot[i + 1]; i++) szExtension[i] = (char)tolower((unsigned char)lpszDot[i + 1]);
  for (const auto &type : kTypes)
    if (strcmp(szExtension, type.lpszExtension) == 0) return type.nType;
  return -1;
}
