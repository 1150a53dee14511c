#ifndef KLUASCRIPT_H
#define KLUASCRIPT_H

#include <stddef.h>
#include <stdint.h>

#include "core/KList.h"
#include "script/KLuaListener.h"
#include "script/KScript.h"

struct lua_State;
struct lua_Debug;
struct KLuaGlobalCall;

#define K_LUA_MAXPATH 260     // file names, the include prefix and the command buffer
#define K_LUA_RESULTSIZE 1024  // each class-wide result buffer
#define K_LUA_MAXSTRINGRESULTS 4

// A script on its own Lua 5.1 state with the standard libraries, the host's
// globals (include, includeString, traceOn, traceOff, dump, registerListener,
// unregisterListener, dispatchSignal) and the library pluto. Every script
// error is logged as a line beginning "Lua ERROR: " and reported as false, 0
// or "", never raised to the caller; every operation leaves the Lua stack as
// it found it. Returned texts live in class-wide buffers until the next call
// of the same kind on any script. Every operation that hands the state to
// Lua (a metamethod of the globals may run in any lookup) tells a derived
// class through enterState and leaveState. Main thread only.
class KLuaScript : public KScript {
public:
  KLuaScript();
  // Takes the script's listeners out of their signals, collects garbage and
  // closes the state.
  ~KLuaScript() override;

  // Runs the file (through the resource layer, under the include prefix).
  // A failure sets the disabled flag.
  bool load(const char *lpszPath);
  // Runs a text under a name, as load runs a file.
  bool loadString(const char *lpszName, const char *lpszText);
  // Clears both flags and loads the file name again.
  bool reload();
  // Runs a command; values it returns are dropped. A silent run logs nothing.
  bool execute(const char *lpszCommand, bool bSilent = false) override;

  // A global number (or numeric text) truncated toward zero, else the default.
  int32_t getIntValue(const char *lpszName, int32_t nDefault = 0);
  float getFloatValue(const char *lpszName, float fDefault = 0);
  // A global text or number as text, else the default ("" for null).
  const char *getStringValue(const char *lpszName, const char *lpszDefault = nullptr);

  // Calls a global function with one text argument and reads a number result
  // (0 when it is none) or a text result ("" when it is none).
  double callRetN(const char *lpszFunction, const char *lpszArg = "");
  const char *callRetS(const char *lpszFunction, const char *lpszArg = "");
  // Calls a global function with typed arguments and results, one
  // pointer-sized slot each: 'f' the bits of a float, 'i' a signed 32-bit
  // integer (results rounded to nearest, ties to even), 's' a text (results:
  // a pointer to one of four class-wide copies). False, with nothing logged,
  // when the arguments are bad or the global is not a function.
  bool callVar(const char *lpszFunction, int32_t nArgs, const char *lpszArgFormats, void *lpArgs[],
               int32_t nResults, const char *lpszResultFormats, void *lpResults[]) override;

  // A full garbage collection (finalizers of the script's may run).
  void gc();
  // Snapshots the global of that name (with __Perms as permanents) into a
  // new malloc'ed buffer that the caller frees; null and 0 on failure.
  // lpbHoldsCode tells whether it holds what restoreTableData leaves out.
  // The snapshot stops once it passes nMostBytes: false then, quietly (the
  // caller says why it asked for no more), true otherwise.
  bool saveTable(const char *lpszName, void *&lpData, size_t &nSize, bool *lpbHoldsCode = nullptr,
                 size_t nMostBytes = SIZE_MAX);
  // Rebuilds a snapshot into the global of that name; the data stays the caller's.
  void restoreTable(const char *lpszName, const void *lpData, size_t nSize);
  // The same for a snapshot read from a file (lpszFrom), which anyone may
  // have written: data only. Functions, coroutines, userdata and rebuild
  // functions in it are never made or called; they are left out of the
  // table (nil), with one line naming the table and the file.
  void restoreTableData(const char *lpszName, const void *lpData, size_t nSize, const char *lpszFrom);
  // Whether the global is set. The lookup runs protected: a failing one
  // (a metamethod of the globals that raises) is logged and counts as unset.
  bool hasGlobal(const char *lpszName);

  bool isDisabled() const { return _bDisabled; }
  bool hasRuntimeError() const { return _bRuntimeError; }
  const char *getFilename() const { return _szFileName; }
  lua_State *getLua() const { return _lpLua; }

