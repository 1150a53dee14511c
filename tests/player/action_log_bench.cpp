// A long session's action log: records appended one by one to a scene state,
// against the same records pushed onto a plain vector, which doubles. Prints
// both times and their ratio for a few log lengths; a log that grows by a
// fixed step shows a ratio rising with the length.
// Built, not run as a test: player_action_log_bench [records]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "player/CSceneState.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double appendToTheLog(int32_t nRecords) {
  CSceneState state("bench");
  Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < nRecords; i++) {
    CSceneAction *lpAction = state.appendAction();
    if (!lpAction) {
      fprintf(stderr, "the log refused record %ld\n", (long)i);
      exit(1);
    }
    lpAction->nSpriteId = i;
  }
  return millisecondsSince(start);
}

double pushOntoAVector(int32_t nRecords) {
  std::vector<CSceneAction> actions;
  Clock::time_point start = Clock::now();
  for (int32_t i = 0; i < nRecords; i++) {
    CSceneAction action;
    memset(&action, 0, sizeof(action));
    action.nSpriteId = i;
    actions.push_back(action);
  }
  return millisecondsSince(start);
}

}  // namespace

int main(int argc, char **argv) {
  int32_t nMost = argc > 1 ? atoi(argv[1]) : 200000;
  if (nMost < 1000) nMost = 1000;
  printf("%10s %12s %12s %8s\n", "records", "log ms", "vector ms", "ratio");
  for (int32_t nRecords = nMost / 8; nRecords <= nMost; nRecords *= 2) {
    double fLog = appendToTheLog(nRecords);
    double fVector = pushOntoAVector(nRecords);
    printf("%10ld %12.2f %12.2f %8.2f\n", (long)nRecords, fLog, fVector, fVector > 0 ? fLog / fVector : 0.0);
  }
  return 0;
}
