#ifndef KHTTPPOLL_H
#define KHTTPPOLL_H

// The windows deliver finished web requests as events once per message pump.
// The poll is the system tools' report of finished requests; tests may
// replace it (null restores it).

class KWindow;

typedef void (*KHttpPollHook)(KWindow *lpWindow);
void kSetHttpPollHook(KHttpPollHook lpPoll);
void kPollHttpRequests(KWindow *lpWindow);

#endif
