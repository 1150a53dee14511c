// Calls of the module's rows with values of every kind a script can pass,
// live and cleared wrappers included: what the fuzz target drives with its
// bytes and the robustness run with a seeded generator. Each call must
// return or raise one of the fixed texts.
#ifndef BINDINGS_MISUSE_H
#define BINDINGS_MISUSE_H

#include <functional>
#include <string>
#include <vector>

#include "tests/bindings/test_rows.h"

struct lua_State;

class MisuseBench {
public:
  // A state with the module, the test rows and the palette's values. A game
  // object must exist.
  MisuseBench();
  ~MisuseBench();

  // The rows the runs call: every row not kept out of them.
  static const std::vector<ReachedRow> &rows();
  static int paletteSize();
  // Calls the row with nCount values, each the palette entry that
  // nextValue picks; false, with the message kept, when the call raised
  // anything but a fixed text.
  bool call(const ReachedRow &row, int nCount, const std::function<int()> &nextValue);
  // As call, with the values drawn from the palette and from what earlier
  // calls returned (kept in poolSize slots, each result in the slot that
  // nextValue picks), so that objects made or handed out come back.
  bool callReusing(const ReachedRow &row, int nCount, const std::function<int()> &nextValue);
  static const int poolSize = 16;
  // The count a call of the row takes, moved by nShift (-1, 0 or +1).
  static int countAround(const ReachedRow &row, int nShift);

  std::string lastMessage;

private:
  lua_State *L;
};

#endif
