// Damaged streams: every one fails with a message (or reads as something
// harmless), never crashes, hangs or allocates beyond the data it holds, and
// leaves the state usable.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lauxlib.h"
#include "script/plutoInternal.h"
#include "tests/script/harness_state_test.h"
#include "tests/script/pluto_harness.h"

namespace {

// Lua 5.1 keeps the opcode in the low six bits of an instruction, operand A from bit 6, C from bit
// 14 and B from bit 23. The value here is 1 << 23 plus 30, so B is 1 and A is 0.
const uint32_t kReturn = 8388638;  // return with operands 0 and 1
// Opcode 0 with A = 200. The prototypes built here declare far fewer registers, so the bytecode
// check has to refuse it.
const uint32_t kMoveToRegister200 = 200 << 6;
// Any C other than 0 makes LOADBOOL skip one instruction. At index 0 of a two-word function it
// would continue at index 2, past the return.
const uint32_t kLoadBoolSkippingTwo = 2 | 1u << 23 | 2u << 14;  // C = 2: skips, as C = 1 does
const uint32_t kSetListCountFollows = 34;                       // C = 0: the next word is a count
// Upper limit for a single allocation request while a crafted stream is read. It is far below what
// the huge counts in those streams would need if they were believed.
const size_t kSmallAllocation = 64 * 1024;

class PlutoDamage : public HarnessStateTest {
protected:
  // Reads a stream that must fail; returns the message.
  std::string failure(const std::string &stream) {
    // Stays empty if the read unexpectedly succeeds, so callers that compare the message fail as
    // well.
    std::string error;
    int nTop = lua_gettop(_lpState);
    if (unpersistBytes(_lpState, stream, error)) {
      ADD_FAILURE() << "a damaged stream was read";
      // Drops the value that should not have been read, so that the depth check below and later
      // reads start from the same stack.
      lua_pop(_lpState, 1);
    }
    // A failed read may leave neither a partial value nor its message on the stack.
    EXPECT_EQ(lua_gettop(_lpState), nTop);
    return error;
  }

  void expectStateUsable() {
    // Creates a hundred tables and grows another, so a damaged heap or allocator state has a
    // chance to show. The length is 100, hence the expected 101.
    ASSERT_EQ(luaL_dostring(_lpState, "local t = {} for i = 1, 100 do t[i] = {i} end return #t + 1"), 0)
        << lua_tostring(_lpState, -1);
    EXPECT_EQ(lua_tointeger(_lpState, -1), 101);
    lua_settop(_lpState, 0);
  }

  // Runs the Lua chunk and persists the value it returns. The chunk can leave globals behind,
  // which some tests use to persist the same object later.
  std::string persisted(const char *lpszCode) {
    std::string stream, error;
    EXPECT_TRUE(persistResultOf(_lpState, lpszCode, stream, error)) << error;
    return stream;
  }
};

// Many kinds of values in one stream: the damage below hits all of them.
const char kRichValue[] = R"(
local shared = {n = 1, s = "text\0with a zero"}
local count = 0
local function counter() count = count + 1 return count end
local getter
local co = coroutine.create(function(a)
  local x = a
  getter = function() return x end
  while true do x = x + coroutine.yield(x) end
end)
coroutine.resume(co, 5)
local u = newproxy(true)
getmetatable(u).__persist = true
local special = setmetatable({v = 3}, {__persist = function(t) local v = t.v return function() return {v = v} end end})
return {shared, shared, counter, co, getter, u, special, yield = coroutine.yield, flag = true, pi = 3.14}
)";

TEST_F(PlutoDamage, TruncatedAtEveryLengthFails) {
  std::string stream = persisted(kRichValue);
  ASSERT_GT(stream.size(), 500u);
  // Runs from the empty stream to one byte short of the whole. Each prefix must give the same
  // message, so the reader must notice the end wherever it falls, even inside a number or a
  // string.
  for (size_t nLength = 0; nLength < stream.size(); nLength++)
    ASSERT_EQ(failure(stream.substr(0, nLength)), "Damaged persistence stream: it ends too early") << nLength;
  expectStateUsable();
  std::string error;
  // The same state that has just survived all the failed reads must still read the complete
  // stream.
  ASSERT_TRUE(unpersistBytes(_lpState, stream, error)) << error;
  exerciseValue(_lpState);
}

