// Writing a graph of script values to the persistence stream.
//
// Stack while writing: 1 the permanents table, 2 the reference table (object
// -> reference number, weak keys), 3 the root, then the values in progress.
// Every function below writes the value on the stack top and pops it.

#include "core/KByteOrder.h"
#include "script/plutoInternal.h"

namespace {

const int kPermsIndex = 1;
const int kReferencesIndex = 2;

struct WriteState {
  lua_State *L;
  lua_Writer writer;
  void *ud;
  int32_t counter;  // incremented at the start of every value
  int depth;
  int code;  // values a data-only read leaves out
  size_t used;
  unsigned char buffer[4096];  // pieces go to the writer in blocks
};

void writeValue(WriteState *ws);

void fail(lua_State *L, const char *message) {
  lua_pushstring(L, message);
  lua_error(L);
}

void flush(WriteState *ws) {
  if (ws->used > 0) {
    ws->writer(ws->L, ws->buffer, ws->used, ws->ud);
    ws->used = 0;
  }
}

void writeBytes(WriteState *ws, const void *data, size_t size) {
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  if (size >= sizeof(ws->buffer)) {  // large blocks skip the copy
    flush(ws);
    ws->writer(ws->L, bytes, size, ws->ud);
    return;
  }
  if (size > sizeof(ws->buffer) - ws->used)
    flush(ws);
  memcpy(ws->buffer + ws->used, bytes, size);
  ws->used += size;
}

void writeUint32(WriteState *ws, uint32_t value) {
  uint8_t bytes[4];
  writeLE32(bytes, value);
  writeBytes(ws, bytes, sizeof(bytes));
}

void writeInt(WriteState *ws, int32_t value) {
  writeUint32(ws, static_cast<uint32_t>(value));
}

void writeByte(WriteState *ws, lu_byte value) {
  writeBytes(ws, &value, 1);
}

void writeNumber(WriteState *ws, lua_Number value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  writeUint32(ws, static_cast<uint32_t>(bits));
  writeUint32(ws, static_cast<uint32_t>(bits >> 32));
}

void writeSize(WriteState *ws, size_t size) {
  if (size > UINT32_MAX)
    fail(ws->L, "Value too large to persist");
  writeUint32(ws, static_cast<uint32_t>(size));
}

// Pushes any object of the runtime, prototypes and upvalues included.
void pushObject(lua_State *L, const TValue *o) {
  if (!lua_checkstack(L, 1))
    fail(L, "Persisted values nested too deeply");
  setobj2s(L, L->top, o);
  L->top++;
}

void pushGCObject(lua_State *L, GCObject *o, int type) {
  TValue v;
  v.value.gc = o;
  v.tt = type;
  pushObject(L, &v);
}

void pushNilAndWrite(WriteState *ws) {
  lua_pushnil(ws->L);
  writeValue(ws);
}

// Asks the __persist field of the metatable of the table or userdata on top.
// True when the object is special: its rebuild function is then pushed.
bool isSpecial(WriteState *ws, bool isUserdata) {
  lua_State *L = ws->L;
  if (!lua_getmetatable(L, -1)) {
    if (isUserdata)
      fail(L, "Type not literally persistable by default");
    return false;
  }
  lua_pushliteral(L, "__persist");
  lua_rawget(L, -2);
  lua_remove(L, -2);
  switch (lua_type(L, -1)) {
    case LUA_TNIL:
      if (isUserdata)
        fail(L, "Type not literally persistable by default");
      lua_pop(L, 1);
      return false;
    case LUA_TBOOLEAN:
      if (!lua_toboolean(L, -1))
        fail(L, "Metatable forbade persistence");
      lua_pop(L, 1);
      return false;
    case LUA_TFUNCTION:
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      if (!lua_isfunction(L, -1))
        fail(L, "__persist function did not return a function");
      return true;
    default:
      fail(L, "__persist not nil, boolean, or function");
      return false;
  }
}

// Writes the special flag of the table or userdata on top and, for a special
// object, its rebuild function (flag 1, true). False (flag 0): the object
// itself is to follow.
bool writeSpecial(WriteState *ws, bool isUserdata) {
  if (!isSpecial(ws, isUserdata)) {
    writeInt(ws, 0);
    return false;
  }
  writeInt(ws, 1);
  ws->code++;
  writeValue(ws);
  return true;
}

void writeMetatable(WriteState *ws) {
  if (!lua_getmetatable(ws->L, -1))
    lua_pushnil(ws->L);
  writeValue(ws);
}

void writeTable(WriteState *ws) {
  lua_State *L = ws->L;
  if (writeSpecial(ws, false))
    return;
  writeMetatable(ws);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pushvalue(L, -2);
    writeValue(ws);  // the key
    writeValue(ws);  // the value; the key stays for lua_next
  }
  pushNilAndWrite(ws);
}

