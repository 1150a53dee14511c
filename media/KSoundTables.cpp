// The attenuations the device takes for a volume or a pan, in hundredths of a
// decibel: each volume step is 0.92 of the one above, each pan step lowers the
// far channel by a factor of 0.955.
#include <math.h>

#include "media/KSound.h"

namespace {

int32_t g_volumeTable[101];
int32_t g_panTable[201];  // pan -100..100 at index pan + 100

int32_t clampAttenuation(int32_t nValue) {
  return nValue < K_SOUND_SILENT ? K_SOUND_SILENT : (nValue > -K_SOUND_SILENT ? -K_SOUND_SILENT : nValue);
}

}  // namespace

void KSound::buildTables() {
  g_volumeTable[0] = K_SOUND_SILENT;
  for (int i = 1; i <= 100; i++) {
    const int32_t nEntry = (int32_t)(-100.0 * log(i / 100.0) / log(0.92));
    g_volumeTable[i] = nEntry < K_SOUND_SILENT ? K_SOUND_SILENT : nEntry;
  }
  g_panTable[100] = 0;
  for (int k = 1; k <= 99; k++) {
    // 99 comes out at -10001, beyond what the device accepts.
    const int32_t g = clampAttenuation((int32_t)(-100.0 * log((100 - k) / 100.0) / log(0.954999)));
    g_panTable[100 - k] = g;
    g_panTable[100 + k] = -g;
  }
  // The full pan silences the far channel.
  g_panTable[0] = -K_SOUND_PAN_RIGHT;
  g_panTable[200] = K_SOUND_PAN_RIGHT;
}

int32_t KSound::getVolumeTableEntry(int32_t nIndex) {
  if (g_volumeTable[0] == 0) buildTables();
  return g_volumeTable[nIndex < 0 ? 0 : (nIndex > 100 ? 100 : nIndex)];
}

int32_t KSound::getPanTableEntry(int32_t nPan) {
  if (g_volumeTable[0] == 0) buildTables();
  return g_panTable[(nPan < -100 ? -100 : (nPan > 100 ? 100 : nPan)) + 100];
}
