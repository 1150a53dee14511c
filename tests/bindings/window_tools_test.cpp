// The game window's methods on a window that logs every operation with the
// values it receives, and the system tools' functions, through scripts.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "core/KMiscTools.h"
#include "core/KMiscToolsWindow.h"
#include "core/KQEL.h"
#include "lua.h"
#include "render/KWindow.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// ---- The window ----

// Every operation logs "name values": numbers as received, bools as 1 or 0,
// texts as they are or "null", pointers as "p" or "null".
class LoggingWindow : public KWindow {
public:
  LoggingWindow() : KWindow(false, false) {}

  // Entries stand in the order the operations ran, so a test checks sequence as well as values.
  // log() is the one place that appends, and WindowTest::take() empties the list between checks.
  std::vector<std::string> calls;
  // Nothing dereferences this value. getWindowHandle() hands it out and useExistingWindow()
  // compares against it, so a test may put in any bit pattern, as HandlesAreCopies does, provided
  // it sets it before the script asks for the handle.
  K_WNDHANDLE hHandle = reinterpret_cast<K_WNDHANDLE>(uintptr_t(0x1234));
  // One third has no exact binary form and differs between float and double, so a script that
  // finds it equal to its own 1 / 3 shows that the full double came through.
  double dFrameTime = 1.0 / 3.0;
  // 0.1f widened to double is not the double 0.1. The script therefore compares the result with
  // KTest_takeFloat(0.1) and not with the plain number.
  float fScreenScale = 0.1f;

  void setFixedAspectRatio(bool b) override { log("setFixedAspectRatio %d", b); }
  void setRequirements(int32_t a, uint32_t b, int32_t c) override { log("setRequirements %d %u %d", a, b, c); }
  void enableFullscreenWindow(bool b) override { log("enableFullscreenWindow %d", b); }
  // The comma operator runs log() first and then yields the value to return. The small numbers
  // returned here and by the window size getters match the method's one-based place in kSlots,
  // with a minus sign on some to show that signs survive: getDesktopWidth is fourth and gives -4,
  // getWindowWidth is 27th and gives 27.
  int32_t getDesktopWidth() override { return log("getDesktopWidth"), -4; }
  int32_t getDesktopHeight() override { return log("getDesktopHeight"), -5; }
  int32_t getDesktopDisplayFrequency() override { return log("getDesktopDisplayFrequency"), 60; }
  bool checkWindowedMode(int32_t w, int32_t h) override { return log("checkWindowedMode %d %d", w, h), true; }
  // Logs a word instead of the number, since a handle has no portable printed form. "handle"
  // appears only when every bit equals hHandle, so a truncated or altered handle shows up as
  // "other".
  void useExistingWindow(K_WNDHANDLE h) override { log("useExistingWindow %s", h == hHandle ? "handle" : "other"); }
  void setActualWindowedSize(int32_t w, int32_t h) override { log("setActualWindowedSize %d %d", w, h); }
  // A float passed through the variable arguments becomes a double, which is what %g reads. %g
  // prints six significant digits, so the tests use values such as 0.25 or 0.5 that print in full.
  void setMipMapBias(float f) override { log("setMipMapBias %g", f); }
  bool createGameWindow(int32_t w, int32_t h, int32_t d, bool b, const char *t, int32_t n) override {
    return log("createGameWindow %d %d %d %d %s %d", w, h, d, b, text(t), n), true;
  }
  // Returns its own argument, so the script's result depends on the value that arrived and not on
  // a constant.
  bool toggleFullScreen(bool b) override { return log("toggleFullScreen %d", b), b; }
  void resizeGameWindow(int32_t w, int32_t h) override { log("resizeGameWindow %d %d", w, h); }
  void setTitle(const char *t) override { log("setTitle %s", text(t)); }
  void setGamma(float f) override { log("setGamma %g", f); }
  void setOrientation(int32_t n) override { log("setOrientation %d", n); }
  void enableMultiTouch(bool b) override { log("enableMultiTouch %d", b); }
  bool isQuit() override { return log("isQuit"), true; }
  void setQuit(bool b) override { log("setQuit %d", b); }
  void terminate() override { log("terminate"); }
  bool hasFocus() override { return log("hasFocus"), true; }
  K_WNDHANDLE getWindowHandle() override { return log("getWindowHandle"), hHandle; }
  bool getAccelerationCap() override { return log("getAccelerationCap"), false; }
  bool isWidescreenAvailable() override { return log("isWidescreenAvailable"), true; }
  void minimize() override { log("minimize"); }
  void restore() override { log("restore"); }
  int32_t getWindowWidth() override { return log("getWindowWidth"), 27; }
  int32_t getWindowHeight() override { return log("getWindowHeight"), 28; }
  int32_t getActualWindowWidth() override { return log("getActualWindowWidth"), 29; }
  int32_t getActualWindowHeight() override { return log("getActualWindowHeight"), 30; }
  int32_t getWindowDepth() override { return log("getWindowDepth"), 31; }
  int32_t getVidMem() override { return log("getVidMem"), -32; }
  // The smallest 32-bit value shows a wrong path through an unsigned or narrower type: the script
  // has to read exactly -2147483648.
  int32_t getAvailVidMem() override { return log("getAvailVidMem"), INT32_MIN; }
  // Needs nSize of at least 1 and a buffer of that many bytes, because it fills the whole range
  // before it ends the text. The binding has to guarantee this, which is what
  // TheAdapterNameNeverWritesTheScriptsString checks through the logged sizes.
  void getAdapterName(char *lpszBuffer, int32_t nSize) override {
    // Writes every byte it is given, as a careless back end might.
    memset(lpszBuffer, 'x', (size_t)nSize);
    // The terminator takes the last byte, so a size of 3 gives "xx" and a size of 1 gives an empty
    // text.
    lpszBuffer[nSize - 1] = 0;
    log("getAdapterName %d", nSize);
  }
  bool getMaxTextureSize(int32_t &w, int32_t &h) override {
    // The width is written before the height, and the order matters to a test:
    // EveryMethodReachesItsOperationWithItsValues passes the same storage for both references and
    // expects the height, 2048, to be what remains.
    w = 4096;
    h = 2048;
    return log("getMaxTextureSize"), true;
  }
  bool getRectangleTexCap() override { return log("getRectangleTexCap"), true; }
  void setRectangleTexCap(bool b) override { log("setRectangleTexCap %d", b); }
  void setMaxFrameRate(int32_t n) override { log("setMaxFrameRate %d", n); }
  void resetFrameTime() override { log("resetFrameTime"); }
  double getFrameTime() override { return log("getFrameTime"), dFrameTime; }
  void setClearColor(float r, float g, float b, float a) override { log("setClearColor %g %g %g %g", r, g, b, a); }
  void setWorldView(float x, float y, float a, float z, bool b) override { log("setWorldView %g %g %g %g %d", x, y, a, z, b); }
  void setDefaultWorldView() override { log("setDefaultWorldView"); }
  void setProjectionMatrix(KMatrix *m) override { log("setProjectionMatrix %s", pointer(m)); }
  void setWorldMatrix(KMatrix *m) override { log("setWorldMatrix %s", pointer(m)); }
  void setClipRect(bool b, float x1, float y1, float x2, float y2) override {
    log("setClipRect %d %g %g %g %g", b, x1, y1, x2, y2);
  }
  void beginStencil(bool c, bool w, float f, bool i) override { log("beginStencil %d %d %g %d", c, w, f, i); }
  void endStencil() override { log("endStencil"); }
  // The culling mode is cast to int so that its type agrees with %d. The tests see K_CULLING_CW
  // logged as 1 and K_CULLING_CCW as 2.
  void begin3d(bool c, bool w, KWindow3dCulling n, bool b) override { log("begin3d %d %d %d %d", c, w, (int)n, b); }
  void setBlitDepth(float f) override { log("setBlitDepth %g", f); }
  void set3dMatrix(int32_t n, KMatrix *m) override { log("set3dMatrix %d %s", n, pointer(m)); }
  void set3dAmbientLight(float r, float g, float b, float a) override { log("set3dAmbientLight %g %g %g %g", r, g, b, a); }
  void set3dLight(int32_t n, KWindow3dLight *l) override { log("set3dLight %d %s", n, pointer(l)); }
  void set3dMatColor(float r, float g, float b, float a) override { log("set3dMatColor %g %g %g %g", r, g, b, a); }
  void end3d() override { log("end3d"); }
  void restoreState() override { log("restoreState"); }
  void processEvents() override { log("processEvents"); }
  void flipBackBuffer(bool w, bool p) override { log("flipBackBuffer %d %d", w, p); }
  // The cast turns the function pointer into the object pointer that pointer() takes. Only whether
  // it is null gets logged; the callback is neither stored nor called.
  void setCallBack(qelWindowCallBak f) override { log("setCallBack %s", pointer((void *)f)); }
  void setQELCallBack(qelNativeCallBak f) override { log("setQELCallBack %s", pointer((void *)f)); }
  void displayMouse(bool b) override { log("displayMouse %d", b); }
  bool isDisplayingMouse() override { return log("isDisplayingMouse"), true; }
  bool canDisplayMouse() override { return log("canDisplayMouse"), false; }
  bool saveBackBuffer(const char *p, int32_t f, int32_t w, int32_t h) override {
    return log("saveBackBuffer %s %d %d %d", text(p), f, w, h), true;
  }
  void setPixelShader(KPixelShader *s) override { log("setPixelShader %s", pointer(s)); }
  // The array parameter is really a pointer, so null can arrive and is tested before any element
  // is read. A pointer that is not null must lead to four floats, as all four are logged.
  void setPixelShaderParam(int32_t n, float f[4]) override {
    if (f) log("setPixelShaderParam %d %g %g %g %g", n, f[0], f[1], f[2], f[3]);
    else log("setPixelShaderParam %d null", n);
  }
  void enumerateDisplays(qelEnumDisplayCallBack f) override { log("enumerateDisplays %s", pointer((void *)f)); }
  void setPreviewImage(KImage *i) override { log("setPreviewImage %s", pointer(i)); }
  bool isTouchscreen() override { return log("isTouchscreen"), false; }
  void simulateTouchscreen(bool b) override { log("simulateTouchscreen %d", b); }
  void forceWindowed() override { log("forceWindowed"); }
  float getScreenScale() override { return log("getScreenScale"), fScreenScale; }
  // Logs the size held in the event, which lets a test see whether the binding changed it on the
  // way. The temporary string lives until the end of the whole expression, so the pointer from
  // c_str() is still valid while log() formats it.
  void dispatchEvent(KEvent *e) override { log("dispatchEvent %s", e ? std::to_string(e->httpResponseSize).c_str() : "null"); }

private:
  // Passing a null pointer to %s is undefined, so text arguments go through here first. A script's
  // nil then reads "null" in the log, the same as a string with that content would.
  static const char *text(const char *t) { return t ? t : "null"; }
  // Addresses change from run to run, so the log keeps only whether there was one. That lets the
  // expected lists be fixed text.
  static const char *pointer(const void *p) { return p ? "p" : "null"; }
  // Formats into a fixed buffer and appends a copy to calls. vsnprintf cuts a longer line to 299
  // characters and its terminator, so an expected entry longer than that could never match. The
  // argument types must fit the format exactly, since nothing converts them here.
  void log(const char *lpszFormat, ...) {
    char szLine[300];
    va_list args;
    va_start(args, lpszFormat);
    vsnprintf(szLine, sizeof(szLine), lpszFormat, args);
    va_end(args);
    calls.push_back(szLine);
  }
};

