#ifndef KPNGCHUNKS_H
#define KPNGCHUNKS_H

// PNG chunk walking for the PNG handler: the size bound of the image data, and
// the rewrite of Apple's premultiplied "CgBI" files into standard PNG.

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Bytes of IDAT data the file really holds (chunks cut by the end of the data
// count with what is there).
uint64_t countPngIdatBytes(const unsigned char *lpData, size_t nSize);

enum KPngCgbiResult {
  K_PNG_STANDARD,   // no CgBI chunk first: decode the file as it is
  K_PNG_REWRITTEN,  // *lpOut holds a standard PNG (see whether *lpIsCgbi)
  K_PNG_DAMAGED,    // logged: the CgBI file cannot be rewritten
};

// When the first chunk is "CgBI", drops it and writes a standard PNG to *lpOut:
// the IDAT chunks' raw deflate data become one IDAT holding a zlib stream whose
// Adler-32 trailer is zero (the reader must not check it). A CgBI chunk of
// another length than 4 only draws the warning and is dropped; the file is then
// standard and *lpIsCgbi false.
KPngCgbiResult rewriteCgbiPng(const unsigned char *lpData, size_t nSize, std::vector<unsigned char> *lpOut,
                              bool *lpIsCgbi);

#endif
