#ifndef KMISCTOOLSWINDOW_H
#define KMISCTOOLSWINDOW_H

// The game window as the system tools see it. The window layer sits above
// core: it fills these hooks when it makes a window, and until then the tools
// behave as if there were no game window.
#include <stddef.h>
#include <stdint.h>

// A web request's status; the two final ones are the values of the event's
// K_HTTPSUCCESS and K_HTTPFAILURE.
enum { K_HTTP_IN_FLIGHT = 0, K_HTTP_SUCCEEDED = 1, K_HTTP_FAILED = 2 };

// The result of one web request, for the window to send as its event.
struct KHttpResult {
  int32_t nEventType;      // K_HTTP_SUCCEEDED or K_HTTP_FAILED
  int32_t nRequestId;
  int32_t nResponseCode;   // success only
  const void *lpData;      // success only: the body in memory, or null
  size_t nSize;            // success only
};

struct KMiscToolsWindowHooks {
  bool (*hasWindow)();                               // a game window exists
  void (*forceWindowed)();                           // takes it out of full screen
  bool (*isPointerHidden)();                         // the game hid the system pointer
  void (*showPointer)(bool bShow);                   // shows or hides it
  void (*dispatchHttpResult)(const KHttpResult &);   // sends the result to the game window's handler
};

// Installs the hooks (copied); null removes them.
void kSetMiscToolsWindowHooks(const KMiscToolsWindowHooks *lpHooks);
bool kHasGameWindow();
void kDispatchHttpResult(const KHttpResult &result);

// Prepares the screen for a blocking box for the life of a scope: shows a
// hidden pointer and takes the game window out of full screen; hides the
// pointer again at the end.
class KBoxScreen {
public:
  KBoxScreen();
  ~KBoxScreen();
  KBoxScreen(const KBoxScreen &) = delete;
  KBoxScreen &operator=(const KBoxScreen &) = delete;

private:
  bool _bPointerShown;
};

#endif
