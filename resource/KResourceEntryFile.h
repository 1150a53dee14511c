#ifndef KRESOURCEENTRYFILE_H
#define KRESOURCEENTRYFILE_H

#include "resource/KResource.h"

// An open archive entry of known size with its own read position. Any
// position is accepted, before the start or past the end: reads decide what
// such a position gives.
class KResourceEntryFile : public KResourceFile {
public:
  explicit KResourceEntryFile(uint32_t nSize) : _nSize(nSize), _nPosition(0) {}

  // Always 0; an unknown whence changes nothing.
  int32_t seek(int32_t nWhence, int32_t nOffset) override;
  // Always 0.
  int32_t tell(int32_t *lpPosition) override;

protected:
  uint32_t _nSize;
  int32_t _nPosition;
};

#endif