TEST_F(PlutoDamage, FlippedBytesFailOrReadAsSomethingUsable) {
  std::string stream = persisted(kRichValue);
  int nRead = 0, nFailed = 0;
  for (size_t nAt = 0; nAt < stream.size(); nAt++) {
    // One low bit, one high bit and all bits of each byte, so a count or type code becomes
    // slightly wrong, very large or negative, or entirely different.
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      std::string damaged = stream;
      damaged[nAt] = static_cast<char>(damaged[nAt] ^ mask);
      std::string error;
      if (unpersistBytes(_lpState, damaged, error)) {
        nRead++;
        // Reading without an error is not enough: the value is also used, since damage may only
        // show then. The call must also take the value off the stack, because the depth is checked
        // against 0 below.
        exerciseValue(_lpState);
      } else {
        nFailed++;
        EXPECT_NE(error, "") << nAt;
      }
      ASSERT_EQ(lua_gettop(_lpState), 0) << nAt;
    }
  }
  // Damage in strings, numbers and code reads; damage in the structure fails.
  EXPECT_GT(nRead, 100);
  // Both counts guard the test itself: if nearly all reads went one way, the loop would no longer
  // cover the other outcome.
  EXPECT_GT(nFailed, 100);
  expectStateUsable();
}

// Writes part of a stream into a given builder. It is a function and not finished bytes because
// new values take their reference numbers from the builder they are written to.
typedef std::function<void(StreamBuilder &)> StreamPiece;

// A prototype; the parts default to a function that only returns.
struct ProtoParts {
  // Writes a count of 0. A replacement must write its own count first and then that many
  // constants.
  StreamPiece constants = [](StreamBuilder &b) { b.integer(0); };
  std::vector<uint32_t> code = {kReturn};
  StreamPiece upvalueNames = [](StreamBuilder &b) { b.integer(0); };
  StreamPiece source = [](StreamBuilder &b) { b.fresh(kString).integer(0); };
  // Goes into the prototype only. The function record carries a separate upvalue count, and the
  // two must agree for the stream to be read.
  uint8_t nUpvalues = 0;
};

// The order of the writes is the stream format, so a part cannot be moved. The prototype takes its
// reference number before its parts do, which lets a caller predict it from b.last().
StreamBuilder &proto(StreamBuilder &b, const ProtoParts &parts = ProtoParts()) {
  b.fresh(kProto);
  parts.constants(b);
  b.integer(0);  // nested prototypes
  b.integer(static_cast<int32_t>(parts.code.size()));
  for (uint32_t word : parts.code) b.integer(static_cast<int32_t>(word));
  parts.upvalueNames(b);
  b.integer(0);  // locals
  parts.source(b);
  b.integer(0);  // line information
  return b.integer(0).integer(0).byte(parts.nUpvalues).byte(0).byte(0).byte(2);
}

// A function without upvalues in the global environment.
StreamBuilder &function(StreamBuilder &b, const ProtoParts &parts = ProtoParts()) {
  // The byte is the function's upvalue count, 0 to match the default parts. The nil after the
  // prototype stands for the global environment.
  b.fresh(kFunction).byte(0);
  return proto(b, parts).nil();
}

// Replaces the code alone. All other parts keep their valid defaults, so a failure can be traced
// to the code. The helpers below do the same for their parts.
ProtoParts withCode(std::vector<uint32_t> code) {
  ProtoParts parts;
  parts.code = code;
  return parts;
}
ProtoParts withConstants(StreamPiece constants) {
  ProtoParts parts;
  parts.constants = constants;
  return parts;
}
ProtoParts withSource(StreamPiece source) {
  ProtoParts parts;
  parts.source = source;
  return parts;
}
ProtoParts withUpvalues(uint8_t nUpvalues, StreamPiece names) {
  ProtoParts parts;
  parts.nUpvalues = nUpvalues;
  parts.upvalueNames = names;
  return parts;
}

// A table without metatable up to its first key, 1.
StreamBuilder &tableUpToFirstKey(StreamBuilder &b) { return b.fresh(kTable).integer(0).nil().fresh(kNumber).number(1); }

// Each table is the value at key 1 of the one around it. For depth 2 the stream is two table
// openings, one nil as the innermost value, then two nils that each end a table.
std::string nested(int nDepth) {
  StreamBuilder b;
  for (int i = 0; i < nDepth; i++) tableUpToFirstKey(b);
  b.nil();  // the innermost value
  for (int i = 0; i < nDepth; i++) b.nil();
  return b.bytes();
}

