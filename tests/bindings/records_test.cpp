// The plain records through scripts: the event record with its conversions,
// and the display, light and local-time records; a script's event injected
// through a window reaches its handler, its body size cut to what is known.
#include <string.h>

#include <string>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "render/KEvent.h"
#include "render/KWindow.h"
#include "tests/bindings/bindings_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// Scripts leave their records in globals, and the tests then read the same memory from C++. This
// shows bytes and copies that a script can't see for itself.
class RecordTest : public BindingTest {
protected:
  // The record a global holds.
  template <class T>
  T *recordOf(const char *lpszName) {
    // The cast to T is unchecked, so the caller must name the type the global really holds. The
    // pointer stays good only while something in Lua keeps the record alive, which is why the
    // tests use globals for it.
    lua_getglobal(L, lpszName);
    swig_lua_userdata *lpData = KBindingPayload(L, -1);
    lua_pop(L, 1);
    return lpData ? static_cast<T *>(lpData->ptr) : nullptr;
  }
};

// Every field has a getter and a setter, and nothing else is bound.
TEST_F(RecordTest, EachRecordAnswersItsFields) {
  // The three numbers of each record are its getters, setters and methods. KEvent has 43 fields
  // and no methods, so its group reads 43, 43, 0. Adding a field to a record changes its group.
  expectCases({
      {"local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end "
       "local function members(o) local m = getmetatable(o) return count(m['.get']), count(m['.set']), count(m['.fn']) end "
       "local a, b, c = members(KEvent()) local d, e, f = members(KDisplay()) local g, h, i = members(KWindow3dLight()) "
       "local j, k, l = members(KMiscToolsTime()) return a, b, c, d, e, f, g, h, i, j, k, l",
       "ok: 43, 43, 0, 4, 4, 0, 7, 7, 0, 6, 6, 0"},
  });
}

// ---- KEvent ----

TEST_F(RecordTest, AFreshEventIsZero) {
  // The event is kept in a global for the byte comparison below. Its zero character reads as an
  // empty string, hence the gap between two commas in the expected text.
  expectCases({
      {"fresh = KEvent() local e = fresh return e.type, e.mouseX, e.wheel, e.character, e.unicodeChar, e.accelX, "
       "e.httpResponseData, e.httpResponseSize, swig_type(e.qelKey), swig_type(e)",
       "ok: 0, 0, 0, , 0, 0, nil, 0, EKeyboardLayout *, KEvent *"},
      {"return KEvent(1)", "Error in KEvent::KEvent expected 0..0 args, got 1"},
  });
  KEvent zero;
  // memset clears the padding between the fields as well, and memcmp compares it, so a record that
  // was only set field by field could fail here.
  memset(&zero, 0, sizeof(zero));
  ASSERT_NE(recordOf<KEvent>("fresh"), nullptr);
  EXPECT_EQ(memcmp(recordOf<KEvent>("fresh"), &zero, sizeof(zero)), 0);
  // Reading the key code gives the script an object of its own, which needs a global before C++
  // can look at it.
  expectCases({{"key = fresh.qelKey", "ok"}});
  EXPECT_EQ(*recordOf<EKeyboardLayout>("key"), (EKeyboardLayout)0);
}

