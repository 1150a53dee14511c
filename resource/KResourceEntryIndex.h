#ifndef KRESOURCEENTRYINDEX_H
#define KRESOURCEENTRYINDEX_H

#include <vector>

#include "core/KMiscTools.h"
#include "core/KNameIndex.h"

// The entry names of one archive (zip or tar), in list order, indexed once at
// open: a lookup ignores ASCII case and costs the same at any archive size.
// The first entry of a name in list order wins, as a walk of the list would
// find it. Names are not copied: the entries own them.
class KResourceEntryIndex {
public:
  KResourceEntryIndex() : _all(true), _files(true) {}

  // Adds the archive's next entry.
  void add(const char *lpszName, bool bIsFolder, void *lpEntry);
  // The first entry of the name (bFilesOnly: the first that is no folder), or null.
  void *find(const char *lpszPath, bool bFilesOnly) const;
  // Reports the direct children of a folder in list order; false as soon as
  // the callback returns false.
  bool enumerate(const char *lpszFolder, enumProc lpCallback, void *lpUser) const;
  void clear();

private:
  struct Named {
    const char *lpszName;
    bool bIsFolder;
  };

  KNameIndex _all;
  KNameIndex _files;
  std::vector<Named> _order;
};

#endif
