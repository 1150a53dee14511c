#ifndef PLUTO_INTERNAL_H
#define PLUTO_INTERNAL_H

// What the stream writer and reader share: the runtime's private layout and
// the stream's fixed numbers. Everything here works on Lua 5.1's own objects,
// so no C++ object with a destructor may live in these frames (Lua errors
// longjmp through them).

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "lauxlib.h"
#include "script/pluto.h"

// Last: ldebug.h defines a getline macro that clashes with stdio.h.
extern "C" {
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "lzio.h"
}

// Type code of a value stored by its key in the permanents table.
#define PLUTO_TPERMANENT 101

// Values nest at most this deep (tables in tables, prototypes in prototypes):
// a deeper graph would exhaust the C stack of the 32-bit game.
#define PLUTO_MAXNESTING 1000

// Reads one value with the permanents table at stack index permsIndex, in a
// protected call with the collector stopped. Pushes the value, or the error
// message, and returns the runtime's status code. With leftOut, the read is
// data only (pluto_unpersist_data) and counts into it what it left out.
int plutoReadProtected(lua_State *L, int permsIndex, lua_Reader reader, void *ud, int *leftOut);

#endif