// The position of a virtual operation in the window's table (the ABI of the
// compilers used: a virtual member pointer holds one more than its byte offset).
template <class Member>
size_t slotOf(Member member) {
  // A member pointer cannot be cast to an integer, so its first word is copied out as raw bytes.
  // With 8-byte pointers the third slot lies at offset 16 and is held as 17, and (17 - 1) / 8
  // gives index 2. The result has meaning only for virtual members.
  uintptr_t nRaw;
  memcpy(&nRaw, &member, sizeof(nRaw));
  return (nRaw - 1) / sizeof(void *);
}

// Builds the name and the slot from one token, so the two cannot drift apart. It needs a name that
// KWindow does not overload, because slotOf() could not deduce its type from several candidates.
#define K_WINDOW_SLOT(name) {#name, slotOf(&KWindow::name)}
struct Slot {
  const char *lpszName;
  size_t nSlot;
};
// The order here is what the tests rely on: entry i must be the operation i slots after the first
// one, and also row i of the binding's method table. A virtual operation added to KWindow in the
// middle needs its entry at the same place, or the slot numbers after it stop matching.
const Slot kSlots[] = {
    K_WINDOW_SLOT(setFixedAspectRatio), K_WINDOW_SLOT(setRequirements), K_WINDOW_SLOT(enableFullscreenWindow),
    K_WINDOW_SLOT(getDesktopWidth), K_WINDOW_SLOT(getDesktopHeight), K_WINDOW_SLOT(getDesktopDisplayFrequency),
    K_WINDOW_SLOT(checkWindowedMode), K_WINDOW_SLOT(useExistingWindow), K_WINDOW_SLOT(setActualWindowedSize),
    K_WINDOW_SLOT(setMipMapBias), K_WINDOW_SLOT(createGameWindow), K_WINDOW_SLOT(toggleFullScreen),
    K_WINDOW_SLOT(resizeGameWindow), K_WINDOW_SLOT(setTitle), K_WINDOW_SLOT(setGamma), K_WINDOW_SLOT(setOrientation),
    K_WINDOW_SLOT(enableMultiTouch), K_WINDOW_SLOT(isQuit), K_WINDOW_SLOT(setQuit), K_WINDOW_SLOT(terminate),
    K_WINDOW_SLOT(hasFocus), K_WINDOW_SLOT(getWindowHandle), K_WINDOW_SLOT(getAccelerationCap),
    K_WINDOW_SLOT(isWidescreenAvailable), K_WINDOW_SLOT(minimize), K_WINDOW_SLOT(restore), K_WINDOW_SLOT(getWindowWidth),
    K_WINDOW_SLOT(getWindowHeight), K_WINDOW_SLOT(getActualWindowWidth), K_WINDOW_SLOT(getActualWindowHeight),
    K_WINDOW_SLOT(getWindowDepth), K_WINDOW_SLOT(getVidMem), K_WINDOW_SLOT(getAvailVidMem), K_WINDOW_SLOT(getAdapterName),
    K_WINDOW_SLOT(getMaxTextureSize), K_WINDOW_SLOT(getRectangleTexCap), K_WINDOW_SLOT(setRectangleTexCap),
    K_WINDOW_SLOT(setMaxFrameRate), K_WINDOW_SLOT(resetFrameTime), K_WINDOW_SLOT(getFrameTime), K_WINDOW_SLOT(setClearColor),
    K_WINDOW_SLOT(setWorldView), K_WINDOW_SLOT(setDefaultWorldView), K_WINDOW_SLOT(setProjectionMatrix),
    K_WINDOW_SLOT(setWorldMatrix), K_WINDOW_SLOT(setClipRect), K_WINDOW_SLOT(beginStencil), K_WINDOW_SLOT(endStencil),
    K_WINDOW_SLOT(begin3d), K_WINDOW_SLOT(setBlitDepth), K_WINDOW_SLOT(set3dMatrix), K_WINDOW_SLOT(set3dAmbientLight),
    K_WINDOW_SLOT(set3dLight), K_WINDOW_SLOT(set3dMatColor), K_WINDOW_SLOT(end3d), K_WINDOW_SLOT(restoreState),
    K_WINDOW_SLOT(processEvents), K_WINDOW_SLOT(flipBackBuffer), K_WINDOW_SLOT(setCallBack), K_WINDOW_SLOT(setQELCallBack),
    K_WINDOW_SLOT(displayMouse), K_WINDOW_SLOT(isDisplayingMouse), K_WINDOW_SLOT(canDisplayMouse),
    K_WINDOW_SLOT(saveBackBuffer), K_WINDOW_SLOT(setPixelShader), K_WINDOW_SLOT(setPixelShaderParam),
    K_WINDOW_SLOT(enumerateDisplays), K_WINDOW_SLOT(setPreviewImage), K_WINDOW_SLOT(isTouchscreen),
    K_WINDOW_SLOT(simulateTouchscreen), K_WINDOW_SLOT(forceWindowed), K_WINDOW_SLOT(getScreenScale),
    K_WINDOW_SLOT(dispatchEvent),
};

