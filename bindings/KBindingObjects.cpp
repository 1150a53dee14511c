// The object base classes and the text-keyed hash table. Scripts may make
// plain objects and tables and file objects in them; on any other object
// (an element, whose links and filing by name belong to the tree, or a
// listener in the engine's lists) the link writers, the key writers and the
// filing operations change nothing and log why.
#include <string.h>

#include <typeinfo>

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingFiling.h"
#include "bindings/KBindingHashKeys.h"
#include "bindings/KBindingRows.h"
#include "bindings/KBindingTypes.h"
#include "core/KHashTable.h"
#include "core/KQEL.h"

// Describes four classes to Lua as rows, each pairing a signature with a function that runRow
// calls once the arguments are converted. An attribute has one function for reading and writing,
// which tells them apart by c.bSet. Writes to links and keys first pass writesLinksOf or takesKey,
// which test the object's exact type through isPlain, and both insert methods share the checks in
// file. A refused link write sets c.bRefused, so runRow leaves the script's ownership of the value
// alone. The deleters of hashable objects and tables clear the binding's own records before the
// memory goes.
#define T(name) KBindingType(kType_p_##name)

// Compares the dynamic type for equality, so an object of any derived class fails even though it
// converts to KObjectListable. The pointer must not be null, because typeid of a dereferenced null
// pointer throws; runRow skips the setter when the object is nil, and the methods here that pass
// an argument on demand one that is not nil.
static bool isPlain(const KObjectListable *lpObject) {
  return typeid(*lpObject) == typeid(KObjectListable) || typeid(*lpObject) == typeid(KObjectHashable);
}

// The object of a writer is plain, or the write is refused with a log line.
static bool writesLinksOf(KBindingCall &c, const char *lpszWhat) {
  // The object is always argument 0 of the call, which is stack index 1 in the log line below.
  if (isPlain(c.object<KObjectListable>())) return true;
  KQEL::logMessage("Lua: %s of a %s is not written: the engine keeps its links, WARNING", lpszWhat, SWIG_Lua_typename(c.L, 1));
  c.bRefused = true;
  return false;
}

// A filed object's key may change, but never to null: finding in its table
// compares every key of the chain.
static bool takesKey(KBindingCall &c, const char *lpszWhat, const char *lpszKey) {
  // The type test comes first, so an engine object is refused whatever the key is. The null test
  // then matters only for a filed object: an unfiled one may drop its key, but file will not take
  // it again until it has a new one.
  if (!writesLinksOf(c, lpszWhat)) return false;
  if (lpszKey || !KBindingIsFiled(c.object<KObjectHashable>())) return true;
  KQEL::logMessage("Lua: %s of an object in a table cannot clear its key, WARNING", lpszWhat);
  return false;
}

// ---- KObjectBase ----

static const KBindingRow kObjectBaseNew =
    kConstructor("KObjectBase", T(KObjectBase), "KObjectBase::KObjectBase", {}, [](KBindingCall &c) { c.r.p = new KObjectBase; });
swig_lua_class g_classKObjectBase = {"KObjectBase", T(KObjectBase), &kObjectBaseNew, KBindingDeleteObject, nullptr, nullptr, {}, {}};

// ---- KObjectListable ----

static const KBindingRow kListableNew =
    kConstructor("KObjectListable", T(KObjectListable), "KObjectListable", {}, [](KBindingCall &c) { c.r.p = new KObjectListable; });
static const KBindingRow kListableAttributes[] = {
    kAttribute("KObjectListable", T(KObjectListable), "_lpNext", kPointer("KObjectListable *", T(KObjectListable)),
               kResultPointerTo(T(KObjectListable)),
               [](KBindingCall &c) {
                 // A write changes this one pointer and leaves the neighbour alone. A script that
                 // links a to b sets a._lpNext = b and also b._lpPrev = a.
                 if (!c.bSet) c.r.p = c.object<KObjectListable>()->_lpNext;
                 else if (writesLinksOf(c, "_lpNext")) c.object<KObjectListable>()->_lpNext = c.arg<KObjectListable>(1);
               }),
    kAttribute("KObjectListable", T(KObjectListable), "_lpPrev", kPointer("KObjectListable *", T(KObjectListable)),
               kResultPointerTo(T(KObjectListable)),
               [](KBindingCall &c) {
                 if (!c.bSet) c.r.p = c.object<KObjectListable>()->_lpPrev;
                 else if (writesLinksOf(c, "_lpPrev")) c.object<KObjectListable>()->_lpPrev = c.arg<KObjectListable>(1);
               }),
    kEnd};
