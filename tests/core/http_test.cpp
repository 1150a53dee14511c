// Web requests against real servers on 127.0.0.1: a small scripted server in
// this program (each case answers on a path of its own) and, for a large
// plain download, python's http.server started by the test set-up.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <condition_variable>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KMiscToolsWindow.h"
#include "tests/support/build_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// One request as the server received it.
struct Received {
  std::string method, path, headers, body;
};

void sendAll(SOCKET s, const std::string &bytes) {
  size_t nSent = 0;
  while (nSent < bytes.size()) {
    int n = send(s, bytes.data() + nSent, (int)(bytes.size() - nSent), 0);
    if (n <= 0) return;
    nSent += (size_t)n;
  }
}

std::string reply(int nCode, const std::string &body, const char *lpszReason = "OK") {
  char szHead[200];
  snprintf(szHead, sizeof(szHead), "HTTP/1.1 %d %s\r\nContent-Length: %u\r\nConnection: close\r\n\r\n", nCode, lpszReason,
           (unsigned)body.size());
  return szHead + body;
}

// A socket bound to a port of the system's choice on 127.0.0.1.
SOCKET boundLoopbackSocket(int *lpnPort) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr *)&address, sizeof(address));
  int nLength = sizeof(address);
  getsockname(s, (sockaddr *)&address, &nLength);
  *lpnPort = ntohs(address.sin_port);
  return s;
}

std::string pattern(size_t nSize) {
  std::string bytes(nSize, '\0');
  for (size_t i = 0; i < nSize; i++) bytes[i] = (char)(i * 7 + i / 251);
  return bytes;
}

// Answers each connection on a thread of its own with the responder of the
// request's path; a responder that waits keeps no other answer waiting.
class ScriptedServer {
public:
  typedef std::function<void(SOCKET, const Received &)> Responder;

  ScriptedServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    _listener = boundLoopbackSocket(&_nPort);
    listen(_listener, 16);
    _acceptor = std::thread([this] { acceptLoop(); });
  }

  std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(_nPort) + path; }
  void on(const std::string &path, Responder responder) {
    std::lock_guard<std::mutex> lock(_mutex);
    _responders[path] = responder;
  }
  std::vector<Received> received(const std::string &path) {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Received> found;
    for (const Received &r : _received)
      if (r.path == path) found.push_back(r);
    return found;
  }
  // Lets every waiting responder go on.
  void release() {
    std::lock_guard<std::mutex> lock(_mutex);
    _bReleased = true;
    _released.notify_all();
  }
  // Waits until release, or at most nMillis.
  void waitForRelease(int nMillis) {
    std::unique_lock<std::mutex> lock(_mutex);
    _released.wait_for(lock, std::chrono::milliseconds(nMillis), [this] { return _bReleased; });
  }

private:
  // A connection's thread, joined once it is done. The server never detaches
  // a thread: the threads runtime (winpthreads) may hand the record of a thread
  // detached after its function returned to the next new thread while the old
  // one still writes to it on its way out, and the new thread then starts
  // without its argument.
  struct Connection {
    std::thread thread;
    bool bDone = false;
  };

  void acceptLoop() {
    for (;;) {
      SOCKET client = accept(_listener, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      joinDoneConnections();
      std::lock_guard<std::mutex> lock(_mutex);
      _connections.emplace_back();
      Connection *lpConnection = &_connections.back();
      lpConnection->thread = std::thread([this, client, lpConnection] {
        serve(client);
        std::lock_guard<std::mutex> lock(_mutex);
        lpConnection->bDone = true;
      });
    }
  }

  void joinDoneConnections() {
    std::list<Connection> done;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      for (auto it = _connections.begin(); it != _connections.end();) {
        auto next = std::next(it);
        if (it->bDone) done.splice(done.end(), _connections, it);
        it = next;
      }
    }
    for (Connection &connection : done) connection.thread.join();
  }

  static bool readRequest(SOCKET s, Received *lpRequest) {
    std::string data;
    char buffer[4096];
    size_t nHeaderEnd;
    while ((nHeaderEnd = data.find("\r\n\r\n")) == std::string::npos) {
      int n = recv(s, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      data.append(buffer, (size_t)n);
    }
    lpRequest->headers = data.substr(0, nHeaderEnd + 2);
    size_t nSpace = data.find(' ');
    lpRequest->method = data.substr(0, nSpace);
    lpRequest->path = data.substr(nSpace + 1, data.find(' ', nSpace + 1) - nSpace - 1);
    size_t nLength = 0;
    size_t nAt = lpRequest->headers.find("Content-Length: ");
    if (nAt != std::string::npos) nLength = strtoul(lpRequest->headers.c_str() + nAt + 16, nullptr, 10);
    lpRequest->body = data.substr(nHeaderEnd + 4);
    while (lpRequest->body.size() < nLength) {
      int n = recv(s, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      lpRequest->body.append(buffer, (size_t)n);
    }
    return true;
  }

  void serve(SOCKET s) {
    Received request;
    if (readRequest(s, &request)) {
      Responder responder;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _received.push_back(request);
        std::string path = request.path.substr(0, request.path.find('?'));
        if (_responders.count(path)) responder = _responders[path];
      }
      if (responder)
        responder(s, request);
      else
        sendAll(s, reply(500, "no responder", "Internal Server Error"));
    }
    shutdown(s, SD_BOTH);
    closesocket(s);
  }

  SOCKET _listener;
  int _nPort;
  std::thread _acceptor;  // runs until the process ends, as do stalled connections
  std::mutex _mutex;
  std::list<Connection> _connections;
  std::condition_variable _released;
  bool _bReleased = false;
  std::map<std::string, Responder> _responders;
  std::vector<Received> _received;
};