// A number that doesn't fit is treated by the field's type. A short wraps, so 32768 becomes -32768
// and 65536 becomes 0. A long stops at its limits, so 1e12 becomes 2147483647, and a NaN becomes
// 0. An unsigned field refuses a negative number and keeps its old value, here 7.
TEST_F(RecordTest, EventFieldsConvertByTheirTypes) {
  // A number given to the character field is turned into text first and then loses all but its
  // first character: 65 becomes "65" and is stored as '6', not as 'A'. An empty string and nil
  // both store the zero character. 0.1 comes back as the nearest float, so it no longer equals the
  // script's double.
  expectCases({
      {"local e = KEvent() e.wheel = 32768 local a = e.wheel e.wheel = 65536 return a, e.wheel", "ok: -32768, 0"},
      {"local e = KEvent() e.mouseX = 3.9 e.mouseY = -3.9 e.buttonIndex = '12' return e.mouseX, e.mouseY, e.buttonIndex",
       "ok: 3, -3, 12"},
      {"local e = KEvent() e.touchX = 1e12 e.touchY = -1e12 e.type = 0/0 return e.touchX, e.touchY, e.type",
       "ok: 2147483647, -2147483648, 0"},
      {"local e = KEvent() e.character = 'abc' local a = e.character e.character = 65 local b = e.character "
       "e.character = '' local c = e.character e.character = 'x' e.character = nil return a, b, c == '', e.character == ''",
       "ok: a, 6, true, true"},
      {"local e = KEvent() e.unicodeChar = 4294967295 e.httpResponseSize = 4294967295 return e.unicodeChar, e.httpResponseSize",
       "ok: 4294967295, 4294967295"},
      {"local e = KEvent() e.unicodeChar = 7 e.unicodeChar = -1", "number must not be negative"},
      {"local e = KEvent() e.httpResponseSize = -1", "number must not be negative"},
      {"local e = KEvent() e.unicodeChar = 7 pcall(function() e.unicodeChar = -1 end) return e.unicodeChar", "ok: 7"},
      {"local e = KEvent() e.accelX = 0.1 e.zoomFactor = 2.5 return e.accelX == 0.1, string.format('%.17g', e.accelX), e.zoomFactor",
       "ok: false, 0.10000000149011612, 2.5"},
      {"local e = KEvent() e.mouseX = 'x'", "Error in mouseX (arg 2), expected 'long' got 'string'"},
      {"local e = KEvent() e.wheel = {}", "Error in wheel (arg 2), expected 'short' got 'table'"},
      {"local e = KEvent() e.character = {}", "Error in character (arg 2), expected 'char' got 'table'"},
      {"local e = KEvent() e.unicodeChar = true", "Error in unicodeChar (arg 2), expected 'unsigned long' got 'boolean'"},
      {"local e = KEvent() e.flingAngle = 'x'", "Error in flingAngle (arg 2), expected 'float' got 'string'"},
      {"local e = KEvent() e.httpResponseData = 5", "Error in httpResponseData (arg 2), expected 'void const *' got 'number'"},
      {"local e = KEvent() e.httpResponseSize = 'x'", "Error in httpResponseSize (arg 2), expected 'size_t' got 'string'"},
      {"local e = KEvent() local d = KDisplay() e.httpResponseData = d return swig_equals(e.httpResponseData, d), "
       "swig_type(e.httpResponseData)",
       "ok: true, void *"},
      {"return KEvent().type(1)", "[string \"return KEvent().type(1)\"]:1: attempt to call field 'type' (a number value)"},
      {"local get = getmetatable(KEvent())['.get'].mouseX return get(nil)",
       "Error in mouseX (arg 1), expected 'KEvent *' got 'nil'"},
      {"local set = getmetatable(KEvent())['.set'].mouseX set(nil, 3) return set(KDisplay(), 3)",
       "Error in KEvent_mouseX_set (arg 1), expected 'KEvent *' got 'KDisplay *'"},
  });
}

// Each read of qelKey packs the value into a new object. Two reads therefore differ, even under
// swig_equals, although they hold the same code.
TEST_F(RecordTest, KeyCodesTravelAsCopies) {
  // The key code is packed from C++ because the setter refuses plain numbers.
  EKeyboardLayout eKey = (EKeyboardLayout)42;
  SWIG_Lua_NewPackedObj(L, &eKey, sizeof(eKey), swig_types[kType_p_EKeyboardLayout]);
  lua_setglobal(L, "key42");
  expectCases({
      {"local e = KEvent() e.qelKey = key42 local a, b = e.qelKey, e.qelKey "
       "copy = KEvent() copy.qelKey = a return a == b, swig_equals(a, b)",
       "ok: false, false"},
      {"local e = KEvent() e.qelKey = nil", "Error in qelKey (arg 2), expected 'EKeyboardLayout' got 'nil'"},
      {"local e = KEvent() e.qelKey = 5", "Error in qelKey (arg 2), expected 'EKeyboardLayout' got 'number'"},
      {"local e = KEvent() e.qelKey = KDisplay()",
       "Error in KEvent_qelKey_set (arg 2), expected 'EKeyboardLayout *' got 'KDisplay *'"},
  });
  // The 42 went from key42 into one event, out through a read and into a second event, so it
  // survived both the getter and the setter.
  EXPECT_EQ(recordOf<KEvent>("copy")->qelKey, eKey);
}

// What the window's event handler received.
std::vector<KEvent> g_delivered;
bool recordDelivery(KEvent *lpEvent) {
  // The event is copied because the test looks at it after the script has ended. The copy holds
  // only the address of the body, which may be gone by then, so the checks read sizes and never
  // the bytes.
  g_delivered.push_back(*lpEvent);
  return true;
}

