#include "tests/bindings/misuse.h"

#include <string.h>

#include <set>

#include "bindings/KBindingTypes.h"
#include "lauxlib.h"
#include "lua.h"
#include "render/KPlaceholders.h"
#include "ui/KUIBounds.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

const char *const kPalette[] = {
    "nil", "0/0", "1e300", "-1e300", "-1", "0", "1", "2.5", "40000", "70000", "'12'", "'abc'", "''", "true", "false",
    "{}", "print", "light", "live", "dead", "table", "packed", "io.stdout", "KTEST_SHORT_HEADS", "KTEST_POINTER",
    "plain", "KObjectHashable()", "KObjectListable()", "game", "event", "lamp", "lamp.fColor", "lamp.vPosition",
    "event.qelKey", "window", "handle", "tools", "KMiscTools_getLocalTime()", "element", "KUIElement(nil)",
    "KUIElement(live)", "matrix", "rect", "easing", "op", "KUIElement_getBoxGraphic()", "KUISlider(live)",
    "KUIText(live)", "KUIText(nil)", "framed", "frame", "visual", "frame.fXStretch", "frame.vQuadSrcCoord",
    "frame.rcSrcCoord", "frame.vDstOffset", "select(2, framed:getFrameData(0, frame), frame.lpHitMask)",
    "select(2, framed:getFrameData(1, frame), frame.lpBounds)", "framed:getBounds()",
    "KUISlider(nil):getSliderButton()", "live:getSrcAlphaOp()", "'default'", "'anim_1.png'", "tagged", "KUIImage(live, 1, 2, 'e', nil, 3, 'abc')",
};
const int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);
// Besides the values, a call holds its function, the pool, a value's chunk
// while it runs, and the results moved to the pool.
const int kSlotsAroundValues = 24;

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

// A frame's mask for the palette: 8 x 8 bits.
const unsigned char kMask[8] = {0xff, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xff};

void setGlobal(lua_State *L, const char *lpszName, void *lpObject, KBindingTypeIndex nType, int nOwn = 0) {
  SWIG_Lua_NewPointerObj(L, lpObject, swig_types[nType], nOwn);
  lua_setglobal(L, lpszName);
}

// The palette's globals: light, dead, window, framed and the values made by script.
void setUpPalette(lua_State *L) {
  static int target;
  lua_pushlightuserdata(L, &target);
  lua_setglobal(L, "light");
  KUIElement *lpDead = new KUIElement(nullptr);
  setGlobal(L, "dead", lpDead, kType_p_KUIElement);
  delete lpDead;
  static KWindowPlaceholder *lpWindow = new KWindowPlaceholder(false, false, "Fuzz: ");
  setGlobal(L, "window", lpWindow, kType_p_KWindow);
  // An owned image whose frames hold bounds and a hit mask.
  KUIImage *lpFramed = new KUIImage(nullptr);
  lpFramed->setFrameGraphic(0, KUIElement::getBoxGraphic(), 0, 0, 8, 8, kMask, 8, 8);
  lpFramed->setFrameBounds(0, new KUIBounds);
  lpFramed->setFrameBounds(1, new KUIBounds);
  setGlobal(L, "framed", lpFramed, kType_p_KUIImage, 1);
  luaL_dostring(L, "live = KUIImage(nil) table = KHashTable() packed = KTest_makeVector(1, 2, 3) "
                   "plain = KObjectHashable() plain:setHashKey('abc') "
                   "game = KGame_getGame() event = KEvent() lamp = KWindow3dLight() "
                   "handle = window:getWindowHandle() tools = KMiscTools() "
                   "element = KUIElement(live) matrix = element:getMatrix() rect = element:getAbsBoundingRect() "
                   "visual = KUIImageVisual() tagged = KUIElement(live) tagged:addClass('KUIImage') "
                   "tagged:addClass('KUIText') tagged:addClass('KUISlider') "
                   "frame = KUIImageFrame() pool = {}");
  static const KCounterFunction nEasing = K_COUNTER_EASEIN;
  SWIG_Lua_NewPackedObj(L, &nEasing, sizeof(nEasing), swig_types[kType_p_KCounterFunction]);
  lua_setglobal(L, "easing");
  static const eVaxelAlphaOp nOp = K_ALPHAOP_ONE;
  SWIG_Lua_NewPackedObj(L, &nOp, sizeof(nOp), swig_types[kType_p_eVaxelAlphaOp]);
  lua_setglobal(L, "op");
}

// Pushes the pool of earlier results. The palette's chunk makes it last,
// and stops early where a value cannot be made (a state that closes is
// handed no element): the pool is then made here.
void pushPool(lua_State *L) {
  lua_getglobal(L, "pool");
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "pool");
}

}  // namespace

const std::vector<ReachedRow> &MisuseBench::rows() {
  static std::vector<ReachedRow> *lpRows = [] {
    auto *lpAll = new std::vector<ReachedRow>();
    useTestRows();
    for (const ReachedRow &row : everyRow())
      if (!(row.lpRow->nFlags & kRowNoFuzz) && !givesUpObjects(row)) lpAll->push_back(row);
    return lpAll;
  }();
  return *lpRows;
}

