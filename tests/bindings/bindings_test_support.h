// A tree on a recording window and a Lua state with the module and the test
// rows, closed before the tree goes.
#ifndef BINDINGS_TEST_SUPPORT_H
#define BINDINGS_TEST_SUPPORT_H

#include <string>

#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "tests/bindings/test_rows.h"
#include "tests/ui/ui_test_support.h"

// The image constructor's overload message.
#define K_NEW_IMAGE_GRAPHIC "KUIElement *,float,float,char const *,char const *,char const *"
#define K_NEW_IMAGE_SEQUENCE "KUIElement *,float,float,char const *,char const *,long,char const *"
constexpr const char kNewImageMessage[] =
    "Wrong arguments for overloaded function 'new_KUIImage'\n  Possible C/C++ prototypes are:\n"
    "    KUIImage(KUIElement *)\n"
    "    KUIImage(" K_NEW_IMAGE_GRAPHIC ",long,bool)\n"
    "    KUIImage(" K_NEW_IMAGE_GRAPHIC ",long)\n"
    "    KUIImage(" K_NEW_IMAGE_GRAPHIC ")\n"
    "    KUIImage(" K_NEW_IMAGE_SEQUENCE ",double,bool,bool,bool)\n"
    "    KUIImage(" K_NEW_IMAGE_SEQUENCE ",double,bool,bool)\n"
    "    KUIImage(" K_NEW_IMAGE_SEQUENCE ",double,bool)\n"
    "    KUIImage(" K_NEW_IMAGE_SEQUENCE ",double)\n"
    "    KUIImage(" K_NEW_IMAGE_SEQUENCE ")\n";

struct ScriptCase {
  const char *lpszScript;
  const char *lpszResult;  // "ok: results" or the exact error message
};

class BindingTest : public UITree {
protected:
  void SetUp() override;
  void TearDown() override;
  // Runs every case in the state and reports each mismatch with its script.
  void expectCases(std::initializer_list<ScriptCase> cases) { expectCasesIn(L, cases); }
  static void expectCasesIn(lua_State *lpState, std::initializer_list<ScriptCase> cases);
  // A global of the state holding the object, not owned; and the object a global holds.
  void setGlobal(const char *lpszName, void *lpObject, KBindingTypeIndex nType) {
    SWIG_Lua_NewPointerObj(L, lpObject, swig_types[nType], 0);
    lua_setglobal(L, lpszName);
  }
  template <class T>
  T *objectOf(const char *lpszGlobal) {
    lua_getglobal(L, lpszGlobal);
    T *lpObject = static_cast<T *>(KBindingPayload(L, -1)->ptr);
    lua_pop(L, 1);
    return lpObject;
  }

  lua_State *L = nullptr;
};

#endif
