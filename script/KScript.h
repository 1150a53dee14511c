#ifndef KSCRIPT_H
#define KSCRIPT_H

#include <stdint.h>

#include "core/KObjectBase.h"

class KScript;

// Takes a script out of every UI element that still holds it.
typedef void (*KScriptDetachHook)(KScript *lpScript);

// A script that UI elements and the game hold: a count of holders plus two
// operations, run a command and call a named function with typed arguments
// and results. Script errors never reach the caller: they are logged and the
// operation reports failure.
class KScript : public KObjectBase {
public:
  KScript() : _nRefCount(0) {}
  // A script first leaves every element of the UI tree, so no element keeps
  // a pointer to it.
  ~KScript() override;

  // One more holder.
  void addReference() { _nRefCount++; }
  // One holder less; never below 0 and never deletes the script.
  void delReference() {
    if (_nRefCount > 0) _nRefCount--;
  }

  // Runs a command text; a silent run logs nothing when it fails.
  virtual bool execute(const char *lpszCommand, bool bSilent = false) = 0;
  // Calls the global function of that name; see KLuaScript::callVar.
  virtual bool callVar(const char *lpszFunction, int32_t nArgs, const char *lpszArgFormats, void *lpArgs[],
                       int32_t nResults, const char *lpszResultFormats, void *lpResults[]) = 0;

  // Set by the UI tree once it exists: called by the destructor of every script.
  static void setDetachHook(KScriptDetachHook lpHook);

  int32_t _nRefCount;  // number of holders

private:
  static KScriptDetachHook _lpDetachHook;
};

#endif