  // The folder put in front of every path that include loads.
  static void setPrefix(const char *lpszPrefix);
  // The script whose code is running, or null.
  static KLuaScript *getCurrentScript() { return _lpCurrentScript; }
  // True while the state closes: its finalizers run, and whatever they make
  // then is freed with the state without ever being collected.
  static bool isClosing(lua_State *L);

  // The persistence library's output and input callbacks of saveTable and restoreTable.
  static int persistWriter(lua_State *L, const void *lpData, size_t nSize, void *lpUser);
  static const char *persistReader(lua_State *L, void *lpUser, size_t *lpSize);

  lua_State *_lpLua;                // null only when the state could not be made
  bool _bDisabled;                  // a load failed
  bool _bRuntimeError;              // a call failed
  char _szFileName[K_LUA_MAXPATH];  // path given to load, or name given to loadString
  KList<KLuaListener> _listeners;   // listeners this script registered

protected:
  // What the destructor does, for a derived class to do earlier: takes the
  // listeners out of their signals, collects garbage and closes the state
  // (the script's finalizers run). The script stays, with no state.
  void closeState();
  // Called as the host hands the state to Lua and as it gets it back, in
  // pairs that nest (a script may call the host, which calls it again). From
  // KLuaScript's own destructor these are KLuaScript's, which do nothing: a
  // class whose pair matters closes the state in its own destructor.
  virtual void enterState() {}
  virtual void leaveState() {}

private:
  // An entry of the host into the state, held for as long as it lasts.
  class Entry {
  public:
    explicit Entry(KLuaScript &script) : _script(script) { _script.enterState(); }
    ~Entry() { _script.leaveState(); }
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

  private:
    KLuaScript &_script;
  };

  void rebuildTable(const char *lpszName, const void *lpData, size_t nSize, bool bDataOnly, const char *lpszFrom);
  // Runs a text as a chunk with errorHandler; on failure the message is on top.
  int protectedRun(const char *lpszText, const char *lpszChunkName);
  // Runs the command that load and loadString build; the shared part of both.
  bool runLoadCommand();
  // Pushes a global (metamethods may run, protected); on failure the message.
  int pushGlobal(const char *lpszName);
  // Pushes a global to read its value; a failed lookup is logged and gives nil.
  void pushGlobalValue(const char *lpszName);
  // Looks the global function up, pushes its arguments and calls it with one
  // protected call without message handler (which holds the lookup too when
  // the globals have metamethods), with this script current; any debug hook
  // ends with it. Leaves nResults values, or the error message.
  int callGlobal(KLuaGlobalCall *lpCall, int nResults);
  // Calls a global function with one text argument; its result is left on
  // top. A failure is handled by failCall.
  bool callWithText(const char *lpszFunction, const char *lpszArg, int nBase);
  // Logs a failed call, sets the runtime-error flag and sets the stack back.
  void failCall(const char *lpszFunction, int nBase);

  // The standard libraries, the host functions and pluto; run protected, so
  // that running out of memory here fails the set-up, not the program.
  static int openState(lua_State *L);
  // What callGlobal runs protected.
  static int runGlobalCall(lua_State *L);
  static int errorHandler(lua_State *L);
  static bool loadScriptFile(lua_State *L, const char *lpszPath);
  static void traceHook(lua_State *L, lua_Debug *lpDebug);
  static void dumpValue(lua_State *L, const char *lpszPrefix, int nLevel);

  // Host functions.
  static int include(lua_State *L);
  static int includeString(lua_State *L);
  static int traceOn(lua_State *L);
  static int traceOff(lua_State *L);
  static int dump(lua_State *L);

  static KLuaScript *_lpCurrentScript;
  static int _nClosing;  // states closing now (a finalizer may close another)
  static char _szPrefix[K_LUA_MAXPATH];
  static bool _bSilent;
  static char _szValueBuffer[K_LUA_RESULTSIZE];
  static char _szResultBuffers[K_LUA_MAXSTRINGRESULTS][K_LUA_RESULTSIZE];
  static char _szCommand[K_LUA_MAXPATH];
  // The one text includeString may read: the one loadString is running.
  static const char *_lpszPendingText;
};

#endif