// A thread with slot 0 only and the base frame: never started (status 0).
StreamBuilder &idleThread(StreamBuilder &b, uint8_t status = 0) {
  // Writes one stack slot, one frame in the order base, function, top, results, instruction index,
  // then status, base, top and error handler. The list of open upvalues is left to the caller, who
  // must end it with a nil.
  return b.fresh(kThread).integer(1).nil().integer(1)
      .integer(1).integer(0).integer(21).integer(0).integer(0)
      .byte(status).integer(1).integer(1).integer(0);
}

struct CraftedCase {
  const char *lpszName;
  // Writes the whole stream, so the first value it writes is the root.
  StreamPiece build;
  // The message without the prefix "Damaged persistence stream: ", which the test puts in front.
  const char *lpszWhat;
};

// No names is valid even for a function with upvalues: the MissingUpvalue case gets past the names
// and fails later. One name for two upvalues is refused.
const StreamPiece kNoNames = [](StreamBuilder &b) { b.integer(0); };

// Each stream is valid up to the one thing its case is about, as an earlier fault would give
// another message. A string length of -1 counts as a huge size and ends too early, while a
// constant count of -1 is reported as negative.
const CraftedCase kCraftedCases[] = {
  {"BadValueHeader", [](StreamBuilder &b) { b.integer(2).integer(1); }, "bad value header"},
  {"ZeroReferenceNumber", [](StreamBuilder &b) { b.fresh(0, kNumber).number(1); }, "bad reference number"},
  {"NumberOutOfCount", [](StreamBuilder &b) { b.fresh(7, kNumber).number(1); }, "bad reference number"},
  {"UnknownTypeCode", [](StreamBuilder &b) { b.fresh(11); }, "unknown type code"},
  {"PrototypeAsValue", [](StreamBuilder &b) { proto(b); }, "value of the wrong type"},
  {"UpvalueAsValue", [](StreamBuilder &b) { b.fresh(kUpvalue).nil(); }, "value of the wrong type"},
  {"PermanentAsPrototype", [](StreamBuilder &b) { b.fresh(kFunction).byte(0).fresh(kPermanent).fresh(kNumber).number(1); },
   "permanent in place of a prototype or upvalue"},
  {"ReferenceToPrototypeAsValue",
   [](StreamBuilder &b) {
     // The outer table takes number 1, its key 2 and the function 3, so the prototype written next
     // will be 4.
     tableUpToFirstKey(b).fresh(kFunction).byte(0);
     // Taken before proto() runs, because the source name inside the prototype takes a number of
     // its own and moves b.last() on.
     int32_t nProto = b.last() + 1;
     // The nil completes the function as the value at key 1. Key 2 then gets a reference to the
     // prototype, which exists but may not be seen by scripts.
     proto(b).nil().fresh(kNumber).number(2).reference(nProto);
   },
   "prototype in place of a value"},
  {"ReferenceToTableAsPrototype", [](StreamBuilder &b) { tableUpToFirstKey(b).fresh(kFunction).byte(0).reference(1); },
   "missing prototype"},
  {"ReferenceToTableAsUpvalue",
   [](StreamBuilder &b) {
     // Reference 1 is the outer table, already known by its number although it is still being
     // read. The type of a referenced object must therefore be checked, not just its presence.
     tableUpToFirstKey(b).fresh(kFunction).byte(1);
     proto(b, withUpvalues(1, kNoNames)).reference(1);
   },
   "missing upvalue"},
  {"BadBytecode", [](StreamBuilder &b) { function(b, withCode({kMoveToRegister200, kReturn})); },
   "prototype fails the bytecode check"},
  {"NoCode", [](StreamBuilder &b) { function(b, withCode({})); }, "prototype fails the bytecode check"},
  {"SkipPastTheReturn", [](StreamBuilder &b) { function(b, withCode({kLoadBoolSkippingTwo, kReturn})); },
   "prototype fails the bytecode check"},
  {"LongRunOfSetListCounts",
   [](StreamBuilder &b) {
     // Words 0, 2 and 4 are instructions, and 1, 3 and 5 are counts that look just like them. The
     // return is word 6. A single such pair is accepted, as suspendedAt shows.
     std::vector<uint32_t> code(6, kSetListCountFollows);  // three SETLISTs, three counts
     code.push_back(kReturn);
     function(b, withCode(code));
   },
   "prototype fails the bytecode check"},
  {"UpvalueCountMismatch", [](StreamBuilder &b) { proto(b.fresh(kFunction).byte(1)); },
   "prototype does not fit its function"},
  {"MissingUpvalue", [](StreamBuilder &b) { proto(b.fresh(kFunction).byte(1), withUpvalues(1, kNoNames)).nil(); },
   "missing upvalue"},
  {"NamesForSomeUpvalues",
   [](StreamBuilder &b) {
     proto(b.fresh(kFunction).byte(2), withUpvalues(2, [](StreamBuilder &n) { n.integer(1).fresh(kString).integer(1).raw("a"); }));
   },
   "bad upvalue names"},
  {"TableConstant",
   [](StreamBuilder &b) { function(b, withConstants([](StreamBuilder &k) { k.integer(1).fresh(kTable).integer(0).nil().nil(); })); },
   "bad constant"},
  {"NumberAsSource", [](StreamBuilder &b) { function(b, withSource([](StreamBuilder &k) { k.fresh(kNumber).number(1); })); },
   "name in a prototype is not a string"},
  {"NumberAsEnvironment", [](StreamBuilder &b) { proto(b.fresh(kFunction).byte(0)).fresh(kNumber).number(1); },
   "environment is not a table"},
  {"NegativeCount", [](StreamBuilder &b) { function(b, withConstants([](StreamBuilder &k) { k.integer(-1); })); },
   "negative count"},
  {"BadSpecialFlag", [](StreamBuilder &b) { b.fresh(kTable).integer(2); }, "bad special flag"},
  {"EmptyThreadStack", [](StreamBuilder &b) { b.fresh(kThread).integer(0); }, "empty thread stack"},
  {"TooManyFrames", [](StreamBuilder &b) { b.fresh(kThread).integer(1).nil().integer(LUAI_MAXCALLS + 1); },
   "bad frame count"},
  {"SuspendedWithoutFrames", [](StreamBuilder &b) { idleThread(b, LUA_YIELD).nil(); }, "bad suspended thread"},
  {"OpenUpvalueAboveTheStack", [](StreamBuilder &b) { idleThread(b).fresh(kUpvalue).nil().integer(1).nil(); },
   "bad open upvalue"},
  {"UpvalueOpenInTwoThreads",
   [](StreamBuilder &b) {
     // The first thread is the value at key 1. Table, key and thread take numbers 1 to 3, so the
     // upvalue opened next is 4.
     idleThread(tableUpToFirstKey(b));
     int32_t nHolder = b.last() + 1;
     b.fresh(kUpvalue).nil().integer(0).nil();
     b.fresh(kNumber).number(2);
     // The second thread lists the same upvalue as open in its own slot 0. An open upvalue points
     // into one stack, so it can belong to one thread only.
     idleThread(b).reference(nHolder).integer(0).nil();
   },
   "upvalue open twice"},
  {"TooDeep", [](StreamBuilder &b) { b.raw(nested(PLUTO_MAXNESTING + 5)); }, "values nested too deeply"},
  // Sizes far beyond the data: the stream ends long before, and memory
  // only grew with what arrived.
  {"HugeString", [](StreamBuilder &b) { b.fresh(kString).integer(-1).raw("abc"); }, "it ends too early"},
  {"HugeUserdata", [](StreamBuilder &b) { b.fresh(kUserdata).integer(0).integer(-1).raw("abc"); }, "it ends too early"},
  {"HugeConstantCount", [](StreamBuilder &b) { b.fresh(kFunction).byte(0).fresh(kProto).integer(0x7fffffff).nil().nil(); },
   "it ends too early"},
  {"HugeCode",
   [](StreamBuilder &b) { b.fresh(kFunction).byte(0).fresh(kProto).integer(0).integer(0).integer(0x7fffffff).integer(kReturn); },
   "it ends too early"},
  {"HugeThreadStack", [](StreamBuilder &b) { b.fresh(kThread).integer(0x7fffffff).nil().nil(); }, "it ends too early"},
  {"ManyFramesWithoutData", [](StreamBuilder &b) { b.fresh(kThread).integer(1).nil().integer(LUAI_MAXCALLS); },
   "it ends too early"},
  {"TableWithoutEnd", [](StreamBuilder &b) { b.fresh(kTable).integer(0).nil().fresh(kBoolean).integer(1); },
   "it ends too early"},
};