// Gives every test a fresh LoggingWindow, reachable from scripts as the global w. Scripts call
// methods on w, the binding converts the values, and the test reads what came out the other side
// through take().
class WindowTest : public BindingTest {
protected:
  void SetUp() override {
    // The base set-up has to come first, because the lines after it already use the Lua state L.
    BindingTest::SetUp();
    // The last argument, 0, leaves ownership with C++. The window is a member of the fixture, so
    // Lua's collector must never delete it.
    SWIG_Lua_NewPointerObj(L, &logged, swig_types[kType_p_KWindow], 0);
    lua_setglobal(L, "w");
  }
  // The calls the window logged since the last take.
  std::vector<std::string> take() {
    // Swapping with an empty vector hands over the log and clears it in one step, so the next
    // take() shows only calls made after this one.
    std::vector<std::string> taken;
    taken.swap(logged.calls);
    return taken;
  }
  // Sets a global to a value of nSize bytes living in its userdata.
  void setPacked(const char *lpszName, const void *lpData, size_t nSize, KBindingTypeIndex eType) {
    // The size is part of the value, not just a detail of the copy: the binding refuses a packed
    // object that is too small for what a method reads or writes, even when its type name is
    // right. Other tests use this with short values on purpose.
    SWIG_Lua_NewPackedObj(L, lpData, nSize, swig_types[eType]);
    lua_setglobal(L, lpszName);
  }

  LoggingWindow logged;
};

// The method table follows the window's operations one for one: the names in
// slot order are the rows in table order, and the slots are consecutive.
TEST_F(WindowTest, TheMethodsAreTheOperationsInSlotOrder) {
  const KBindingRow *lpMethods = swig_types[kType_p_KWindow]->clientdata->methods;
  size_t nRows = 0;
  while (lpMethods[nRows].nKind != kRowEnd) nRows++;
  // This must be an assertion that stops the test, because the loop below reads kSlots at every
  // row index and would run past its end if the table had more rows.
  ASSERT_EQ(nRows, sizeof(kSlots) / sizeof(kSlots[0]));
  for (size_t i = 0; i < nRows; i++) {
    // The number added to a failure is the one-based row, as + binds tighter than <<.
    EXPECT_STREQ(KBindingNamedRow(lpMethods[i]).lpszName, kSlots[i].lpszName) << i + 1;
    // Slots are compared relative to the first entry, so virtual members that KWindow may declare
    // ahead of setFixedAspectRatio do not matter. A gap or a swap after it does.
    EXPECT_EQ(kSlots[i].nSlot, kSlots[0].nSlot + i) << kSlots[i].lpszName;
  }
  // The class has no entry in the module, so scripts cannot construct a window and only receive
  // one. The count of 73 equals the number of rows, which also shows that no two rows share a
  // name, since a repeated key would collapse in the Lua table.
  expectCases({
      {"return engine.KWindow, swig_type(w)", "ok: nil, KWindow *"},
      {"local n = 0 for _ in pairs(getmetatable(w)['.fn']) do n = n + 1 end return n", "ok: 73"},
  });
}

