#ifndef KSIGNAL_H
#define KSIGNAL_H

#include <stdint.h>

#include "core/KHashTable.h"
#include "core/KList.h"

// A bound callback of a signal listener.
class KSignalFunctionBase {
public:
  virtual ~KSignalFunctionBase() {}
  virtual void call(void *lpContext, const char *lpszSignal, const void *lpParam) = 0;
  // True when both call the same member function of the same object.
  virtual bool equals(const KSignalFunctionBase *lpOther) const = 0;
};

// A member function of an object (not owned) as a signal callback.
template <class T> class KSignalFunction : public KSignalFunctionBase {
public:
  typedef void (T::*Member)(void *lpContext, const char *lpszSignal, const void *lpParam);

  KSignalFunction(T *lpObject, Member lpMember) : _lpObject(lpObject), _lpMember(lpMember) {}

  void call(void *lpContext, const char *lpszSignal, const void *lpParam) override {
    (_lpObject->*_lpMember)(lpContext, lpszSignal, lpParam);
  }
  bool equals(const KSignalFunctionBase *lpOther) const override {
    const KSignalFunction<T> *lpSame = dynamic_cast<const KSignalFunction<T> *>(lpOther);
    return lpSame && lpSame->_lpObject == _lpObject && lpSame->_lpMember == _lpMember;
  }

  T *_lpObject;
  Member _lpMember;
};

// One connection of a signal.
class KSignalListener : public KObjectListable {
public:
  KSignalListener(KSignalFunctionBase *lpFunction, void *lpContext)
      : _lpFunction(lpFunction), _lpContext(lpContext), _bRemoved(false) {}
  ~KSignalListener() override { delete _lpFunction; }

  KSignalFunctionBase *_lpFunction;  // owned
  void *_lpContext;                  // passed back to the function
  bool _bRemoved;                    // disconnected during a dispatch; freed when it ends
};

// A named signal: a process-wide list of listeners that a dispatch calls in
// connection order. A signal exists from its first connection to the removal
// of its last listener. Names are compared exactly ("Ping" is not "ping").
// All on the main thread.
class KSignal : public KObjectHashable {
public:
  KSignal();
  ~KSignal() override;

  // Appends a listener to the named signal, creating the signal when needed.
  // The function is owned by the signal from then on.
  static void connect(const char *lpszName, KSignalFunctionBase *lpFunction);
  // Removes the first listener whose function equals the probe; the probe is
  // deleted. A signal left without listeners is deleted.
  static void disconnect(const char *lpszName, KSignalFunctionBase *lpProbe);
  // Removes every listener, of every signal, whose function equals the probe
  // (which stays the caller's).
  static void disconnectEverywhere(const KSignalFunctionBase *lpProbe);
  // True when the named signal has a listener whose function equals the probe.
  static bool isConnected(const char *lpszName, const KSignalFunctionBase *lpProbe);
  // Calls every listener of the named signal. Listeners may connect and
  // disconnect (themselves included) and dispatch again while it runs: a
  // removed listener is not called after its removal, an added one is reached.
  static void dispatch(const char *lpszName, const char *lpszParam);
  // The signal of that name, or null.
  static KSignal *find(const char *lpszName);

  // Number of listeners still connected.
  int32_t getListenerCount() const { return _nConnected; }

  char _szName[256];                   // the hash key points here
  KList<KSignalListener> _listeners;   // in connection order

private:
  static void linkSignal(KSignal *lpSignal);
  static void unlinkSignal(KSignal *lpSignal);
  // Takes one listener out; the last one takes the signal out of the registry.
  void removeListener(KSignalListener *lpListener);
  // Frees what a dispatch left marked, once no dispatch of this signal runs.
  void endDispatch();

  int32_t _nConnected;    // listeners not marked removed
  int32_t _nDispatching;  // dispatches of this signal now running (they nest)
  bool _bUnlinked;        // out of the registry; deleted when the last dispatch ends

  static KHashTable _signalTable;
  static KList<KSignal> _signalList;
};

#endif
