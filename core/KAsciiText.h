#ifndef KASCIITEXT_H
#define KASCIITEXT_H

#include <stddef.h>

// Case folding of names, paths and keys: ASCII letters only, whatever the
// user's locale, so that every part of the engine agrees on what matches.

inline char kAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : c; }

// True when a and b are equal ignoring ASCII case.
inline bool kAsciiEqualNoCase(const char *a, const char *b) {
  while (*a && kAsciiLower(*a) == kAsciiLower(*b)) {
    a++;
    b++;
  }
  return kAsciiLower(*a) == kAsciiLower(*b);
}

// True when the first n bytes of a and b are equal ignoring ASCII case (both
// may end sooner, together).
inline bool kAsciiEqualNoCaseN(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (kAsciiLower(a[i]) != kAsciiLower(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

#endif
