#ifndef KBINDINGROWS_H
#define KBINDINGROWS_H

// Declaration rows: every function, overload variant and attribute that
// scripts reach is one row, {Lua name, declared types, result, what it
// reaches}. The argument count, the checks, the conversions, the push of the
// result, the names in the messages and the overload dispatch all follow from
// the row, so adding a method is one line:
//
//   kMethod("KHashTable", KBindingType(kType_p_KHashTable), "hashFind",
//           {kText("char const *")}, kResultPointer(KBindingType(kType_p_KObjectHashable)),
//           [](KBindingCall &c) { c.r.p = c.object<KHashTable>()->hashFind(c.a[1].s); })
//
// Lua errors jump over C++ frames: a reach function holds no object with a
// destructor and calls nothing that raises.

#include <initializer_list>
#include <stddef.h>
#include <stdint.h>

#include "bindings/KBindingRuntime.h"

#define K_BINDING_MAXARGS 12

// How a declared parameter is checked and converted.
enum KBindingArgKind : uint8_t {
  kArgPointer,    // T *: a userdata or nil
  kArgReference,  // T &: a userdata only
  kArgRecord,     // T by value: a userdata only, whose bytes cover T
  kArgVoid,       // void *: any userdata or nil, no type test
  kArgText,       // char const *: a string, a number or nil
  kArgLong,       // 32-bit integers and declared enumerations
  kArgShort,      // 16-bit: the low bits of the 32-bit value
  kArgUChar,      // 8-bit unsigned: the low bits
  kArgULong,      // 32-bit unsigned
  kArgFloat,
  kArgDouble,
  kArgSize,       // size_t: a negative number is refused
  kArgBool,       // true or false only
};

enum KBindingArgFlag : uint8_t {
  kArgDisown = 1,    // the script gives the stored object up
  kArgNotNil = 2,    // nil is refused with the wrong-type message
  kArgVoidLate = 4,  // a void * that is not a userdata fails at the conversions, "expected a void*"
  kArgVoidUnconverted = 8,  // a void * userdata that does not convert fails with "expected a void*" too
};

struct KBindingArg {
  uint8_t nKind;
  uint8_t nFlags;
  uint32_t nSize;                // bytes the operation reads or writes there (records, references, arrays)
  const char *lpszDeclared;      // the type as declared, quoted by the wrong-type message
  swig_type_info **lpType;       // pointer kinds: the wanted type (null for void *)
};

enum KBindingResultKind : uint8_t {
  kResultNone,
  kResultBool,     // r.b
  kResultNumber,   // r.d
  kResultText,     // r.s, null gives nil
  kResultPointer,  // r.p, not owned, null gives nil; with its known bytes, nExtent
  kResultOwned,    // r.p, owned by the script (constructors, heap copies of classes)
  kResultValue,    // a value living in its userdata: r.p points at nSize bytes to fill
  kResultPiece,    // r.p points into the object of argument 1, nSize bytes; keeps it alive
};

struct KBindingResult {
  uint8_t nKind;
  uint32_t nSize;
  swig_type_info **lpType;
};

union KBindingValue {
  void *p;
  const char *s;
  int32_t n;
  uint32_t u;
  int16_t h;
  uint8_t c;
  size_t z;
  float f;
  double d;
  bool b;
};

struct KBindingRow;

// What a reach function sees: the converted arguments (the object of a method
// or attribute first) and the result slot it fills.
struct KBindingCall {
  lua_State *L;
  const KBindingRow *lpRow;
  bool bSet;  // attributes and variables: a write of a[last]
  bool bRefused;  // a write the reach refused: the value's wrapper keeps its object
  KBindingValue a[K_BINDING_MAXARGS];
  KBindingValue r;
  size_t nExtent;  // a pointer result: the bytes known to lie there (K_BINDING_WHOLE_OBJECT unless the reach says)
  // Called once a pointer result is pushed (its wrapper on top), when the
  // reach sets it: what the wrapper must keep alive is tied to it there.
  void (*lpAfterPush)(lua_State *L, KBindingCall &c);

