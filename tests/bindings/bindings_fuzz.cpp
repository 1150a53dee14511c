// Bytes become calls of the module's rows (those not kept out of the fuzz):
// a row, a count around its own, and arguments from the misuse palette.
// Each call returns or raises one of the fixed texts.
#include <stdint.h>
#include <stdlib.h>

#include "tests/bindings/misuse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  const std::vector<ReachedRow> &rows = MisuseBench::rows();
  static WindowlessGame *lpGame = new WindowlessGame;
  (void)lpGame;
  MisuseBench bench;
  size_t at = 0;
  while (at + 2 <= nSize) {
    const ReachedRow &row = rows[lpData[at++] % rows.size()];
    int nCount = MisuseBench::countAround(row, lpData[at++] % 3 - 1);
    if (!bench.call(row, nCount, [&] { return at < nSize ? lpData[at++] : 0; })) abort();
  }
  return 0;
}
