#ifndef CSPRITESTATEPOOL_H
#define CSPRITESTATEPOOL_H

#include <stddef.h>
#include <stdint.h>

// Where sprite states live: in heap blocks of kStatesPerBlock states, not
// each in a small block of its own. A scene's states stay for the session;
// made one by one, each was carved from the holes the scenes unloaded
// before left, and the remnants, too small for the next scene's keys yet in
// their size class, piled up with every scene kept: under Wine each later
// allocation of that size walked them all. A block goes back to the heap
// once its last state is freed, but for one kept for the next state. Any
// thread.
class CSpriteStatePool {
public:
  static const int32_t kStatesPerBlock = 64;

  // Room for a state of nSize bytes; null when the memory is not there.
  static void *take(size_t nSize);
  // Gives back room take gave.
  static void give(void *lpState);
};

#endif