void writeUserdata(WriteState *ws) {
  lua_State *L = ws->L;
  if (writeSpecial(ws, true))
    return;
  size_t size = lua_objlen(L, -1);
  writeSize(ws, size);
  writeBytes(ws, lua_touserdata(L, -1), size);
  writeMetatable(ws);
}

void writeFunction(WriteState *ws) {
  lua_State *L = ws->L;
  Closure *cl = clvalue(L->top - 1);
  if (cl->c.isC)
    fail(L, "Attempt to persist a C function");
  writeByte(ws, cl->l.nupvalues);
  pushGCObject(L, obj2gco(cl->l.p), LUA_TPROTO);
  writeValue(ws);
  for (int i = 0; i < cl->l.nupvalues; i++) {
    pushGCObject(L, obj2gco(cl->l.upvals[i]), LUA_TUPVAL);
    writeValue(ws);
  }
  lua_getfenv(L, -1);
  if (lua_rawequal(L, -1, LUA_GLOBALSINDEX)) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  writeValue(ws);
}

void writeUpvalue(WriteState *ws) {
  UpVal *uv = &gcvalue(ws->L->top - 1)->uv;
  pushObject(ws->L, uv->v);  // an open upvalue reads its stack slot
  writeValue(ws);
}

// Writes a string field of a prototype; a missing one becomes nil.
void writeProtoString(WriteState *ws, TString *s) {
  if (s)
    pushGCObject(ws->L, obj2gco(s), LUA_TSTRING);
  else
    lua_pushnil(ws->L);
  writeValue(ws);
}

void writeProto(WriteState *ws) {
  lua_State *L = ws->L;
  Proto *p = &gcvalue(L->top - 1)->p;
  writeInt(ws, p->sizek);
  for (int i = 0; i < p->sizek; i++) {
    pushObject(L, &p->k[i]);
    writeValue(ws);
  }
  writeInt(ws, p->sizep);
  for (int i = 0; i < p->sizep; i++) {
    pushGCObject(L, obj2gco(p->p[i]), LUA_TPROTO);
    writeValue(ws);
  }
  writeInt(ws, p->sizecode);
  for (int i = 0; i < p->sizecode; i++)
    writeUint32(ws, p->code[i]);
  writeInt(ws, p->sizeupvalues);
  for (int i = 0; i < p->sizeupvalues; i++)
    writeProtoString(ws, p->upvalues[i]);
  writeInt(ws, p->sizelocvars);
  for (int i = 0; i < p->sizelocvars; i++) {
    writeProtoString(ws, p->locvars[i].varname);
    writeInt(ws, p->locvars[i].startpc);
    writeInt(ws, p->locvars[i].endpc);
  }
  writeProtoString(ws, p->source);
  writeInt(ws, p->sizelineinfo);
  for (int i = 0; i < p->sizelineinfo; i++)
    writeInt(ws, p->lineinfo[i]);
  writeInt(ws, p->linedefined);
  writeInt(ws, p->lastlinedefined);
  writeByte(ws, p->nups);
  writeByte(ws, p->numparams);
  writeByte(ws, p->is_vararg);
  writeByte(ws, p->maxstacksize);
}

