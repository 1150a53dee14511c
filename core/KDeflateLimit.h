#ifndef KDEFLATELIMIT_H
#define KDEFLATELIMIT_H

#include <stdint.h>

// The most a deflate stream can expand: 1032 bytes out for each byte in. Sizes
// that damaged files claim for inflated data are capped by it.
const uint64_t K_DEFLATE_MAX_RATIO = 1032;

#endif
