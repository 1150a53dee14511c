#include "bindings/KBindingRuntime.h"

#include <string.h>

#include "bindings/KBindingElements.h"
#include "bindings/KBindingRows.h"
#include "bindings/KBindingTypes.h"
#include "core/KObjectBase.h"
#include "script/KLuaScript.h"

#include "lauxlib.h"
#include "lua.h"

// Marks the runtime's own userdata.
static const uint32_t kPayloadMagic = 0x5357474bu;

// ---- Type matching ----

// Compares two spellings of a type, blanks skipped on both sides.
static int compareTypeNames(const char *f1, const char *l1, const char *f2, const char *l2) {
  for (; (f1 != l1) && (f2 != l2); ++f1, ++f2) {
    while ((*f1 == ' ') && (f1 != l1)) ++f1;
    while ((*f2 == ' ') && (f2 != l2)) ++f2;
    if (*f1 != *f2) return (*f1 > *f2) ? 1 : -1;
  }
  return (int)((l1 - f1) - (l2 - f2));
}

bool SWIG_TypeEquiv(const char *lpszList, const char *lpszName) {
  const char *lpszNameEnd = lpszName + strlen(lpszName);
  const char *lpszEnd = lpszList + strlen(lpszList);
  const char *lpszPiece = lpszList;
  while (lpszPiece != lpszEnd) {
    const char *lpszPieceEnd = lpszPiece;
    while (lpszPieceEnd != lpszEnd && *lpszPieceEnd != '|') lpszPieceEnd++;
    if (compareTypeNames(lpszPiece, lpszPieceEnd, lpszName, lpszNameEnd) == 0) return true;
    lpszPiece = lpszPieceEnd == lpszEnd ? lpszEnd : lpszPieceEnd + 1;
  }
  return false;
}

// Moves a hit to the head of its list, so that frequent conversions are found first.
static swig_cast_info *moveToFront(swig_type_info *lpType, swig_cast_info *lpHit) {
  if (lpHit != lpType->cast) {
    lpHit->prev->next = lpHit->next;
    if (lpHit->next) lpHit->next->prev = lpHit->prev;
    lpHit->next = lpType->cast;
    lpHit->prev = nullptr;
    if (lpType->cast) lpType->cast->prev = lpHit;
    lpType->cast = lpHit;
  }
  return lpHit;
}

swig_cast_info *SWIG_TypeCheck(const char *lpszMangled, swig_type_info *lpType) {
  if (!lpType) return nullptr;
  for (swig_cast_info *lpCast = lpType->cast; lpCast; lpCast = lpCast->next)
    if (strcmp(lpCast->type->name, lpszMangled) == 0) return moveToFront(lpType, lpCast);
  return nullptr;
}

swig_cast_info *SWIG_TypeCheckStruct(swig_type_info *lpFrom, swig_type_info *lpType) {
  if (!lpType) return nullptr;
  for (swig_cast_info *lpCast = lpType->cast; lpCast; lpCast = lpCast->next)
    if (lpCast->type == lpFrom) return moveToFront(lpType, lpCast);
  return nullptr;
}

void SWIG_TypeClientData(swig_type_info *lpType, swig_lua_class *lpClass) {
  lpType->clientdata = lpClass;
  for (swig_cast_info *lpCast = lpType->cast; lpCast; lpCast = lpCast->next)
    if (!lpCast->converter && !lpCast->type->clientdata) SWIG_TypeClientData(lpCast->type, lpClass);
}

swig_type_info *SWIG_MangledTypeQueryModule(swig_module_info *lpStart, swig_module_info *lpEnd, const char *lpszName) {
  swig_module_info *lpModule = lpStart;
  do {
    if (lpModule->size) {
      size_t nLow = 0, nHigh = lpModule->size - 1;
      do {
        size_t nMiddle = (nLow + nHigh) / 2;
        const char *lpszMiddle = lpModule->types[nMiddle]->name;
        if (!lpszMiddle) break;
        int nCompare = strcmp(lpszName, lpszMiddle);
        if (nCompare == 0) return lpModule->types[nMiddle];
        if (nCompare < 0) {
          if (nMiddle == 0) break;
          nHigh = nMiddle - 1;
        } else {
          nLow = nMiddle + 1;
        }
      } while (nLow <= nHigh);
    }
    lpModule = lpModule->next;
  } while (lpModule != lpEnd);
  return nullptr;
}

