#include "bindings/KBindingFiling.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/KHashTable.h"

namespace {
// Both directions of the record, made once and never freed: objects a
// script gave up outlive every state.
struct Record {
  std::unordered_map<const KObjectHashable *, std::vector<KHashTable *>> tablesOf;
  std::unordered_map<const KHashTable *, std::unordered_set<KObjectHashable *>> objectsOf;
};
}  // namespace

static Record &record() {
  static Record *lpRecord = new Record();
  return *lpRecord;
}

static void addEntry(KObjectHashable *lpObject, KHashTable *lpTable) {
  std::vector<KHashTable *> &tables = record().tablesOf[lpObject];
  if (std::find(tables.begin(), tables.end(), lpTable) == tables.end()) tables.push_back(lpTable);
  record().objectsOf[lpTable].insert(lpObject);
}

static void removeEntry(KObjectHashable *lpObject, KHashTable *lpTable) {
  auto it = record().tablesOf.find(lpObject);
  if (it != record().tablesOf.end()) {
    it->second.erase(std::remove(it->second.begin(), it->second.end(), lpTable), it->second.end());
    if (it->second.empty()) record().tablesOf.erase(it);
  }
  auto objects = record().objectsOf.find(lpTable);
  if (objects != record().objectsOf.end()) objects->second.erase(lpObject);
}

// The tables of the record that may hold an object (a copy: callers change the record).
static std::vector<KHashTable *> tablesOf(const KObjectHashable *lpObject) {
  auto it = record().tablesOf.find(lpObject);
  return it == record().tablesOf.end() ? std::vector<KHashTable *>() : it->second;
}

// Any bucket: a script may have rewritten the object's _nHash since.
static bool sitsIn(const KHashTable *lpTable, const KObjectHashable *lpObject) {
  for (KObjectHashable *lpHead : lpTable->_lpHashFirst)
    for (KObjectHashable *lpAt = lpHead; lpAt; lpAt = lpAt->_lpHashNext)
      if (lpAt == lpObject) return true;
  return false;
}

bool KBindingIsFiled(KObjectHashable *lpObject) {
  for (KHashTable *lpTable : tablesOf(lpObject)) {
    if (sitsIn(lpTable, lpObject)) return true;
    removeEntry(lpObject, lpTable);
  }
  return false;
}

void KBindingFile(KHashTable *lpTable, KObjectHashable *lpObject, bool bAtEnd) {
  if (!bAtEnd) {
    lpTable->hashInsert(lpObject);
    addEntry(lpObject, lpTable);
    return;
  }
  // Appended to a chain that other tables share, the object joins them too.
  KObjectHashable *lpTail = lpTable->_lpHashFirst[KHashTable::hashCompute(lpObject->_lpszHashKey)];
  while (lpTail && lpTail->_lpHashNext) lpTail = lpTail->_lpHashNext;
  lpTable->hashInsertAfter(lpObject);
  addEntry(lpObject, lpTable);
  if (lpTail)
    for (KHashTable *lpShared : tablesOf(lpTail)) addEntry(lpObject, lpShared);
}

void KBindingRecordChains(KHashTable *lpTable) {
  for (KObjectHashable *lpHead : lpTable->_lpHashFirst)
    for (KObjectHashable *lpAt = lpHead; lpAt; lpAt = lpAt->_lpHashNext) addEntry(lpAt, lpTable);
}

void KBindingUnfileObject(KObjectHashable *lpObject) {
  // Every link to the object goes; its own link is kept until the last
  // table is done, since tables may share the rest of its chain.
  for (KHashTable *lpTable : tablesOf(lpObject)) {
    for (KObjectHashable *&lpHead : lpTable->_lpHashFirst) {
      KObjectHashable **lpLink = &lpHead;
      while (*lpLink) {
        if (*lpLink == lpObject) *lpLink = lpObject->_lpHashNext;
        else lpLink = &(*lpLink)->_lpHashNext;
      }
    }
    removeEntry(lpObject, lpTable);
  }
  lpObject->_lpHashNext = nullptr;
}

void KBindingForgetTable(KHashTable *lpTable) {
  auto it = record().objectsOf.find(lpTable);
  if (it == record().objectsOf.end()) return;
  std::vector<KObjectHashable *> objects(it->second.begin(), it->second.end());
  for (KObjectHashable *lpObject : objects) removeEntry(lpObject, lpTable);
  record().objectsOf.erase(lpTable);
}
