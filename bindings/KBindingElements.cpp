#include "bindings/KBindingElements.h"

#include <stdint.h>

#include "bindings/KBindingThread.h"
#include "bindings/KBindingTypes.h"
#include "core/KObjectBase.h"
#include "ui/KUIElement.h"

#include "lua.h"

// Element -> the head of its wrappers' list: an open-addressing table with
// linear probing, so that a push or a collection allocates nothing in the
// common case. Made once and never freed, so it outlives every state closed
// at exit.
namespace {
struct Slot {
  const void *lpElement;
  swig_lua_userdata *lpHead;
};

class WrapperTable {
public:
  swig_lua_userdata *&headOf(const void *lpElement) {
    if ((_nUsed + 1) * 2 > _nCapacity) grow();
    size_t i = find(lpElement);
    if (!_lpSlots[i].lpElement) {
      _lpSlots[i].lpElement = lpElement;
      _lpSlots[i].lpHead = nullptr;
      _nUsed++;
    }
    return _lpSlots[i].lpHead;
  }
  swig_lua_userdata *headIfAny(const void *lpElement) const {
    if (!_nCapacity) return nullptr;
    const Slot &slot = _lpSlots[find(lpElement)];
    return slot.lpElement ? slot.lpHead : nullptr;
  }
  // Removes an element, shifting later slots of its run back into the gap.
  void remove(const void *lpElement) {
    if (!_nCapacity) return;
    size_t i = find(lpElement);
    if (!_lpSlots[i].lpElement) return;
    _nUsed--;
    for (size_t j = (i + 1) & (_nCapacity - 1);; j = (j + 1) & (_nCapacity - 1)) {
      _lpSlots[i].lpElement = nullptr;
      if (!_lpSlots[j].lpElement) return;
      size_t nHome = home(_lpSlots[j].lpElement);
      // Slot j may move to i only when its home does not lie in (i, j].
      bool bStays = i <= j ? (i < nHome && nHome <= j) : (i < nHome || nHome <= j);
      if (bStays) continue;
      _lpSlots[i] = _lpSlots[j];
      i = j;
    }
  }

private:
  size_t home(const void *lpElement) const {
    uint64_t nKey = (uint64_t)(uintptr_t)lpElement;
    return (size_t)((nKey * 0x9E3779B97F4A7C15ull) >> 20) & (_nCapacity - 1);
  }
  size_t find(const void *lpElement) const {
    size_t i = home(lpElement);
    while (_lpSlots[i].lpElement && _lpSlots[i].lpElement != lpElement) i = (i + 1) & (_nCapacity - 1);
    return i;
  }
  void grow() {
    Slot *lpOld = _lpSlots;
    size_t nOld = _nCapacity;
    _nCapacity = nOld ? nOld * 2 : 64;
    _lpSlots = new Slot[_nCapacity]();
    _nUsed = 0;
    for (size_t i = 0; i < nOld; i++)
      if (lpOld[i].lpElement) headOf(lpOld[i].lpElement) = lpOld[i].lpHead;
    delete[] lpOld;
  }

  Slot *_lpSlots = nullptr;
  size_t _nCapacity = 0;
  size_t _nUsed = 0;
};
}  // namespace

static WrapperTable &wrappersByElement() {
  static WrapperTable *lpTable = new WrapperTable();
  return *lpTable;
}

bool KBindingIsElementUnderBase(const swig_type_info *lpType, void *lpObject) {
  if (!lpType || !lpObject) return false;
  if (lpType != swig_types[kType_p_KObjectBase] && lpType != swig_types[kType_p_KObjectListable] &&
      lpType != swig_types[kType_p_KObjectHashable])
    return false;
  // Every bound class has its base at the start of the object: the pointer
  // is the object's own, of a live object (it is being pushed now).
  return dynamic_cast<KUIElement *>(static_cast<KObjectBase *>(lpObject)) != nullptr;
}

void KBindingTrackElementWrapper(swig_lua_userdata *lpData) {
  lpData->tracked = 1;
  swig_lua_userdata *&lpHead = wrappersByElement().headOf(lpData->ptr);
  lpData->prevwrapper = nullptr;
  lpData->nextwrapper = lpHead;
  if (lpHead) lpHead->prevwrapper = lpData;
  lpHead = lpData;
}

void KBindingForgetElementWrapper(swig_lua_userdata *lpData) {
  if (!lpData->tracked) return;
  lpData->tracked = 0;
  if (lpData->nextwrapper) lpData->nextwrapper->prevwrapper = lpData->prevwrapper;
  if (lpData->prevwrapper) {
    lpData->prevwrapper->nextwrapper = lpData->nextwrapper;
  } else if (wrappersByElement().headIfAny(lpData->ptr) == lpData) {
    if (lpData->nextwrapper) wrappersByElement().headOf(lpData->ptr) = lpData->nextwrapper;
    else wrappersByElement().remove(lpData->ptr);
  }
  lpData->nextwrapper = lpData->prevwrapper = nullptr;
}

static void clearWrappers(KUIElement *lpElement) {
  KBindingCheckThread();
  swig_lua_userdata *lpData = wrappersByElement().headIfAny(lpElement);
  if (!lpData) return;
  wrappersByElement().remove(lpElement);
  while (lpData) {
    swig_lua_userdata *lpNext = lpData->nextwrapper;
    lpData->type = nullptr;
    lpData->own = 0;
    lpData->ptr = nullptr;
    lpData->tracked = 0;
    lpData->nextwrapper = lpData->prevwrapper = nullptr;
    lpData = lpNext;
  }
}

bool KBindingWatchElements() {
  static bool bWatching = false;
  if (!bWatching) bWatching = KUIElement::addDestroyHook(clearWrappers);
  return bWatching;
}

void KBindingPushElementMetatable(lua_State *L) {
  static const char kKey[] = "engine.elementwrapper";
  lua_pushstring(L, kKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, SWIG_Lua_class_destruct);
  lua_rawset(L, -3);
  lua_pushstring(L, kKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}
