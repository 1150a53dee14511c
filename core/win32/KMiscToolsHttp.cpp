// Web requests on the system's asynchronous HTTP service. The status callback
// runs on the service's threads: the list of requests and each request's
// status, response code, data and size change only under the request lock,
// and results go to the game window only on the main thread.
#include "core/KMiscTools.h"

#include <windows.h>
#include <wininet.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "core/KList.h"
#include "core/KMiscToolsWindow.h"
#include "core/KQEL.h"
#include "core/KSysLock.h"
#include "core/win32/KWideText.h"

namespace {

const DWORD READ_PIECE = 1024;

// Points a part of the address record at its buffer.
template <size_t N> void usePart(wchar_t (&buffer)[N], LPWSTR &lpszPart, DWORD &nLength) {
  lpszPart = buffer;
  nLength = N;
}

}  // namespace

// One request in flight, from doHttpRequest to the pass that reports it.
class VaxelHttpRequest : public KObjectListable {
public:
  VaxelHttpRequest()
      : nRequestId(0), nStatus(K_HTTP_IN_FLIGHT), hConnection(nullptr), hRequest(nullptr), nResponseCode(0),
        lpData(nullptr), nSize(0), lpOutput(nullptr), lpBody(nullptr), nBodySize(0), nCapacity(0), nReceived(0),
        bSent(false), nRead(0) {
    memset(&url, 0, sizeof(url));
    url.dwStructSize = sizeof(url);
    usePart(szHost, url.lpszHostName, url.dwHostNameLength);
    usePart(szPath, url.lpszUrlPath, url.dwUrlPathLength);
    usePart(szQuery, url.lpszExtraInfo, url.dwExtraInfoLength);
    usePart(szScheme, url.lpszScheme, url.dwSchemeLength);
    usePart(szUser, url.lpszUserName, url.dwUserNameLength);
    usePart(szPassword, url.lpszPassword, url.dwPasswordLength);
  }
  ~VaxelHttpRequest() override {
    if (lpOutput) fclose(lpOutput);
    if (hRequest) InternetCloseHandle(hRequest);
    if (hConnection) InternetCloseHandle(hConnection);
    free(lpData);
    free(lpBody);
    SecureZeroMemory(szPassword, sizeof(szPassword));
  }

  int32_t nRequestId;
  int32_t nStatus;  // K_HTTP_IN_FLIGHT, K_HTTP_SUCCEEDED or K_HTTP_FAILED
  URL_COMPONENTSW url;
  wchar_t szHost[1024];
  wchar_t szPath[2048];
  wchar_t szQuery[2048];  // the query text, which goes with the path
  wchar_t szScheme[1024];
  wchar_t szUser[1024];
  wchar_t szPassword[1024];
  HINTERNET hConnection;
  HINTERNET hRequest;
  int32_t nResponseCode;
  uint8_t *lpData;  // the body in memory, or null
  uint32_t nSize;
  FILE *lpOutput;   // where the body goes instead, or null

  // Owned by the request alone: the service reads the body to send and
  // writes a pending read into the buffer until the read completes.
  uint8_t *lpBody;  // the caller's body, copied
  DWORD nBodySize;
  size_t nCapacity;   // bytes allocated at lpData
  uint64_t nReceived; // body bytes so far, in memory or in the file
  bool bSent;         // the send completed; later completions are reads
  uint8_t readBuffer[READ_PIECE];
  DWORD nRead;
};