const std::vector<ReachedRow> &MisuseBench::rowsInsideAFrame() {
  static std::vector<ReachedRow> *lpRows = [] {
    static const std::set<std::string> kLifeCycle = {"main", "initialize", "cleanup", "createGameWindow", "loadGame",
                                                     "run", "unloadGame", "destroyGameWindow"};
    static const std::set<std::string> kSceneLoads = {"switchScene", "addSceneToLoadQueue"};
    auto *lpAll = new std::vector<ReachedRow>();
    // KQEL's factories hand a script a new device object to free itself: a
    // started game's renderer makes real ones, which these calls would leak.
    for (const ReachedRow &row : rows()) {
      const KBindingRow &named = KBindingNamedRow(*row.lpRow);
      bool bFactory = named.lpszClass && named.lpszName && !strcmp(named.lpszClass, "KQEL") &&
                      !strncmp(named.lpszName, "createK", 7);
      if (!bFactory) lpAll->push_back(row);
    }
    for (const ReachedRow &row : everyRow()) {
      const KBindingRow &named = KBindingNamedRow(*row.lpRow);
      if (!named.lpszName) continue;
      bool bGame = named.lpszClass && !strcmp(named.lpszClass, "KGame") && kLifeCycle.count(named.lpszName);
      bool bLoad = !named.lpszClass && kSceneLoads.count(named.lpszName);
      if ((row.lpRow->nFlags & kRowNoFuzz) && (bGame || bLoad)) lpAll->push_back(row);
    }
    return lpAll;
  }();
  return *lpRows;
}

int MisuseBench::paletteSize() { return kPaletteSize; }

MisuseBench::MisuseBench() : L(openTestState()), _bOwnState(true) { setUpPalette(L); }

MisuseBench::MisuseBench(lua_State *L, const std::vector<std::string> &extraValues)
    : L(L), _bOwnState(false), _extraValues(extraValues) {
  lua_getglobal(L, "pool");
  bool bMade = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (bMade) return;
  // The palette names the module's functions without "engine.".
  luaL_dostring(L, "if not getmetatable(_G) then setmetatable(_G, {__index = engine}) end");
  setUpPalette(L);
}

MisuseBench::~MisuseBench() {
  if (_bOwnState) lua_close(L);
}

int MisuseBench::countAround(const ReachedRow &row, int nShift) {
  const KBindingRow &named = *row.lpRow;
  bool bAccessor = named.nKind == kRowAttribute || named.nKind == kRowVariable;
  int nCount = (bAccessor && !row.bSet ? named.nArgs - 1 : named.nArgs) + nShift;
  return nCount < 0 ? 0 : nCount;
}

void MisuseBench::pushValue(int nPick) {
  // One value on the stack: the expression's, or the message it raised.
  const std::string value = nPick < kPaletteSize ? kPalette[nPick] : _extraValues[(size_t)(nPick - kPaletteSize)];
  luaL_dostring(L, ("return " + value).c_str());
}

bool MisuseBench::call(const ReachedRow &row, int nCount, const std::function<int()> &nextValue) {
  if (!lua_checkstack(L, nCount + kSlotsAroundValues)) {
    lastMessage = "no stack for the values";
    return false;
  }
  KBindingPushRow(L, row.lpRow, row.bSet);
  for (int i = 0; i < nCount; i++) pushValue(nextValue() % valueCount());
  if (lua_pcall(L, nCount, 0, 0) == 0) return true;
  const char *lpszMessage = lua_tostring(L, -1);
  lastMessage = lpszMessage ? lpszMessage : "(error object)";
  lua_pop(L, 1);
  return lpszMessage && isFixedText(lpszMessage);
}

bool MisuseBench::callReusing(const ReachedRow &row, int nCount, const std::function<int()> &nextValue) {
  // The caller may be a finalizer, whose stack holds only the few slots a C
  // function is promised.
  if (!lua_checkstack(L, nCount + kSlotsAroundValues)) {
    lastMessage = "no stack for the values";
    return false;
  }
  int nBase = lua_gettop(L);
  KBindingPushRow(L, row.lpRow, row.bSet);
  pushPool(L);
  int nPool = lua_gettop(L);
  for (int i = 0; i < nCount; i++) {
    int nPick = nextValue() % (valueCount() + poolSize);
    if (nPick < valueCount()) {
      pushValue(nPick);
    } else {
      lua_rawgeti(L, nPool, nPick - valueCount() + 1);
    }
  }
  lua_remove(L, nPool);
  if (lua_pcall(L, nCount, LUA_MULTRET, 0) != 0) {
    const char *lpszMessage = lua_tostring(L, -1);
    lastMessage = lpszMessage ? lpszMessage : "(error object)";
    lua_settop(L, nBase);
    return lpszMessage && isFixedText(lpszMessage);
  }
  pushPool(L);
  int nTable = lua_gettop(L);
  for (int nResult = nBase + 1; nResult < nTable; nResult++) {
    if (lua_isnil(L, nResult)) continue;
    lua_pushvalue(L, nResult);
    lua_rawseti(L, nTable, nextValue() % poolSize + 1);
  }
  lua_settop(L, nBase);
  return true;
}