TEST_F(RecordTest, ScriptEventsReachTheHandlerWithBodiesTheyHave) {
  // The body is four bytes long while the script claims a hundred. Light userdata carries no size,
  // so nothing can correct the claim, and the handler must not read that far.
  static char lightBody[4];
  lua_pushlightuserdata(L, lightBody);
  lua_setglobal(L, "lightBody");
  SWIG_Lua_NewPointerObj(L, window, swig_types[kType_p_KWindow], 0);
  lua_setglobal(L, "w");
  window->setQELCallBack(recordDelivery);
  // The list is shared at file level, so it starts empty here to make the indices below match the
  // order of dispatch.
  g_delivered.clear();
  LogCapture log;
  expectCases({
      {"click = KEvent() click.type = K_EVENT_MOUSEDOWN click.buttonIndex = K_LBUTTON click.mouseX = 120 click.mouseY = 80 "
       "w:dispatchEvent(click)",
       "ok"},
      // Twelve bytes known, a hundred claimed: the handler gets twelve, the record keeps its hundred.
      {"local e = KEvent() e.type = K_EVENT_HTTP_REQUEST e.httpResponseData = KTest_makeVector(1, 2, 3) "
       "e.httpResponseSize = 100 w:dispatchEvent(e) return e.httpResponseSize",
       "ok: 100"},
      {"local e = KEvent() e.httpResponseData = KTest_makeVector(1, 2, 3) e.httpResponseSize = 12 w:dispatchEvent(e)", "ok"},
      // The host's light userdata is taken at its word; a whole object gives no size to trust.
      {"local e = KEvent() e.httpResponseData = lightBody e.httpResponseSize = 100 w:dispatchEvent(e)", "ok"},
      {"local e = KEvent() e.httpResponseData = KDisplay() e.httpResponseSize = 100 w:dispatchEvent(e)", "ok"},
      {"local e = KEvent() e.httpResponseSize = 100 w:dispatchEvent(e)", "ok"},
  });
  // This one has to stop the test, because the lines below index the six events.
  ASSERT_EQ(g_delivered.size(), 6u);
  EXPECT_EQ(g_delivered[0].type, K_EVENT_MOUSEDOWN);
  EXPECT_EQ(g_delivered[0].buttonIndex, K_LBUTTON);
  EXPECT_EQ(g_delivered[0].mouseX, 120);
  EXPECT_EQ(g_delivered[0].mouseY, 80);
  // The click has no body. The vector is three floats of four bytes, so a claim of 100 is cut to
  // 12 and a claim of 12 stays. The light userdata keeps 100. The display and the missing body
  // have no known size, so both drop to 0.
  const size_t kSizes[] = {0, 12, 12, 100, 0, 0};
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(g_delivered[i].httpResponseSize, kSizes[i]) << i;
  // Only the three cut sizes are logged, those of the second, fifth and sixth events. A size that
  // was kept leaves no line.
  EXPECT_EQ(log.count("httpResponseSize"), 3);
  EXPECT_EQ(log.count("Script event: httpResponseSize 100 is beyond the 12 bytes known at httpResponseData, cut"), 1);
  // The fixture's window would otherwise go on adding its later events to the list.
  window->setQELCallBack(nullptr);
}

// ---- KDisplay, KMiscToolsTime, KWindow3dLight ----

TEST_F(RecordTest, DisplayAndTimeRecords) {
  // Fractions are dropped towards zero, so 1024.7 gives 1024 and -9.5 gives -9. A string that
  // reads as a number is accepted, one like 'x' is an error.
  expectCases({
      {"local d = KDisplay() return d.width, d.height, d.depth, d.frequency, swig_type(d)", "ok: 0, 0, 0, 0, KDisplay *"},
      {"local d = KDisplay() d.width = 1024.7 d.frequency = '60' return d.width, d.frequency", "ok: 1024, 60"},
      {"local t = KMiscToolsTime() return t.nDay, t.nMonth, t.nYear, t.nHour, t.nMinute, t.nSecond", "ok: 0, 0, 0, 0, 0, 0"},
      {"local t = KMiscToolsTime() t.nYear = 2014 t.nSecond = -9.5 return t.nYear, t.nSecond", "ok: 2014, -9"},
      {"local t = KMiscToolsTime() t.nHour = 'x'", "Error in nHour (arg 2), expected 'long' got 'string'"},
      {"return KDisplay(1)", "Error in KDisplay::KDisplay expected 0..0 args, got 1"},
      {"return KMiscToolsTime(1)", "Error in KMiscToolsTime::KMiscToolsTime expected 0..0 args, got 1"},
      {"return KWindow3dLight(1)", "Error in KWindow3dLight::KWindow3dLight expected 0..0 args, got 1"},
  });
}

