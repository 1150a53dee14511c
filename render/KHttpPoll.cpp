/*
 * Sends each poll to the installed hook, which alone receives the window, or else to KMiscTools.
 */
#include "render/KHttpPoll.h"

#include "core/KMiscTools.h"

namespace {
KHttpPollHook g_lpPoll = nullptr;
}  // namespace

void kSetHttpPollHook(KHttpPollHook lpPoll) { g_lpPoll = lpPoll; }

void kPollHttpRequests(KWindow *lpWindow) {
  if (g_lpPoll)
    g_lpPoll(lpWindow);
  else
    KMiscTools::processHttpRequests();
}