// Each method in table order, with values that show each conversion, and
// what the window received.
TEST_F(WindowTest, EveryMethodReachesItsOperationWithItsValues) {
  KMatrix matrix;
  // The matrix lives on this function's stack and is lent to Lua with ownership 0. Its contents
  // are never read; only its address travels to the window.
  SWIG_Lua_NewPointerObj(L, &matrix, swig_types[kType_p_KMatrix], 0);
  lua_setglobal(L, "matrix");
  const float fColor[4] = {0.5f, 1, 2, 4};
  setPacked("color", fColor, sizeof(fColor), kType_p_float);
  // The binding's "long" is a 32-bit integer here, so the storage is int32_t. One value serves as
  // both the width and the height argument of getMaxTextureSize.
  const int32_t nSizes[2] = {0, 0};
  setPacked("longs", nSizes, sizeof(nSizes), kType_p_long);
  // add() gathers results as text in r, and the extra parentheses around select() keep one value
  // of those it returns. Fractions are cut towards zero (1.9 to 1, 640.5 to 640), the string '480'
  // counts as a number, and 2^40 is held to 2147483647 for a signed parameter. The two fractional
  // results are compared inside Lua, because tostring could round away the very difference being
  // tested.
  std::string chunk =
      "local r = {} local function add(...) for i = 1, select('#', ...) do r[#r + 1] = tostring((select(i, ...))) end end "
      "w:setFixedAspectRatio(true) w:setRequirements(1.9, 2.9, -3) w:enableFullscreenWindow(false) "
      "add(w:getDesktopWidth(), w:getDesktopHeight(), w:getDesktopDisplayFrequency(), w:checkWindowedMode(640.5, '480')) "
      "w:useExistingWindow(w:getWindowHandle()) w:setActualWindowedSize(-1, 2^40) w:setMipMapBias(0.25) "
      "add(w:createGameWindow(800, 600, 32, false, 'T', 9), w:toggleFullScreen(true)) w:resizeGameWindow(1, 2) "
      "w:setTitle(nil) w:setGamma(0.5) w:setOrientation(3) w:enableMultiTouch(true) add(w:isQuit()) w:setQuit(false) "
      "w:terminate() add(w:hasFocus(), swig_type(w:getWindowHandle()), w:getAccelerationCap(), w:isWidescreenAvailable()) "
      "w:minimize() w:restore() add(w:getWindowWidth(), w:getWindowHeight(), w:getActualWindowWidth(), "
      "w:getActualWindowHeight(), w:getWindowDepth(), w:getVidMem(), w:getAvailVidMem()) w:getAdapterName('name', 16) "
      "add(w:getMaxTextureSize(longs, longs), w:getRectangleTexCap()) w:setRectangleTexCap(false) w:setMaxFrameRate(60) "
      "w:resetFrameTime() add(w:getFrameTime() == 1 / 3) w:setClearColor(1, 0, 0, 1) w:setWorldView(1, 2, 3, 4, true) "
      "w:setDefaultWorldView() w:setProjectionMatrix(matrix) w:setWorldMatrix(nil) w:setClipRect(true, 1, 2, 3, 4) "
      "w:beginStencil(true, false, 0.5, true) w:endStencil() w:begin3d(true, false, K_CULLING_CCW, true) "
      "w:setBlitDepth(0.75) w:set3dMatrix(2, matrix) w:set3dAmbientLight(0, 0.5, 1, 1) w:set3dLight(7, KWindow3dLight()) "
      "w:set3dMatColor(1, 1, 1, 0) w:end3d() w:restoreState() w:processEvents() w:flipBackBuffer(false, false) "
      "w:setCallBack(nil) w:setQELCallBack(nil) w:displayMouse(true) add(w:isDisplayingMouse(), w:canDisplayMouse()) "
      "add(w:saveBackBuffer('shot.png', 1, 2, 3)) w:setPixelShader(nil) w:setPixelShaderParam(2, color) "
      "w:enumerateDisplays(nil) w:setPreviewImage(nil) add(w:isTouchscreen()) w:simulateTouchscreen(true) "
      "w:forceWindowed() add(w:getScreenScale() == KTest_takeFloat(0.1)) w:dispatchEvent(KEvent()) "
      "return table.concat(r, ' ')";
  // Results appear in the order the chunk added them. The type name K_WNDHANDLE * stands where
  // swig_type() was applied to the handle, as its printed address would differ between runs.
  EXPECT_EQ(runLua(L, chunk.c_str()),
            "ok: -4 -5 60 true true true true true K_WNDHANDLE * false true 27 28 29 30 31 -32 -2147483648 true true true "
            "true false true false true");
  // getWindowHandle is listed twice: the chunk calls it once to feed useExistingWindow, where the
  // argument is evaluated before the call and so logged before it, and once more for swig_type().
  // The other operations are called once each.
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "setFixedAspectRatio 1",
                        "setRequirements 1 2 -3",
                        "enableFullscreenWindow 0",
                        "getDesktopWidth",
                        "getDesktopHeight",
                        "getDesktopDisplayFrequency",
                        "checkWindowedMode 640 480",
                        "getWindowHandle",
                        "useExistingWindow handle",
                        "setActualWindowedSize -1 2147483647",
                        "setMipMapBias 0.25",
                        "createGameWindow 800 600 32 0 T 9",
                        "toggleFullScreen 1",
                        "resizeGameWindow 1 2",
                        "setTitle null",
                        "setGamma 0.5",
                        "setOrientation 3",
                        "enableMultiTouch 1",
                        "isQuit",
                        "setQuit 0",
                        "terminate",
                        "hasFocus",
                        "getWindowHandle",
                        "getAccelerationCap",
                        "isWidescreenAvailable",
                        "minimize",
                        "restore",
                        "getWindowWidth",
                        "getWindowHeight",
                        "getActualWindowWidth",
                        "getActualWindowHeight",
                        "getWindowDepth",
                        "getVidMem",
                        "getAvailVidMem",
                        "getAdapterName 16",
                        "getMaxTextureSize",
                        "getRectangleTexCap",
                        "setRectangleTexCap 0",
                        "setMaxFrameRate 60",
                        "resetFrameTime",
                        "getFrameTime",
                        "setClearColor 1 0 0 1",
                        "setWorldView 1 2 3 4 1",
                        "setDefaultWorldView",
                        "setProjectionMatrix p",
                        "setWorldMatrix null",
                        "setClipRect 1 1 2 3 4",
                        "beginStencil 1 0 0.5 1",
                        "endStencil",
                        "begin3d 1 0 2 1",
                        "setBlitDepth 0.75",
                        "set3dMatrix 2 p",
                        "set3dAmbientLight 0 0.5 1 1",
                        "set3dLight 7 p",
                        "set3dMatColor 1 1 1 0",
                        "end3d",
                        "restoreState",
                        "processEvents",
                        "flipBackBuffer 0 0",
                        "setCallBack null",
                        "setQELCallBack null",
                        "displayMouse 1",
                        "isDisplayingMouse",
                        "canDisplayMouse",
                        "saveBackBuffer shot.png 1 2 3",
                        "setPixelShader null",
                        "setPixelShaderParam 2 0.5 1 2 4",
                        "enumerateDisplays null",
                        "setPreviewImage null",
                        "isTouchscreen",
                        "simulateTouchscreen 1",
                        "forceWindowed",
                        "getScreenScale",
                        "dispatchEvent 0",
                    }));
  // Both references were written through the one value: 4096, then 2048 over it.
  lua_getglobal(L, "longs");
  // The payload points into the userdata itself, so it is read while the value is still on the
  // stack and popped afterwards.
  EXPECT_EQ(*static_cast<int32_t *>(KBindingPayload(L, -1)->ptr), 2048);
  lua_pop(L, 1);
}

