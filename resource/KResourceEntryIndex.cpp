/*
 * Answers name lookups from two indexes, one of them without folders, and folder listings from a
 * separate list that keeps the archive's order.
 */
#include "resource/KResourceEntryIndex.h"

#include "resource/KResourceHelpers.h"

void KResourceEntryIndex::add(const char *lpszName, bool bIsFolder, void *lpEntry) {
  _all.add(lpszName, lpEntry);
  if (!bIsFolder) _files.add(lpszName, lpEntry);
  // The list stores the bare pointer, so the name must stay valid until clear().
  _order.push_back({lpszName, bIsFolder});
}

void *KResourceEntryIndex::find(const char *lpszPath, bool bFilesOnly) const {
  return (bFilesOnly ? _files : _all).find(lpszPath);
}

bool KResourceEntryIndex::enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) const {
  // A null folder or callback reports nothing and counts as a finished walk.
  if (!lpszFolder || !lpCallback) return true;
  for (const Named &named : _order)
    if (!resourceReportChild(named.lpszName, named.bIsFolder, lpszFolder, lpCallback, lpUser)) return false;
  return true;
}

void KResourceEntryIndex::clear() {
  _all.clear();
  _files.clear();
  _order.clear();
  _order.shrink_to_fit();
}