// The last list names the base by its type string; luaopen_engine resolves these names for all
// classes before it registers the first.
swig_lua_class g_classKObjectListable = {"KObjectListable", T(KObjectListable), &kListableNew, KBindingDeleteObject, nullptr,
                                         kListableAttributes, {}, {"KObjectBase *"}};

// ---- KObjectHashable ----

// A script's object leaves every chain and lets its key go before it is deleted.
static void deleteHashable(void *lpPointer) {
  // The order matters: the object leaves its chain while it is still whole, then its key is
  // released, then the memory. Deleting first would leave a bucket or a neighbour pointing at
  // freed memory, which the next search of that chain would follow.
  KObjectHashable *lpObject = static_cast<KObjectHashable *>(lpPointer);
  KBindingUnfileObject(lpObject);
  KBindingForgetKey(lpObject);
  delete lpObject;
}

static const KBindingRow kHashableNew =
    kConstructor("KObjectHashable", T(KObjectHashable), "KObjectHashable", {}, [](KBindingCall &c) { c.r.p = new KObjectHashable; });
static const KBindingRow kHashableMethods[] = {
    kMethod("KObjectHashable", T(KObjectHashable), "setHashKey", {kText()}, kNoResult,
            [](KBindingCall &c) {
              // The 2 is a stack index: argument i of the row sits at index i + 1, so c.a[1].s and
              // index 2 are the same string. The attribute _lpszHashKey below passes the text
              // itself instead.
              if (takesKey(c, "setHashKey", c.a[1].s)) KBindingKeyOnString(c.L, c.object<KObjectHashable>(), 2);
            }),
    kEnd};
static const KBindingRow kHashableAttributes[] = {
    kAttribute("KObjectHashable", T(KObjectHashable), "_lpszHashKey", kText("char *"), kResultString,
               [](KBindingCall &c) {
                 if (!c.bSet) c.r.s = c.object<KObjectHashable>()->_lpszHashKey;
                 else if (takesKey(c, "_lpszHashKey", c.a[1].s)) KBindingKeyOnCopy(c.L, c.object<KObjectHashable>(), c.a[1].s);
               }),
    kAttribute("KObjectHashable", T(KObjectHashable), "_lpHashNext", kPointer("KObjectHashable *", T(KObjectHashable)),
               kResultPointerTo(T(KObjectHashable)),
               [](KBindingCall &c) {
                 KObjectHashable *lpObject = c.object<KObjectHashable>();
                 if (!c.bSet) {
                   c.r.p = lpObject->_lpHashNext;
                 } else if (writesLinksOf(c, "_lpHashNext")) {
                   // A chain of a table changes only through the table.
                   if (KBindingIsFiled(lpObject)) {
                     // writesLinksOf has already passed here, so this second refusal must set
                     // c.bRefused itself. Without it runRow would call giveUpStored as if the
                     // object had been stored.
                     KQEL::logMessage("Lua: _lpHashNext of an object in a table is not written, WARNING");
                     c.bRefused = true;
                   } else
                     lpObject->_lpHashNext = c.arg<KObjectHashable>(1);
                 }
               }),
    kAttribute("KObjectHashable", T(KObjectHashable), "_nHash", kLong(), kResultNum,
               [](KBindingCall &c) {
                 // The number arrives already truncated and saturated by toLong, so 3.9 is stored
                 // as 3. Nothing is recomputed from the key, and the object does not move to
                 // another bucket.
                 if (!c.bSet) c.r.d = c.object<KObjectHashable>()->_nHash;
                 else if (writesLinksOf(c, "_nHash")) c.object<KObjectHashable>()->_nHash = c.a[1].n;
               }),
    kEnd};
// Uses deleteHashable where the two classes above use KBindingDeleteObject, because only hashable
// objects can be in a chain or hold a key.
swig_lua_class g_classKObjectHashable = {"KObjectHashable", T(KObjectHashable), &kHashableNew, deleteHashable, kHashableMethods,
                                         kHashableAttributes, {}, {"KObjectListable *"}};

// ---- KHashTable ----

static const size_t kHeadBytes = sizeof(KObjectHashable *) * _KHASH_SIZE;

static void deleteTable(void *lpPointer) {
  KHashTable *lpTable = static_cast<KHashTable *>(lpPointer);
  // Must come before the delete, since it is handed nothing but the pointer to the table.
  KBindingForgetTable(lpTable);
  delete lpTable;
}