// The text a script sees when no form of an overloaded method fits its arguments. It lists the
// forms from longest to shortest and ends with a line break, and the comparison covers all of it,
// so a change to the list of forms or to the spelling of a type must be repeated here.
const char kCreateText[] =
    "Wrong arguments for overloaded function 'KWindow_createGameWindow'\n  Possible C/C++ prototypes are:\n"
    "    createGameWindow(KWindow *,long,long,long,bool,char const *,long)\n"
    "    createGameWindow(KWindow *,long,long,long,bool,char const *)\n    createGameWindow(KWindow *,long,long,long,bool)\n";
const char kSaveText[] =
    "Wrong arguments for overloaded function 'KWindow_saveBackBuffer'\n  Possible C/C++ prototypes are:\n"
    "    saveBackBuffer(KWindow *,char const *,long,long,long)\n    saveBackBuffer(KWindow *,char const *,long,long)\n"
    "    saveBackBuffer(KWindow *,char const *,long)\n    saveBackBuffer(KWindow *,char const *)\n";
const char kFlipText[] =
    "Wrong arguments for overloaded function 'KWindow_flipBackBuffer'\n  Possible C/C++ prototypes are:\n"
    "    flipBackBuffer(KWindow *,bool,bool)\n    flipBackBuffer(KWindow *,bool)\n    flipBackBuffer(KWindow *)\n";
// Only the final flag of begin3d may be left out, so there are two forms; the culling mode is
// required and has no default.
const char kBegin3dText[] =
    "Wrong arguments for overloaded function 'KWindow_begin3d'\n  Possible C/C++ prototypes are:\n"
    "    begin3d(KWindow *,bool,bool,KWindow3dCulling,bool)\n    begin3d(KWindow *,bool,bool,KWindow3dCulling)\n";

TEST_F(WindowTest, DispatchersSupplyTheMissingValues) {
  // Leaving an argument out is not the same as passing nil. Without a title the dispatcher
  // supplies its default text, while an explicit nil counts as given and reaches the window as
  // null.
  expectCases({
      {"return w:createGameWindow(768, 1024, 32, true)", "ok: true"},
      {"return w:createGameWindow(768, 1024, 32, true, nil)", "ok: true"},
      {"return w:createGameWindow(768, 1024, 32, true, 'Named', 5)", "ok: true"},
      {"w:flipBackBuffer() w:flipBackBuffer(false) w:flipBackBuffer(false, false)", "ok"},
      {"return w:saveBackBuffer('a.bmp'), w:saveBackBuffer('b', 2), w:saveBackBuffer('c', 2, 3), w:saveBackBuffer('d', 2, 3, 4)",
       "ok: true, true, true, true"},
      {"w:begin3d(true, true, engine.K_CULLING_CW) w:begin3d(false, false, 2.9, true)", "ok"},
  });
  // These entries show the values filled in: 0 for the number after the window title and for each
  // missing number of saveBackBuffer, true for each missing flag of flipBackBuffer, and false for
  // the last flag of begin3d. In the last call 2.9 is cut to 2 for the culling mode.
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "createGameWindow 768 1024 32 1 Vaxel game 0",
                        "createGameWindow 768 1024 32 1 null 0",
                        "createGameWindow 768 1024 32 1 Named 5",
                        "flipBackBuffer 1 1",
                        "flipBackBuffer 0 1",
                        "flipBackBuffer 0 0",
                        "saveBackBuffer a.bmp 0 0 0",
                        "saveBackBuffer b 2 0 0",
                        "saveBackBuffer c 2 3 0",
                        "saveBackBuffer d 2 3 4",
                        "begin3d 1 1 1 0",
                        "begin3d 0 0 2 1",
                    }));
  // Covers too few arguments, too many and wrong types. The number 1 is not accepted as a bool,
  // although Lua would treat it as true. A nil window is reported differently: it gets the message
  // of a single form about argument 1 and not the list of prototypes.
  expectCases({
      {"w:createGameWindow(768, 1024, 32, 1)", kCreateText},
      {"w:createGameWindow(768, 1024, 32)", kCreateText},
      {"w:createGameWindow(768, 1024, 32, true, 'T', 0, 0)", kCreateText},
      {"w.createGameWindow(nil, 768, 1024, 32, true)", "Error in createGameWindow (arg 1), expected 'KWindow *' got 'nil'"},
      {"w:saveBackBuffer('a', 1, 2, 3, 4)", kSaveText},
      {"w:saveBackBuffer()", kSaveText},
      {"w:saveBackBuffer({})", kSaveText},
      {"w:flipBackBuffer(1)", kFlipText},
      {"w:flipBackBuffer(true, true, true)", kFlipText},
      {"w:begin3d(true, true)", kBegin3dText},
      {"w:begin3d(true, true, 'x')", kBegin3dText},
  });
  // An empty log shows that refusal comes before the window is touched, so no call is half carried
  // out.
  EXPECT_TRUE(take().empty());
}

TEST_F(WindowTest, ArgumentsTheWindowCannotTakeAreRefused) {
  // A light userdata is a bare address without a type, so the binding has nothing to check it
  // against and refuses it where a handle or a callback is expected. The target is static, which
  // keeps the address valid for the whole test.
  static int nTarget;
  lua_pushlightuserdata(L, &nTarget);
  lua_setglobal(L, "light");
  // Labelled as a long but only two bytes large. getMaxTextureSize would write four bytes through
  // it, so it is refused, and the message names the same type on both sides because the size is
  // what differs.
  const int16_t nShort = 1;
  setPacked("shortLong", &nShort, sizeof(nShort), kType_p_long);
  // Two floats are 8 bytes, while setPixelShaderParam reads four floats, or 16 bytes. The label
  // alone would let this through.
  const float fTwo[2] = {1, 2};
  setPacked("twoFloats", fTwo, sizeof(fTwo), kType_p_float);
  // For an unsigned parameter a negative number is an error, while one that is too large is held
  // to the maximum: 2^40 becomes 4294967295. Argument counts include the window itself, so
  // w:isQuit(1) counts as two. Lua functions are no native callbacks and are refused for all three
  // callback setters, whereas nil is a valid argument for setPixelShaderParam.
  expectCases({
      {"w:setRequirements(1, -1, 0)", "number must not be negative"},
      {"w:setRequirements(1, 2^40, 0)", "ok"},
      {"return w:isQuit(1)", "Error in isQuit expected 1..1 args, got 2"},
      {"w:setFixedAspectRatio(1)", "Error in setFixedAspectRatio (arg 2), expected 'bool' got 'number'"},
      {"w.setFixedAspectRatio(KDisplay(), true)",
       "Error in KWindow_setFixedAspectRatio (arg 1), expected 'KWindow *' got 'KDisplay *'"},
      {"w:useExistingWindow(nil)", "Error in useExistingWindow (arg 2), expected 'K_WNDHANDLE' got 'nil'"},
      {"w:useExistingWindow(light)",
       "Error in KWindow_useExistingWindow (arg 2), expected 'K_WNDHANDLE *' got 'userdata (unknown type)'"},
      {"w:getMaxTextureSize(nil, nil)", "Error in getMaxTextureSize (arg 2), expected 'long &' got 'nil'"},
      {"w:getMaxTextureSize(shortLong, shortLong)", "Error in KWindow_getMaxTextureSize (arg 2), expected 'long *' got 'long *'"},
      {"w:setPixelShaderParam(0, twoFloats)", "Error in KWindow_setPixelShaderParam (arg 3), expected 'float *' got 'float *'"},
      {"w:setPixelShaderParam(0, KWindow3dLight().fColor) w:setPixelShaderParam(1, nil)", "ok"},
      {"w:setCallBack(print)", "Error in setCallBack (arg 2), expected 'qelWindowCallBak' got 'function'"},
      {"w:setQELCallBack(print)", "Error in setQELCallBack (arg 2), expected 'qelNativeCallBak' got 'function'"},
      {"w:enumerateDisplays(function() end)", "Error in enumerateDisplays (arg 2), expected 'qelEnumDisplayCallBack' got 'function'"},
      {"w:setCallBack(light)",
       "Error in KWindow_setCallBack (arg 2), expected 'qelWindowCallBak|bool (*)(HWND,UINT,WPARAM,LPARAM)' got "
       "'userdata (unknown type)'"},
      {"w:setProjectionMatrix(KDisplay())", "Error in KWindow_setProjectionMatrix (arg 2), expected 'KMatrix *' got 'KDisplay *'"},
  });
  // Three calls were accepted, and they are all that the window saw. The zeros are the colour of a
  // newly made KWindow3dLight, whose four floats satisfy the size check.
  EXPECT_EQ(take(), (std::vector<std::string>{"setRequirements 1 4294967295 0", "setPixelShaderParam 0 0 0 0 0",
                                              "setPixelShaderParam 1 null"}));
}