namespace {

HINTERNET g_hInternet = nullptr;
// Made at the first request and never destroyed: the service's threads may
// still call in while the program ends.
KSysLock *g_lpLock = nullptr;
KList<VaxelHttpRequest> *g_lpRequests = nullptr;

// The request when it is one of the listed requests still in flight; the
// caller holds the lock.
VaxelHttpRequest *findInFlight(DWORD_PTR nContext) {
  for (VaxelHttpRequest *lpRequest = g_lpRequests->getHead(); lpRequest; lpRequest = KList<VaxelHttpRequest>::next(lpRequest))
    if ((DWORD_PTR)lpRequest == nContext) return lpRequest->nStatus == K_HTTP_IN_FLIGHT ? lpRequest : nullptr;
  return nullptr;
}

// Ends the request as a failure; the request is not touched afterwards.
void failRequest(VaxelHttpRequest *lpRequest, const char *lpszWhy) {
  KQEL::logMessage("HTTP: request %d to %ls failed: %s, ERROR", lpRequest->nRequestId, lpRequest->szHost, lpszWhy);
  KSysLockScope lock(g_lpLock);
  free(lpRequest->lpData);
  lpRequest->lpData = nullptr;
  lpRequest->nSize = 0;
  lpRequest->nResponseCode = 0;
  lpRequest->nStatus = K_HTTP_FAILED;
}

// Appends a piece of the body to the file or the memory buffer, which grows
// geometrically; false when it cannot be held.
bool keepPiece(VaxelHttpRequest *lpRequest, const uint8_t *lpPiece, DWORD nLength) {
  lpRequest->nReceived += nLength;
  if (lpRequest->lpOutput) return fwrite(lpPiece, 1, nLength, lpRequest->lpOutput) == nLength;
  KSysLockScope lock(g_lpLock);
  uint64_t nNeeded = (uint64_t)lpRequest->nSize + nLength;
  if (nNeeded > UINT32_MAX || nNeeded > SIZE_MAX / 2) return false;
  if (nNeeded > lpRequest->nCapacity) {
    size_t nCapacity = lpRequest->nCapacity ? lpRequest->nCapacity * 2 : 4096;
    if (nCapacity < nNeeded) nCapacity = (size_t)nNeeded;
    uint8_t *lpGrown = (uint8_t *)realloc(lpRequest->lpData, nCapacity);
    if (!lpGrown) return false;
    lpRequest->lpData = lpGrown;
    lpRequest->nCapacity = nCapacity;
  }
  memcpy(lpRequest->lpData + lpRequest->nSize, lpPiece, nLength);
  lpRequest->nSize = (uint32_t)nNeeded;
  return true;
}

// The whole body has arrived: checks it against its announced length and
// stores the status code.
void finishRequest(VaxelHttpRequest *lpRequest) {
  DWORD nLength = 0, nSize = sizeof(nLength);
  if (HttpQueryInfoW(lpRequest->hRequest, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &nLength, &nSize, nullptr) &&
      lpRequest->nReceived < nLength) {
    failRequest(lpRequest, "the body ended early");
    return;
  }
  DWORD nCode = 0;
  nSize = sizeof(nCode);
  if (!HttpQueryInfoW(lpRequest->hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &nCode, &nSize, nullptr)) {
    nCode = 500;
  } else if (nCode < 100) {
    // The connection closed before any status line came.
    failRequest(lpRequest, "no answer from the server");
    return;
  }
  if (lpRequest->lpOutput && fflush(lpRequest->lpOutput) != 0) {
    failRequest(lpRequest, "the output file cannot be written");
    return;
  }
  KSysLockScope lock(g_lpLock);
  lpRequest->nResponseCode = (int32_t)nCode;
  lpRequest->nStatus = K_HTTP_SUCCEEDED;
}

// Reads what is there without waiting. A read that has to wait ends the turn:
// its completion brings the callback back, with the bytes in the request's buffer.
void readBody(VaxelHttpRequest *lpRequest, bool bReadCompleted) {
  for (;;) {
    if (bReadCompleted) {
      if (lpRequest->nRead == 0) {
        finishRequest(lpRequest);
        return;
      }
      if (!keepPiece(lpRequest, lpRequest->readBuffer, lpRequest->nRead)) {
        failRequest(lpRequest, "the body cannot be kept");
        return;
      }
    }
    lpRequest->nRead = 0;
    if (!InternetReadFile(lpRequest->hRequest, lpRequest->readBuffer, READ_PIECE, &lpRequest->nRead)) {
      if (GetLastError() != ERROR_IO_PENDING) failRequest(lpRequest, "reading the body failed");
      return;
    }
    bReadCompleted = true;
  }
}

void CALLBACK statusCallback(HINTERNET hInternet, DWORD_PTR nContext, DWORD nStatus, void *lpInfo, DWORD nInfoLength) {
  KMiscTools::httpStatusCallback(hInternet, nContext, nStatus, lpInfo, nInfoLength);
}

bool openService() {
  if (!g_lpLock) {
    g_lpLock = new KSysLock();
    g_lpRequests = new KList<VaxelHttpRequest>();
  }
  if (g_hInternet) return true;
  g_hInternet = InternetOpenW(L"Vaxel", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!g_hInternet) {
    KQEL::logMessage("HTTP: the system's web service cannot start (%lu), ERROR", GetLastError());
    return false;
  }
  InternetSetStatusCallbackW(g_hInternet, statusCallback);
  return true;
}

void reportFailure(int32_t nRequestId) {
  KHttpResult result = {K_HTTP_FAILED, nRequestId, 0, nullptr, 0};
  kDispatchHttpResult(result);
}

// Cracks the address and starts the request; false when it cannot start.
// The request is listed from before the send, since the callback may come
// before the send returns.
bool startRequest(VaxelHttpRequest *lpRequest, const char *lpszURL, const char *lpszVerb) {
  std::wstring url = utf8ToWideString(lpszURL);
  if (url.empty() || !InternetCrackUrlW(url.c_str(), 0, 0, &lpRequest->url) ||
      (lpRequest->url.nScheme != INTERNET_SCHEME_HTTP && lpRequest->url.nScheme != INTERNET_SCHEME_HTTPS)) {
    KQEL::logMessage("HTTP: request %d has an address that cannot be read, ERROR", lpRequest->nRequestId);
    return false;
  }
  bool bSecure = lpRequest->url.nScheme == INTERNET_SCHEME_HTTPS;
  std::wstring path = std::wstring(lpRequest->szPath) + lpRequest->szQuery;
  if (path.empty()) path = L"/";
  {
    KSysLockScope lock(g_lpLock);
    g_lpRequests->addToTail(lpRequest);
  }
  lpRequest->hConnection =
      InternetConnectW(g_hInternet, lpRequest->szHost, lpRequest->url.nPort, lpRequest->szUser[0] ? lpRequest->szUser : nullptr,
                       lpRequest->szPassword[0] ? lpRequest->szPassword : nullptr, INTERNET_SERVICE_HTTP, 0,
                       (DWORD_PTR)lpRequest);
  DWORD nFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                 INTERNET_FLAG_PRAGMA_NOCACHE | (bSecure ? INTERNET_FLAG_SECURE : 0);
  std::wstring verb = utf8ToWideString(lpszVerb);
  if (lpRequest->hConnection)
    lpRequest->hRequest = HttpOpenRequestW(lpRequest->hConnection, verb.c_str(), path.c_str(), nullptr, nullptr, nullptr,
                                           nFlags, (DWORD_PTR)lpRequest);
  if (!lpRequest->hRequest) {
    KQEL::logMessage("HTTP: request %d to %ls cannot be made (%lu), ERROR", lpRequest->nRequestId, lpRequest->szHost,
                     GetLastError());
    KSysLockScope lock(g_lpLock);
    g_lpRequests->remove(lpRequest);
    return false;
  }
  const wchar_t *lpszHeaders = lpRequest->lpBody ? L"Content-Type: application/x-www-form-urlencoded" : nullptr;
  if (HttpSendRequestW(lpRequest->hRequest, lpszHeaders, lpszHeaders ? (DWORD)-1 : 0, lpRequest->lpBody,
                       lpRequest->nBodySize)) {
    // Sent at once: no completion will come, so the reading starts here.
    INTERNET_ASYNC_RESULT sent = {TRUE, 0};
    KMiscTools::httpStatusCallback(g_hInternet, (uintptr_t)lpRequest, INTERNET_STATUS_REQUEST_COMPLETE, &sent, sizeof(sent));
    return true;
  }
  DWORD nError = GetLastError();
  if (nError == ERROR_IO_PENDING) return true;
  // Nothing is pending: no callback will come for this request.
  KQEL::logMessage("HTTP: request %d to %ls cannot be sent (%lu), ERROR", lpRequest->nRequestId, lpRequest->szHost, nError);
  KSysLockScope lock(g_lpLock);
  g_lpRequests->remove(lpRequest);
  return false;
}

}  // namespace

