#ifndef KBINDINGTHREAD_H
#define KBINDINGTHREAD_H

// The runtime's process-wide tables and every Lua state belong to the main
// thread. The native build stops at once when another thread reaches them;
// the first thread that opens the module counts as the main one.
void KBindingCheckThread();

#endif
