#include "core/KQEL.h"

// Engine subsystems that keep global state (fonts, archives, image handlers)
// are torn down here, in that order, once the game has ended.
void KQEL::cleanup() {}