void KMiscTools::doHttpRequest(int32_t nRequestId, const char *lpszURL, const char *lpszVerb, const void *lpBody,
                               size_t nBodySize, const char *lpszOutputFile) {
  if (!lpszURL || !lpszVerb || nBodySize > UINT32_MAX - 1) {
    KQEL::logMessage("HTTP: request %d has no address, verb or body it can send, ERROR", nRequestId);
    reportFailure(nRequestId);
    return;
  }
  if (!openService()) {
    reportFailure(nRequestId);
    return;
  }
  VaxelHttpRequest *lpRequest = new (std::nothrow) VaxelHttpRequest();
  if (!lpRequest) {
    reportFailure(nRequestId);
    return;
  }
  lpRequest->nRequestId = nRequestId;
  // The caller's body may be gone before the send completes.
  if (lpBody) {
    lpRequest->lpBody = (uint8_t *)malloc(nBodySize ? nBodySize : 1);
    if (lpRequest->lpBody) memcpy(lpRequest->lpBody, lpBody, nBodySize);
    lpRequest->nBodySize = (DWORD)nBodySize;
  }
  if (lpszOutputFile) {
    lpRequest->lpOutput = KQEL::openFile(lpszOutputFile, "wb");
    if (!lpRequest->lpOutput) KQEL::logMessage("HTTP: request %d cannot write '%s', ERROR", nRequestId, lpszOutputFile);
  }
  if ((lpBody && !lpRequest->lpBody) || (lpszOutputFile && !lpRequest->lpOutput) ||
      !startRequest(lpRequest, lpszURL, lpszVerb)) {
    delete lpRequest;
    reportFailure(nRequestId);
  }
}