// The colour and the vectors behave differently when read. fColor gives a pointer into the light,
// so two reads are equal under swig_equals, while each read of a vector makes a separate copy.
// Assigning either one copies the values into the target light.
TEST_F(RecordTest, ALightIsZeroFilledAndCopiesWhatItIsGiven) {
  expectCases({
      {"first = KWindow3dLight() second = KWindow3dLight() local l = first "
       "return l.nType, l.fConstAttenuation, l.fLinearAttenuation, l.fQuadAttenuation, swig_type(l.fColor), swig_type(l.vPosition)",
       "ok: 0, 0, 0, 0, float *, KVector3 *"},
  });
  KWindow3dLight zero;
  memset(&zero, 0, sizeof(zero));
  // Both lights stay in globals for the whole test, which keeps these two pointers valid across
  // the script runs below.
  KWindow3dLight *lpFirst = recordOf<KWindow3dLight>("first");
  KWindow3dLight *lpSecond = recordOf<KWindow3dLight>("second");
  EXPECT_EQ(memcmp(lpFirst, &zero, sizeof(zero)), 0);
  const float kColor[4] = {0.25f, 0.5f, 0.75f, 1};
  // The values are written from C++ so that the script has something other than zeros to copy.
  memcpy(lpFirst->fColor, kColor, sizeof(kColor));
  lpFirst->vPosition = {1, 2, 3};
  lpFirst->vDirection = {4, 5, 6};
  expectCases({
      {"second.fColor = first.fColor second.vPosition = first.vPosition local a, b = first.vDirection, first.vDirection "
       "second.vDirection = b return a == b, swig_equals(a, b), swig_equals(first.fColor, first.fColor)",
       "ok: false, false, true"},
      {"second.nType = 1 return second.nType", "ok: 1"},
  });
  // The source is changed after the copy. If the second light shared memory with the first, the 9
  // would show up in it.
  lpFirst->fColor[0] = 9;
  lpFirst->vPosition.x = 9;
  EXPECT_EQ(memcmp(lpSecond->fColor, kColor, sizeof(kColor)), 0);
  EXPECT_EQ(lpSecond->vPosition.x, 1);
  EXPECT_EQ(lpSecond->vPosition.z, 3);
  EXPECT_EQ(lpSecond->vDirection.y, 5);
  // The script stored the plain number 1, which is the value of K_LIGHT_DIR.
  EXPECT_EQ(lpSecond->nType, K_LIGHT_DIR);
  expectCases({
      // nil stores nothing; a single float copies only itself.
      {"second.fColor = nil second.fColor = KTEST_POINTER", "ok"},
      {"second.vPosition = nil", "Error in vPosition (arg 2), expected 'KVector3' got 'nil'"},
      {"second.vPosition = 5", "Error in vPosition (arg 2), expected 'KVector3' got 'number'"},
      {"second.vPosition = first.fColor", "Error in KWindow3dLight_vPosition_set (arg 2), expected 'KVector3 *' got 'float *'"},
      {"second.fColor = 5", "Error in fColor (arg 2), expected 'float [4]' got 'number'"},
      {"second.fColor = KTEST_PACKED", "Error in KWindow3dLight_fColor_set (arg 2), expected 'float *' got 'KVector3 *'"},
      {"second.nType = 'x'", "Error in nType (arg 2), expected 'KWindow3dLightType' got 'string'"},
  });
  // Only the first component has changed, from 0.25 to the 1 behind KTEST_POINTER. That pointer
  // leads to one float, so copying four would have read past it. The rejected assignments left the
  // colour as it was.
  const float kAfter[4] = {1, 0.5f, 0.75f, 1};
  EXPECT_EQ(memcmp(lpSecond->fColor, kAfter, sizeof(kAfter)), 0);
}

// A colour outlives nothing: the piece keeps its light alive.
TEST_F(RecordTest, AColourKeepsItsLightAlive) {
  // No variable holds the light, only its colour. Two collections are run because Lua calls the
  // finaliser of a userdata in one cycle and frees its memory in a later one. If the colour didn't
  // hold on to the light, the assignment that follows would copy from freed memory.
  expectCases({{"local c = KWindow3dLight().fColor collectgarbage() collectgarbage() local l = KWindow3dLight() l.fColor = c "
                "return l.nType",
                "ok: 0"}});
}

}  // namespace
