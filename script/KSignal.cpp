/*
 * Keeps named signals and calls their listeners. connect creates a signal on first use and enters
 * it in both a hash table, for lookup by name, and a list, for walking all signals. dispatch
 * counts itself in the signal while it calls the listeners; a removal during that time only marks
 * the listener, and endDispatch frees the marked ones when the outermost dispatch is over. When
 * the last listener goes, the signal leaves both registries at once and is deleted as soon as no
 * dispatch runs on it.
 */
#include "script/KSignal.h"

#include <string.h>

#include "core/KStringUtil.h"

namespace {

// Names are kept cut to 255 characters, so a longer one is looked up cut too.
void cutName(char (&szName)[256], const char *lpszName) {
  kCopyText(szName, sizeof(szName), lpszName);
}

}  // namespace

KHashTable KSignal::_signalTable;
KList<KSignal> KSignal::_signalList;

KSignal::KSignal() : _nConnected(0), _nDispatching(0), _bUnlinked(false) { _szName[0] = 0; }

KSignal::~KSignal() {
  KSignalListener *lpListener = _listeners.getHead();
  while (lpListener) {
    KSignalListener *lpNext = KList<KSignalListener>::next(lpListener);
    delete lpListener;
    lpListener = lpNext;
  }
}

KSignal *KSignal::find(const char *lpszName) {
  char szName[sizeof(_szName)];
  // Cut the same way as in connect, so a name of 300 characters finds the signal stored under its
  // first 255.
  cutName(szName, lpszName);
  return static_cast<KSignal *>(_signalTable.hashFind(szName));
}

void KSignal::linkSignal(KSignal *lpSignal) { _signalList.addToTail(lpSignal); }

void KSignal::unlinkSignal(KSignal *lpSignal) { _signalList.remove(lpSignal); }

// Takes over lpFunction in every case, so it is deleted here when there is no name to connect to.
void KSignal::connect(const char *lpszName, KSignalFunctionBase *lpFunction) {
  if (!lpszName) {
    delete lpFunction;
    return;
  }
  KSignal *lpSignal = find(lpszName);
  if (!lpSignal) {
    lpSignal = new KSignal();
    // The name must be in place before the key is set and the signal inserted, since the key
    // points into _szName.
    cutName(lpSignal->_szName, lpszName);
    lpSignal->setHashKey(lpSignal->_szName);
    linkSignal(lpSignal);
    _signalTable.hashInsert(lpSignal);
  }
  lpSignal->_listeners.addToTail(new KSignalListener(lpFunction, nullptr));
  lpSignal->_nConnected++;
}

// May delete the signal itself, so after removing the last listener a caller must not touch the
// signal or its list again.
void KSignal::removeListener(KSignalListener *lpListener) {
  _nConnected--;
  if (_nDispatching > 0) {
    // A running walk may stand on it: unlink it when the walk is over.
    lpListener->_bRemoved = true;
  } else {
    _listeners.remove(lpListener);
    delete lpListener;
  }
  if (_nConnected == 0) {
    // Done even while a dispatch runs: find no longer sees this signal, and a connect under the
    // same name makes a new one.
    _signalTable.hashRemove(this);
    unlinkSignal(this);
    _bUnlinked = true;
    if (_nDispatching == 0) delete this;
  }
}

void KSignal::disconnect(const char *lpszName, KSignalFunctionBase *lpProbe) {
  KSignal *lpSignal = lpszName ? find(lpszName) : nullptr;
  if (lpSignal) {
    for (KSignalListener *lpListener = lpSignal->_listeners.getHead(); lpListener;
         lpListener = KList<KSignalListener>::next(lpListener)) {
      // Listeners already marked are passed over, so disconnecting twice during one dispatch does
      // not lower _nConnected twice for the same listener.
      if (!lpListener->_bRemoved && !lpListener->_lpContext && lpProbe->equals(lpListener->_lpFunction)) {
        lpSignal->removeListener(lpListener);
        break;
      }
    }
  }
  delete lpProbe;
}

void KSignal::disconnectEverywhere(const KSignalFunctionBase *lpProbe) {
  KSignal *lpSignal = _signalList.getHead();
  while (lpSignal) {
    // Removing a signal's last listener deletes the signal: step on first.
    KSignal *lpNextSignal = KList<KSignal>::next(lpSignal);
    KSignalListener *lpListener = lpSignal->_listeners.getHead();
    while (lpListener) {
      KSignalListener *lpNext = KList<KSignalListener>::next(lpListener);
      if (!lpListener->_bRemoved && lpProbe->equals(lpListener->_lpFunction)) {
        // Read before the removal, because afterwards the signal may be gone.
        bool bLast = lpSignal->_nConnected == 1;
        lpSignal->removeListener(lpListener);
        if (bLast) break;
      }
      lpListener = lpNext;
    }
    lpSignal = lpNextSignal;
  }
}

bool KSignal::isConnected(const char *lpszName, const KSignalFunctionBase *lpProbe) {
  KSignal *lpSignal = lpszName ? find(lpszName) : nullptr;
  if (!lpSignal) return false;
  for (KSignalListener *lpListener = lpSignal->_listeners.getHead(); lpListener;
       lpListener = KList<KSignalListener>::next(lpListener)) {
    if (!lpListener->_bRemoved && lpProbe->equals(lpListener->_lpFunction)) return true;
  }
  return false;
}

void KSignal::dispatch(const char *lpszName, const char *lpszParam) {
  KSignal *lpSignal = lpszName ? find(lpszName) : nullptr;
  if (!lpSignal) return;

  lpSignal->_nDispatching++;
  // Marked listeners stay linked until the outermost walk ends, so the next
  // link of the one being called stays valid whatever its call does.
  for (KSignalListener *lpListener = lpSignal->_listeners.getHead(); lpListener && !lpSignal->_bUnlinked;
       lpListener = KList<KSignalListener>::next(lpListener)) {
    // A callback may disconnect itself here: its function object stays alive until endDispatch,
    // because the listener is only marked.
    if (!lpListener->_bRemoved) lpListener->_lpFunction->call(lpListener->_lpContext, lpszName, lpszParam);
  }
  // Must come last, as it may delete the signal.
  lpSignal->endDispatch();
}

void KSignal::endDispatch() {
  // With a nested dispatch the count goes from 2 to 1 and the inner one returns here; the outer
  // one brings it to 0 and cleans up.
  if (--_nDispatching > 0) return;
  // The destructor frees the remaining listeners, marked ones included.
  if (_bUnlinked) {
    delete this;
    return;
  }
  KSignalListener *lpListener = _listeners.getHead();
  while (lpListener) {
    KSignalListener *lpNext = KList<KSignalListener>::next(lpListener);
    if (lpListener->_bRemoved) {
      _listeners.remove(lpListener);
      delete lpListener;
    }
    lpListener = lpNext;
  }
}
