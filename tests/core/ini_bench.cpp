// Text INI files of many keys in one section, and of many sections of one
// key each (a scene file of 100,000 sprites): loading and looking up every
// key of 100,000 against 1,000, per key, in one run.
//   ini_bench
#include <stdio.h>

#include <string>

#include "bench_clock.h"
#include "core/KIniReader.h"

namespace {

// Microseconds of CPU time per key to load the text and look every key up,
// averaged over the rounds.
double perKey(int nKeys, int nRounds, bool bSections) {
  std::string text = bSections ? "" : "[settings]\n";
  for (int i = 0; i < nKeys; i++) {
    if (bSections) text += "[sprite" + std::to_string(i) + "]\n";
    text += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
  }
  bool bAll = true;
  double fStart = threadMillis();
  for (int nRound = 0; nRound < nRounds; nRound++) {
    KIniReader reader;
    reader.loadMemory(text.data(), (int32_t)text.size(), "bench.ini");
    char szValue[32];
    for (int i = 0; i < nKeys; i++) {
      std::string key = "key" + std::to_string(i);
      std::string section = bSections ? "sprite" + std::to_string(i) : "settings";
      bAll = reader.getString(section.c_str(), key.c_str(), szValue, sizeof(szValue)) && bAll;
    }
  }
  double fSpent = threadMillis() - fStart;
  if (!bAll) printf("  keys missing among %d\n", nKeys);
  return fSpent * 1000.0 / ((double)nKeys * nRounds);
}

}  // namespace

int main() {
  for (bool bSections : {false, true}) {
    double fSmall = perKey(1000, 200, bSections);
    double fLarge = perKey(100000, 3, bSections);
    printf(bSections ? "loading and looking up the key of every section:\n"
                     : "loading and looking up every key of one section:\n");
    printf("  1,000 keys    %8.3f us per key\n", fSmall);
    printf("  100,000 keys  %8.3f us per key\n", fLarge);
    printf("  ratio %.2f (target 1.50)\n", fLarge / fSmall);
  }
  return 0;
}
