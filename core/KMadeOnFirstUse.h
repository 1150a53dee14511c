#ifndef KMADEONFIRSTUSE_H
#define KMADEONFIRSTUSE_H

// The one object of type T, made on first use and never destroyed: static
// constructors, loader threads and exit handlers may all reach it, in any
// order. Each lock or state that lives for the whole run gets a type of its
// own (struct LogLock : KSysLock {}), so that each is a separate object.
template <class T> T &kMadeOnFirstUse() {
  static T *lpObject = new T();
  return *lpObject;
}

#endif
