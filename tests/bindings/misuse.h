// Calls of the module's rows with values of every kind a script can pass,
// live and cleared wrappers included: what the fuzz target drives with its
// bytes and the robustness run with a seeded generator, and what a game's
// scripts make while a frame is under way. Each call must return or raise
// one of the fixed texts.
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
  // The calls made in a state that stays the caller's: a game script's, from
  // inside the script. The palette's values are made there on first use,
  // with the extra values (expressions run there) after them.
  MisuseBench(lua_State *L, const std::vector<std::string> &extraValues);
  ~MisuseBench();

  // The rows the runs call: every row not kept out of them.
  static const std::vector<ReachedRow> &rows();
  // Those (but KQEL's device factories) and the rows kept out only because
  // outside a frame they would run the game's life cycle or load scenes:
  // called by a script inside a frame, the game refuses the first and does
  // the second for real.
  static const std::vector<ReachedRow> &rowsInsideAFrame();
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
  // The palette entry or the extra value numbered nPick, pushed.
  void pushValue(int nPick);
  int valueCount() const { return paletteSize() + (int)_extraValues.size(); }

  lua_State *L;
  bool _bOwnState;
  std::vector<std::string> _extraValues;
};

#endif
