#ifndef KTARGETSTACK_H
#define KTARGETSTACK_H

// The render targets a back end draws into, shared by every back end: the
// current target first, then up to three saved outer ones. Beginning a
// target pushes it (the oldest saved entry falls off a full stack); ending
// the current one pops it, and a saved outer target is popped too and begun
// again, which pushes it back. Only the window's thread touches it.

#include <stdint.h>

template <class Graphic>
class KTargetStack {
public:
  static const int32_t kMaxDepth = 4;

  // The current target, or null outside targets.
  Graphic *top() const { return _nDepth > 0 ? _lpEntries[0] : nullptr; }
  int32_t depth() const { return _nDepth; }
  // Entry i, newest first; null past the depth.
  Graphic *at(int32_t i) const { return i >= 0 && i < _nDepth ? _lpEntries[i] : nullptr; }

  void push(Graphic *lpTarget) {
    if (_nDepth == kMaxDepth) _nDepth = kMaxDepth - 1;
    for (int32_t i = _nDepth; i > 0; i--) _lpEntries[i] = _lpEntries[i - 1];
    _lpEntries[0] = lpTarget;
    _nDepth++;
  }
  // The current target off the stack; null when there is none.
  Graphic *pop() {
    if (_nDepth == 0) return nullptr;
    Graphic *lpTop = _lpEntries[0];
    for (int32_t i = 0; i + 1 < _nDepth; i++) _lpEntries[i] = _lpEntries[i + 1];
    _nDepth--;
    return lpTop;
  }
  // A freed target cannot stay on the stack: every entry that is it goes.
  void remove(const Graphic *lpTarget) {
    int32_t n = 0;
    for (int32_t i = 0; i < _nDepth; i++) {
      if (_lpEntries[i] != lpTarget) _lpEntries[n++] = _lpEntries[i];
    }
    _nDepth = n;
  }
  void clear() { _nDepth = 0; }

  // After the current target ended its output: it is popped, and a saved
  // outer target becomes current again through its own begin.
  template <class Begin>
  void popAndResume(Begin begin) {
    pop();
    if (Graphic *lpOuter = pop()) begin(lpOuter);
  }
  // Every target still open ended, newest first, by end (which pops it and
  // resumes the outer one); a target whose end could not run is taken off
  // all the same. The stack is empty after.
  template <class End>
  void endAll(End end) {
    while (_nDepth > 0) {
      int32_t nDepth = _nDepth;
      end(_lpEntries[0]);
      if (_nDepth >= nDepth) pop();
    }
  }

private:
  Graphic *_lpEntries[kMaxDepth] = {};
  int32_t _nDepth = 0;
};

#endif