swig_type_info *SWIG_TypeQueryModule(swig_module_info *lpStart, swig_module_info *lpEnd, const char *lpszName) {
  if (swig_type_info *lpType = SWIG_MangledTypeQueryModule(lpStart, lpEnd, lpszName)) return lpType;
  swig_module_info *lpModule = lpStart;
  do {
    for (size_t i = 0; i < lpModule->size; i++)
      if (lpModule->types[i]->str && SWIG_TypeEquiv(lpModule->types[i]->str, lpszName)) return lpModule->types[i];
    lpModule = lpModule->next;
  } while (lpModule != lpEnd);
  return nullptr;
}

// ---- Pointer traffic ----

swig_lua_userdata *KBindingPayload(lua_State *L, int nIndex) {
  if (lua_type(L, nIndex) != LUA_TUSERDATA || lua_objlen(L, nIndex) < sizeof(swig_lua_userdata)) return nullptr;
  swig_lua_userdata *lpData = static_cast<swig_lua_userdata *>(lua_touserdata(L, nIndex));
  return lpData->magic == kPayloadMagic ? lpData : nullptr;
}

// Pushes a new userdata of the runtime with room for nExtra bytes after the payload.
static swig_lua_userdata *newPayload(lua_State *L, swig_type_info *lpType, int nOwn, size_t nExtra) {
  swig_lua_userdata *lpData = static_cast<swig_lua_userdata *>(lua_newuserdata(L, sizeof(swig_lua_userdata) + nExtra));
  lpData->type = lpType;
  lpData->own = nOwn;
  lpData->ptr = nExtra ? lpData + 1 : nullptr;
  lpData->magic = kPayloadMagic;
  lpData->extent = nExtra ? nExtra : K_BINDING_WHOLE_OBJECT;
  lpData->nextwrapper = nullptr;
  lpData->prevwrapper = nullptr;
  lpData->tracked = 0;
  return lpData;
}

// Gives the userdata on top its class metatable. An element's wrapper always
// gets one with a collection hook, so that the registry of element wrappers
// hears of its end.
static void setMetatable(lua_State *L, swig_type_info *lpType) {
  if (lpType->clientdata) {
    lua_pushlightuserdata(L, lpType->clientdata);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
      lua_setmetatable(L, -2);
      return;
    }
    lua_pop(L, 1);
  }
  if (lpType->deadwrappers) {
    KBindingPushElementMetatable(L);
    lua_setmetatable(L, -2);
  }
}

// The state whose collector runs a destructor now, or null.
static lua_State *g_lpCollectingState = nullptr;

// Deletes an object a wrapper of the state owns, as the collector does.
static void destroyOwned(lua_State *L, const swig_type_info *lpType, void *lpObject) {
  if (!lpType->clientdata || !lpType->clientdata->destructor) return;
  lua_State *lpOuter = g_lpCollectingState;
  g_lpCollectingState = L;
  lpType->clientdata->destructor(lpObject);
  g_lpCollectingState = lpOuter;
}

// Sprites reach scripts as handles: the userdata holds the number of the
// sprite's handle, and every use finds the sprite again (null once it is gone).
static bool isSpriteType(const swig_type_info *lpType) { return lpType && lpType == swig_types[kType_p_CSprite]; }

void SWIG_Lua_NewPointerObj(lua_State *L, void *lpPointer, swig_type_info *lpType, int nOwn) {
  if (lpPointer && isSpriteType(lpType)) lpPointer = KBindingSpriteToken(lpPointer);
  if (!lpPointer) {
    lua_pushnil(L);
    return;
  }
  // An element pushed under a base type is cleared with it as under its own.
  bool bElement = lpType->deadwrappers || KBindingIsElementUnderBase(lpType, lpPointer);
  // A closing state frees what its finalizers make without collecting it: a
  // wrapper would stay listed for its element, and an object it owned would
  // never be deleted. The finalizer gets nil; the object is let go of as the
  // collector would.
  if ((bElement || nOwn) && KLuaScript::isClosing(L)) {
    if (nOwn) destroyOwned(L, lpType, lpPointer);
    lua_pushnil(L);
    return;
  }
  swig_lua_userdata *lpData = newPayload(L, lpType, nOwn, 0);
  lpData->ptr = lpPointer;
  setMetatable(L, lpType);
  if (bElement) KBindingTrackElementWrapper(lpData);
}

