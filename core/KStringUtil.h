#ifndef KSTRINGUTIL_H
#define KSTRINGUTIL_H

#include <stddef.h>
#include <stdint.h>

// Appends src to the text in dst, a buffer of size bytes, always terminating
// when there is room. Returns the length it tried to create: a result of size
// or more means the text was cut.
size_t strlcat(char *dst, const char *src, size_t size);

// The one bounded copy: at most nMax bytes of src (fewer when it ends sooner)
// into dst, a buffer of size bytes, cut to size - 1 bytes and always
// terminated; nothing happens when size is 0. The two may overlap. Returns the
// number of bytes copied.
size_t kCopyText(char *dst, size_t size, const char *src, size_t nMax = SIZE_MAX);

#endif
