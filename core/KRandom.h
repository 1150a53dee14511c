#ifndef KRANDOM_H
#define KRANDOM_H

#include <stdint.h>

#include "core/KObjectBase.h"

// The engine's one random generator (the MT19937 Mersenne Twister), shared by
// the whole program: sprites, particles and the salts of binary INI files draw
// from it. Draws from several threads are serialised, so each caller gets whole
// outputs of the one sequence. All static.
class KRandom : public KObjectBase {
public:
  // Standard MT19937 initialisation from a 32-bit seed.
  static void seed(uint32_t nSeed);
  // The next output; on first use without a seed, seeds from the clock.
  static uint32_t nextU32();
  // The next output times 2^-32 in single precision: [0, 1], since outputs
  // near the top round up to 1.0.
  static float nextFloat();
  // The next output divided by 2^32 - 1: [0, 1], both ends included.
  static double nextDouble();
};

#endif