  template <class T>
  T *object() const { return static_cast<T *>(a[0].p); }
  template <class T>
  T *arg(int i) const { return static_cast<T *>(a[i].p); }
};

typedef void (*KBindingReach)(KBindingCall &c);

enum KBindingRowKind : uint8_t {
  kRowEnd,          // ends a table
  kRowMethod,       // obj:name(...)
  kRowStatic,       // engine.Class_name(...)
  kRowFree,         // engine.name(...), a function of the game
  kRowConstructor,  // engine.Class(...)
  kRowAttribute,    // obj.name, read and written
  kRowVariable,     // engine.Class_name, read and written
  kRowOverload,     // a dispatcher over its variants
};

enum KBindingRowFlag : uint8_t {
  kRowReadOnly = 1,  // attributes and variables without a setter
  kRowNoFuzz = 2,    // left out of the fuzz and robustness runs
};

struct KBindingRow {
  uint8_t nKind;
  uint8_t nFlags;
  uint8_t nArgs;             // declared arguments, the object included (attributes: object and value)
  const char *lpszClass;     // null for the game's functions
  const char *lpszName;      // method, function, member or variable name
  KBindingArg args[K_BINDING_MAXARGS];
  KBindingResult result;
  KBindingReach lpReach;
  const char *lpszCallName;      // constructors: the name their count and type messages carry
  const KBindingRow *lpVariants;  // overloads: the variants, fewest arguments first, ended by an empty row
  const char *lpszOverloadText;   // overloads: the fixed message, as written
};

// Argument builders.
constexpr KBindingArg kPointer(const char *lpszDeclared, swig_type_info **lpType, uint8_t nFlags = 0, uint32_t nSize = 0) {
  return {kArgPointer, nFlags, nSize, lpszDeclared, lpType};
}
constexpr KBindingArg kReference(const char *lpszDeclared, swig_type_info **lpType, uint32_t nSize) {
  return {kArgReference, 0, nSize, lpszDeclared, lpType};
}
constexpr KBindingArg kRecord(const char *lpszDeclared, swig_type_info **lpType, uint32_t nSize) {
  return {kArgRecord, 0, nSize, lpszDeclared, lpType};
}
constexpr KBindingArg kVoid(const char *lpszDeclared, uint8_t nFlags = 0) {
  return {kArgVoid, nFlags, 0, lpszDeclared, nullptr};
}
constexpr KBindingArg kText(const char *lpszDeclared = "char const *", uint8_t nFlags = 0) {
  return {kArgText, nFlags, 0, lpszDeclared, nullptr};
}
constexpr KBindingArg kNumber(uint8_t nKind, const char *lpszDeclared) { return {nKind, 0, 0, lpszDeclared, nullptr}; }
constexpr KBindingArg kLong(const char *lpszDeclared = "long") { return kNumber(kArgLong, lpszDeclared); }
constexpr KBindingArg kFloat() { return kNumber(kArgFloat, "float"); }
constexpr KBindingArg kDouble() { return kNumber(kArgDouble, "double"); }
constexpr KBindingArg kSize() { return kNumber(kArgSize, "size_t"); }
constexpr KBindingArg kBool() { return kNumber(kArgBool, "bool"); }

// Result builders.
constexpr KBindingResult kResult(uint8_t nKind, swig_type_info **lpType = nullptr, uint32_t nSize = 0) {
  return {nKind, nSize, lpType};
}
constexpr KBindingResult kNoResult = {kResultNone, 0, nullptr};
constexpr KBindingResult kResultBoolean = {kResultBool, 0, nullptr};
constexpr KBindingResult kResultNum = {kResultNumber, 0, nullptr};
constexpr KBindingResult kResultString = {kResultText, 0, nullptr};
constexpr KBindingResult kResultPointerTo(swig_type_info **lpType) { return {kResultPointer, 0, lpType}; }