// Files a plain object that has a key and sits in no chain yet.
static void file(KBindingCall &c, const char *lpszWhat, bool bAtEnd) {
  // A refusal is only logged: the script gets no error and no result. Success does not change
  // ownership either, because runRow gives up wrappers only for setters; a filed object that the
  // script owns can still be deleted, and deleteHashable then takes it out of the table.
  KObjectHashable *lpObject = c.arg<KObjectHashable>(1);
  if (!isPlain(lpObject))
    KQEL::logMessage("Lua: %s of a %s is refused: the engine files it, WARNING", lpszWhat, SWIG_Lua_typename(c.L, 2));
  else if (!lpObject->_lpszHashKey)
    KQEL::logMessage("Lua: %s of an object without a key is refused, WARNING", lpszWhat);
  else if (KBindingIsFiled(lpObject))
    KQEL::logMessage("Lua: %s of an object already in a table is refused, WARNING", lpszWhat);
  else
    KBindingFile(c.object<KHashTable>(), lpObject, bAtEnd);
}

static const KBindingRow kTableNew =
    kConstructor("KHashTable", T(KHashTable), "KHashTable", {}, [](KBindingCall &c) { c.r.p = new KHashTable; });
static const KBindingRow kTableMethods[] = {
    kMethod("KHashTable", T(KHashTable), "hashInsert", {kPointer("KObjectHashable *", T(KObjectHashable), kArgNotNil)}, kNoResult,
            [](KBindingCall &c) { file(c, "hashInsert", false); }),
    kMethod("KHashTable", T(KHashTable), "hashInsertAfter", {kPointer("KObjectHashable *", T(KObjectHashable), kArgNotNil)},
            kNoResult, [](KBindingCall &c) { file(c, "hashInsertAfter", true); }),
    kMethod("KHashTable", T(KHashTable), "hashRemove", {kPointer("KObjectHashable *", T(KObjectHashable), kArgNotNil)}, kNoResult,
            [](KBindingCall &c) {
              KObjectHashable *lpObject = c.arg<KObjectHashable>(1);
              // An engine object found through hashFind can be passed here as well, so the type is
              // tested again before the chain is touched.
              if (isPlain(lpObject)) c.object<KHashTable>()->hashRemove(lpObject);
              else KQEL::logMessage("Lua: hashRemove of a %s is refused: the engine files it, WARNING", SWIG_Lua_typename(c.L, 2));
            }),
    kMethod("KHashTable", T(KHashTable), "hashFind", {kText("char const *", kArgNotNil)}, kResultPointerTo(T(KObjectHashable)),
            [](KBindingCall &c) { c.r.p = c.object<KHashTable>()->hashFind(c.a[1].s); }),
    kMethod("KHashTable", T(KHashTable), "hashFindNoCase", {kText("char const *", kArgNotNil)},
            kResultPointerTo(T(KObjectHashable)), [](KBindingCall &c) { c.r.p = c.object<KHashTable>()->hashFindNoCase(c.a[1].s); }),
    kMethod("KHashTable", T(KHashTable), "hashCompute", {kText("char const *", kArgNotNil)}, kResultNum,
            [](KBindingCall &c) { c.r.d = KHashTable::hashCompute(c.a[1].s); }),
    kEnd};
static const KBindingRow kTableAttributes[] = {
    kAttribute("KHashTable", T(KHashTable), "_lpHashFirst", kPointer("KObjectHashable *[64]", T(p_KObjectHashable)),
               kResult(kResultPiece, T(p_KObjectHashable), kHeadBytes),
               [](KBindingCall &c) {
                 // Reading hands out the table's own array, not a copy, as a piece of kHeadBytes
                 // bytes.
                 KHashTable *lpTable = c.object<KHashTable>();
                 if (!c.bSet) {
                   c.r.p = lpTable->_lpHashFirst;
                   return;
                 }
                 // nil copies nothing; neither does a value known to hold fewer heads.
                 if (!c.a[1].p) return;
                 // With 64 heads of 8 bytes each, kHeadBytes is 512; a value known to cover a
                 // single pointer has 8 and is refused before the copy could read past its end.
                 if (KBindingPayload(c.L, 2)->extent < kHeadBytes) {
                   KQEL::logMessage("Lua: _lpHashFirst wants 64 bucket heads, the value holds fewer: nothing copied, WARNING");
                   c.bRefused = true;
                   return;
                 }
                 // memmove, because the source may be this same array, as when a script assigns a
                 // table's heads to itself. Only the heads are copied, so both tables then lead to
                 // the same objects. The chains are recorded after the copy so that the new heads
                 // are the ones seen.
                 memmove(lpTable->_lpHashFirst, c.a[1].p, kHeadBytes);
                 KBindingRecordChains(lpTable);
               }),
    kEnd};
swig_lua_class g_classKHashTable = {"KHashTable", T(KHashTable), &kTableNew, deleteTable, kTableMethods, kTableAttributes,
                                    {}, {"KObjectBase *"}};
