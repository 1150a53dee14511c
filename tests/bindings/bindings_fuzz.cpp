// Bytes become calls of the module's rows (those not kept out of the fuzz):
// a row, a count around its own, and arguments from a palette of every kind
// of value a script can pass, live and cleared element wrappers included.
// Each call returns or raises one of the fixed texts.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bindings/KBindingTypes.h"
#include "lauxlib.h"
#include "lua.h"
#include "render/KPlaceholders.h"
#include "tests/bindings/test_rows.h"
#include "ui/KUIElement.h"

namespace {

const char *const kPalette[] = {
    "nil", "0/0", "1e300", "-1e300", "-1", "0", "1", "2.5", "40000", "'12'", "'abc'", "''", "true", "false",
    "{}", "print", "light", "live", "dead", "table", "packed", "io.stdout", "KTEST_SHORT_HEADS", "KTEST_POINTER",
    "plain", "KObjectHashable()", "KObjectListable()", "game", "event", "lamp", "lamp.fColor", "lamp.vPosition",
    "event.qelKey", "window", "handle", "tools", "KMiscTools_getLocalTime()", "element", "KUIElement(nil)",
    "KUIElement(live)", "matrix", "rect", "easing", "op", "KUIElement_getBoxGraphic()",
};
const int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

bool isFixedText(const char *lpszMessage) {
  return strncmp(lpszMessage, "Error in ", 9) == 0 ||
         strncmp(lpszMessage, "Wrong arguments for overloaded function '", 41) == 0 ||
         strcmp(lpszMessage, "number must not be negative") == 0;
}

// A pointer setter makes the script give its object up, even when the type
// test then fails: the object is the engine's from then on, which in this
// harness means nobody's. Those setters stay out, or every run would leak.
bool givesUpObjects(const ReachedRow &row) {
  if (!row.bSet) return false;
  for (int i = 0; i < row.lpRow->nArgs; i++)
    if (row.lpRow->args[i].nFlags & kArgDisown) return true;
  return false;
}

std::vector<ReachedRow> &fuzzRows() {
  static std::vector<ReachedRow> *lpRows = [] {
    auto *lpAll = new std::vector<ReachedRow>();
    useTestRows();
    for (const ReachedRow &row : everyRow())
      if (!(row.lpRow->nFlags & kRowNoFuzz) && !givesUpObjects(row)) lpAll->push_back(row);
    return lpAll;
  }();
  return *lpRows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *lpData, size_t nSize) {
  std::vector<ReachedRow> &rows = fuzzRows();
  lua_State *L = openTestState();
  static int target;
  lua_pushlightuserdata(L, &target);
  lua_setglobal(L, "light");
  KUIElement *lpDead = new KUIElement(nullptr);
  SWIG_Lua_NewPointerObj(L, lpDead, swig_types[kType_p_KUIElement], 0);
  lua_setglobal(L, "dead");
  delete lpDead;
  static WindowlessGame *lpGame = new WindowlessGame;
  (void)lpGame;
  static KWindowPlaceholder *lpWindow = new KWindowPlaceholder(false, false, "Fuzz: ");
  SWIG_Lua_NewPointerObj(L, lpWindow, swig_types[kType_p_KWindow], 0);
  lua_setglobal(L, "window");
  luaL_dostring(L, "live = KUIImage(nil) table = KHashTable() packed = KTest_makeVector(1, 2, 3) "
                   "plain = KObjectHashable() plain:setHashKey('abc') "
                   "game = KGame_getGame() event = KEvent() lamp = KWindow3dLight() "
                   "handle = window:getWindowHandle() tools = KMiscTools() "
                   "element = KUIElement(live) matrix = element:getMatrix() rect = element:getAbsBoundingRect()");
  static const KCounterFunction nEasing = K_COUNTER_EASEIN;
  SWIG_Lua_NewPackedObj(L, &nEasing, sizeof(nEasing), swig_types[kType_p_KCounterFunction]);
  lua_setglobal(L, "easing");
  static const eVaxelAlphaOp nOp = K_ALPHAOP_ONE;
  SWIG_Lua_NewPackedObj(L, &nOp, sizeof(nOp), swig_types[kType_p_eVaxelAlphaOp]);
  lua_setglobal(L, "op");

  size_t at = 0;
  while (at + 2 <= nSize) {
    const ReachedRow &reached = rows[lpData[at++] % rows.size()];
    const KBindingRow &row = *reached.lpRow;
    bool bAccessor = row.nKind == kRowAttribute || row.nKind == kRowVariable;
    int nCount = (bAccessor && !reached.bSet ? row.nArgs - 1 : row.nArgs) + lpData[at++] % 3 - 1;
    if (nCount < 0) nCount = 0;
    KBindingPushRow(L, row.nKind == kRowOverload ? &row : reached.lpRow, reached.bSet);
    for (int i = 0; i < nCount; i++) {
      const char *lpszValue = kPalette[at < nSize ? lpData[at++] % kPaletteSize : 0];
      luaL_dostring(L, (std::string("return ") + lpszValue).c_str());
    }
    if (lua_pcall(L, nCount, 0, 0) != 0) {
      const char *lpszMessage = lua_tostring(L, -1);
      if (!lpszMessage || !isFixedText(lpszMessage)) abort();
      lua_pop(L, 1);
    }
  }
  lua_close(L);
  return 0;
}
