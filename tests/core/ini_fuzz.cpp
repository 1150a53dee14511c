// Loads any bytes as an INI file, in whichever form they claim, and reads
// from the result; text files are also changed and rebuilt.
#include <stddef.h>
#include <stdint.h>

#include "core/KIniReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  if (nSize > 0x7fffffff) return 0;
  KIniReader reader;
  reader.loadMemory(lpData, (int32_t)nSize, "fuzz.ini");

  char szValue[16] = "";  // a binary reader leaves it untouched when nothing is found
  static const char *const kNames[][2] = {{"settings", "renderer"}, {"", ""}, {"a", "x"}, {"s", "k"}};
  for (const auto &name : kNames) {
    reader.getString(name[0], name[1], szValue, sizeof(szValue));
    reader.getIntValue(name[0], name[1], 0);
  }
  if (!reader._bBinaryMode) reader.setValue("a", "x", "1");
  KIniReader::stringToDouble(szValue);
  return 0;
}