// Each call gives a handle of its own, holding the whole pointer-sized value.
TEST_F(WindowTest, HandlesAreCopies) {
  // Subtracting 7 from all ones leaves every high bit set. A path through a 32-bit integer or a
  // Lua number would lose some of them, since a double holds 53 significant bits.
  logged.hHandle = reinterpret_cast<K_WNDHANDLE>(~uintptr_t(0) - 7);
  // The two handles hold equal values, yet both comparisons give false: they look at the objects
  // and not at the handle stored inside.
  expectCases({{"a = w:getWindowHandle() b = w:getWindowHandle() return a == b, swig_equals(a, b), swig_type(a)",
                "ok: false, false, K_WNDHANDLE *"},
               {"w:useExistingWindow(a)", "ok"}});
  lua_getglobal(L, "a");
  EXPECT_EQ(*static_cast<K_WNDHANDLE *>(KBindingPayload(L, -1)->ptr), logged.hHandle);
  lua_pop(L, 1);
  // The two getWindowHandle entries come before this one, so only the last is compared. It reads
  // "handle" because the value read back from the script equals the altered hHandle.
  EXPECT_EQ(take().back(), "useExistingWindow handle");
}

// The adapter's name is written into the binding's own buffer: never into the
// script's string, never with a size below 1, never beyond the buffer.
TEST_F(WindowTest, TheAdapterNameNeverWritesTheScriptsString) {
  // Sizes 0 and -5 make no call to the window at all, 1 passes as it is, and 2^31 is held to 1024.
  // The script's string is returned in the same statement as a last call with size 3, so a write
  // into its memory would show as changed text. The method itself returns nothing, hence the
  // single result.
  expectCases({{"local b = 'name' w:getAdapterName(b, 0) w:getAdapterName(b, -5) w:getAdapterName(b, 1) "
                "w:getAdapterName(nil, 2^31) return b, w:getAdapterName(b, 3)",
                "ok: name"}});
  EXPECT_EQ(take(), (std::vector<std::string>{"getAdapterName 1", "getAdapterName 1024", "getAdapterName 3"}));
}

// A script's event record whose size goes beyond its body reaches the
// window cut to the body.
TEST_F(WindowTest, ScriptEventsAreCutToTheirBody) {
  // Three floats make a body of 12 bytes, so the claimed size of 100 arrives as 12. Without the
  // cut, a window that reads httpResponseSize bytes would run beyond the script's vector. A nil
  // event passes through as null.
  expectCases({{"local e = KEvent() e.httpResponseData = KTest_makeVector(1, 2, 3) e.httpResponseSize = 100 "
                "w:dispatchEvent(e) w:dispatchEvent(nil)",
                "ok"}});
  EXPECT_EQ(take(), (std::vector<std::string>{"dispatchEvent 12", "dispatchEvent null"}));
}

// ---- The system tools ----

std::vector<KHttpResult> g_httpResults;

// Routes the outcome of HTTP requests into g_httpResults for as long as a test runs, so that a
// test can ask which requests failed. Tests make the tools report through a script call and then
// collect the identifiers with takeFailures().
class ToolsTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    // The table is static so that the address handed over stays valid after SetUp returns. Its
    // entries are plain function pointers, which a lambda can become only if it captures nothing;
    // that is why the results go to a variable at namespace scope and not to a member of the
    // fixture.
    static const KMiscToolsWindowHooks kHooks = {
        [] { return true; }, [] {}, [] { return false; }, [](bool) {},
        [](const KHttpResult &result) { g_httpResults.push_back(result); }};
    kSetMiscToolsWindowHooks(&kHooks);
    // The vector outlives each fixture, so results left by an earlier test are dropped here.
    g_httpResults.clear();
  }
  void TearDown() override {
    // The hooks are withdrawn before the base fixture is taken down, so the tools no longer report
    // into the test's vector afterwards.
    kSetMiscToolsWindowHooks(nullptr);
    BindingTest::TearDown();
  }
  // The identifiers of the failures reported since the last take.
  std::vector<int32_t> takeFailures() {
    // Returns the identifiers in the order they were reported and empties the vector. A result of
    // another kind fails the test, but its identifier is still listed, so the comparison that
    // follows shows which request it was.
    std::vector<int32_t> ids;
    for (const KHttpResult &result : g_httpResults) {
      EXPECT_EQ(result.nEventType, K_HTTP_FAILED);
      ids.push_back(result.nRequestId);
    }
    g_httpResults.clear();
    return ids;
  }
};

