#include "bindings/KBindingModule.h"

#include "bindings/KBindingElements.h"
#include "bindings/KBindingThread.h"
#include "bindings/KBindingTypes.h"

#include "lua.h"

static const KBindingExtension *g_lpExtension = nullptr;

void KBindingExtend(const KBindingExtension *lpExtension) {
  KBindingCheckThread();
  g_lpExtension = lpExtension;
  if (!lpExtension->lpClasses) return;
  // Classes join their type records before the first registration links them.
  for (swig_lua_class *const *lpClass = lpExtension->lpClasses; *lpClass; lpClass++) {
    swig_type_info *lpType = swig_type_initial[(*lpClass)->type - swig_types];
    if (!lpType->clientdata) lpType->clientdata = *lpClass;
  }
}

const KBindingExtension *KBindingExtensionOf() { return g_lpExtension; }

static void storeCommands(lua_State *L, const KBindingRow *lpRows) {
  char szName[200];
  for (const KBindingRow *lpRow = lpRows; lpRow->nKind != kRowEnd; lpRow++) {
    lua_pushstring(L, KBindingLuaName(*lpRow, szName));
    KBindingPushRow(L, lpRow);
    lua_rawset(L, -3);
  }
}

static void addVariables(lua_State *L, const KBindingRow *lpRows) {
  for (const KBindingRow *lpRow = lpRows; lpRow->nKind != kRowEnd; lpRow++) SWIG_Lua_module_add_variable(L, lpRow);
}

// Walks the bound classes in type-table order.
template <class Visit>
static void forEachClass(Visit visit) {
  for (int i = 0; i < kBindingTypeCount; i++)
    if (swig_lua_class *lpClass = swig_types[i]->clientdata) visit(lpClass);
}

extern "C" int luaopen_engine(lua_State *L) {
  KBindingCheckThread();
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  SWIG_InitializeModule(L);
  SWIG_PropagateClientData();
  if (!KBindingWatchElements()) {
    lua_pushstring(L, "engine: element deletions cannot be watched");
    lua_error(L);
  }

  lua_pushstring(L, "swig_type");
  lua_pushcfunction(L, SWIG_Lua_type);
  lua_rawset(L, -3);
  lua_pushstring(L, "swig_equals");
  lua_pushcfunction(L, SWIG_Lua_equal);
  lua_rawset(L, -3);

  SWIG_Lua_module_begin(L);
  for (const KBindingGroup *lpGroup = KBindingCommandGroups(); lpGroup->lpszName; lpGroup++)
    storeCommands(L, lpGroup->lpRows);
  if (g_lpExtension && g_lpExtension->lpCommands) storeCommands(L, g_lpExtension->lpCommands);
  addVariables(L, KBindingVariables());
  if (g_lpExtension && g_lpExtension->lpVariables) addVariables(L, g_lpExtension->lpVariables);

  // Every base is resolved before the first class registers, so a class whose
  // base comes later in the type table still gets the base's members.
  forEachClass([L](swig_lua_class *lpClass) { SWIG_Lua_init_base_class(L, lpClass); });
  forEachClass([L](swig_lua_class *lpClass) { SWIG_Lua_class_register(L, lpClass); });

  SWIG_Lua_InstallConstants(L, KBindingConstants());
  if (g_lpExtension && g_lpExtension->lpConstants) SWIG_Lua_InstallConstants(L, g_lpExtension->lpConstants);
  lua_pop(L, 2);
  // Called from Lua, the module is reached through the global engine; nothing
  // of its own is returned.
  return 1;
}
