// Raw deflate streams (no zlib header), as zip entries and PNG tests need them.
#ifndef RAW_DEFLATE_H
#define RAW_DEFLATE_H

#include <vector>

// The data deflated at the given level, without a zlib header or trailer.
std::vector<unsigned char> deflateRaw(const std::vector<unsigned char> &data, int nLevel);

#endif