ScriptedServer &server() {
  static ScriptedServer *lpServer = new ScriptedServer();  // lives until the process ends
  return *lpServer;
}

// One delivered event, with a copy of its data.
struct Delivered {
  int32_t nType, nId, nCode;
  bool bNullData;
  std::string data;
  size_t nSize;
};
std::vector<Delivered> g_events;
bool g_bWindow = true;
std::function<void(const KHttpResult &)> g_onEvent;

void recordResult(const KHttpResult &result) {
  Delivered event = {result.nEventType, result.nRequestId, result.nResponseCode, result.lpData == nullptr,
                     result.lpData ? std::string((const char *)result.lpData, result.nSize) : std::string(), result.nSize};
  g_events.push_back(event);
  if (g_onEvent) g_onEvent(result);
}

class Http : public testing::Test {
protected:
  void SetUp() override {
    static const KMiscToolsWindowHooks hooks = {[] { return g_bWindow; }, nullptr, nullptr, nullptr, recordResult};
    kSetMiscToolsWindowHooks(&hooks);
    g_events.clear();
    g_bWindow = true;
    g_onEvent = nullptr;
    server();
  }
  void TearDown() override { kSetMiscToolsWindowHooks(nullptr); }

  // Passes until nCount events came, at most 20 s.
  static void pumpUntil(size_t nCount) {
    for (int i = 0; i < 4000 && g_events.size() < nCount; i++) {
      KMiscTools::processHttpRequests();
      if (g_events.size() < nCount) Sleep(5);
    }
  }
  // Waits, without a pass, until nCount finished requests wait for the next
  // pass; false when a minute went by first.
  static bool waitForFinished(int32_t nCount) {
    for (ULONGLONG nStart = GetTickCount64(); KMiscTools::countFinishedHttpRequests() < nCount;) {
      if (GetTickCount64() - nStart > 60000) return false;
      Sleep(5);
    }
    return true;
  }
  static const Delivered *eventOf(int32_t nId) {
    for (const Delivered &event : g_events)
      if (event.nId == nId) return &event;
    return nullptr;
  }
};

TEST_F(Http, ExactBodiesInMemory) {
  const size_t sizes[] = {0, 1, 1023, 1024, 1025, 4096, 1 << 20};
  int32_t nId = 100;
  for (size_t nSize : sizes) {
    std::string path = "/body/" + std::to_string(nSize);
    server().on(path, [nSize](SOCKET s, const Received &) { sendAll(s, reply(200, pattern(nSize))); });
    KMiscTools::doHttpGet(nId++, server().url(path).c_str());
  }
  EXPECT_TRUE(g_events.empty());
  pumpUntil(sizeof(sizes) / sizeof(sizes[0]));
  ASSERT_EQ(sizeof(sizes) / sizeof(sizes[0]), g_events.size());
  nId = 100;
  for (size_t nSize : sizes) {
    SCOPED_TRACE(nSize);
    const Delivered *lpEvent = eventOf(nId++);
    ASSERT_TRUE(lpEvent);
    EXPECT_EQ(K_HTTP_SUCCEEDED, lpEvent->nType);
    EXPECT_EQ(200, lpEvent->nCode);
    EXPECT_EQ(nSize, lpEvent->nSize);
    EXPECT_EQ(nSize == 0, lpEvent->bNullData);
    EXPECT_TRUE(pattern(nSize) == lpEvent->data);
  }
}

