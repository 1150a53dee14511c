#ifndef KMANAGEDFONTLIST_H
#define KMANAGEDFONTLIST_H

#include <stdint.h>

#include "ui/KManagedList.h"

class KTextFace;
class KTrueText;

// One shared TrueType font of a file at one pixel size.
class KManagedFont : public KManagedEntry {
public:
  KManagedFont(const char *lpszKey, int32_t nSize);
  ~KManagedFont() override;

  KTrueText *_lpFont;  // owned
  int32_t _nSize;      // pixels
  int32_t _nVariant;   // always 0
};

// The game's fonts, shared by file name and size.
class KManagedFontList : public KManagedList<KManagedFont> {
public:
  // The font of the file (relative to the base folder) at the pixel size, one
  // more reference to it; null when it cannot be loaded. The last six
  // arguments are accepted for older callers and ignored.
  KTrueText *getFont(const char *lpszName, int32_t nSize, int32_t nIgnored1 = 0, int32_t nIgnored2 = 0,
                     int32_t nIgnored3 = 0, int32_t nIgnored4 = 0, int32_t nIgnored5 = 0, int32_t nIgnored6 = 0);
  // One release; the font is deleted with its last one.
  void releaseFont(const char *lpszName, int32_t nSize);
  // One more reference to the entry of a font this cache made: its key (for
  // releaseFont, the caller frees it) and size; null for any other font.
  char *holdFontByAddress(const KTextFace *lpFont, int32_t *lpSize);
  // Deletes every entry and its font.
  void clear();

private:
  KManagedFont *find(const char *lpszKey, int32_t nSize) const;
};

#endif