TEST_F(ToolsTest, TheFirstEntriesOfTheModuleAreTheTools) {
  const KBindingGroup *lpGroup = KBindingCommandGroups();
  // Stops the test if another group comes first, since the names below would then be cut at the
  // wrong place.
  ASSERT_STREQ(lpGroup->lpszName, "system tools");
  char szName[200];
  std::string names;
  // The eleven characters removed are "KMiscTools_". substr() throws when a name is shorter than
  // that, so each row of this group must carry the prefix. Every name is followed by a space,
  // including the last one, and the expected text ends accordingly.
  for (const KBindingRow *lpRow = lpGroup->lpRows; lpRow->nKind != kRowEnd; lpRow++)
    names += std::string(KBindingLuaName(*lpRow, szName)).substr(11) + " ";
  EXPECT_EQ(names,
            "initMiscTools initMillisecond setFileSource cleanPath makeFilePath makeFilePathInBuffer getGameFolder "
            "getUserFolder getPreferencesFolder getUserName getOSVersion getMilliseconds getSeedValue getYear getLocalTime "
            "pause launchFile launchURL doHttpGet doHttpPost doHttpDelete messageBox alertBox signalUser "
            "playBackgroundMusic setBackgroundMusicVolume stopBackgroundMusic isBackgroundMusicPlaying createDirectory "
            "fileExists removeFile renameFile removeDirectory enumerateFolder flipShort flipInt flipLong flipFloat "
            "flipDouble ");
}

TEST_F(ToolsTest, ValuesChecksAndIdentities) {
  // 40000 does not fit a signed 16-bit value and wraps: 40000 - 65536 = -25536. The other flips
  // return their input, where swapping the bytes of a 32-bit 5 would give 83886080. flipFloat
  // still passes through a float, so its result equals the rounded 0.1 and differs from the
  // double. The refused calls to pause and launchURL fail on their arguments, before anything
  // waits or opens.
  expectCases({
      {"return KMiscTools_flipShort(40000), KMiscTools_flipShort(-1), KMiscTools_flipInt(5), KMiscTools_flipLong(-7), "
       "KMiscTools_flipFloat(0.1) == KTest_takeFloat(0.1), KMiscTools_flipFloat(0.1) ~= 0.1, KMiscTools_flipDouble(0.1)",
       "ok: -25536, -1, 5, -7, true, true, 0.1"},
      {"return KMiscTools_setFileSource(true)", "ok"},
      {"KMiscTools_setFileSource(1)", "Error in KMiscTools::setFileSource (arg 1), expected 'bool' got 'number'"},
      {"KMiscTools_flipShort('x')", "Error in KMiscTools::flipShort (arg 1), expected 'short' got 'string'"},
      {"KMiscTools_getYear(1)", "Error in KMiscTools::getYear expected 0..0 args, got 1"},
      {"local n = KMiscTools_getMilliseconds() return n >= 0 and n < 2^32, n == math.floor(n)", "ok: true, true"},
      {"return KMiscTools_signalUser()", "ok"},
      {"KMiscTools_pause(1) KMiscTools_pause(1, false) KMiscTools_pause(1, true)", "ok"},
      {"KMiscTools_pause(100, 1)",
       "Wrong arguments for overloaded function 'KMiscTools_pause'\n  Possible C/C++ prototypes are:\n"
       "    pause(long,bool)\n    KMiscTools::pause(long)\n"},
      {"KMiscTools_launchURL()",
       "Wrong arguments for overloaded function 'KMiscTools_launchURL'\n  Possible C/C++ prototypes are:\n"
       "    launchURL(char const *,bool)\n    KMiscTools::launchURL(char const *)\n"},
  });
}

TEST_F(ToolsTest, LocalTimeIsANewRecordEachCall) {
  // Writing 1 into one record's year must leave the other untouched, which would fail if both
  // calls returned the same storage. The month and day ranges show that months count from 1, not
  // from 0 as in the C library's tm.
  expectCases({{"local a, b = KMiscTools_getLocalTime(), KMiscTools_getLocalTime() local y = b.nYear a.nYear = 1 "
                "return swig_type(a), swig_equals(a, b), b.nYear == y, y == KMiscTools_getYear(), "
                "a.nMonth >= 1 and a.nMonth <= 12, a.nDay >= 1 and a.nDay <= 31",
                "ok: KMiscToolsTime *, false, true, true, true, true"}});
}

// The composed path goes to a buffer of the binding's own and comes back as
// the result; the script's string is never written.
TEST_F(ToolsTest, MakeFilePathInBufferReturnsItsText) {
  // Asking the tools directly for the full path keeps the test independent of the folder it runs
  // in.
  std::string full = KMiscTools::makeFilePath("data/file.txt");
  // A size of 0 gives an empty text, and 1 leaves room for the terminator alone. 300 and 2^40 both
  // give the whole path, so a huge size neither fails nor asks for that much memory; the path has
  // to be shorter than 300 characters for this to hold. With size 2 and no buffer there is room
  // for one character, so the result is not empty and the last comparison is false.
  std::string chunk = "local b = 'buffer' local r = {} for _, n in ipairs({0, 1, 300, 2^40}) do "
                      "r[#r + 1] = '[' .. KMiscTools_makeFilePathInBuffer('data/file.txt', b, n) .. ']' end "
                      "return b, table.concat(r, ' '), KMiscTools_makeFilePathInBuffer('x', nil, 2) == ''";
  std::string expected = "ok: buffer, [] [] [" + full + "] [" + full + "], false";
  EXPECT_EQ(runLua(L, chunk.c_str()), expected);
  // cleanPath accepts nil and a text of 5000 characters without an error and returns nothing to
  // the script. The string p reads the same afterwards, so whatever it does to the path does not
  // happen in the script's own memory.
  expectCases({
      {"KMiscTools_makeFilePathInBuffer('p', 'b', -1)", "number must not be negative"},
      {"KMiscTools_makeFilePathInBuffer('p', {}, 1)",
       "Error in KMiscTools::makeFilePathInBuffer (arg 2), expected 'char *' got 'table'"},
      {"local p = 'a/b/c' KMiscTools_cleanPath(p) KMiscTools_cleanPath(nil) return p, KMiscTools_cleanPath(string.rep('/', 5000))",
       "ok: a/b/c"},
  });
}

TEST_F(ToolsTest, FilesAndFoldersNeedAName) {
  // A missing name gives false instead of an error, for either argument of renameFile.
  // enumerateFolder takes a nil callback, and its user value may be any bound object or be left
  // out, but a string or a table has no address to pass on as void *. A Lua function does not
  // count as a callback and is answered with the list of prototypes.
  expectCases({
      {"return KMiscTools_fileExists(nil), KMiscTools_createDirectory(nil), KMiscTools_removeFile(nil), "
       "KMiscTools_removeDirectory(nil), KMiscTools_renameFile(nil, 'x'), KMiscTools_renameFile('x', nil)",
       "ok: false, false, false, false, false, false"},
      {"KMiscTools_enumerateFolder('.', nil) KMiscTools_enumerateFolder('.', nil, KDisplay())", "ok"},
      {"KMiscTools_enumerateFolder('.', print)",
       "Wrong arguments for overloaded function 'KMiscTools_enumerateFolder'\n  Possible C/C++ prototypes are:\n"
       "    enumerateFolder(char const *,enumProc,void *)\n    KMiscTools::enumerateFolder(char const *,enumProc)\n"},
      {"KMiscTools_enumerateFolder('.', nil, 'user')", "Error in KMiscTools_enumerateFolder, expected a void* at argument number 3\n"},
      {"KMiscTools_enumerateFolder('.', nil, {})", "Error in KMiscTools_enumerateFolder, expected a void* at argument number 3\n"},
  });
}

