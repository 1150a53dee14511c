#include "script/KScript.h"

KScriptDetachHook KScript::_lpDetachHook = nullptr;

KScript::~KScript() {
  // Whatever the count says: a script may have lowered it by hand while
  // elements still hold it.
  if (_lpDetachHook) _lpDetachHook(this);
}

void KScript::setDetachHook(KScriptDetachHook lpHook) { _lpDetachHook = lpHook; }
