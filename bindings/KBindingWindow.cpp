// The game window KWindow: one method per virtual operation, in the order of
// the operations. Scripts never make a window (no constructor) and never own
// one: every window reaches them as a plain pointer.
#include <stdint.h>

#include "bindings/KBindingEvent.h"
#include "bindings/KBindingTables.h"
#include "bindings/KBindingTypes.h"
#include "render/KWindow.h"

// Lets Lua scripts drive the game window through a table of rows, each holding a name, an argument
// list, a result kind and a function that forwards to KWindow. Arguments arrive converted in c.a,
// with the window at position 0 and the script's own values from a[1] on; results go back through
// c.r. Operations with optional trailing arguments have one row per list, and the shorter rows
// supply the missing values themselves. A few calls adjust their input first: counts are
// saturated, the adapter name goes to a local buffer, and events pass through
// KBindingEventToDeliver.
#define T(name) KBindingType(kType_p_##name)

namespace {

// Fetches the window the script called the method on. The functions below use the result directly,
// without a null test, so a row must not run before its object has been checked.
KWindow *window(KBindingCall &c) { return c.object<KWindow>(); }

// Adds the class name and type to a row, so the tables below state just what differs. The function
// given as lpReach gets the KBindingCall and nothing else: the lambdas here capture nothing, and
// whatever they need has to come from the call.
constexpr KBindingRow windowMethod(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                                   KBindingReach lpReach) {
  return kMethod("KWindow", T(KWindow), lpszName, args, result, lpReach);
}

// The handle travels by value: a copy living in its own userdata, read only
// when the userdata's bytes cover a whole handle.
constexpr KBindingArg kHandle = kRecord("K_WNDHANDLE", T(K_WNDHANDLE), sizeof(K_WNDHANDLE));
constexpr KBindingResult kHandleValue = kResult(kResultValue, T(K_WNDHANDLE), sizeof(K_WNDHANDLE));
// Out-parameters, written only when the userdata's bytes cover them.
constexpr KBindingArg kLongOut = kReference("long &", T(long), sizeof(int32_t));
// Four floats: a shorter known extent is refused.
constexpr KBindingArg kFloat4 = kPointer("float [4]", T(float), 0, 4 * sizeof(float));
// An unsigned 32-bit count that refuses a negative number; larger numbers saturate.
constexpr KBindingArg kUnsignedLong = kNumber(kArgSize, "unsigned long");

// Clamps before narrowing, because a bare cast would keep just the low 32 bits: 4294967296 would
// turn into 0, while here it becomes 4294967295. Values up to 4294967295 pass unchanged. Negative
// numbers do not get this far, as kUnsignedLong refuses them, so there is no lower bound to test.
uint32_t unsignedLong(const KBindingValue &value) { return value.z > UINT32_MAX ? UINT32_MAX : (uint32_t)value.z; }

// The adapter's name goes into a buffer of the binding's own, never into the
// script's string, and is dropped: the size only bounds the work.
void getAdapterName(KBindingCall &c) {
  // The script's string is a[1] and is deliberately not read; the size in a[2] is the one argument
  // with an effect.
  int32_t nSize = c.a[2].n;
  // Zero and negative sizes end the call before the window is asked, so the size passed on below
  // is at least 1.
  if (nSize < 1) return;
  char szName[1024];
  // The size must not exceed the local buffer, since the window is told it may use that many
  // bytes: 5000 is cut to 1024, while 64 stays 64. Casting sizeof to int32_t keeps the comparison
  // signed. Whoever changes the buffer's length need not touch this line.
  if (nSize > (int32_t)sizeof(szName)) nSize = (int32_t)sizeof(szName);
  // szName is gone when the function returns and the row is declared kNoResult, so a script sees
  // no name, neither as a result nor in the string it passed.
  window(c)->getAdapterName(szName, nSize);
}

// A script's event whose response size goes beyond its known body is handed
// over cut to the body.
void dispatchEvent(KBindingCall &c) {
  // Room for a shortened event, should one be needed. It lives on this function's stack, so the
  // pointer handed to the window may refer to memory that ends with this call.
  KEvent copy;
  // The window gets whichever event KBindingEventToDeliver returns, not the script's argument
  // directly. Passing c.arg<KEvent>(1) straight on would skip the cut to the known body.
  window(c)->dispatchEvent(KBindingEventToDeliver(c.arg<KEvent>(1), &copy));
}

// ---- Dispatchers: every variant reaches the one operation ----

const KBindingRow kCreateGameWindowVariants[] = {
    windowMethod("createGameWindow", {kLong(), kLong(), kLong(), kBool()}, kResultBoolean,
                 [](KBindingCall &c) {
                   // The shortest list lacks both title and last number, so the default title and
                   // 0 stand in. The next row takes the title from a[5] and still passes 0.
                   c.r.b = window(c)->createGameWindow(c.a[1].n, c.a[2].n, c.a[3].n, c.a[4].b, _VAXEL_DEFAULT_TITLE, 0);
                 }),
    windowMethod("createGameWindow", {kLong(), kLong(), kLong(), kBool(), kText()}, kResultBoolean,
                 [](KBindingCall &c) {
                   c.r.b = window(c)->createGameWindow(c.a[1].n, c.a[2].n, c.a[3].n, c.a[4].b, c.a[5].s, 0);
                 }),
    windowMethod("createGameWindow", {kLong(), kLong(), kLong(), kBool(), kText(), kLong()}, kResultBoolean,
                 [](KBindingCall &c) {
                   // The full list, with nothing filled in: the title is a[5] and the last number
                   // a[6]. The three rows call the same operation, so a change to its parameters
                   // has to be made in each of them.
                   c.r.b = window(c)->createGameWindow(c.a[1].n, c.a[2].n, c.a[3].n, c.a[4].b, c.a[5].s, c.a[6].n);
                 }),
    kEnd};

// The shorter list passes false for the last boolean. The culling mode arrives as a plain number
// in a[3] and is cast to KWindow3dCulling without a change. Both rows are reached under the single
// name begin3d, through the kOverload entry in the method table.
const KBindingRow kBegin3dVariants[] = {
    windowMethod("begin3d", {kBool(), kBool(), kLong("KWindow3dCulling")}, kNoResult,
                 [](KBindingCall &c) { window(c)->begin3d(c.a[1].b, c.a[2].b, (KWindow3dCulling)c.a[3].n, false); }),
    windowMethod("begin3d", {kBool(), kBool(), kLong("KWindow3dCulling"), kBool()}, kNoResult,
                 [](KBindingCall &c) { window(c)->begin3d(c.a[1].b, c.a[2].b, (KWindow3dCulling)c.a[3].n, c.a[4].b); }),
    kEnd};

// Missing booleans count as true, unlike the false that begin3d fills in. A script calling
// flipBackBuffer() gets (true, true), flipBackBuffer(false) gets (false, true), and the full list
// passes both values as given.
const KBindingRow kFlipBackBufferVariants[] = {
    windowMethod("flipBackBuffer", {}, kNoResult, [](KBindingCall &c) { window(c)->flipBackBuffer(true, true); }),
    windowMethod("flipBackBuffer", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->flipBackBuffer(c.a[1].b, true); }),
    windowMethod("flipBackBuffer", {kBool(), kBool()}, kNoResult,
                 [](KBindingCall &c) { window(c)->flipBackBuffer(c.a[1].b, c.a[2].b); }),
    kEnd};

