// The native test build has no web service: every request fails at once.
#include "core/KMiscTools.h"

#include "core/KMiscToolsWindow.h"
#include "core/KQEL.h"

void KMiscTools::doHttpRequest(int32_t nRequestId, const char *, const char *, const void *, size_t, const char *) {
  KQEL::logMessage("HTTP: request %d: no web service on this system, ERROR", nRequestId);
  KHttpResult result = {K_HTTP_FAILED, nRequestId, 0, nullptr, 0};
  kDispatchHttpResult(result);
}

void KMiscTools::processHttpRequests() {}

int32_t KMiscTools::countFinishedHttpRequests() { return 0; }

void KMiscTools::httpStatusCallback(void *, uintptr_t, uint32_t, void *, uint32_t) {}