TEST_F(PlutoDamage, CraftedStreamsFailWithTheirReason) {
  for (const CraftedCase &c : kCraftedCases) {
    StreamBuilder b;
    c.build(b);
    // Reset for each case, so that the peak below comes from this read and not from an earlier
    // one.
    _memory.largestRequest = 0;
    EXPECT_EQ(failure(b.bytes()), std::string("Damaged persistence stream: ") + c.lpszWhat) << c.lpszName;
    // Checks that memory is requested as data arrives. A count of 0x7fffffff that was allocated up
    // front would pass the message check but fail here.
    EXPECT_LT(_memory.largestRequest, kSmallAllocation) << c.lpszName;
  }
  expectStateUsable();
}

TEST_F(PlutoDamage, NestingUpToTheLimitIsRead) {
  std::string error;
  // Together with the TooDeep case, which nests five beyond the limit, this holds the limit from
  // both sides: legitimate depth must not be refused.
  ASSERT_TRUE(unpersistBytes(_lpState, nested(PLUTO_MAXNESTING - 1), error)) << error;
  EXPECT_TRUE(lua_istable(_lpState, -1));
}

TEST_F(PlutoDamage, UnknownReferenceReadsAsNil) {
  std::string error;
  // No object has number 99. In the place of an ordinary value that is tolerated, whereas a
  // prototype or an upvalue that is missing fails the read.
  ASSERT_TRUE(unpersistBytes(_lpState, StreamBuilder().reference(99).bytes(), error)) << error;
  EXPECT_TRUE(lua_isnil(_lpState, -1));
}

