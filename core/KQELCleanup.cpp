#include <atomic>

#include "core/KQEL.h"

namespace {

// Filled by the layers from any thread as they start; read at teardown.
std::atomic<KCleanupProc> g_cleanupSteps[K_CLEANUP_STEPS];

}  // namespace

void KQEL::setCleanup(KCleanupStep eStep, KCleanupProc lpProc) {
  if (eStep >= 0 && eStep < K_CLEANUP_STEPS) g_cleanupSteps[eStep].store(lpProc);
}

void KQEL::cleanup() {
  for (std::atomic<KCleanupProc> &step : g_cleanupSteps) {
    KCleanupProc lpProc = step.load();
    if (lpProc) lpProc();
  }
}