TEST_F(Http, PostSendsACopyOfTheBodyAndItsType) {
  server().on("/post", [](SOCKET s, const Received &) { sendAll(s, reply(201, "made", "Created")); });
  server().on("/delete", [](SOCKET s, const Received &) { sendAll(s, reply(204, "", "No Content")); });
  server().on("/get", [](SOCKET s, const Received &) { sendAll(s, reply(200, "got")); });
  char szBody[] = "name=Vaxel&score=12";
  KMiscTools::doHttpPost(1, server().url("/post?x=1").c_str(), szBody, strlen(szBody));
  memset(szBody, '#', strlen(szBody));  // the caller's buffer changes at once
  KMiscTools::doHttpDelete(2, server().url("/delete").c_str());
  KMiscTools::doHttpGet(3, server().url("/get").c_str());
  pumpUntil(3);
  ASSERT_EQ(3u, g_events.size());
  EXPECT_EQ(201, eventOf(1)->nCode);
  EXPECT_EQ("made", eventOf(1)->data);
  EXPECT_EQ(204, eventOf(2)->nCode);
  EXPECT_EQ("got", eventOf(3)->data);

  std::vector<Received> posts = server().received("/post?x=1");
  ASSERT_EQ(1u, posts.size());
  EXPECT_EQ("POST", posts[0].method);
  EXPECT_EQ("name=Vaxel&score=12", posts[0].body);
  EXPECT_NE(std::string::npos, posts[0].headers.find("Content-Type: application/x-www-form-urlencoded\r\n"));
  EXPECT_NE(std::string::npos, posts[0].headers.find("User-Agent: Vaxel\r\n"));
  EXPECT_NE(std::string::npos, posts[0].headers.find("Pragma: no-cache\r\n"));
  std::vector<Received> deletes = server().received("/delete");
  ASSERT_EQ(1u, deletes.size());
  EXPECT_EQ("DELETE", deletes[0].method);
  std::vector<Received> gets = server().received("/get");
  ASSERT_EQ(1u, gets.size());
  EXPECT_EQ("GET", gets[0].method);
  EXPECT_EQ(std::string::npos, gets[0].headers.find("Content-Type"));
}

TEST_F(Http, ErrorStatusIsASuccessWithItsCode) {
  server().on("/missing", [](SOCKET s, const Received &) { sendAll(s, reply(404, "not here", "Not Found")); });
  KMiscTools::doHttpGet(7, server().url("/missing").c_str());
  pumpUntil(1);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ(K_HTTP_SUCCEEDED, g_events[0].nType);
  EXPECT_EQ(404, g_events[0].nCode);
  EXPECT_EQ("not here", g_events[0].data);
}

TEST_F(Http, OutputFileHoldsTheBody) {
  std::string body = pattern(300000);
  server().on("/file", [body](SOCKET s, const Received &) { sendAll(s, reply(200, body)); });
  std::string path = workFile("download.bin");
  KMiscTools::doHttpGet(9, server().url("/file").c_str(), path.c_str());
  pumpUntil(1);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ(K_HTTP_SUCCEEDED, g_events[0].nType);
  EXPECT_TRUE(g_events[0].bNullData);
  EXPECT_EQ(0u, g_events[0].nSize);
  EXPECT_TRUE(body == readFile(path));
}

TEST_F(Http, RequestsThatCannotStartFailDuringTheCall) {
  LogCapture log;
  KMiscTools::doHttpGet(11, "not an address");
  KMiscTools::doHttpGet(12, nullptr);
  KMiscTools::doHttpGet(13, "ftp://127.0.0.1/file");
  KMiscTools::doHttpGet(14, server().url("/never").c_str(), workFile("no/such/folder/out.bin").c_str());
  ASSERT_EQ(4u, g_events.size());
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(11 + i, g_events[i].nId);
    EXPECT_EQ(K_HTTP_FAILED, g_events[i].nType);
    EXPECT_EQ(0, g_events[i].nCode);
    EXPECT_TRUE(g_events[i].bNullData);
  }
  EXPECT_TRUE(server().received("/never").empty());
  // Nothing is left to report later.
  for (int i = 0; i < 20; i++) KMiscTools::processHttpRequests();
  EXPECT_EQ(4u, g_events.size());

  // Without a game window the failure has no event.
  g_bWindow = false;
  KMiscTools::doHttpGet(15, "still not an address");
  EXPECT_EQ(4u, g_events.size());
}

TEST_F(Http, RefusedConnectionFailsAtALaterPassAndHidesCredentials) {
  LogCapture log;
  int nPort;
  closesocket(boundLoopbackSocket(&nPort));  // nothing listens there now
  std::string url = "http://player:secret@127.0.0.1:" + std::to_string(nPort) + "/";
  KMiscTools::doHttpGet(21, url.c_str());
  EXPECT_TRUE(g_events.empty());
  pumpUntil(1);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ(21, g_events[0].nId);
  EXPECT_EQ(K_HTTP_FAILED, g_events[0].nType);
  EXPECT_EQ(0, log.count("secret"));
}