TEST_F(PlutoDamage, ErrorOfARebuildFunctionFailsTheRead) {
  const char *lpszCode =
      "return setmetatable({}, {__persist = function() return function() error('cannot rebuild', 0) end end})";
  // Persisting succeeds because the rebuild function is only stored. It runs, and raises its
  // error, when the stream is read.
  std::string stream = persisted(lpszCode);
  // The script's message arrives unchanged, without the prefix for damaged streams. Level 0 in
  // error() keeps the position out of it.
  EXPECT_EQ(failure(stream), "cannot rebuild");
  expectStateUsable();
}

TEST_F(PlutoDamage, CollectorRunsAgainAfterAFailedRead) {
  // The string announces 10 bytes and none follow, so the read fails while it is under way.
  failure(StreamBuilder().fresh(1, kString).integer(10).bytes());
  // Lua 5.1 stops its collector by setting the threshold to MAX_LUMEM. If a failed read left it
  // there, memory would no longer be reclaimed.
  EXPECT_NE(G(_lpState)->GCthreshold, MAX_LUMEM);
  // The opposite case: a caller who stopped the collector before the read must not find it running
  // after the failure.
  lua_gc(_lpState, LUA_GCSTOP, 0);
  failure(StreamBuilder().fresh(1, kString).integer(10).bytes());
  EXPECT_EQ(G(_lpState)->GCthreshold, MAX_LUMEM);  // as the caller left it
}

int appendPiece(lua_State *, const void *lpData, size_t nSize, void *lpUser) {
  // A writer is called with one piece after another, so the pieces are appended. Returning 0 tells
  // the caller to go on.
  static_cast<std::string *>(lpUser)->append(static_cast<const char *>(lpData), nSize);
  return 0;
}

// Hands over the whole stream at once, then reports the end.
struct OnePiece {
  // Must outlive the read, since readOnce hands out a pointer into it.
  std::string bytes;
  // Has to be set back to false before the same stream is read again.
  bool bDelivered;
};

const char *readOnce(lua_State *, void *lpUser, size_t *lpSize) {
  OnePiece *lpPiece = static_cast<OnePiece *>(lpUser);
  *lpSize = lpPiece->bDelivered ? 0 : lpPiece->bytes.size();
  lpPiece->bDelivered = true;
  // Size 0 with a null pointer is how a Lua reader reports the end. An empty stream reports it on
  // the first call.
  return *lpSize ? lpPiece->bytes.data() : nullptr;
}