void SWIG_Lua_NewPackedObj(lua_State *L, const void *lpData, size_t nSize, swig_type_info *lpType) {
  swig_lua_userdata *lpPacked = newPayload(L, lpType, 0, nSize ? nSize : 1);
  lpPacked->extent = nSize;
  if (nSize) memcpy(lpPacked->ptr, lpData, nSize);
  setMetatable(L, lpType);
}

void *KBindingNewValue(lua_State *L, size_t nSize, swig_type_info *lpType) {
  swig_lua_userdata *lpValue = newPayload(L, lpType, 1, nSize ? nSize : 1);
  lpValue->extent = nSize;
  memset(lpValue->ptr, 0, nSize);
  setMetatable(L, lpType);
  return lpValue->ptr;
}

void KBindingPushPiece(lua_State *L, int nOwner, void *lpPointer, size_t nExtent, swig_type_info *lpType) {
  SWIG_Lua_NewPointerObj(L, lpPointer, lpType, 0);
  KBindingPayload(L, -1)->extent = nExtent;
  // The owner's wrapper stays reachable from the piece's environment.
  lua_createtable(L, 1, 0);
  lua_pushvalue(L, nOwner);
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, -2);
}

int SWIG_Lua_ConvertPtr(lua_State *L, int nIndex, void **lpOut, swig_type_info *lpType, int nFlags) {
  int nType = lua_type(L, nIndex);
  if (nType == LUA_TNIL) {
    *lpOut = nullptr;
    return 0;
  }
  // A light userdata carries no type: only a void * takes its value.
  if (nType == LUA_TLIGHTUSERDATA) {
    if (lpType) return -1;
    *lpOut = lua_touserdata(L, nIndex);
    return 0;
  }
  if (nType != LUA_TUSERDATA) return -1;
  swig_lua_userdata *lpData = static_cast<swig_lua_userdata *>(lua_touserdata(L, nIndex));
  if (lua_objlen(L, nIndex) < sizeof(swig_lua_userdata) || lpData->magic != kPayloadMagic) return -1;
  if (nFlags & SWIG_POINTER_DISOWN) lpData->own = 0;
  // A wrapper whose element died converts to nothing.
  if (!lpData->type) return -1;
  if (!lpType) {
    *lpOut = isSpriteType(lpData->type) ? KBindingSpriteOfToken(lpData->ptr) : lpData->ptr;
    return 0;
  }
  swig_cast_info *lpCast = SWIG_TypeCheckStruct(lpData->type, lpType);
  if (!lpCast) return -1;
  int nNewMemory = 0;
  *lpOut = lpCast->converter ? lpCast->converter(lpData->ptr, &nNewMemory) : lpData->ptr;
  // A sprite that is gone is no sprite: the call sees nil.
  if (isSpriteType(lpData->type)) *lpOut = KBindingSpriteOfToken(*lpOut);
  return 0;
}

const char *SWIG_Lua_typename(lua_State *L, int nIndex) {
  int nType = lua_type(L, nIndex);
  if (nType == LUA_TNONE) return "no value";
  if (nType == LUA_TUSERDATA || nType == LUA_TLIGHTUSERDATA) {
    swig_lua_userdata *lpData = KBindingPayload(L, nIndex);
    if (lpData && lpData->type && lpData->type->str) return lpData->type->str;
    return "userdata (unknown type)";
  }
  return lua_typename(L, nType);
}

int SWIG_lua_isnilstring(lua_State *L, int nIndex) {
  int nType = lua_type(L, nIndex);
  return nType == LUA_TSTRING || nType == LUA_TNUMBER || nType == LUA_TNIL;
}

// ---- Script-visible globals ----

int SWIG_Lua_type(lua_State *L) {
  lua_pushstring(L, SWIG_Lua_typename(L, 1));
  return 1;
}

// The native pointer a userdata stands for: the wrapped object, a light
// userdata's own value, or the block of another library's userdata.
static void *pointerOf(lua_State *L, int nIndex) {
  if (swig_lua_userdata *lpData = KBindingPayload(L, nIndex)) return lpData->ptr;
  return lua_touserdata(L, nIndex);
}