// Each missing number is passed as 0. A call with a name and 2 reaches the window as (name, 2, 0,
// 0), and one with a name, 2 and 5 as (name, 2, 5, 0). Numbers can be left out from the end only,
// because they are matched by position.
const KBindingRow kSaveBackBufferVariants[] = {
    windowMethod("saveBackBuffer", {kText()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->saveBackBuffer(c.a[1].s, 0, 0, 0); }),
    windowMethod("saveBackBuffer", {kText(), kLong()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->saveBackBuffer(c.a[1].s, c.a[2].n, 0, 0); }),
    windowMethod("saveBackBuffer", {kText(), kLong(), kLong()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->saveBackBuffer(c.a[1].s, c.a[2].n, c.a[3].n, 0); }),
    windowMethod("saveBackBuffer", {kText(), kLong(), kLong(), kLong()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->saveBackBuffer(c.a[1].s, c.a[2].n, c.a[3].n, c.a[4].n); }),
    kEnd};

const KBindingRow kWindowMethods[] = {
    windowMethod("setFixedAspectRatio", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->setFixedAspectRatio(c.a[1].b); }),
    windowMethod("setRequirements", {kLong(), kUnsignedLong, kLong()}, kNoResult,
                 [](KBindingCall &c) { window(c)->setRequirements(c.a[1].n, unsignedLong(c.a[2]), c.a[3].n); }),
    windowMethod("enableFullscreenWindow", {kBool()}, kNoResult,
                 [](KBindingCall &c) { window(c)->enableFullscreenWindow(c.a[1].b); }),
    windowMethod("getDesktopWidth", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getDesktopWidth(); }),
    windowMethod("getDesktopHeight", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getDesktopHeight(); }),
    windowMethod("getDesktopDisplayFrequency", {}, kResultNum,
                 [](KBindingCall &c) { c.r.d = window(c)->getDesktopDisplayFrequency(); }),
    windowMethod("checkWindowedMode", {kLong(), kLong()}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->checkWindowedMode(c.a[1].n, c.a[2].n); }),
    kNoFuzz(windowMethod("useExistingWindow", {kHandle}, kNoResult,
                         [](KBindingCall &c) { window(c)->useExistingWindow(*c.arg<K_WNDHANDLE>(1)); })),
    windowMethod("setActualWindowedSize", {kLong(), kLong()}, kNoResult,
                 [](KBindingCall &c) { window(c)->setActualWindowedSize(c.a[1].n, c.a[2].n); }),
    windowMethod("setMipMapBias", {kFloat()}, kNoResult, [](KBindingCall &c) { window(c)->setMipMapBias(c.a[1].f); }),
    kNoFuzz(kOverload(kCreateGameWindowVariants,
                      "Wrong arguments for overloaded function 'KWindow_createGameWindow'\n  Possible C/C++ prototypes are:\n"
                      "    createGameWindow(KWindow *,long,long,long,bool,char const *,long)\n"
                      "    createGameWindow(KWindow *,long,long,long,bool,char const *)\n"
                      "    createGameWindow(KWindow *,long,long,long,bool)\n")),
    kNoFuzz(windowMethod("toggleFullScreen", {kBool()}, kResultBoolean,
                         [](KBindingCall &c) { c.r.b = window(c)->toggleFullScreen(c.a[1].b); })),
    kNoFuzz(windowMethod("resizeGameWindow", {kLong(), kLong()}, kNoResult,
                         [](KBindingCall &c) { window(c)->resizeGameWindow(c.a[1].n, c.a[2].n); })),
    windowMethod("setTitle", {kText()}, kNoResult, [](KBindingCall &c) { window(c)->setTitle(c.a[1].s); }),
    windowMethod("setGamma", {kFloat()}, kNoResult, [](KBindingCall &c) { window(c)->setGamma(c.a[1].f); }),
    windowMethod("setOrientation", {kLong()}, kNoResult, [](KBindingCall &c) { window(c)->setOrientation(c.a[1].n); }),
    windowMethod("enableMultiTouch", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->enableMultiTouch(c.a[1].b); }),
    windowMethod("isQuit", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->isQuit(); }),
    kNoFuzz(windowMethod("setQuit", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->setQuit(c.a[1].b); })),
    kNoFuzz(windowMethod("terminate", {}, kNoResult, [](KBindingCall &c) { window(c)->terminate(); })),
    windowMethod("hasFocus", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->hasFocus(); }),
    windowMethod("getWindowHandle", {}, kHandleValue,
                 [](KBindingCall &c) { *static_cast<K_WNDHANDLE *>(c.r.p) = window(c)->getWindowHandle(); }),
    windowMethod("getAccelerationCap", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->getAccelerationCap(); }),
    windowMethod("isWidescreenAvailable", {}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->isWidescreenAvailable(); }),
    windowMethod("minimize", {}, kNoResult, [](KBindingCall &c) { window(c)->minimize(); }),
    windowMethod("restore", {}, kNoResult, [](KBindingCall &c) { window(c)->restore(); }),
    windowMethod("getWindowWidth", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getWindowWidth(); }),
    windowMethod("getWindowHeight", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getWindowHeight(); }),
    windowMethod("getActualWindowWidth", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getActualWindowWidth(); }),
    windowMethod("getActualWindowHeight", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getActualWindowHeight(); }),
    windowMethod("getWindowDepth", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getWindowDepth(); }),
    windowMethod("getVidMem", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getVidMem(); }),
    windowMethod("getAvailVidMem", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getAvailVidMem(); }),
    windowMethod("getAdapterName", {kText("char *"), kLong()}, kNoResult, getAdapterName),
    windowMethod("getMaxTextureSize", {kLongOut, kLongOut}, kResultBoolean,
                 [](KBindingCall &c) { c.r.b = window(c)->getMaxTextureSize(*c.arg<int32_t>(1), *c.arg<int32_t>(2)); }),
    windowMethod("getRectangleTexCap", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->getRectangleTexCap(); }),
    windowMethod("setRectangleTexCap", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->setRectangleTexCap(c.a[1].b); }),
    windowMethod("setMaxFrameRate", {kLong()}, kNoResult, [](KBindingCall &c) { window(c)->setMaxFrameRate(c.a[1].n); }),
    windowMethod("resetFrameTime", {}, kNoResult, [](KBindingCall &c) { window(c)->resetFrameTime(); }),
    windowMethod("getFrameTime", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getFrameTime(); }),
    windowMethod("setClearColor", {kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
                 [](KBindingCall &c) { window(c)->setClearColor(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f); }),
    windowMethod("setWorldView", {kFloat(), kFloat(), kFloat(), kFloat(), kBool()}, kNoResult,
                 [](KBindingCall &c) { window(c)->setWorldView(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].b); }),
    windowMethod("setDefaultWorldView", {}, kNoResult, [](KBindingCall &c) { window(c)->setDefaultWorldView(); }),
    windowMethod("setProjectionMatrix", {kPointer("KMatrix *", T(KMatrix))}, kNoResult,
                 [](KBindingCall &c) { window(c)->setProjectionMatrix(c.arg<KMatrix>(1)); }),
    windowMethod("setWorldMatrix", {kPointer("KMatrix *", T(KMatrix))}, kNoResult,
                 [](KBindingCall &c) { window(c)->setWorldMatrix(c.arg<KMatrix>(1)); }),
    windowMethod("setClipRect", {kBool(), kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
                 [](KBindingCall &c) { window(c)->setClipRect(c.a[1].b, c.a[2].f, c.a[3].f, c.a[4].f, c.a[5].f); }),
    windowMethod("beginStencil", {kBool(), kBool(), kFloat(), kBool()}, kNoResult,
                 [](KBindingCall &c) { window(c)->beginStencil(c.a[1].b, c.a[2].b, c.a[3].f, c.a[4].b); }),
    windowMethod("endStencil", {}, kNoResult, [](KBindingCall &c) { window(c)->endStencil(); }),
    kOverload(kBegin3dVariants, "Wrong arguments for overloaded function 'KWindow_begin3d'\n  Possible C/C++ prototypes are:\n"
                                "    begin3d(KWindow *,bool,bool,KWindow3dCulling,bool)\n"
                                "    begin3d(KWindow *,bool,bool,KWindow3dCulling)\n"),
    windowMethod("setBlitDepth", {kFloat()}, kNoResult, [](KBindingCall &c) { window(c)->setBlitDepth(c.a[1].f); }),
    windowMethod("set3dMatrix", {kLong(), kPointer("KMatrix *", T(KMatrix))}, kNoResult,
                 [](KBindingCall &c) { window(c)->set3dMatrix(c.a[1].n, c.arg<KMatrix>(2)); }),
    windowMethod("set3dAmbientLight", {kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
                 [](KBindingCall &c) { window(c)->set3dAmbientLight(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f); }),
    windowMethod("set3dLight", {kLong(), kPointer("KWindow3dLight *", T(KWindow3dLight))}, kNoResult,
                 [](KBindingCall &c) { window(c)->set3dLight(c.a[1].n, c.arg<KWindow3dLight>(2)); }),
    windowMethod("set3dMatColor", {kFloat(), kFloat(), kFloat(), kFloat()}, kNoResult,
                 [](KBindingCall &c) { window(c)->set3dMatColor(c.a[1].f, c.a[2].f, c.a[3].f, c.a[4].f); }),
    windowMethod("end3d", {}, kNoResult, [](KBindingCall &c) { window(c)->end3d(); }),
    windowMethod("restoreState", {}, kNoResult, [](KBindingCall &c) { window(c)->restoreState(); }),
    windowMethod("processEvents", {}, kNoResult, [](KBindingCall &c) { window(c)->processEvents(); }),
    kOverload(kFlipBackBufferVariants,
              "Wrong arguments for overloaded function 'KWindow_flipBackBuffer'\n  Possible C/C++ prototypes are:\n"
              "    flipBackBuffer(KWindow *,bool,bool)\n    flipBackBuffer(KWindow *,bool)\n    flipBackBuffer(KWindow *)\n"),
    // No binding makes callbacks: scripts pass nil, which removes the handler.
    kNoFuzz(windowMethod("setCallBack", {kPointer("qelWindowCallBak", T(f_HWND_UINT_WPARAM_LPARAM__bool))}, kNoResult,
                         [](KBindingCall &c) { window(c)->setCallBack(reinterpret_cast<qelWindowCallBak>(c.a[1].p)); })),
    kNoFuzz(windowMethod("setQELCallBack", {kPointer("qelNativeCallBak", T(f_p_KEvent__bool))}, kNoResult,
                         [](KBindingCall &c) { window(c)->setQELCallBack(reinterpret_cast<qelNativeCallBak>(c.a[1].p)); })),
    windowMethod("displayMouse", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->displayMouse(c.a[1].b); }),
    windowMethod("isDisplayingMouse", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->isDisplayingMouse(); }),
    windowMethod("canDisplayMouse", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->canDisplayMouse(); }),
    kNoFuzz(kOverload(kSaveBackBufferVariants,
                      "Wrong arguments for overloaded function 'KWindow_saveBackBuffer'\n  Possible C/C++ prototypes are:\n"
                      "    saveBackBuffer(KWindow *,char const *,long,long,long)\n"
                      "    saveBackBuffer(KWindow *,char const *,long,long)\n"
                      "    saveBackBuffer(KWindow *,char const *,long)\n    saveBackBuffer(KWindow *,char const *)\n")),
    windowMethod("setPixelShader", {kPointer("KPixelShader *", T(KPixelShader))}, kNoResult,
                 [](KBindingCall &c) { window(c)->setPixelShader(c.arg<KPixelShader>(1)); }),
    windowMethod("setPixelShaderParam", {kLong(), kFloat4}, kNoResult,
                 [](KBindingCall &c) { window(c)->setPixelShaderParam(c.a[1].n, c.arg<float>(2)); }),
    // A nil callback lists nothing: the window makes no call without one.
    windowMethod("enumerateDisplays", {kPointer("qelEnumDisplayCallBack", T(f_p_KDisplay__bool))}, kNoResult,
                 [](KBindingCall &c) { window(c)->enumerateDisplays(reinterpret_cast<qelEnumDisplayCallBack>(c.a[1].p)); }),
    windowMethod("setPreviewImage", {kPointer("KImage *", T(KImage))}, kNoResult,
                 [](KBindingCall &c) { window(c)->setPreviewImage(c.arg<KImage>(1)); }),
    windowMethod("isTouchscreen", {}, kResultBoolean, [](KBindingCall &c) { c.r.b = window(c)->isTouchscreen(); }),
    windowMethod("simulateTouchscreen", {kBool()}, kNoResult, [](KBindingCall &c) { window(c)->simulateTouchscreen(c.a[1].b); }),
    windowMethod("forceWindowed", {}, kNoResult, [](KBindingCall &c) { window(c)->forceWindowed(); }),
    windowMethod("getScreenScale", {}, kResultNum, [](KBindingCall &c) { c.r.d = window(c)->getScreenScale(); }),
    windowMethod("dispatchEvent", {kPointer("KEvent *", T(KEvent))}, kNoResult, dispatchEvent),
    kEnd};

}  // namespace

// The null in third place is where the slider and text classes put their constructor row.
// KBindingDeleteObject stands where those classes have KBindingDeleteElement, in line with the
// base given here, KObjectBase instead of KUIElement. The base name must keep the spelling of the
// pointer type, including the space and the star.
swig_lua_class g_classKWindow = {"KWindow", T(KWindow), nullptr, KBindingDeleteObject, kWindowMethods, nullptr, {}, {"KObjectBase *"}};
