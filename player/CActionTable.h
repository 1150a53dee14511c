#ifndef CACTIONTABLE_H
#define CACTIONTABLE_H

#include <stddef.h>
#include <stdint.h>

// A language of numbered actions written as a table, one row a kind:
//
//   {kind, name, parse(parameters) -> arguments, run(call, arguments)}
//
// The call carries what the action acts on. The actions scene files give
// sprites and the replay of a scene's action log are two such tables.
template <class Parameters, class Arguments, class Call> struct CActionRow {
  int32_t nKind;
  const char *lpszName;
  Arguments (*parse)(Parameters params);
  void (*run)(Call &call, const Arguments &args);
};

// The row of the kind, or null. The rows are in kind order from kind 1.
template <class Row, size_t N> const Row *findActionRow(const Row (&rows)[N], int32_t nKind) {
  if (nKind < 1 || (size_t)nKind > N) return nullptr;
  const Row *lpRow = &rows[nKind - 1];
  return lpRow->nKind == nKind ? lpRow : nullptr;
}

#endif