TEST_F(Http, CompletionsBetweenPassesComeInStartOrder) {
  // The first request is answered only after the second has finished: they
  // finish in the other order than they started.
  server().on("/slow", [](SOCKET s, const Received &) {
    waitForFinished(1);
    sendAll(s, reply(200, "slow"));
  });
  server().on("/fast", [](SOCKET s, const Received &) { sendAll(s, reply(200, "fast")); });
  KMiscTools::doHttpGet(31, server().url("/slow").c_str());
  KMiscTools::doHttpGet(32, server().url("/fast").c_str());
  ASSERT_TRUE(waitForFinished(2));  // both before the next pass
  KMiscTools::processHttpRequests();
  ASSERT_EQ(2u, g_events.size());
  EXPECT_EQ(31, g_events[0].nId);
  EXPECT_EQ(32, g_events[1].nId);
}

TEST_F(Http, StalledServerHoldsBackNoOtherEvent) {
  server().on("/stall", [](SOCKET s, const Received &) {
    server().waitForRelease(60000);
    sendAll(s, reply(200, "late"));
  });
  server().on("/quick", [](SOCKET s, const Received &) { sendAll(s, reply(200, "quick")); });
  KMiscTools::doHttpGet(41, server().url("/stall").c_str());
  KMiscTools::doHttpGet(42, server().url("/quick").c_str());
  pumpUntil(1);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ(42, g_events[0].nId);
  EXPECT_EQ("quick", g_events[0].data);
  // The stalled request is still in flight when the program ends.
}

TEST_F(Http, BrokenAnswersFailAndChunkedBodiesArrive) {
  server().on("/short", [](SOCKET s, const Received &) {
    sendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
  });
  server().on("/nothing", [](SOCKET, const Received &) {});
  server().on("/chunked", [](SOCKET s, const Received &) {
    sendAll(s, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
               "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n");
  });
  KMiscTools::doHttpGet(51, server().url("/short").c_str());
  KMiscTools::doHttpGet(52, server().url("/nothing").c_str());
  KMiscTools::doHttpGet(53, server().url("/chunked").c_str());
  pumpUntil(3);
  ASSERT_EQ(3u, g_events.size());
  EXPECT_EQ(K_HTTP_FAILED, eventOf(51)->nType);
  EXPECT_EQ(K_HTTP_FAILED, eventOf(52)->nType);
  EXPECT_EQ(K_HTTP_SUCCEEDED, eventOf(53)->nType);
  EXPECT_EQ("hello, world", eventOf(53)->data);
}

TEST_F(Http, HandlerMayStartTheNextRequest) {
  server().on("/chain", [](SOCKET s, const Received &) { sendAll(s, reply(200, "link")); });
  g_onEvent = [](const KHttpResult &result) {
    if (result.nRequestId < 63) KMiscTools::doHttpGet(result.nRequestId + 1, server().url("/chain").c_str());
  };
  KMiscTools::doHttpGet(61, server().url("/chain").c_str());
  pumpUntil(3);
  ASSERT_EQ(3u, g_events.size());
  for (int i = 0; i < 3; i++) EXPECT_EQ(61 + i, g_events[i].nId);
}

TEST_F(Http, WithoutAWindowResultsAreDroppedAndFreed) {
  server().on("/unseen", [](SOCKET s, const Received &) { sendAll(s, reply(200, "unseen")); });
  g_bWindow = false;
  KMiscTools::doHttpGet(71, server().url("/unseen").c_str());
  ASSERT_TRUE(waitForFinished(1));
  KMiscTools::processHttpRequests();
  EXPECT_EQ(0, KMiscTools::countFinishedHttpRequests());
  g_bWindow = true;
  for (int i = 0; i < 20; i++) {
    KMiscTools::processHttpRequests();
    Sleep(5);
  }
  EXPECT_TRUE(g_events.empty());
}

// python's http.server, started by the test set-up, serves a plain 5 MB file.
TEST_F(Http, LargeDownloadFromAPlainServer) {
  std::string port = readFile(ORVANE_HTTP_SERVER_PORT_FILE);
  ASSERT_FALSE(port.empty()) << "the set-up's server wrote no port";
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
  std::string url = "http://127.0.0.1:" + port + "/large.bin";
  KMiscTools::doHttpGet(81, url.c_str());
  std::string path = workFile("large_copy.bin");
  KMiscTools::doHttpGet(82, url.c_str(), path.c_str());
  pumpUntil(2);
  ASSERT_EQ(2u, g_events.size());
  std::string expected = readFile(std::string(ORVANE_HTTP_SERVER_ROOT) + "/large.bin");
  ASSERT_EQ(5u << 20, expected.size());
  EXPECT_EQ(K_HTTP_SUCCEEDED, eventOf(81)->nType);
  EXPECT_EQ(200, eventOf(81)->nCode);
  EXPECT_TRUE(expected == eventOf(81)->data);
  EXPECT_EQ(K_HTTP_SUCCEEDED, eventOf(82)->nType);
  EXPECT_TRUE(expected == readFile(path));
}

}  // namespace
