/*
 * Remembers the first calling thread and aborts the process when another one calls; on Windows the
 * check is empty.
 */
#include "bindings/KBindingThread.h"

#ifndef _WIN32
#include <stdio.h>
#include <stdlib.h>

#include <thread>

void KBindingCheckThread() {
  static const std::thread::id mainThread = std::this_thread::get_id();
  if (std::this_thread::get_id() != mainThread) {
    fprintf(stderr, "bindings: called off the main thread\n");
    abort();
  }
}
#else
void KBindingCheckThread() {}
#endif
