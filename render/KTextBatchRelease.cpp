/*
 * Keeps one release callback; until one is set, a release does nothing.
 */
#include "render/KTextBatchRelease.h"

namespace {
KTextBatchReleaseProc g_lpRelease = nullptr;
}  // namespace

void kSetTextBatchRelease(KTextBatchReleaseProc lpRelease) { g_lpRelease = lpRelease; }

void kReleaseTextBatch() {
  if (g_lpRelease) g_lpRelease();
}
