// String tables from damaged files, in every encoding: the second pass must
// write exactly what the first counted, inside buffers of that size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ui/KStringTableReader.h"

namespace {

void check(const std::string &bytes) {
  KStringTableReader reader((const uint8_t *)bytes.data(), bytes.size());
  int32_t nEntries = 0;
  size_t nIdBytes = 0, nTextBytes = 0;
  reader.count(&nEntries, &nIdBytes, &nTextBytes);
  // Exactly the counted sizes: a write beyond them is a sanitizer report.
  std::vector<char *> ids((size_t)nEntries), texts((size_t)nEntries);
  std::vector<char> idBuffer(nIdBytes), textBuffer(nTextBytes);
  size_t nIdWritten = nIdBytes, nTextWritten = nTextBytes;
  int32_t nFilled = reader.fill(nEntries, ids.data(), texts.data(), idBuffer.data(), &nIdWritten, textBuffer.data(),
                                &nTextWritten);
  if (nFilled != nEntries || nIdWritten != nIdBytes || nTextWritten != nTextBytes) abort();
  for (int32_t i = 0; i < nEntries; i++) {
    if (!ids[(size_t)i] || !texts[(size_t)i]) abort();
    if (!memchr(ids[(size_t)i], 0, (size_t)(idBuffer.data() + nIdBytes - ids[(size_t)i]))) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  std::string input((const char *)lpData, nSize);
  check(input);
  check("\xEF\xBB\xBF" + input);
  check("\xFF\xFE" + input);
  check("\xFE\xFF" + input);
  return 0;
}