int32_t slotOf(lua_State *thread, const TValue *slot) {
  return static_cast<int32_t>(slot - thread->stack);
}

// Saved instruction index of a frame; 0 for the base frame and host functions.
int32_t savedInstructionOf(lua_State *thread, CallInfo *ci) {
  if (ci == thread->base_ci || !isLua(ci))
    return 0;
  // The running frame's position lives in the thread, older ones in their frame.
  const Instruction *pc = ci == thread->ci ? thread->savedpc : ci->savedpc;
  return static_cast<int32_t>(pc - ci_func(ci)->l.p->code);
}

void writeFrames(WriteState *ws, lua_State *thread) {
  writeInt(ws, static_cast<int32_t>(thread->ci - thread->base_ci) + 1);
  for (CallInfo *ci = thread->base_ci; ci <= thread->ci; ci++) {
    writeInt(ws, slotOf(thread, ci->base));
    writeInt(ws, slotOf(thread, ci->func));
    writeInt(ws, slotOf(thread, ci->top));
    // Nothing returns from the base frame, so the runtime never sets its
    // count: 0 keeps saves of one graph byte for byte the same.
    writeInt(ws, ci == thread->base_ci ? 0 : ci->nresults);
    writeInt(ws, savedInstructionOf(thread, ci));
  }
}

