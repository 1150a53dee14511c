#ifndef KSTRINGUTIL_H
#define KSTRINGUTIL_H

#include <stddef.h>

// Appends src to the text in dst, a buffer of size bytes, always terminating
// when there is room. Returns the length it tried to create: a result of size
// or more means the text was cut.
size_t strlcat(char *dst, const char *src, size_t size);

#endif
