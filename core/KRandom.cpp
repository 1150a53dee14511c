/*
 * Draws from one 624-word state shared by all callers. nextU32 takes the lock, seeds the state if
 * nothing has yet, renews it through twist once its words are used up, and scrambles the next
 * word; nextFloat and nextDouble each scale one such output.
 */
#include "core/KRandom.h"

#include "core/KMadeOnFirstUse.h"
#include "core/KMiscTools.h"
#include "core/KSysLock.h"

namespace {

const int kStateWords = 624;
const int kShiftWords = 397;

uint32_t g_state[kStateWords];
int g_nNext = kStateWords;  // index of the next word; kStateWords asks for a twist
bool g_bSeeded = false;

// Draws may come from loader threads and static constructors alike.
struct RandomLock : KSysLock {};
KSysLock &randomLock() { return kMadeOnFirstUse<RandomLock>(); }

// The caller holds the lock. Leaving the index at the end forces a twist before the first draw.
void seedLocked(uint32_t nSeed) {
  g_state[0] = nSeed;
  for (int i = 1; i < kStateWords; i++)
    g_state[i] = 1812433253u * (g_state[i - 1] ^ (g_state[i - 1] >> 30)) + (uint32_t)i;
  g_nNext = kStateWords;
  g_bSeeded = true;
}

// Works in place and must run upwards: from i = 227 on, (i + 397) % 624 wraps round to words
// already renewed in this pass.
void twist() {
  for (int i = 0; i < kStateWords; i++) {
    uint32_t y = (g_state[i] & 0x80000000u) | (g_state[(i + 1) % kStateWords] & 0x7fffffffu);
    g_state[i] = g_state[(i + kShiftWords) % kStateWords] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0u);
  }
  g_nNext = 0;
}

}  // namespace

void KRandom::seed(uint32_t nSeed) {
  KSysLockScope scope(&randomLock());
  seedLocked(nSeed);
}

uint32_t KRandom::nextU32() {
  KSysLockScope scope(&randomLock());
  if (!g_bSeeded) seedLocked(KMiscTools::getSeedValue());
  if (g_nNext >= kStateWords) twist();

  uint32_t y = g_state[g_nNext++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

float KRandom::nextFloat() { return (float)nextU32() * (1.0f / 4294967296.0f); }

double KRandom::nextDouble() { return (double)nextU32() / 4294967295.0; }