TEST_F(PlutoDamage, ProtectedEntriesReportOnTheStack) {
  lua_State *L = _lpState;
  // The empty table holds the permanents, which both entry points expect at index 1, below the
  // value to persist.
  lua_newtable(L);
  lua_getglobal(L, "tostring");  // a host function: not in these permanents
  std::string stream;
  EXPECT_NE(pluto_persist_protected(L, appendPiece, &stream), 0);
  // Permanents and value stay in place and the message comes on top, so there are three entries.
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_STREQ(lua_tostring(L, 3), "Attempt to persist a C function");
  lua_settop(L, 1);

  // A table record that stops right after its header.
  OnePiece damaged = {StreamBuilder().fresh(1, kTable).bytes(), false};
  EXPECT_NE(pluto_unpersist_protected(L, readOnce, &damaged), 0);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_TRUE(lua_istable(L, 1));
  EXPECT_STREQ(lua_tostring(L, 2), "Damaged persistence stream: it ends too early");
  lua_settop(L, 1);

  lua_pushnil(L);
  // Makes the whole stream available again, so the reader would have data and the refusal comes
  // from the stack layout.
  damaged.bDelivered = false;
  EXPECT_NE(pluto_unpersist_protected(L, readOnce, &damaged), 0);  // two values on the stack
  EXPECT_EQ(lua_gettop(L), 3);
}

// The frames of a coroutine, as the stream holds them: per frame base,
// function and top slot, expected results (0 for the base frame, which never
// returns) and instruction index.
std::string framesOf(lua_State *co) {
  StreamBuilder b;
  for (CallInfo *ci = co->base_ci; ci <= co->ci; ci++) {
    int32_t nPc = 0;
    // The position is stored as an index into the code, because savedpc is an address. Host
    // functions have no Lua code and keep 0, as the base frame does.
    if (ci != co->base_ci && isLua(ci)) nPc = static_cast<int32_t>(ci->savedpc - ci_func(ci)->l.p->code);
    // Slots are distances from the start of the stack, which is reallocated as it grows.
    b.integer(static_cast<int32_t>(ci->base - co->stack)).integer(static_cast<int32_t>(ci->func - co->stack));
    b.integer(static_cast<int32_t>(ci->top - co->stack)).integer(ci == co->base_ci ? 0 : ci->nresults).integer(nPc);
  }
  return b.bytes();
}

// Position of each field within a frame of five integers, in the order framesOf writes them. Both
// must change together, since byte offsets are computed from these: kPc is 4, so it lies 16 bytes
// into its frame.
enum { kBase, kFunc, kTop, kResults, kPc };

struct FrameDamage {
  const char *lpszName;
  int nFrame;      // -1: the thread fields after the frames
  int nField;      // a frame field, or 0 status, 1 base, 2 top, 3 error handler
  int32_t nValue;  // the new value; for slots, added to the old one when bRelative
  bool bRelative;
  const char *lpszWhat;
};

// Frame 0 is the base frame, 1 the Lua function and 2 coroutine.yield. In frame 1 the base is the
// slot after the function, so -1 puts it on the function itself and +1 leaves a gap. Index 3 fails
// in frame 2 because a host function has no instructions.
const FrameDamage kFrameDamages[] = {
  {"PcPastTheCode", 1, kPc, 100000, false, "bad call frame"},
  {"NegativePc", 1, kPc, -1, false, "bad call frame"},
  // Naming the function a frame called reads the instruction before its position.
  {"CallerAtItsFirstInstruction", 1, kPc, 0, false, "bad call frame"},
  {"CallerNotAfterACall", 1, kPc, 1, false, "bad call frame"},
  {"FunctionSlotHoldsNil", 1, kFunc, 0, false, "call frame without a function"},
  {"TopFarBeyondTheStack", 2, kTop, 1 << 30, false, "bad call frame"},
  {"BaseAtTheFunction", 1, kBase, -1, true, "bad call frame"},
  {"ArgumentsOfAFixedFunction", 1, kBase, 1, true, "bad call frame"},
  {"FrameTopCutShort", 1, kTop, -1, true, "bad call frame"},
  {"NegativeExpectedResults", 2, kResults, -5, false, "bad call frame"},
  {"ResultsBeyondTheFrames", 2, kResults, 100, false, "bad call frame"},
  {"MovedBaseFrame", 0, kBase, 2, false, "bad base frame"},
  {"HostFrameWithPc", 2, kPc, 3, false, "bad call frame"},
  {"UnknownStatus", -1, 0, 9, false, "bad thread status"},
  {"BaseAboveTop", -1, 1, 1, true, "bad thread stack"},
  {"TopPastTheValues", -1, 2, 1, true, "bad thread stack"},
  {"OddErrorHandler", -1, 3, 3, false, "bad error handler"},
};