int SWIG_Lua_equal(lua_State *L) {
  if (!lua_isuserdata(L, 1) || !lua_isuserdata(L, 2)) return 0;
  lua_pushboolean(L, pointerOf(L, 1) == pointerOf(L, 2));
  return 1;
}

// ---- Module table ----

// Pushes the accessor stored under the key (argument 2) in the table named
// lpszTable of the module's metatable; true when it is a C function.
static bool pushModuleAccessor(lua_State *L, const char *lpszTable) {
  lua_getmetatable(L, 1);
  lua_pushstring(L, lpszTable);
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) return false;
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  return lua_iscfunction(L, -1) != 0;
}

static int moduleGet(lua_State *L) {
  if (pushModuleAccessor(L, ".get")) {
    lua_call(L, 0, 1);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

static int moduleSet(lua_State *L) {
  if (pushModuleAccessor(L, ".set")) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Stores value (on top) under key in the table at nTable, without metamethods.
static void rawSetField(lua_State *L, int nTable, const char *lpszKey) {
  lua_pushstring(L, lpszKey);
  lua_insert(L, -2);
  lua_rawset(L, nTable < 0 ? nTable - 1 : nTable);
}

void SWIG_Lua_module_begin(lua_State *L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushcfunction(L, moduleGet);
  rawSetField(L, -2, "__index");
  lua_pushcfunction(L, moduleSet);
  rawSetField(L, -2, "__newindex");
  lua_newtable(L);
  rawSetField(L, -2, ".get");
  lua_newtable(L);
  rawSetField(L, -2, ".set");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  rawSetField(L, -3, "engine");
}

// Stores the row's accessor under its name in the table named lpszTable of
// the table at nTable.
static void addAccessor(lua_State *L, int nTable, const char *lpszTable, const char *lpszName, const KBindingRow *lpRow,
                        bool bSet) {
  lua_pushstring(L, lpszTable);
  lua_rawget(L, nTable);
  lua_pushstring(L, lpszName);
  KBindingPushRow(L, lpRow, bSet);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void SWIG_Lua_module_add_variable(lua_State *L, const KBindingRow *lpRow) {
  char szName[200];
  KBindingLuaName(*lpRow, szName);
  lua_getmetatable(L, -1);
  int nMeta = lua_gettop(L);
  addAccessor(L, nMeta, ".get", szName, lpRow, false);
  if (!(lpRow->nFlags & kRowReadOnly)) addAccessor(L, nMeta, ".set", szName, lpRow, true);
  lua_pop(L, 1);
}

// ---- Class metatables ----

void SWIG_Lua_get_class_registry(lua_State *L) {
  lua_pushstring(L, "SWIG");
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, "SWIG");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
}

void SWIG_Lua_get_class_metatable(lua_State *L, const char *lpszName) {
  SWIG_Lua_get_class_registry(L);
  lua_pushstring(L, lpszName);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// "__index" of a class metatable, whose upvalues are its ".get" and ".fn"
// tables and the metatable itself: no lookups by name on the way.
static int classGet(lua_State *L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_iscfunction(L, -1)) {
    // The runtime's own getters run in place, without a nested call.
    if (const KBindingRow *lpRow = KBindingGetterRow(L, -1)) {
      lua_settop(L, 1);
      return KBindingRunGetter(L, lpRow);
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  if (lua_isfunction(L, -1)) return 1;
  lua_pushstring(L, "__getitem");
  lua_rawget(L, lua_upvalueindex(3));
  if (lua_iscfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
  }
  return 0;
}

// "__newindex" of a class metatable; upvalues: its ".set" table and itself.
static int classSet(lua_State *L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_iscfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_pushstring(L, "__setitem");
  lua_rawget(L, lua_upvalueindex(2));
  if (lua_iscfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_call(L, 3, 0);
  }
  return 0;
}

lua_State *KBindingCollectingState() { return g_lpCollectingState; }

int SWIG_Lua_class_destruct(lua_State *L) {
  swig_lua_userdata *lpData = KBindingPayload(L, 1);
  if (!lpData) return 0;
  KBindingForgetElementWrapper(lpData);
  if (lpData->own && lpData->type && lpData->extent == K_BINDING_WHOLE_OBJECT)
    destroyOwned(L, lpData->type, lpData->ptr);
  // Another finalizer of the same collection, or of the state's close, may
  // still reach the wrapper: it is refused from now on, as a cleared one.
  lpData->type = nullptr;
  lpData->own = 0;
  lpData->ptr = nullptr;
  return 0;
}

void SWIG_Lua_init_base_class(lua_State *L, swig_lua_class *lpClass) {
  swig_module_info *lpModule = SWIG_Lua_GetModule(L);
  for (int i = 0; lpClass->base_names[i]; i++) {
    if (lpClass->bases[i]) continue;
    swig_type_info *lpBase = lpModule ? SWIG_TypeQueryModule(lpModule, lpModule, lpClass->base_names[i]) : nullptr;
    if (lpBase) lpClass->bases[i] = lpBase->clientdata;
  }
}

// Adds the members of a class and, first, of its bases to the metatable on top.
static void addClassDetails(lua_State *L, swig_lua_class *lpClass) {
  for (int i = 0; lpClass->base_names[i]; i++)
    if (lpClass->bases[i]) addClassDetails(L, lpClass->bases[i]);
  int nMeta = lua_gettop(L);
  for (const KBindingRow *lpRow = lpClass->attributes; lpRow && lpRow->nKind != kRowEnd; lpRow++) {
    addAccessor(L, nMeta, ".get", lpRow->lpszName, lpRow, false);
    if (!(lpRow->nFlags & kRowReadOnly)) addAccessor(L, nMeta, ".set", lpRow->lpszName, lpRow, true);
  }
  for (const KBindingRow *lpRow = lpClass->methods; lpRow && lpRow->nKind != kRowEnd; lpRow++) {
    const char *lpszName = KBindingNamedRow(*lpRow).lpszName;
    lua_pushstring(L, ".fn");
    lua_rawget(L, nMeta);
    lua_pushstring(L, lpszName);
    KBindingPushRow(L, lpRow);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (lpszName[0] == '_' && lpszName[1] == '_') {
      lua_pushstring(L, lpszName);
      KBindingPushRow(L, lpRow);
      lua_rawset(L, nMeta);
    }
  }
}

// Pushes the field of the table on top.
static void pushField(lua_State *L, const char *lpszKey) {
  lua_pushstring(L, lpszKey);
  lua_rawget(L, -2);
}

void SWIG_Lua_class_register(lua_State *L, swig_lua_class *lpClass) {
  if (lpClass->constructor) {
    lua_pushstring(L, lpClass->name);
    KBindingPushRow(L, lpClass->constructor);
    lua_rawset(L, -3);
  }
  SWIG_Lua_get_class_registry(L);
  lua_pushstring(L, lpClass->name);
  lua_newtable(L);
  lua_pushstring(L, lpClass->name);
  rawSetField(L, -2, ".type");
  lua_newtable(L);
  rawSetField(L, -2, ".get");
  lua_newtable(L);
  rawSetField(L, -2, ".set");
  lua_newtable(L);
  rawSetField(L, -2, ".fn");
  pushField(L, ".get");
  lua_insert(L, -2);
  pushField(L, ".fn");
  lua_insert(L, -2);
  lua_pushvalue(L, -1);
  lua_insert(L, -4);
  lua_pushcclosure(L, classGet, 3);
  rawSetField(L, -2, "__index");
  pushField(L, ".set");
  lua_insert(L, -2);
  lua_pushvalue(L, -1);
  lua_insert(L, -3);
  lua_pushcclosure(L, classSet, 2);
  rawSetField(L, -2, "__newindex");
  lua_pushcfunction(L, SWIG_Lua_class_destruct);
  rawSetField(L, -2, "__gc");
  addClassDetails(L, lpClass);
  // Pushes find the metatable by the class record, without hashing its name.
  lua_pushlightuserdata(L, lpClass);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// ---- Module set-up ----

static const char *const kModuleKey = "swig_runtime_data_type_pointer4";

swig_module_info *SWIG_Lua_GetModule(lua_State *L) {
  lua_pushstring(L, kModuleKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  swig_module_info *lpModule =
      lua_islightuserdata(L, -1) ? static_cast<swig_module_info *>(lua_touserdata(L, -1)) : nullptr;
  lua_pop(L, 1);
  return lpModule;
}

static void setModule(lua_State *L, swig_module_info *lpModule) {
  lua_pushstring(L, kModuleKey);
  lua_pushlightuserdata(L, lpModule);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void SWIG_InitializeModule(lua_State *L) {
  bool bFirst = false;
  if (!swig_module.next) {
    swig_module.type_initial = swig_type_initial;
    swig_module.cast_initial = swig_cast_initial;
    swig_module.next = &swig_module;
    bFirst = true;
  }
  swig_module_info *lpHead = SWIG_Lua_GetModule(L);
  if (!lpHead) {
    setModule(L, &swig_module);
  } else {
    swig_module_info *lpModule = lpHead;
    do {
      if (lpModule == &swig_module) return;
      lpModule = lpModule->next;
    } while (lpModule != lpHead);
    swig_module.next = lpHead->next;
    lpHead->next = &swig_module;
  }
  if (!bFirst) return;

  bool bOthers = swig_module.next != &swig_module;
  for (size_t i = 0; i < swig_module.size; i++) {
    swig_type_info *lpInitial = swig_module.type_initial[i];
    swig_type_info *lpType = bOthers ? SWIG_MangledTypeQueryModule(swig_module.next, &swig_module, lpInitial->name) : nullptr;
    if (lpType) {
      if (lpInitial->clientdata) lpType->clientdata = lpInitial->clientdata;
    } else {
      lpType = lpInitial;
    }
    for (swig_cast_info *lpCast = swig_module.cast_initial[i]; lpCast->type; lpCast++) {
      swig_type_info *lpOther = bOthers ? SWIG_MangledTypeQueryModule(swig_module.next, &swig_module, lpCast->type->name) : nullptr;
      if (lpOther) {
        if (lpType == lpInitial) {
          lpCast->type = lpOther;
          lpOther = nullptr;
        } else if (!SWIG_TypeCheck(lpOther->name, lpType)) {
          lpOther = nullptr;
        }
      }
      if (!lpOther) {
        if (lpType->cast) {
          lpType->cast->prev = lpCast;
          lpCast->next = lpType->cast;
        }
        lpType->cast = lpCast;
      }
    }
    swig_module.types[i] = lpType;
  }
  swig_module.types[swig_module.size] = nullptr;
}

void SWIG_PropagateClientData() {
  static bool bDone = false;
  if (bDone) return;
  bDone = true;
  for (size_t i = 0; i < swig_module.size; i++) {
    swig_type_info *lpType = swig_module.types[i];
    if (!lpType->clientdata) continue;
    for (swig_cast_info *lpCast = lpType->cast; lpCast; lpCast = lpCast->next)
      if (!lpCast->converter && lpCast->type && !lpCast->type->clientdata)
        SWIG_TypeClientData(lpCast->type, lpType->clientdata);
  }
}

void SWIG_Lua_InstallConstants(lua_State *L, const swig_lua_const_info *lpConstants) {
  for (const swig_lua_const_info *lpConstant = lpConstants; lpConstant->type; lpConstant++) {
    switch (lpConstant->type) {
      case SWIG_LUA_INT: lua_pushnumber(L, (lua_Number)lpConstant->lvalue); break;
      case SWIG_LUA_FLOAT: lua_pushnumber(L, (lua_Number)lpConstant->dvalue); break;
      case SWIG_LUA_STRING: lua_pushstring(L, static_cast<const char *>(lpConstant->pvalue)); break;
      case SWIG_LUA_POINTER:
        SWIG_Lua_NewPointerObj(L, const_cast<void *>(lpConstant->pvalue), *lpConstant->ptype, 0);
        break;
      case SWIG_LUA_BINARY:
        SWIG_Lua_NewPackedObj(L, lpConstant->pvalue, (size_t)lpConstant->lvalue, *lpConstant->ptype);
        break;
      case SWIG_LUA_CHAR: lua_pushfstring(L, "%c", (int)lpConstant->lvalue); break;
      default: continue;
    }
    rawSetField(L, -2, lpConstant->name);
  }
}

void KBindingDeleteObject(void *lpObject) { delete static_cast<KObjectBase *>(lpObject); }
