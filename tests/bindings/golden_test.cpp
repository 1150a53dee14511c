// Every row of the module's tables, the test rows included, named in its
// failures by the rule of its kind: the count message carries the call name,
// a failed conversion the internal name, and a dispatcher its fixed text.
// Rows added by later bindings join these checks by themselves.
#include <string>
#include <vector>

#include "bindings/KBindingTypes.h"
#include "lua.h"
#include "tests/bindings/bindings_test_support.h"

namespace {

std::string callName(const KBindingRow &row) {
  switch (row.nKind) {
    case kRowStatic:
    case kRowVariable: return std::string(row.lpszClass) + "::" + row.lpszName;
    case kRowConstructor: return row.lpszCallName;
    default: return row.lpszName;
  }
}

std::string internalName(const KBindingRow &row, bool bSet) {
  switch (row.nKind) {
    case kRowMethod:
    case kRowStatic: return std::string(row.lpszClass) + "_" + row.lpszName;
    case kRowConstructor: return std::string("new_") + row.lpszClass;
    case kRowAttribute:
    case kRowVariable: return std::string(row.lpszClass) + "_" + row.lpszName + (bSet ? "_set" : "_get");
    default: return row.lpszName;
  }
}

// Arguments that pass every Lua-type check of a row: a light userdata for
// each pointer class, which then fails the first typed conversion.
std::string passingArguments(const KBindingRow &row, int nArgs) {
  std::string args;
  for (int i = 0; i < nArgs; i++) {
    if (i) args += ", ";
    switch (row.args[i].nKind) {
      case kArgPointer:
      case kArgReference:
      case kArgRecord:
      case kArgVoid: args += "light"; break;
      case kArgText: args += "'x'"; break;
      case kArgBool: args += "false"; break;
      default: args += "1"; break;
    }
  }
  return args;
}

class GoldenTest : public BindingTest {
protected:
  void SetUp() override {
    BindingTest::SetUp();
    static int target;
    lua_pushlightuserdata(L, &target);
    lua_setglobal(L, "light");
  }
};

TEST_F(GoldenTest, EveryRowNamesItselfAsItsKindSays) {
  int nRows = 0, nConversions = 0;
  for (const ReachedRow &reached : everyRow()) {
    const KBindingRow &row = *reached.lpRow;
    if (row.nKind == kRowOverload) continue;
    nRows++;
    bool bAccessor = row.nKind == kRowAttribute || row.nKind == kRowVariable;
    int nArgs = bAccessor && !reached.bSet ? row.nArgs - 1 : row.nArgs;
    std::string tooMany = "return " + reached.reach + "(" + passingArguments(row, nArgs) + (nArgs ? ", 1)" : "1)");
    EXPECT_EQ(runLua(L, tooMany.c_str()), "Error in " + callName(row) + " expected " + std::to_string(nArgs) + ".." +
                                               std::to_string(nArgs) + " args, got " + std::to_string(nArgs + 1))
        << tooMany;
    for (int i = 0; i < nArgs; i++) {
      const KBindingArg &arg = row.args[i];
      if (arg.nKind > kArgRecord) continue;
      nConversions++;
      std::string wanted = (*arg.lpType)->str ? (*arg.lpType)->str : "void*";
      std::string call = "return " + reached.reach + "(" + passingArguments(row, nArgs) + ")";
      EXPECT_EQ(runLua(L, call.c_str()), "Error in " + internalName(row, reached.bSet) + " (arg " + std::to_string(i + 1) +
                                             "), expected '" + wanted + "' got 'userdata (unknown type)'")
          << call;
      break;
    }
  }
  EXPECT_GT(nRows, 40);
  EXPECT_GT(nConversions, 20);
}

TEST_F(GoldenTest, EveryDispatcherAtAnImpossibleCountGivesItsText) {
  int nDispatchers = 0;
  for (const ReachedRow &reached : everyRow()) {
    const KBindingRow &row = *reached.lpRow;
    if (row.nKind != kRowOverload) continue;
    nDispatchers++;
    std::string text = row.lpszOverloadText;
    std::string head = "Wrong arguments for overloaded function '" + internalName(row.lpVariants[0], false) +
                       "'\n  Possible C/C++ prototypes are:\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    int nLines = 0;
    for (size_t at = head.size(); at < text.size(); nLines++) {
      EXPECT_EQ(text.compare(at, 4, "    "), 0) << text;
      size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << text;
      at = end + 1;
    }
    int nVariants = 0;
    for (const KBindingRow *lpVariant = row.lpVariants; lpVariant->nKind != kRowEnd; lpVariant++) nVariants++;
    EXPECT_EQ(nLines, nVariants) << text;
    std::string call = "return " + reached.reach + "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)";
    EXPECT_EQ(runLua(L, call.c_str()), text);
  }
  EXPECT_GE(nDispatchers, 4);
}

// The command table keeps its groups in their order, each with the rows it
// names, while groups not yet bound stay empty.
TEST_F(GoldenTest, TheCommandGroupsInOrder) {
  const char *const kGroups[] = {"system tools", "compatibility layer", "game object", "UI element statics",
                                 "UI type tests", "script statics", "the game's functions"};
  const int kCounts[] = {39, 16, 2, 34, 3, 2, 46};
  int i = 0;
  for (const KBindingGroup *lpGroup = KBindingCommandGroups(); lpGroup->lpszName; lpGroup++, i++) {
    ASSERT_LT(i, 7);
    EXPECT_STREQ(lpGroup->lpszName, kGroups[i]);
    EXPECT_EQ(lpGroup->nRows, kCounts[i]);
    int nRows = 0;
    for (const KBindingRow *lpRow = lpGroup->lpRows; lpRow->nKind != kRowEnd; lpRow++) nRows++;
    EXPECT_TRUE(nRows == 0 || nRows == lpGroup->nRows) << lpGroup->lpszName;
  }
  EXPECT_EQ(i, 7);
}

}  // namespace