// The open upvalues are listed first: writing their values may run script
// code that changes the thread's list.
void writeOpenUpvalues(WriteState *ws, lua_State *thread) {
  lua_State *L = ws->L;
  lua_newtable(L);
  int count = 0;
  for (GCObject *o = thread->openupval; o != NULL; o = o->gch.next) {
    UpVal *uv = gco2uv(o);
    pushGCObject(L, o, LUA_TUPVAL);
    lua_rawseti(L, -2, 2 * count + 1);
    lua_pushinteger(L, slotOf(thread, uv->v));
    lua_rawseti(L, -2, 2 * count + 2);
    count++;
  }
  for (int i = 0; i < count; i++) {
    lua_rawgeti(L, -1, 2 * i + 1);
    writeValue(ws);
    lua_rawgeti(L, -1, 2 * i + 2);
    writeInt(ws, static_cast<int32_t>(lua_tointeger(L, -1)));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  pushNilAndWrite(ws);
}

void writeThread(WriteState *ws) {
  lua_State *L = ws->L;
  lua_State *thread = thvalue(L->top - 1);
  if (thread == L)
    fail(L, "Can't persist currently running thread");
  int32_t size = slotOf(thread, thread->top);
  writeInt(ws, size);
  for (int32_t i = 0; i < size; i++) {
    if (i >= slotOf(thread, thread->top))
      fail(L, "Thread changed while it was persisted");
    pushObject(L, thread->stack + i);
    writeValue(ws);
  }
  writeFrames(ws, thread);
  writeByte(ws, thread->status);
  writeInt(ws, slotOf(thread, thread->base));
  writeInt(ws, slotOf(thread, thread->top));
  writeInt(ws, static_cast<int32_t>(thread->errfunc));
  writeOpenUpvalues(ws, thread);
}

bool isWrittenOnce(int type) {
  switch (type) {
    case LUA_TTABLE: case LUA_TFUNCTION: case LUA_TUSERDATA: case LUA_TTHREAD:
    case LUA_TSTRING: case LUA_TPROTO: case LUA_TUPVAL:
      return true;
    default:
      return false;
  }
}

// Writes code 101 and the key when the permanents table knows the value.
// Prototypes and upvalues are never looked up: they cannot be keys of a
// script table, and a metamethod must not see them.
bool writePermanent(WriteState *ws, int type) {
  lua_State *L = ws->L;
  if (type == LUA_TPROTO || type == LUA_TUPVAL)
    return false;
  lua_pushvalue(L, -1);
  lua_gettable(L, kPermsIndex);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  writeInt(ws, PLUTO_TPERMANENT);
  writeValue(ws);
  return true;
}

void writePayload(WriteState *ws, int type) {
  lua_State *L = ws->L;
  if (type == LUA_TLIGHTUSERDATA || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD)
    ws->code++;
  switch (type) {
    case LUA_TBOOLEAN:
      writeInt(ws, lua_toboolean(L, -1) ? 1 : 0);
      break;
    case LUA_TLIGHTUSERDATA: {
      // Pointer-sized: 4 bytes in the 32-bit game, 8 in 64-bit builds.
      void *p = lua_touserdata(L, -1);
      writeBytes(ws, &p, sizeof(p));
      break;
    }
    case LUA_TNUMBER:
      writeNumber(ws, lua_tonumber(L, -1));
      break;
    case LUA_TSTRING: {
      size_t length;
      const char *s = lua_tolstring(L, -1, &length);
      writeSize(ws, length);
      writeBytes(ws, s, length);
      break;
    }
    case LUA_TTABLE: writeTable(ws); break;
    case LUA_TFUNCTION: writeFunction(ws); break;
    case LUA_TUSERDATA: writeUserdata(ws); break;
    case LUA_TTHREAD: writeThread(ws); break;
    case LUA_TPROTO: writeProto(ws); break;
    case LUA_TUPVAL: writeUpvalue(ws); break;
  }
}

void writeValue(WriteState *ws) {
  lua_State *L = ws->L;
  int32_t number = ++ws->counter;
  int type = lua_type(L, -1);
  if (++ws->depth > PLUTO_MAXNESTING || !lua_checkstack(L, 8))
    fail(L, "Persisted values nested too deeply");
  if (isWrittenOnce(type)) {
    lua_pushvalue(L, -1);
    lua_rawget(L, kReferencesIndex);
    if (!lua_isnil(L, -1)) {
      writeInt(ws, 0);
      writeInt(ws, static_cast<int32_t>(lua_tointeger(L, -1)));
      lua_pop(L, 2);
      ws->depth--;
      return;
    }
    lua_pop(L, 1);
  }
  if (type == LUA_TNIL) {
    writeInt(ws, 0);
    writeInt(ws, 0);
  } else {
    writeInt(ws, 1);
    if (isWrittenOnce(type)) {
      lua_pushvalue(L, -1);
      lua_pushinteger(L, number);
      lua_rawset(L, kReferencesIndex);
    }
    writeInt(ws, number);
    if (!writePermanent(ws, type)) {
      writeInt(ws, type);
      writePayload(ws, type);
    }
  }
  lua_pop(L, 1);
  ws->depth--;
}

struct WriterArgs {
  lua_Writer writer;
  void *ud;
};

int persistInCall(lua_State *L) {
  WriterArgs *args = static_cast<WriterArgs *>(lua_touserdata(L, 3));
  lua_settop(L, 2);
  pluto_persist(L, args->writer, args->ud);
  return 0;
}

}  // namespace

void pluto_persist(lua_State *L, lua_Writer writer, void *ud) {
  pluto_persist_counted(L, writer, ud, NULL);
}

void pluto_persist_counted(lua_State *L, lua_Writer writer, void *ud, int *code) {
  if (lua_gettop(L) != 2)
    fail(L, "pluto_persist needs the permanents table and the root value");
  WriteState ws;
  ws.L = L;
  ws.writer = writer;
  ws.ud = ud;
  ws.counter = 0;
  ws.depth = 0;
  ws.code = 0;
  ws.used = 0;
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_insert(L, kReferencesIndex);
  lua_pushvalue(L, 3);
  writeValue(&ws);
  flush(&ws);
  lua_remove(L, kReferencesIndex);
  if (code)
    *code = ws.code;
}

int pluto_persist_protected(lua_State *L, lua_Writer writer, void *ud) {
  if (lua_gettop(L) != 2) {
    lua_pushliteral(L, "pluto_persist needs the permanents table and the root value");
    return LUA_ERRRUN;
  }
  WriterArgs args = {writer, ud};
  lua_pushcfunction(L, persistInCall);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushlightuserdata(L, &args);
  return lua_pcall(L, 3, 0, 0);
}
