#ifndef KLOCALTIME_H
#define KLOCALTIME_H

#include <time.h>

// The current local time, filled in without the shared buffer of localtime().
inline void kLocalTimeNow(struct tm *lpTime) {
  time_t now = time(nullptr);
#ifdef _WIN32
  localtime_s(lpTime, &now);
#else
  localtime_r(&now, lpTime);
#endif
}

#endif
