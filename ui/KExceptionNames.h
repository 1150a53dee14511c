#ifndef KEXCEPTIONNAMES_H
#define KEXCEPTIONNAMES_H

#include <stdint.h>

// The standard name of a processor exception code, or "UNKNOWN".
const char *getExceptionName(uint32_t nCode);

#endif