// The body goes only when the bytes known at it cover the length; anything
// else fails at once with its event, before the request is made.
TEST_F(ToolsTest, APostBodyMustCoverItsLength) {
  // As a light userdata this body carries no size, so the length given for it cannot be checked.
  // Further down it is passed with a length far beyond its four bytes, which works because that
  // request has no usable address and fails before the body is sent. The address in that case must
  // stay unreadable.
  static char szHostBody[4];
  lua_pushlightuserdata(L, szHostBody);
  lua_setglobal(L, "hostBody");
  LogCapture log;
  // The vector holds three floats, 12 bytes, so a length of 13 is one too many. A KDisplay has no
  // known bytes at all, so even a length of 1 is refused, this time in the form that also names an
  // output file. Neither case needs a server, because it ends before the request is made.
  expectCases({
      {"KMiscTools_doHttpPost(1, 'http://127.0.0.1/', KTest_makeVector(1, 2, 3), 13)", "ok"},
      {"KMiscTools_doHttpPost(2, 'http://127.0.0.1/', KDisplay(), 1, 'out.bin')", "ok"},
  });
  EXPECT_EQ(takeFailures(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "HTTP: request 1 has a body of 12 known bytes, shorter than its length 13, ERROR",
                            "HTTP: request 2 has a body of 0 known bytes, shorter than its length 1, ERROR"}));
  // These reach the request, whose address cannot even be read.
  expectCases({
      {"KMiscTools_doHttpPost(3, 'no address', KTest_makeVector(1, 2, 3), 12)", "ok"},
      {"KMiscTools_doHttpPost(4, 'no address', nil, 1e9)", "ok"},
      {"KMiscTools_doHttpPost(5, 'no address', hostBody, 1e6)", "ok"},
      {"KMiscTools_doHttpPost(6, 'no address', KDisplay(), 0)", "ok"},
      {"KMiscTools_doHttpGet(7, nil) KMiscTools_doHttpDelete(8, 'x')", "ok"},
  });
  // The failures are already there when the script returns. The accepted bodies show the limits of
  // the check: 12 bytes for a length of 12, a length of 0 for an object without known bytes, and
  // any length where the size is unknown or the body is nil.
  EXPECT_EQ(takeFailures(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
  // The earlier take() removed the two messages about bodies, so a count of 0 means that none of
  // these six requests was stopped by the body check.
  EXPECT_EQ(log.count("known bytes"), 0);
  expectCases({
      {"KMiscTools_doHttpPost(9, 'u', nil, -1)", "number must not be negative"},
      // A string is no memory of the host's: the variant of that count
      // refuses it, after the other arguments' types.
      {"KMiscTools_doHttpPost(9, 'u', 'body', 4)", "Error in KMiscTools_doHttpPost, expected a void* at argument number 3\n"},
      {"KMiscTools_doHttpPost(9, 'u', 5, 4, 'out.bin')", "Error in KMiscTools_doHttpPost, expected a void* at argument number 3\n"},
      {"KMiscTools_doHttpPost(9, 'u', 'body', 'x')",
       "Wrong arguments for overloaded function 'KMiscTools_doHttpPost'\n  Possible C/C++ prototypes are:\n"
       "    doHttpPost(long,char const *,void const *,size_t,char const *)\n"
       "    KMiscTools::doHttpPost(long,char const *,void const *,size_t)\n"},
  });
  // An error in the arguments is raised in the script and is the only report: no failure event
  // follows for request 9.
  EXPECT_TRUE(takeFailures().empty());
}

// Lives at namespace scope because the clean-up callbacks are plain functions and cannot capture a
// local variable.
bool g_bCleanupRan = false;

// A script's object is its own to collect: the engine's clean-up stays with
// the end of the program.
TEST_F(ToolsTest, CollectingAScriptsObjectCleansNothingUp) {
  // Every step gets the same marker, so the test notices a clean-up whichever step it starts with.
  for (int i = 0; i < K_CLEANUP_STEPS; i++) KQEL::setCleanup((KCleanupStep)i, [] { g_bCleanupRan = true; });
  // Clearing t drops the last reference. Lua calls an object's finalizer in one full collection
  // and frees its memory in a later one, so two are run to carry the object through both. The
  // tools are functions of the module and not methods of the object, so looking up getYear on an
  // instance gives nil.
  expectCases({
      {"local t = KMiscTools() local s = swig_type(t) t = nil collectgarbage() collectgarbage() return s", "ok: KMiscTools *"},
      {"return KMiscTools(1)", "Error in KMiscTools expected 0..0 args, got 1"},
      {"return KMiscTools().getYear", "ok: nil"},
  });
  // Clears all the steps so that the marker is not called when the engine cleans up later on.
  for (int i = 0; i < K_CLEANUP_STEPS; i++) KQEL::setCleanup((KCleanupStep)i, nullptr);
  EXPECT_FALSE(g_bCleanupRan);
  // The tools must still work after a script's object has gone, so a path made from Lua is
  // compared with one made directly.
  std::string path = KMiscTools::makeFilePath("x");
  EXPECT_EQ(runLua(L, "return KMiscTools_makeFilePath('x')"), "ok: " + path);
}

// Rows that block, start programs or requests, touch files or change the
// window's life stay out of the fuzz and robustness runs, and only those.
TEST(WindowToolsFuzzSkipTest, TheRowsKeptOutOfTheFuzz) {
  // The sets must be equal, so a row missing from the skip list fails just as an extra one does,
  // and any change to that list has to be made here too. An entry is the class and the row's own
  // name, which for the tools already includes the class prefix. Being a set, the order does not
  // matter.
  EXPECT_EQ(rowsKeptOutOfFuzz({"KWindow", "KMiscTools"}),
            (std::set<std::string>{
                "KMiscTools KMiscTools_pause", "KMiscTools KMiscTools_messageBox", "KMiscTools KMiscTools_alertBox",
                "KMiscTools KMiscTools_launchFile", "KMiscTools KMiscTools_launchURL", "KMiscTools KMiscTools_doHttpGet",
                "KMiscTools KMiscTools_doHttpPost", "KMiscTools KMiscTools_doHttpDelete", "KMiscTools KMiscTools_removeFile",
                "KMiscTools KMiscTools_removeDirectory", "KMiscTools KMiscTools_renameFile",
                "KMiscTools KMiscTools_createDirectory", "KMiscTools KMiscTools_playBackgroundMusic",
                "KWindow saveBackBuffer", "KWindow terminate", "KWindow setQuit", "KWindow setCallBack",
                "KWindow setQELCallBack", "KWindow useExistingWindow", "KWindow toggleFullScreen",
                "KWindow resizeGameWindow", "KWindow createGameWindow"}));
}

}  // namespace
