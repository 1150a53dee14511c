#ifndef KBINDINGRUNTIME_H
#define KBINDINGRUNTIME_H

// The binding runtime of the script module `engine`: the records of every
// native type that crosses the script boundary, the cast lists between them,
// the userdata in which a script holds an object, the class metatables, the
// module table and the constant installer. Process-wide data, shared by every
// Lua state without a lock: main thread only.

#include <stddef.h>
#include <stdint.h>

struct lua_State;
struct KBindingRow;
struct swig_lua_class;
struct swig_cast_info;

typedef void *(*swig_converter_func)(void *lpPointer, int *lpNewMemory);
typedef struct swig_type_info *(*swig_dycast_func)(void **lpPointer);

// One native type that scripts can hold.
struct swig_type_info {
  const char *name;             // mangled: "_p_" and the type spelled with underscores
  const char *str;              // display name for messages ('|' between spellings), or null
  swig_dycast_func dcast;       // always null here
  swig_cast_info *cast;         // types whose pointers convert to this one, hits first
  swig_lua_class *clientdata;   // the bound class, or null for a type scripts only carry
  int owndata;                  // always 0
  int deadwrappers;             // an element type: its wrappers are cleared when the element dies
};

// An entry of a type's cast list.
struct swig_cast_info {
  swig_type_info *type;          // the source type
  swig_converter_func converter;  // null for the type itself
  swig_cast_info *next;
  swig_cast_info *prev;
};

// A bound class: its members are declaration rows (bindings/KBindingRows.h).
struct swig_lua_class {
  const char *name;                 // Lua name, the class name
  swig_type_info **type;            // slot of its type record
  const KBindingRow *constructor;   // null when scripts cannot make one
  void (*destructor)(void *lpObject);
  const KBindingRow *methods;       // ended by an empty row
  const KBindingRow *attributes;    // ended by an empty row
  swig_lua_class *bases[2];         // filled at registration from the base names
  const char *base_names[2];        // display names of the direct bases, null-ended
};

// The body of every userdata the runtime makes. The first three words are
// the wrapped object; the rest is the runtime's own bookkeeping.
struct swig_lua_userdata {
  swig_type_info *type;  // type it was pushed under; null once its element died
  int own;               // 1: collection deletes the object
  void *ptr;             // never null while the wrapper is live
  uint32_t magic;        // tells the runtime's userdata from any other
  size_t extent;         // bytes known to lie at ptr (SIZE_MAX: a whole engine object)
  swig_lua_userdata *nextwrapper;  // other wrappers of the same element
  swig_lua_userdata *prevwrapper;
  int tracked;           // 1: listed with the wrappers of its element, cleared with it
};
#define K_BINDING_WHOLE_OBJECT ((size_t)-1)

struct swig_module_info {
  swig_type_info **types;
  size_t size;
  swig_module_info *next;
  swig_type_info **type_initial;
  swig_cast_info **cast_initial;
  void *clientdata;
};

// Constant kinds.
#define SWIG_LUA_INT 1
#define SWIG_LUA_FLOAT 2
#define SWIG_LUA_STRING 3
#define SWIG_LUA_POINTER 4
#define SWIG_LUA_BINARY 5
#define SWIG_LUA_CHAR 6

struct swig_lua_const_info {
  int type;
  const char *name;
  int32_t lvalue;
  double dvalue;
  const void *pvalue;
  swig_type_info **ptype;
};

#define SWIG_POINTER_DISOWN 1

// Type matching.
bool SWIG_TypeEquiv(const char *lpszList, const char *lpszName);
swig_cast_info *SWIG_TypeCheck(const char *lpszMangled, swig_type_info *lpType);
swig_cast_info *SWIG_TypeCheckStruct(swig_type_info *lpFrom, swig_type_info *lpType);
void SWIG_TypeClientData(swig_type_info *lpType, swig_lua_class *lpClass);
swig_type_info *SWIG_MangledTypeQueryModule(swig_module_info *lpStart, swig_module_info *lpEnd, const char *lpszName);
swig_type_info *SWIG_TypeQueryModule(swig_module_info *lpStart, swig_module_info *lpEnd, const char *lpszName);

// Pointer traffic.
void SWIG_Lua_NewPointerObj(lua_State *L, void *lpPointer, swig_type_info *lpType, int nOwn);
int SWIG_Lua_ConvertPtr(lua_State *L, int nIndex, void **lpOut, swig_type_info *lpType, int nFlags);
void SWIG_Lua_NewPackedObj(lua_State *L, const void *lpData, size_t nSize, swig_type_info *lpType);
const char *SWIG_Lua_typename(lua_State *L, int nIndex);
int SWIG_lua_isnilstring(lua_State *L, int nIndex);

// The runtime's userdata at an index, or null for anything else (light
// userdata and the userdata of other libraries included).
swig_lua_userdata *KBindingPayload(lua_State *L, int nIndex);
// Pushes a pointer into the object whose wrapper is at nOwner, carrying the
// bytes known to lie there; the new value keeps that wrapper alive.
void KBindingPushPiece(lua_State *L, int nOwner, void *lpPointer, size_t nExtent, swig_type_info *lpType);
// Pushes an uninitialised value of nSize bytes living in its own userdata
// (own 1, nothing freed at collection) and returns its bytes.
void *KBindingNewValue(lua_State *L, size_t nSize, swig_type_info *lpType);

// Script-visible globals.
int SWIG_Lua_type(lua_State *L);    // swig_type
int SWIG_Lua_equal(lua_State *L);   // swig_equals

// Module table and class metatables.
void SWIG_Lua_module_begin(lua_State *L);
// Adds a variable row's getter (and setter) to the module table on top.
void SWIG_Lua_module_add_variable(lua_State *L, const KBindingRow *lpRow);
void SWIG_Lua_get_class_registry(lua_State *L);
void SWIG_Lua_get_class_metatable(lua_State *L, const char *lpszName);
void SWIG_Lua_init_base_class(lua_State *L, swig_lua_class *lpClass);
void SWIG_Lua_class_register(lua_State *L, swig_lua_class *lpClass);
int SWIG_Lua_class_destruct(lua_State *L);

// Module set-up.
swig_module_info *SWIG_Lua_GetModule(lua_State *L);
void SWIG_InitializeModule(lua_State *L);
void SWIG_PropagateClientData();
void SWIG_Lua_InstallConstants(lua_State *L, const swig_lua_const_info *lpConstants);

// Sprites held by scripts (bindings/KBindingGameFunctions.cpp): the token a
// script's userdata keeps for a sprite (the number of its handle), and the
// sprite of a token, null once the sprite is gone.
void *KBindingSpriteToken(void *lpSprite);
void *KBindingSpriteOfToken(void *lpToken);

// The shared deleting destructor of every class derived from KObjectBase.
void KBindingDeleteObject(void *lpObject);
// The state whose collector runs a class's destructor right now, or null:
// a destructor that holds values of the state releases them there.
lua_State *KBindingCollectingState();
// The destructor of plain records.
template <class T>
void KBindingDeleteRecord(void *lpObject) {
  delete static_cast<T *>(lpObject);
}

#endif
