#ifndef KIMAGEHANDLER_H
#define KIMAGEHANDLER_H

#include <stddef.h>
#include <stdint.h>

#include "core/KObjectBase.h"

class KImage;

// One image file format. A handler keeps no state between calls, so several
// threads may decode and encode through it at once.
class KImageHandler : public KObjectListable {
public:
  // Lower-case extensions without the dot, ended by null.
  virtual const char *const *getExtensions() = 0;
  // The format's K_IMAGE_ identifier.
  virtual int32_t getFormat() = 0;
  // Fills the image from a whole file image in memory; on failure logs why and
  // leaves the image unchanged.
  virtual bool decode(const unsigned char *lpData, size_t nSize, KImage *lpImage) = 0;
  // Writes the image into a new[] file image that the caller frees with
  // delete[]; the quality (0-100) only matters to lossy formats.
  virtual bool encode(unsigned char **lpData, size_t *nSize, KImage *lpImage, int32_t nQuality) = 0;
};

#endif