void KMiscTools::httpStatusCallback(void *hInternet, uintptr_t nContext, uint32_t nStatus, void *lpInfo,
                                    uint32_t nInfoLength) {
  if (nStatus != INTERNET_STATUS_REQUEST_COMPLETE || !g_lpLock) return;
  VaxelHttpRequest *lpRequest;
  {
    KSysLockScope lock(g_lpLock);
    lpRequest = findInFlight(nContext);
  }
  // Only one operation of a request is pending at a time, so its completion
  // is the only callback working on it.
  if (!lpRequest) return;
  const INTERNET_ASYNC_RESULT *lpResult = (const INTERNET_ASYNC_RESULT *)lpInfo;
  if (lpResult && !lpResult->dwResult) {
    char szWhy[32];
    snprintf(szWhy, sizeof(szWhy), "error %lu", (unsigned long)lpResult->dwError);
    failRequest(lpRequest, szWhy);
    return;
  }
  bool bReadCompleted = lpRequest->bSent;
  lpRequest->bSent = true;
  readBody(lpRequest, bReadCompleted);
}

void KMiscTools::processHttpRequests() {
  if (!g_lpLock) return;
  KList<VaxelHttpRequest> finished;
  {
    KSysLockScope lock(g_lpLock);
    VaxelHttpRequest *lpRequest = g_lpRequests->getHead();
    while (lpRequest) {
      VaxelHttpRequest *lpNext = KList<VaxelHttpRequest>::next(lpRequest);
      if (lpRequest->nStatus != K_HTTP_IN_FLIGHT) {
        g_lpRequests->remove(lpRequest);
        finished.addToTail(lpRequest);
      }
      lpRequest = lpNext;
    }
  }
  // Reported without the lock, so that the handler may start new requests.
  while (VaxelHttpRequest *lpRequest = finished.getHead()) {
    finished.remove(lpRequest);
    if (lpRequest->lpOutput) {
      fclose(lpRequest->lpOutput);
      lpRequest->lpOutput = nullptr;
    }
    KHttpResult result = {lpRequest->nStatus, lpRequest->nRequestId, 0, nullptr, 0};
    if (lpRequest->nStatus == K_HTTP_SUCCEEDED) {
      result.nResponseCode = lpRequest->nResponseCode;
      result.lpData = lpRequest->nSize ? lpRequest->lpData : nullptr;
      result.nSize = lpRequest->nSize;
    }
    kDispatchHttpResult(result);
    delete lpRequest;
  }
}

int32_t KMiscTools::countFinishedHttpRequests() {
  if (!g_lpLock) return 0;
  KSysLockScope lock(g_lpLock);
  int32_t nFinished = 0;
  for (VaxelHttpRequest *lpRequest = g_lpRequests->getHead(); lpRequest; lpRequest = KList<VaxelHttpRequest>::next(lpRequest))
    if (lpRequest->nStatus != K_HTTP_IN_FLIGHT) nFinished++;
  return nFinished;
}
