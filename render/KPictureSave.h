#ifndef KPICTURESAVE_H
#define KPICTURESAVE_H

// Saving a picture a back end read back (a graphic's texels, the back
// buffer): encoded in the asked format and written so that a failure keeps
// the previous file. False, with a line naming the caller, on failure.

#include <stdint.h>

class KImage;

bool kSavePicture(const char *lpszPrefix, const char *lpszCaller, KImage *lpImage, int32_t nFormat,
                  const char *lpszPath);

#endif
