// Reading the persistence stream back into script values.
//
// The stream comes from save data, which can be damaged or replaced. Every
// count, size, slot and type code is checked before it is used; memory grows
// only with data that has actually arrived; rebuilt prototypes pass the
// runtime's bytecode verifier and rebuilt coroutines are checked frame by
// frame. A bad stream raises "Damaged persistence stream: ..." and leaves the
// state usable.
//
// A stream from a file that anyone can write is read as data only: script
// functions, prototypes, upvalues, coroutines, userdata and rebuild
// functions are parsed past without being made, and read as nil. Nothing of
// such a stream can run.
//
// Stack while reading (inside a protected call): 1 the permanents table,
// 2 the reference table (number -> object), 3 the stub prototypes (kept
// alive), 4 the staging buffer for blocks of bytes, 5 the takers (upvalue
// holder -> the closures that took its upvalue), then the values in
// progress. Every function below pushes the value it read.

#include "core/KByteOrder.h"
#include "core/KSizeCheck.h"
#include "script/plutoInternal.h"

namespace {

const int kPermsIndex = 1;
const int kReferencesIndex = 2;
const int kStubsIndex = 3;
const int kStagingIndex = 4;
const int kTakersIndex = 5;

// Key of the upvalue holder's prototype among the stubs (1 .. 256 are the
// closure stubs by upvalue count + 1).
const int kHolderStubKey = 257;

// The runtime's return with operands 0 and 1: the whole code of a stub.
const Instruction kReturnInstruction = 8388638;

const size_t kFirstStagingSize = 4096;
const int kFrameFields = 5;  // base, function, top, expected results, instruction

// What the position being read may hold.
enum Expect { kScriptValue, kPrototype, kUpvalue };

struct ReadState {
  lua_State *L;
  ZIO z;
  int32_t counter;  // values begun, as the writer counts them
  int depth;
  bool dataOnly;
  int32_t leftOut;  // values of code read as nil (data only)
  bool endMark;     // the value just read was written as nil, not read as nil
  char *staging;
  size_t stagingSize;
  Proto *closureStubs[256];  // by upvalue count, made on demand
  Proto *holderStub;
};

struct ThreadHeader {
  int32_t frameCount;
  lu_byte status;
  int32_t base;
  int32_t top;
  int32_t errfunc;
};

void readValue(ReadState *rs, Expect expect);

void damaged(ReadState *rs, const char *what) {
  lua_pushfstring(rs->L, "Damaged persistence stream: %s", what);
  lua_error(rs->L);
}

void readRaw(ReadState *rs, void *target, size_t size) {
  if (luaZ_read(&rs->z, target, size) != 0)
    damaged(rs, "it ends too early");
}

int32_t decodeInt(const unsigned char *bytes) {
  uint32_t u = readLE32(bytes);
  int32_t value;
  memcpy(&value, &u, sizeof(value));
  return value;
}

uint32_t readUint32(ReadState *rs) {
  unsigned char bytes[4];
  readRaw(rs, bytes, sizeof(bytes));
  return readLE32(bytes);
}

int32_t readInt(ReadState *rs) {
  unsigned char bytes[4];
  readRaw(rs, bytes, sizeof(bytes));
  return decodeInt(bytes);
}

int32_t readCount(ReadState *rs) {
  int32_t count = readInt(rs);
  if (count < 0)
    damaged(rs, "negative count");
  return count;
}

lu_byte readByte(ReadState *rs) {
  lu_byte value;
  readRaw(rs, &value, 1);
  return value;
}

lua_Number readNumber(ReadState *rs) {
  uint64_t low = readUint32(rs);
  uint64_t bits = low | static_cast<uint64_t>(readUint32(rs)) << 32;
  lua_Number value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

// Reads a block into the staging buffer, which doubles only once the bytes
// before have arrived: a damaged size cannot allocate more than twice the
// data that is really there. The block stays valid until the next one.
const char *readBlock(ReadState *rs, size_t size) {
  lua_State *L = rs->L;
  size_t have = 0;
  while (have < size) {
    if (have == rs->stagingSize) {
      size_t grown = rs->stagingSize < kFirstStagingSize / 2 ? kFirstStagingSize : rs->stagingSize * 2;
      if (grown > size)
        grown = size;
      char *bigger = static_cast<char *>(lua_newuserdata(L, grown));
      if (have > 0)
        memcpy(bigger, rs->staging, have);
      lua_replace(L, kStagingIndex);
      rs->staging = bigger;
      rs->stagingSize = grown;
    }
    size_t piece = size - have < rs->stagingSize - have ? size - have : rs->stagingSize - have;
    readRaw(rs, rs->staging + have, piece);
    have += piece;
  }
  return rs->staging;
}

// Reads a count and that many 32-bit words into a new vector that replaces
// one of a prototype's.
template <typename T>
void readWords(ReadState *rs, T *&words, int &size) {
  int32_t count = readCount(rs);
  size_t bytesWanted = 0;
  if (!kSizeProduct(count, 4, &bytesWanted))
    damaged(rs, "block too large");
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(readBlock(rs, bytesWanted));
  T *read = luaM_newvector(rs->L, count, T);
  for (int32_t i = 0; i < count; i++)
    read[i] = static_cast<T>(decodeInt(bytes + 4 * i));
  luaM_freearray(rs->L, words, size, T);
  words = read;
  size = count;
}

// Makes room for item index of count in a prototype's vector. The vector
// doubles as items arrive, and size always tells its allocated length with
// every slot initialised, so the collector may walk it at any time.
template <typename T>
void reserveItem(lua_State *L, T *&items, int &size, int index, int count, const T &blank) {
  if (index < size)
    return;
  int grown = size < 4 ? 4 : (size > count / 2 ? count : size * 2);
  if (grown > count)
    grown = count;
  luaM_reallocvector(L, items, size, grown, T);
  for (int i = size; i < grown; i++)
    items[i] = blank;
  size = grown;
}

template <typename T>
void fitItems(lua_State *L, T *&items, int &size, int count) {
  if (size != count) {
    luaM_reallocvector(L, items, size, count, T);
    size = count;
  }
}

void pushGCObject(lua_State *L, GCObject *o, int type) {
  TValue *top = L->top;
  top->value.gc = o;
  top->tt = type;
  L->top++;  // room was checked when the value's read began
}

// A prototype that only returns, pushed on the stack.
Proto *pushStubProto(lua_State *L, int upvalueCount) {
  Proto *f = luaF_newproto(L);
  pushGCObject(L, obj2gco(f), LUA_TPROTO);
  f->source = luaS_newliteral(L, "");
  f->code = luaM_newvector(L, 1, Instruction);
  f->code[0] = kReturnInstruction;
  f->sizecode = 1;
  f->lineinfo = luaM_newvector(L, 1, int);
  f->lineinfo[0] = 1;
  f->sizelineinfo = 1;
  f->nups = static_cast<lu_byte>(upvalueCount);
  f->maxstacksize = 2;
  return f;
}

Proto *keptStub(ReadState *rs, Proto *&cached, int key, int upvalueCount) {
  if (!cached) {
    cached = pushStubProto(rs->L, upvalueCount);
    lua_rawseti(rs->L, kStubsIndex, key);
  }
  return cached;
}

// Stands in for the prototype of a closure under construction.
Proto *closureStub(ReadState *rs, int upvalueCount) {
  return keptStub(rs, rs->closureStubs[upvalueCount], upvalueCount + 1, upvalueCount);
}

// The prototype of the closures that stand for upvalues.
Proto *holderStub(ReadState *rs) {
  return keptStub(rs, rs->holderStub, kHolderStubKey, 1);
}

bool isStub(ReadState *rs, const Proto *p) {
  return p == rs->holderStub || p == rs->closureStubs[p->nups];
}

bool isUpvalueHolder(ReadState *rs, const TValue *o) {
  return rs->holderStub != NULL && ttisfunction(o) && !clvalue(o)->c.isC && clvalue(o)->l.p == rs->holderStub;
}

// A new script closure whose prototype is a stub and whose upvalues hold nil.
Closure *pushStubClosure(ReadState *rs, Proto *stub) {
  lua_State *L = rs->L;
  Closure *cl = luaF_newLclosure(L, stub->nups, hvalue(gt(L)));
  cl->l.p = stub;
  for (int i = 0; i < stub->nups; i++)
    cl->l.upvals[i] = luaF_newupval(L);
  pushGCObject(L, obj2gco(cl), LUA_TFUNCTION);
  return cl;
}

// Objects that may refer to themselves are registered as soon as they exist.
void registerEarly(ReadState *rs, int32_t number) {
  lua_pushvalue(rs->L, -1);
  lua_rawseti(rs->L, kReferencesIndex, number);
}

void setMetatableIfTable(lua_State *L) {
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

// Reads the special flag of a table or userdata. A special object is rebuilt
// by calling the function that follows, and true is returned; false means the
// object itself follows.
bool readRebuiltObject(ReadState *rs) {
  int32_t special = readInt(rs);
  if (special == 0)
    return false;
  if (special != 1)
    damaged(rs, "bad special flag");
  readValue(rs, kScriptValue);
  if (rs->dataOnly) {
    lua_pop(rs->L, 1);
    lua_pushnil(rs->L);
    rs->leftOut++;
    return true;
  }
  lua_call(rs->L, 0, 1);
  return true;
}

void readTable(ReadState *rs, int32_t number) {
  lua_State *L = rs->L;
  if (readRebuiltObject(rs))
    return;
  lua_newtable(L);
  registerEarly(rs, number);
  readValue(rs, kScriptValue);
  setMetatableIfTable(L);
  for (;;) {
    readValue(rs, kScriptValue);
    if (rs->endMark) {
      lua_pop(L, 1);
      return;
    }
    readValue(rs, kScriptValue);
    // A key read as nil (left out, or a permanent the reader lacks) takes
    // its value with it.
    if (lua_isnil(L, -2))
      lua_pop(L, 2);
    else
      lua_rawset(L, -3);
  }
}

void readUserdata(ReadState *rs, int32_t number) {
  lua_State *L = rs->L;
  if (readRebuiltObject(rs))
    return;
  size_t size = readUint32(rs);
  const char *bytes = readBlock(rs, size);
  void *data = lua_newuserdata(L, size);
  if (size > 0)
    memcpy(data, bytes, size);
  registerEarly(rs, number);
  readValue(rs, kScriptValue);
  setMetatableIfTable(L);
}

// Notes that the closure below the upvalue holder on top took its upvalue.
void recordTaker(ReadState *rs) {
  lua_State *L = rs->L;
  lua_pushvalue(L, -1);
  lua_rawget(L, kTakersIndex);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    lua_rawset(L, kTakersIndex);
  }
  lua_pushvalue(L, -3);
  lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
  lua_pop(L, 1);
}

void readFunction(ReadState *rs, int32_t number) {
  lua_State *L = rs->L;
  int upvalueCount = readByte(rs);
  Closure *cl = pushStubClosure(rs, closureStub(rs, upvalueCount));
  registerEarly(rs, number);
  readValue(rs, kPrototype);
  Proto *p = &gcvalue(L->top - 1)->p;
  if (p->nups != upvalueCount || isStub(rs, p))
    damaged(rs, "prototype does not fit its function");
  cl->l.p = p;
  luaC_objbarrier(L, cl, p);
  lua_pop(L, 1);
  for (int i = 0; i < upvalueCount; i++) {
    readValue(rs, kUpvalue);
    if (lua_isnil(L, -1))
      damaged(rs, "missing upvalue");
    UpVal *uv = clvalue(L->top - 1)->l.upvals[0];
    cl->l.upvals[i] = uv;
    luaC_objbarrier(L, cl, uv);
    recordTaker(rs);
    lua_pop(L, 1);
  }
  readValue(rs, kScriptValue);
  if (lua_isnil(L, -1))
    lua_pop(L, 1);
  else if (lua_istable(L, -1))
    lua_setfenv(L, -2);
  else
    damaged(rs, "environment is not a table");
}

// An upvalue travels inside a closure made for it until a function or a
// thread takes it out.
void readUpvalue(ReadState *rs, int32_t number) {
  lua_State *L = rs->L;
  Closure *holder = pushStubClosure(rs, holderStub(rs));
  registerEarly(rs, number);
  readValue(rs, kScriptValue);
  UpVal *uv = holder->l.upvals[0];
  setobj(L, uv->v, L->top - 1);
  luaC_barrier(L, uv, L->top - 1);
  lua_pop(L, 1);
}

// Reads a count and then that many items into one of a prototype's vectors.
template <typename T, typename ReadItem>
void readItems(ReadState *rs, T *&items, int &size, const T &blank, ReadItem readItem) {
  int32_t count = readCount(rs);
  for (int32_t i = 0; i < count; i++) {
    reserveItem(rs->L, items, size, i, count, blank);
    readItem(i);
  }
  fitItems(rs->L, items, size, count);
}

// Pops the object on the stack top for prototype f to hold.
GCObject *takeObject(ReadState *rs, Proto *f) {
  GCObject *o = gcvalue(rs->L->top - 1);
  luaC_objbarrier(rs->L, f, o);
  lua_pop(rs->L, 1);
  return o;
}

TString *readProtoString(ReadState *rs, Proto *f) {
  readValue(rs, kScriptValue);
  if (!ttisstring(rs->L->top - 1))
    damaged(rs, "name in a prototype is not a string");
  return &takeObject(rs, f)->ts;
}

void readConstants(ReadState *rs, Proto *f) {
  TValue nil;
  memset(&nil, 0, sizeof(nil));
  setnilvalue(&nil);
  readItems(rs, f->k, f->sizek, nil, [rs, f](int i) {
    lua_State *L = rs->L;
    readValue(rs, kScriptValue);
    int type = ttype(L->top - 1);
    if (type != LUA_TNIL && type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING)
      damaged(rs, "bad constant");
    setobj(L, &f->k[i], L->top - 1);
    luaC_barrier(L, f, L->top - 1);
    lua_pop(L, 1);
  });
}

void readNestedProtos(ReadState *rs, Proto *f) {
  readItems<Proto *>(rs, f->p, f->sizep, NULL, [rs, f](int i) {
    readValue(rs, kPrototype);
    f->p[i] = &takeObject(rs, f)->p;
  });
}

void readUpvalueNames(ReadState *rs, Proto *f) {
  readItems<TString *>(rs, f->upvalues, f->sizeupvalues, NULL,
                       [rs, f](int i) { f->upvalues[i] = readProtoString(rs, f); });
}

void readLocals(ReadState *rs, Proto *f) {
  LocVar blank = {NULL, 0, 0};
  readItems(rs, f->locvars, f->sizelocvars, blank, [rs, f](int i) {
    f->locvars[i].varname = readProtoString(rs, f);
    f->locvars[i].startpc = readInt(rs);
    f->locvars[i].endpc = readInt(rs);
  });
}

bool isSetListWithCount(Instruction i) {
  return GET_OPCODE(i) == OP_SETLIST && GETARG_C(i) == 0;
}

// What the runtime's verifier leaves out. It takes a LOADBOOL as a skip only
// when C is 1, but the runtime skips for any C other than 0: past the final
// return, out of the code (the compiler writes 0 and 1 only). And it walks
// back over SETLIST count words for every jump, which a long run of them
// makes slow; compiled code never has more than two in a row.
bool passesStricterChecks(const Proto *f) {
  int run = 0;
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    if (GET_OPCODE(i) == OP_LOADBOOL && GETARG_C(i) > 1)
      return false;
    run = isSetListWithCount(i) ? run + 1 : 0;
    if (run > 4)
      return false;
  }
  return true;
}

// True when the word at pc is the count of the SETLIST before it: data that
// the verifier steps over. Such words may come in a row, so count them as
// the verifier does.
bool isSetListCount(const Proto *f, int pc) {
  int run = 0;
  while (run < pc && isSetListWithCount(f->code[pc - 1 - run]))
    run++;
  return (run & 1) != 0;
}

// A script frame below the top one waits for the function it called: the
// runtime reads the instruction before its position to name that function,
// and resuming goes on after it. A coroutine that died of an error may have
// called out of any instruction (a metamethod, a hook), but never out of
// none; one that can still run waits only after a call or a tail call (a
// yield cannot cross a metamethod).
bool leftForACall(const Proto *p, int pc, lu_byte status) {
  if (pc < 1)
    return false;
  if (status > LUA_YIELD)
    return true;
  OpCode op = GET_OPCODE(p->code[pc - 1]);
  return (op == OP_CALL || op == OP_TAILCALL) && !isSetListCount(p, pc - 1);
}

// Prototypes are never part of a cycle, so they are registered once read.
void readProto(ReadState *rs) {
  lua_State *L = rs->L;
  Proto *f = pushStubProto(L, 0);
  readConstants(rs, f);
  readNestedProtos(rs, f);
  readWords(rs, f->code, f->sizecode);
  readUpvalueNames(rs, f);
  readLocals(rs, f);
  f->source = readProtoString(rs, f);
  readWords(rs, f->lineinfo, f->sizelineinfo);
  f->linedefined = readInt(rs);
  f->lastlinedefined = readInt(rs);
  f->nups = readByte(rs);
  f->numparams = readByte(rs);
  f->is_vararg = readByte(rs);
  f->maxstacksize = readByte(rs);
  // The debug functions index the names by upvalue: all of them or none.
  if (f->sizeupvalues != 0 && f->sizeupvalues != f->nups)
    damaged(rs, "bad upvalue names");
  if (!passesStricterChecks(f) || !luaG_checkcode(f))
    damaged(rs, "prototype fails the bytecode check");
}

int32_t frameField(const char *frames, int32_t frame, int field) {
  return decodeInt(reinterpret_cast<const unsigned char *>(frames) + 4 * (frame * kFrameFields + field));
}

enum FrameField { kFrameBase, kFrameFunc, kFrameTop, kFrameResults, kFramePc };

bool isScriptFrame(lua_State *thread, const char *frames, int32_t frame) {
  return !clvalue(thread->stack + frameField(frames, frame, kFrameFunc))->c.isC;
}

// Checks the frames against the stack read so far, so that running, resuming
// or inspecting the coroutine stays inside its stack and its code. Returns
// the highest slot any frame reaches.
int32_t checkFrames(ReadState *rs, lua_State *thread, const char *frames, const ThreadHeader &h) {
  int64_t size = thread->top - thread->stack;
  int64_t limit = size + LUAI_MAXCSTACK;  // a host function may reserve this much above
  int32_t highest = static_cast<int32_t>(size);
  for (int32_t i = 0; i < h.frameCount; i++) {
    int64_t base = frameField(frames, i, kFrameBase);
    int64_t func = frameField(frames, i, kFrameFunc);
    int64_t top = frameField(frames, i, kFrameTop);
    int64_t results = frameField(frames, i, kFrameResults);
    int64_t pc = frameField(frames, i, kFramePc);
    if (func < 0 || func >= base || base > top || top > limit)
      damaged(rs, "bad call frame");
    if (top > highest)
      highest = static_cast<int32_t>(top);
    if (i == 0) {
      if (func != 0 || base != 1 || pc != 0)
        damaged(rs, "bad base frame");
      continue;
    }
    if (func >= size || !ttisfunction(thread->stack + func))
      damaged(rs, "call frame without a function");
    // A callee lies in its caller's registers: what it returns must never
    // land on a caller's function, which the runtime reads again.
    if (func < frameField(frames, i - 1, kFrameBase))
      damaged(rs, "bad call frame");
    // Returning writes the expected results from the function slot up; the
    // collector keeps the stack up to the highest frame top, no further.
    if (results < LUA_MULTRET || func + results > highest)
      damaged(rs, "bad call frame");
    Closure *cl = clvalue(thread->stack + func);
    if (cl->c.isC) {
      if (pc != 0)
        damaged(rs, "bad call frame");
      continue;
    }
    Proto *p = cl->l.p;
    bool baseFits = p->is_vararg ? base >= func + 1 + p->numparams : base == func + 1;
    // A coroutine that died of an error keeps its last frame cut at the error.
    bool diedHere = i == h.frameCount - 1 && h.status > LUA_YIELD;
    bool topFits = diedHere || top == base + p->maxstacksize;
    if (isStub(rs, p) || !baseFits || !topFits || pc < 0 || pc >= p->sizecode || isSetListCount(p, pc))
      damaged(rs, "bad call frame");
    if (i < h.frameCount - 1 && !leftForACall(p, static_cast<int>(pc), h.status))
      damaged(rs, "bad call frame");
  }
  if (h.status > LUA_ERRERR)
    damaged(rs, "bad thread status");
  if (h.status == LUA_YIELD) {
    // Resuming runs every frame above the base as script code, except
    // that the last one may be the host function that yielded.
    int32_t last = h.frameCount - 1;
    if (last < 1 || (!isScriptFrame(thread, frames, last) && last < 2))
      damaged(rs, "bad suspended thread");
    for (int32_t i = 1; i < last; i++) {
      if (!isScriptFrame(thread, frames, i))
        damaged(rs, "bad suspended thread");
    }
  }
  int32_t lastBase = frameField(frames, h.frameCount - 1, kFrameBase);
  if (h.base < lastBase || h.base > h.top || h.top != size)
    damaged(rs, "bad thread stack");
  if (h.errfunc != 0 &&
      (h.errfunc < 0 || h.errfunc % sizeof(TValue) != 0 || h.errfunc / static_cast<int64_t>(sizeof(TValue)) >= size))
    damaged(rs, "bad error handler");
  return highest;
}

void commitFrames(lua_State *thread, const char *frames, const ThreadHeader &h, int32_t highest) {
  if (thread->stack_last - thread->stack < highest)
    luaD_reallocstack(thread, highest);
  int ciSize = 2 * h.frameCount > LUAI_MAXCALLS ? LUAI_MAXCALLS : 2 * h.frameCount;
  if (thread->size_ci < ciSize)
    luaD_reallocCI(thread, ciSize);
  for (int32_t i = 0; i < h.frameCount; i++) {
    CallInfo *ci = thread->base_ci + i;
    ci->base = thread->stack + frameField(frames, i, kFrameBase);
    ci->func = thread->stack + frameField(frames, i, kFrameFunc);
    ci->top = thread->stack + frameField(frames, i, kFrameTop);
    ci->nresults = i > 0 ? frameField(frames, i, kFrameResults) : 0;
    ci->savedpc = i > 0 && isLua(ci) ? ci_func(ci)->l.p->code + frameField(frames, i, kFramePc) : NULL;
    ci->tailcalls = 0;
  }
  for (TValue *slot = thread->top; slot <= thread->stack_last; slot++)
    setnilvalue(slot);
  thread->ci = thread->base_ci + h.frameCount - 1;
  thread->base = thread->stack + h.base;
  thread->errfunc = h.errfunc;
  thread->savedpc = h.frameCount > 1 && isLua(thread->ci) ? thread->ci->savedpc : NULL;
}

// Opens the upvalue of the holder on top at a stack slot of the thread. The
// runtime makes the open upvalue itself, in its place in the thread's list;
// the holder and every closure that took the closed one switch to it.
void openUpvalue(ReadState *rs, lua_State *thread, int32_t slot) {
  lua_State *L = rs->L;
  Closure *holder = clvalue(L->top - 1);
  UpVal *closed = holder->l.upvals[0];
  UpVal *open = luaF_findupval(thread, thread->stack + slot);
  holder->l.upvals[0] = open;
  luaC_objbarrier(L, holder, open);
  lua_pushvalue(L, -1);
  lua_rawget(L, kTakersIndex);
  int count = lua_istable(L, -1) ? static_cast<int>(lua_objlen(L, -1)) : 0;
  for (int i = 1; i <= count; i++) {
    lua_rawgeti(L, -1, i);
    if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) {
      Closure *taker = clvalue(L->top - 1);
      for (int n = 0; n < taker->l.nupvalues; n++) {
        if (taker->l.upvals[n] == closed) {
          taker->l.upvals[n] = open;
          luaC_objbarrier(L, taker, open);
        }
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Reads the open upvalues (holder, slot) until nil, then opens them all at
// once: reading may run script code, which must see closed upvalues only.
void readOpenUpvalues(ReadState *rs, lua_State *thread) {
  lua_State *L = rs->L;
  lua_newtable(L);
  int32_t count = 0;
  int32_t below = static_cast<int32_t>(thread->top - thread->stack);
  for (;;) {
    readValue(rs, kUpvalue);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    int32_t slot = readInt(rs);
    if (slot < 0 || slot >= below)  // the list runs from the top slot down
      damaged(rs, "bad open upvalue");
    below = slot;
    lua_rawseti(L, -2, 2 * count + 1);
    lua_pushinteger(L, slot);
    lua_rawseti(L, -2, 2 * count + 2);
    count++;
  }
  if (thread->openupval != NULL)
    damaged(rs, "thread changed while it was read");
  CallInfo *ci = thread->ci;  // frames, walked down along the slots
  for (int32_t i = 0; i < count; i++) {
    lua_rawgeti(L, -1, 2 * i + 2);
    int32_t slot = static_cast<int32_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    lua_rawgeti(L, -1, 2 * i + 1);
    if (!isUpvalueHolder(rs, L->top - 1) || slot >= thread->top - thread->stack)
      damaged(rs, "thread changed while it was read");
    UpVal *uv = clvalue(L->top - 1)->l.upvals[0];
    if (uv->v != &uv->u.value)
      damaged(rs, "upvalue open twice");
    // Writing the upvalue must not replace a frame's function.
    while (ci > thread->base_ci && ci->func - thread->stack > slot)
      ci--;
    if (ci > thread->base_ci && ci->func - thread->stack == slot)
      damaged(rs, "bad open upvalue");
    openUpvalue(rs, thread, slot);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void readThread(ReadState *rs, int32_t number) {
  lua_State *L = rs->L;
  lua_State *thread = lua_newthread(L);
  // Marked dead until complete: nothing may resume a half-built coroutine.
  thread->status = LUA_ERRRUN;
  registerEarly(rs, number);
  int32_t size = readCount(rs);
  if (size < 1)
    damaged(rs, "empty thread stack");
  for (int32_t i = 0; i < size; i++) {
    readValue(rs, kScriptValue);
    if (i == 0) {
      setobj2s(L, thread->stack, L->top - 1);
    } else {
      if (thread->top != thread->stack + i)
        damaged(rs, "thread changed while it was read");
      luaD_checkstack(thread, 1);
      setobj2s(L, thread->top, L->top - 1);
      thread->top++;
    }
    lua_pop(L, 1);
  }
  ThreadHeader h;
  h.frameCount = readInt(rs);
  if (h.frameCount < 1 || h.frameCount > LUAI_MAXCALLS)
    damaged(rs, "bad frame count");
  const char *frames = readBlock(rs, static_cast<size_t>(h.frameCount) * kFrameFields * 4);
  h.status = readByte(rs);
  h.base = readInt(rs);
  h.top = readInt(rs);
  h.errfunc = readInt(rs);
  if (thread->ci != thread->base_ci)
    damaged(rs, "thread changed while it was read");
  int32_t highest = checkFrames(rs, thread, frames, h);
  commitFrames(thread, frames, h, highest);
  readOpenUpvalues(rs, thread);
  thread->status = h.status;
}

// Data only: values of code are read past, nothing of them made; nil
// stands for each. The layouts are those the readers above take.
void readPast(ReadState *rs, Expect expect) {
  readValue(rs, expect);
  lua_pop(rs->L, 1);
}

void readPastItems(ReadState *rs, Expect expect) {
  int32_t count = readCount(rs);
  for (int32_t i = 0; i < count; i++)
    readPast(rs, expect);
}

void readPastWords(ReadState *rs) {
  size_t bytes = 0;
  if (!kSizeProduct(readCount(rs), 4, &bytes))
    damaged(rs, "block too large");
  readBlock(rs, bytes);
}

void readPastProto(ReadState *rs) {
  readPastItems(rs, kScriptValue);  // constants
  readPastItems(rs, kPrototype);
  readPastWords(rs);  // code
  readPastItems(rs, kScriptValue);  // upvalue names
  int32_t locals = readCount(rs);
  for (int32_t i = 0; i < locals; i++) {
    readPast(rs, kScriptValue);
    readInt(rs);
    readInt(rs);
  }
  readPast(rs, kScriptValue);  // source
  readPastWords(rs);  // line numbers
  unsigned char rest[12];  // first and last line, four bytes of counts
  readRaw(rs, rest, sizeof(rest));
}

void readPastFunction(ReadState *rs) {
  int upvalueCount = readByte(rs);
  readPast(rs, kPrototype);
  for (int i = 0; i < upvalueCount; i++)
    readPast(rs, kUpvalue);
  readPast(rs, kScriptValue);  // environment
}

void readPastUserdata(ReadState *rs) {
  if (readRebuiltObject(rs)) {
    lua_pop(rs->L, 1);
    return;
  }
  readBlock(rs, readUint32(rs));
  readPast(rs, kScriptValue);  // metatable
}

void readPastThread(ReadState *rs) {
  readPastItems(rs, kScriptValue);  // the stack
  int32_t frameCount = readInt(rs);
  if (frameCount < 1 || frameCount > LUAI_MAXCALLS)
    damaged(rs, "bad frame count");
  readBlock(rs, static_cast<size_t>(frameCount) * kFrameFields * 4);
  unsigned char rest[13];  // status, base, top, error handler
  readRaw(rs, rest, sizeof(rest));
  for (;;) {
    readValue(rs, kUpvalue);
    bool end = rs->endMark;
    lua_pop(rs->L, 1);
    if (end)
      return;
    readInt(rs);  // its stack slot
  }
}

bool isCode(int32_t type) {
  switch (type) {
    case LUA_TLIGHTUSERDATA: case LUA_TFUNCTION: case LUA_TUSERDATA: case LUA_TTHREAD:
    case LUA_TPROTO: case LUA_TUPVAL:
      return true;
    default:
      return false;
  }
}

void readPastCode(ReadState *rs, int32_t type) {
  switch (type) {
    case LUA_TLIGHTUSERDATA: {
      void *p;
      readRaw(rs, &p, sizeof(p));
      break;
    }
    case LUA_TFUNCTION: readPastFunction(rs); break;
    case LUA_TUSERDATA: readPastUserdata(rs); break;
    case LUA_TTHREAD: readPastThread(rs); break;
    case LUA_TPROTO: readPastProto(rs); break;
    case LUA_TUPVAL: readPast(rs, kScriptValue); break;
  }
  lua_pushnil(rs->L);
  rs->leftOut++;
}

void readPermanent(ReadState *rs, Expect expect) {
  if (expect != kScriptValue)
    damaged(rs, "permanent in place of a prototype or upvalue");
  readValue(rs, kScriptValue);
  lua_gettable(rs->L, kPermsIndex);
}

void readNewValue(ReadState *rs, Expect expect, int32_t number) {
  lua_State *L = rs->L;
  int32_t type = readInt(rs);
  if (type == PLUTO_TPERMANENT) {
    readPermanent(rs, expect);
    return;
  }
  if ((expect == kPrototype) != (type == LUA_TPROTO) || (expect == kUpvalue) != (type == LUA_TUPVAL))
    damaged(rs, "value of the wrong type");
  if (rs->dataOnly && isCode(type)) {
    readPastCode(rs, type);
    return;
  }
  switch (type) {
    case LUA_TBOOLEAN:
      lua_pushboolean(L, readInt(rs) != 0);
      break;
    case LUA_TLIGHTUSERDATA: {
      // Pointer-sized: 4 bytes in the 32-bit game, 8 in 64-bit builds.
      void *p;
      readRaw(rs, &p, sizeof(p));
      lua_pushlightuserdata(L, p);
      break;
    }
    case LUA_TNUMBER:
      lua_pushnumber(L, readNumber(rs));
      break;
    case LUA_TSTRING: {
      size_t length = readUint32(rs);
      if (length == 0)
        lua_pushliteral(L, "");
      else
        lua_pushlstring(L, readBlock(rs, length), length);
      break;
    }
    case LUA_TTABLE: readTable(rs, number); break;
    case LUA_TFUNCTION: readFunction(rs, number); break;
    case LUA_TUSERDATA: readUserdata(rs, number); break;
    case LUA_TTHREAD: readThread(rs, number); break;
    case LUA_TPROTO: readProto(rs); break;
    case LUA_TUPVAL: readUpvalue(rs, number); break;
    default:
      damaged(rs, "unknown type code");
  }
}

// Values taken by reference are checked too: a reference may point at any
// object read before.
void checkExpected(ReadState *rs, Expect expect) {
  const TValue *o = rs->L->top - 1;
  switch (expect) {
    case kScriptValue:
      if (ttype(o) == LUA_TPROTO)
        damaged(rs, "prototype in place of a value");
      break;
    case kPrototype:
      if (ttype(o) != LUA_TPROTO && !(rs->dataOnly && ttisnil(o)))
        damaged(rs, "missing prototype");
      break;
    case kUpvalue:
      if (!ttisnil(o) && !isUpvalueHolder(rs, o))
        damaged(rs, "missing upvalue");
      break;
  }
}

void readValue(ReadState *rs, Expect expect) {
  lua_State *L = rs->L;
  if (++rs->depth > PLUTO_MAXNESTING || !lua_checkstack(L, 8))
    damaged(rs, "values nested too deeply");
  int32_t counter = ++rs->counter;
  int32_t first = readInt(rs);
  int32_t number = readInt(rs);
  bool endMark = first == 0 && number == 0;
  if (first == 0) {
    // nil, or a value read before (nothing, when the number is unknown)
    if (number == 0)
      lua_pushnil(L);
    else
      lua_rawgeti(L, kReferencesIndex, number);
  } else if (first == 1) {
    // A new value carries the count of values written up to it: numbers run
    // densely, so that the reference table stays an array.
    if (number != counter)
      damaged(rs, "bad reference number");
    readNewValue(rs, expect, number);
    lua_pushvalue(L, -1);
    lua_rawseti(L, kReferencesIndex, number);
  } else {
    damaged(rs, "bad value header");
  }
  checkExpected(rs, expect);
  rs->endMark = endMark;
  rs->depth--;
}

int readRoot(lua_State *L) {
  ReadState *rs = static_cast<ReadState *>(lua_touserdata(L, 2));
  lua_settop(L, kPermsIndex);
  lua_newtable(L);  // kReferencesIndex
  lua_newtable(L);  // kStubsIndex
  lua_pushnil(L);   // kStagingIndex
  lua_newtable(L);  // kTakersIndex
  readValue(rs, kScriptValue);
  return 1;
}

void fail(lua_State *L, const char *message) {
  lua_pushstring(L, message);
  lua_error(L);
}

}  // namespace

int plutoReadProtected(lua_State *L, int permsIndex, lua_Reader reader, void *ud, int *leftOut) {
  ReadState rs;
  memset(&rs, 0, sizeof(rs));
  rs.L = L;
  rs.dataOnly = leftOut != NULL;
  luaZ_init(L, &rs.z, reader, ud);
  // The collector stays off while objects are half built, unless the caller
  // had switched it off already.
  bool collecting = G(L)->GCthreshold != MAX_LUMEM;
  lua_gc(L, LUA_GCSTOP, 0);
  lua_pushcfunction(L, readRoot);
  lua_pushvalue(L, permsIndex);
  lua_pushlightuserdata(L, &rs);
  int status = lua_pcall(L, 2, 1, 0);
  if (collecting)
    lua_gc(L, LUA_GCRESTART, 0);
  if (leftOut)
    *leftOut = rs.leftOut;
  return status;
}

void pluto_unpersist(lua_State *L, lua_Reader reader, void *ud) {
  if (lua_gettop(L) != 1)
    fail(L, "pluto_unpersist needs the permanents table alone on the stack");
  if (plutoReadProtected(L, 1, reader, ud, NULL) != 0)
    lua_error(L);
}

void pluto_unpersist_data(lua_State *L, lua_Reader reader, void *ud, int *leftOut) {
  int count = 0;
  if (lua_gettop(L) != 1)
    fail(L, "pluto_unpersist needs the permanents table alone on the stack");
  int status = plutoReadProtected(L, 1, reader, ud, &count);
  if (leftOut)
    *leftOut = count;
  if (status != 0)
    lua_error(L);
}

int pluto_unpersist_protected(lua_State *L, lua_Reader reader, void *ud) {
  if (lua_gettop(L) != 1) {
    lua_pushliteral(L, "pluto_unpersist needs the permanents table alone on the stack");
    return LUA_ERRRUN;
  }
  return plutoReadProtected(L, 1, reader, ud, NULL);
}
