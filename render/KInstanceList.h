#ifndef KINSTANCELIST_H
#define KINSTANCELIST_H

#include "core/KList.h"
#include "core/KSysLock.h"

// The live instances of one back-end class, oldest first. Loader threads make
// and delete graphics while the main thread walks the list, so every change
// and every walk holds the list's lock. Lists are statics: the lock is made on
// first use and never destroyed, so objects deleted at exit still find it.
template <class T> class KInstanceList {
public:
  void add(T *lpItem) {
    KSysLockScope scope(lock());
    _list.addToTail(lpItem);
  }

  void remove(T *lpItem) {
    KSysLockScope scope(lock());
    _list.remove(lpItem);
  }

  int32_t getCount() {
    KSysLockScope scope(lock());
    return _list.getCount();
  }

  // Calls fn(item) for every instance, head first, under the lock. The item
  // being visited may remove itself.
  template <class F> void forEach(F fn) {
    KSysLockScope scope(lock());
    for (T *lpItem = _list.getHead(); lpItem;) {
      T *lpNext = KList<T>::next(lpItem);
      fn(lpItem);
      lpItem = lpNext;
    }
  }

  KList<T> _list;

  // One lock per class of instances: its changes and walks take it, and so
  // does whatever reads what a walk may rewrite. The function-local static is
  // made once even when two threads create the first instances together.
  static KSysLock *lock() {
    static KSysLock *lpLock = new KSysLock();
    return lpLock;
  }
};

#endif
