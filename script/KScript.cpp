#include "script/KScript.h"

KScriptDetachHook KScript::_lpDetachHook = nullptr;

KScript::~KScript() {
  if (_nRefCount > 0 && _lpDetachHook) _lpDetachHook(this);
}

void KScript::setDetachHook(KScriptDetachHook lpHook) { _lpDetachHook = lpHook; }
