#ifndef KZIPSTREAM_H
#define KZIPSTREAM_H

#include "ioapi.h"

class KResourceArchiveZip;

// The zip library's I/O callbacks: the archive file is a KResource, found by
// the layer's whole lookup, so a zip archive may lie inside another archive.
// The callbacks only read.
void zipStreamFunctions(zlib_filefunc_def *lpFunctions, KResourceArchiveZip *lpArchive);

#endif
