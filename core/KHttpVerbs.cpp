// The three verbs of the web requests, over the one request operation.
#include "core/KMiscTools.h"

// GET has no body, hence the null pointer and zero size; the other arguments go on unchanged.
void KMiscTools::doHttpGet(int32_t nRequestId, const char *lpszURL, const char *lpszOutputFile) {
  doHttpRequest(nRequestId, lpszURL, "GET", nullptr, 0, lpszOutputFile);
}

// The one verb of the three that hands on a body, as a pointer with its byte count.
void KMiscTools::doHttpPost(int32_t nRequestId, const char *lpszURL, const void *lpBody, size_t nBodySize,
                            const char *lpszOutputFile) {
  doHttpRequest(nRequestId, lpszURL, "POST", lpBody, nBodySize, lpszOutputFile);
}

void KMiscTools::doHttpDelete(int32_t nRequestId, const char *lpszURL, const char *lpszOutputFile) {
  doHttpRequest(nRequestId, lpszURL, "DELETE", nullptr, 0, lpszOutputFile);
}
