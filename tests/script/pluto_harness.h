#ifndef PLUTO_HARNESS_H
#define PLUTO_HARNESS_H

// Shared by the persistence tests and the stream fuzz target: Lua states in
// which damaged streams are read and what comes out is put to use.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "lua.h"

// Memory seen by a harness state's allocator, and the script functions run.
struct HarnessMemory {
  size_t inUse;
  size_t largestRequest;  // the largest single block asked for
  size_t limit;           // requests above it fail like an exhausted heap
  int nScriptCalls;       // calls of script (not host) functions
};

// A state with the base, table, string and math libraries and pluto; no
// library that reaches files or the system, so restored code cannot either.
// Script code runs on an instruction budget, so restored loops end.
lua_State *newHarnessState(HarnessMemory *memory);

// Pushes the permanents tables used throughout the tests: for writing,
// coroutine.yield -> 1 and tostring -> 2; for reading the reverse.
void pushWritePerms(lua_State *L);
void pushReadPerms(lua_State *L);

// Runs code that returns one value and persists it with the write
// permanents. Returns false (and the message in error) when either fails.
bool persistResultOf(lua_State *L, const char *code, std::string &stream, std::string &error);

// Reads a stream with the read permanents; on success pushes the value and
// returns true, else leaves the stack as it was and sets error.
bool unpersistBytes(lua_State *L, const std::string &stream, std::string &error);
// The same read as data only (pluto_unpersist_data); nLeftOut counts the
// values of code it left out.
bool unpersistDataBytes(lua_State *L, const std::string &stream, std::string &error, int &nLeftOut);
// True when the value on the stack top (left there) holds nothing but data:
// tables and their metatables, strings, numbers, booleans, and host
// functions (which only the permanents give).
bool holdsOnlyData(lua_State *L);

// Does with the value on the stack top (popped) what a game might: walks
// tables and metatables, calls functions, resumes coroutines and inspects
// their frames and locals, all on a fresh instruction budget.
void exerciseValue(lua_State *L);

// The stream's type of a value: Lua's own types, and the writer's records of
// function prototypes, upvalues and permanents.
const int kBoolean = 1, kNumber = 3, kString = 4, kTable = 5, kFunction = 6, kUserdata = 7, kThread = 8,
          kProto = 9, kUpvalue = 10, kPermanent = 101;

// Writes the stream's own encodings, for hand-made streams. Value headers
// count values as the writer does: every one, nil and references included.
class StreamBuilder {
public:
  StreamBuilder &integer(int32_t value);
  StreamBuilder &number(double value);
  StreamBuilder &byte(uint8_t value);
  StreamBuilder &raw(const std::string &bytes);
  // A new value: (1, its number, type), numbered by the count or as given.
  StreamBuilder &fresh(int32_t type);
  StreamBuilder &fresh(int32_t number, int32_t type);
  StreamBuilder &reference(int32_t number);
  StreamBuilder &nil();
  // The number of the last value begun.
  int32_t last() const { return _nCount; }
  const std::string &bytes() const { return _bytes; }

private:
  std::string _bytes;
  int32_t _nCount = 0;
};

// Writes a script function made by hand: no upvalues, the globals as its
// environment, a prototype with one string constant (the third value
// begun from the function on) and code that only returns.
void putReturningFunction(StreamBuilder &b, const std::string &constant);

#endif