TEST_F(PlutoDamage, FramesOfASuspendedCoroutineAreChecked) {
  lua_State *L = _lpState;
  ASSERT_EQ(luaL_dostring(L, "co = coroutine.create(function(a) local x = a "
                             "while true do x = x + coroutine.yield(x) end end) coroutine.resume(co, 1)"), 0);
  lua_getglobal(L, "co");
  std::string frames = framesOf(lua_tothread(L, -1));
  lua_settop(L, 0);
  // Three frames of five four-byte integers. Another count would make the frame numbers in the
  // table above point at the wrong frames.
  ASSERT_EQ(frames.size(), 3u * 20);  // base, the function, coroutine.yield
  std::string stream = persisted("return co");
  size_t nAt = stream.find(frames);
  ASSERT_NE(nAt, std::string::npos);
  // The frames are found by their bytes, so a second match would leave it open which place is
  // being damaged.
  ASSERT_EQ(stream.find(frames, nAt + 1), std::string::npos);
  std::string error;
  // Without this, every case below could fail for a reason unrelated to its damage.
  ASSERT_TRUE(unpersistBytes(L, stream, error)) << error;  // intact, it reads
  lua_settop(L, 0);

  for (const FrameDamage &d : kFrameDamages) {
    std::string damaged = stream;
    size_t nField;
    // Frame 1, kPc: 4 * (5 * 1 + 4) = 36 bytes after the start of the frames. After the 60 bytes
    // of frames come one status byte and then integers, so the thread's top, field 2, is at 60 + 1
    // + 4 = 65.
    if (d.nFrame >= 0)
      nField = nAt + 4 * (5 * d.nFrame + d.nField);
    else
      nField = nAt + frames.size() + (d.nField == 0 ? 0 : 1 + 4 * (d.nField - 1));
    // The status is a single byte. Replacing four would also overwrite part of the thread's base.
    if (d.nFrame < 0 && d.nField == 0) {
      damaged[nField] = static_cast<char>(d.nValue);
    } else {
      int32_t nOld;
      // Copied rather than read through a cast pointer, because the field may lie at any
      // alignment.
      memcpy(&nOld, &stream[nField], 4);
      std::string value = StreamBuilder().integer(d.bRelative ? nOld + d.nValue : d.nValue).bytes();
      // The new value is as long as the old one, so everything after it keeps its place.
      damaged.replace(nField, 4, value);
    }
    EXPECT_EQ(failure(damaged), std::string("Damaged persistence stream: ") + d.lpszWhat) << d.lpszName;
  }
  // A frame on top of a copy of itself: whatever it returns would land on
  // its caller's function.
  std::string doubled = stream;
  // Overwrites frame 2, at bytes 40 to 59, with frame 1, at bytes 20 to 39. Each frame is
  // plausible alone, so the check has to compare neighbours.
  doubled.replace(nAt + 2 * 20, 20, frames.substr(20, 20));
  EXPECT_EQ(failure(doubled), "Damaged persistence stream: bad call frame");
  expectStateUsable();
}

// A coroutine that died of an error inside a metamethod keeps its frames: the
// caller waits after the indexing that called out, not after a call.
TEST_F(PlutoDamage, CoroutineThatDiedInAMetamethodIsReadAndInspected) {
  lua_State *L = _lpState;
  ASSERT_EQ(luaL_dostring(L, "co = coroutine.create(function()\n"
                             "  local t = setmetatable({}, {__index = function(t, k) return k + nil end})\n"
                             "  return t.x\n"
                             "end) coroutine.resume(co)"), 0);
  lua_getglobal(L, "co");
  std::string frames = framesOf(lua_tothread(L, -1));
  lua_settop(L, 0);
  ASSERT_EQ(frames.size(), 3u * 20);  // base, the function, __index
  std::string stream = persisted("return co");
  size_t nAt = stream.find(frames);
  ASSERT_NE(nAt, std::string::npos);

  std::string error;
  ASSERT_TRUE(unpersistBytes(L, stream, error)) << error;
  lua_State *co = lua_tothread(L, -1);
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(lua_status(co), LUA_ERRRUN);
  lua_Debug ar;
  // Level 0 is the __index function that failed, level 1 its caller.
  ASSERT_TRUE(lua_getstack(co, 1, &ar));  // the function that indexed
  ASSERT_TRUE(lua_getinfo(co, "Sln", &ar));
  // The line is derived from the saved instruction index, so this shows that the index survived
  // the round trip.
  EXPECT_EQ(ar.currentline, 3);
  exerciseValue(L);

  std::string atFirst = stream;
  // Sets the index of frame 1 to 0. A frame that called out must have an instruction before its
  // position, here the indexing, and at 0 there is none.
  atFirst.replace(nAt + 20 + 4 * kPc, 4, StreamBuilder().integer(0).bytes());
  EXPECT_EQ(failure(atFirst), "Damaged persistence stream: bad call frame");
  expectStateUsable();
}

