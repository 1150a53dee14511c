// Compiled into every test program that makes its windows and graphics on the
// back ends: the table is registered before main, as the game registers it
// before its window.
#include "render/KRendererFactory.h"

namespace {
const bool g_bRegistered = (kRegisterRenderers(), true);
}  // namespace