// Row builders. A method's and an attribute's argument 1 is the object,
// which must not be nil.
constexpr KBindingRow kRow(uint8_t nKind, const char *lpszClass, const char *lpszName, std::initializer_list<KBindingArg> args,
                           KBindingResult result, KBindingReach lpReach) {
  KBindingRow row{};
  row.nKind = nKind;
  row.lpszClass = lpszClass;
  row.lpszName = lpszName;
  for (const KBindingArg &arg : args) row.args[row.nArgs++] = arg;
  row.result = result;
  row.lpReach = lpReach;
  return row;
}
constexpr KBindingRow kMethod(const char *lpszClass, swig_type_info **lpType, const char *lpszName,
                              std::initializer_list<KBindingArg> args, KBindingResult result, KBindingReach lpReach) {
  KBindingRow row = kRow(kRowMethod, lpszClass, lpszName, {}, result, lpReach);
  row.args[row.nArgs++] = {kArgPointer, kArgNotNil, 0, nullptr, lpType};
  for (const KBindingArg &arg : args) row.args[row.nArgs++] = arg;
  return row;
}
constexpr KBindingRow kStatic(const char *lpszClass, const char *lpszName, std::initializer_list<KBindingArg> args,
                              KBindingResult result, KBindingReach lpReach) {
  return kRow(kRowStatic, lpszClass, lpszName, args, result, lpReach);
}
constexpr KBindingRow kFree(const char *lpszName, std::initializer_list<KBindingArg> args, KBindingResult result,
                            KBindingReach lpReach) {
  return kRow(kRowFree, nullptr, lpszName, args, result, lpReach);
}
// lpszCallName: the class name for a constructor the class declares,
// "Class::Class" for a default one.
constexpr KBindingRow kConstructor(const char *lpszClass, swig_type_info **lpType, const char *lpszCallName,
                                   std::initializer_list<KBindingArg> args, KBindingReach lpReach) {
  KBindingRow row = kRow(kRowConstructor, lpszClass, nullptr, args, kResult(kResultOwned, lpType), lpReach);
  row.lpszCallName = lpszCallName;
  return row;
}
// The reach function reads the member into r (by the result) or, when
// c.bSet, writes a[1] into it. A pointer member is written with the disown flag.
constexpr KBindingRow kAttribute(const char *lpszClass, swig_type_info **lpType, const char *lpszName, KBindingArg member,
                                 KBindingResult result, KBindingReach lpReach, uint8_t nFlags = 0) {
  KBindingRow row = kRow(kRowAttribute, lpszClass, lpszName, {}, result, lpReach);
  row.args[row.nArgs++] = {kArgPointer, kArgNotNil, 0, nullptr, lpType};
  if (member.nKind == kArgPointer) member.nFlags |= kArgDisown;
  row.args[row.nArgs++] = member;
  row.nFlags = nFlags;
  return row;
}
constexpr KBindingRow kVariable(const char *lpszClass, const char *lpszName, KBindingArg member, KBindingResult result,
                                KBindingReach lpReach, uint8_t nFlags = 0) {
  KBindingRow row = kRow(kRowVariable, lpszClass, lpszName, {member}, result, lpReach);
  row.nFlags = nFlags;
  return row;
}
constexpr KBindingRow kOverload(const KBindingRow *lpVariants, const char *lpszText) {
  KBindingRow row{};
  row.nKind = kRowOverload;
  row.lpVariants = lpVariants;
  row.lpszOverloadText = lpszText;
  return row;
}
constexpr KBindingRow kEnd{};

// The row a dispatcher stands for (its first variant).
inline const KBindingRow &KBindingNamedRow(const KBindingRow &row) {
  return row.nKind == kRowOverload ? row.lpVariants[0] : row;
}

// Pushes the Lua function that runs a row (attributes and variables: their
// getter, or their setter when bSet).
void KBindingPushRow(lua_State *L, const KBindingRow *lpRow, bool bSet = false);
// The row behind a getter function at the index, or null for any other
// value; and a getter run on a stack holding only the object.
const KBindingRow *KBindingGetterRow(lua_State *L, int nIndex);
int KBindingRunGetter(lua_State *L, const KBindingRow *lpRow);
// The name under which scripts reach a row in the module or a class table.
// Writes into a buffer of at least 200 bytes.
const char *KBindingLuaName(const KBindingRow &row, char *lpszBuffer);

#endif