// A coroutine suspended in a function whose code is a SETLIST, its count
// word and a return, at the given instruction.
std::string suspendedAt(int32_t nPc) {
  // Four slots: nil, the function, nil, nil. The second frame has its function in slot 1, base 2
  // and top 4. The thread repeats base 2 and top 4, and the last nil ends the empty list of open
  // upvalues.
  StreamBuilder b;
  b.fresh(kThread).integer(4).nil();
  function(b, withCode({kSetListCountFollows, 7, kReturn}));
  b.nil().nil().integer(2);
  b.integer(1).integer(0).integer(21).integer(0).integer(0);
  b.integer(2).integer(1).integer(4).integer(LUA_MULTRET).integer(nPc);
  b.byte(LUA_YIELD).integer(2).integer(4).integer(0);
  return b.nil().bytes();
}

TEST_F(PlutoDamage, SuspendedFrameNeverResumesInData) {
  // Word 1 is the count 7. Resuming there would execute a number as an instruction.
  EXPECT_EQ(failure(suspendedAt(1)), "Damaged persistence stream: bad call frame");
  std::string error;
  // Word 2 is the return. The thread is accepted although no call precedes that position.
  ASSERT_TRUE(unpersistBytes(_lpState, suspendedAt(2), error)) << error;
  lua_setglobal(_lpState, "co");
  // Resuming proves that the accepted position really works: the function returns at once and the
  // coroutine is dead.
  ASSERT_EQ(luaL_dostring(_lpState, "return coroutine.resume(co) and coroutine.status(co) == 'dead'"), 0);
  EXPECT_TRUE(lua_toboolean(_lpState, -1));
}

TEST_F(PlutoDamage, OpenUpvalueOnAFrameFunctionFails) {
  lua_State *L = _lpState;
  ASSERT_EQ(luaL_dostring(L, "co = coroutine.create(function() local x = 1 getter = function() return x end "
                             "while true do x = x + 1 coroutine.yield() end end) coroutine.resume(co)"), 0);
  lua_getglobal(L, "co");
  lua_State *co = lua_tothread(L, -1);
  std::string frames = framesOf(co);
  // The variable x must still be open, captured by getter while the coroutine is suspended.
  // Otherwise there would be no entry to damage.
  ASSERT_NE(co->openupval, nullptr);
  // An open upvalue points straight at its stack slot, so the distance from the start of the stack
  // is the number the stream holds.
  int32_t nSlot = static_cast<int32_t>(gco2uv(co->openupval)->v - co->stack);
  int32_t nFunctionSlot = static_cast<int32_t>(co->base_ci[1].func - co->stack);
  // The stack can be cleared because the global co keeps the thread alive.
  lua_settop(L, 0);
  std::string stream = persisted("return co");
  // The list's only entry: its slot, then the nil that ends the list.
  std::string entry = StreamBuilder().integer(nSlot).nil().bytes();
  // The search starts after the frames, because the short entry could match the same bytes earlier
  // in the stream.
  size_t nAt = stream.find(entry, stream.find(frames) + frames.size());
  ASSERT_NE(nAt, std::string::npos);
  stream.replace(nAt, 4, StreamBuilder().integer(nFunctionSlot).bytes());
  // The slot lies within the stack but holds the function of a running frame. An assignment
  // through the upvalue would replace that function while the frame still uses it.
  EXPECT_EQ(failure(stream), "Damaged persistence stream: bad open upvalue");
  expectStateUsable();
}

}  // namespace
