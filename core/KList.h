#ifndef KLIST_H
#define KLIST_H

#include "core/KObjectBase.h"

// Intrusive doubly linked list. It never owns its items: destroying the list
// or removing an item leaves the item alive. A list is itself listable, so it
// can be an item of another list.
template <class T> class KList : public KObjectListable {
public:
  KList() : _nCount(0), _lpHead(nullptr), _lpTail(nullptr) {}

  // Appends the item at the tail.
  void addToTail(T *lpItem) {
    lpItem->_lpNext = nullptr;
    lpItem->_lpPrev = _lpTail;
    if (_lpTail) _lpTail->_lpNext = lpItem;
    _lpTail = lpItem;
    if (!_lpHead) _lpHead = lpItem;
    _nCount++;
  }

  // Inserts the item at the head.
  void addToHead(T *lpItem) {
    lpItem->_lpPrev = nullptr;
    lpItem->_lpNext = _lpHead;
    if (_lpHead) _lpHead->_lpPrev = lpItem;
    _lpHead = lpItem;
    if (!_lpTail) _lpTail = lpItem;
    _nCount++;
  }

  // Inserts the item just before lpBefore, which must be in this list;
  // a null lpBefore appends at the tail.
  void insertBefore(T *lpItem, T *lpBefore) {
    if (!lpBefore) {
      addToTail(lpItem);
      return;
    }
    lpItem->_lpNext = lpBefore;
    lpItem->_lpPrev = lpBefore->_lpPrev;
    if (lpBefore->_lpPrev)
      lpBefore->_lpPrev->_lpNext = lpItem;
    else
      _lpHead = lpItem;
    lpBefore->_lpPrev = lpItem;
    _nCount++;
  }

  // Unlinks an item of this list. The item's own links stay as they were, so
  // a caller walking the list may still read its next item.
  void remove(T *lpItem) {
    if (lpItem->_lpPrev) lpItem->_lpPrev->_lpNext = lpItem->_lpNext;
    if (lpItem->_lpNext) lpItem->_lpNext->_lpPrev = lpItem->_lpPrev;
    if (_lpHead == lpItem) _lpHead = static_cast<T *>(lpItem->_lpNext);
    if (_lpTail == lpItem) _lpTail = static_cast<T *>(lpItem->_lpPrev);
    _nCount--;
  }

  T *getHead() const { return _lpHead; }
  T *getTail() const { return _lpTail; }
  int32_t getCount() const { return _nCount; }
  static T *next(const T *lpItem) { return static_cast<T *>(lpItem->_lpNext); }
  static T *prev(const T *lpItem) { return static_cast<T *>(lpItem->_lpPrev); }

  int32_t _nCount;  // number of items
  T *_lpHead;       // first item
  T *_lpTail;       // last item
};

#endif
