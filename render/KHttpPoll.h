#ifndef KHTTPPOLL_H
#define KHTTPPOLL_H

// The windows deliver finished web requests as events once per message pump.
// The HTTP client, a layer above, installs the poll; until then there is none.

class KWindow;

typedef void (*KHttpPollHook)(KWindow *lpWindow);
void kSetHttpPollHook(KHttpPollHook lpPoll);
void kPollHttpRequests(KWindow *lpWindow);

#endif
