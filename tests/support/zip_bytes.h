// Zip archives made in a test, as the zip library writes them.
#ifndef ZIP_BYTES_H
#define ZIP_BYTES_H

#include <string>
#include <utility>
#include <vector>

// The bytes of an archive holding the entries (name, bytes) in order, each
// deflated or, when bDeflate is false, stored; "" when it cannot be made.
std::string zipArchiveBytes(const std::vector<std::pair<std::string, std::string>> &entries, bool bDeflate = true);

#endif
