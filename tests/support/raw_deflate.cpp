/*
 * Compresses a whole buffer in one zlib call, into an output sized beforehand.
 */
#include "tests/support/raw_deflate.h"

#include <zlib.h>

std::vector<unsigned char> deflateRaw(const std::vector<unsigned char> &data, int nLevel) {
  z_stream stream = {};
  // Negative window bits select a raw stream; deflateBound depends on these settings, so it comes
  // after.
  deflateInit2(&stream, nLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&stream, (uLong)data.size()));
  stream.next_in = const_cast<Bytef *>(data.data());
  stream.avail_in = (uInt)data.size();
  stream.next_out = out.data();
  stream.avail_out = (uInt)out.size();
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}
