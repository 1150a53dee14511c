#ifndef CSCENEMEDIA_H
#define CSCENEMEDIA_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

class CBrush;
class KGraphic;
struct KTextTableHeader;

// The alpha files of pictures that come as a JPEG and a separate alpha file.
#define CSCENE_ALPHASUFFIX "_a.jem"

// What a scene's load makes of files beside its own, listed once for the
// count before anything is made and for the making: its pictures, decoded on
// the loader thread into their slots, and its brushes' fonts and videos,
// made on the main thread once the pictures are in.
struct CSceneMedia {
  struct Picture {
    std::string name;  // as the picture cache names it
    KGraphic **lpSlot;  // the scene's slot it fills
  };
  std::vector<Picture> pictures;
  std::vector<CBrush *> fontBrushes;   // the scene's brushes whose font a sprite shows
  std::vector<CBrush *> videoBrushes;  // the scene's brushes whose video a sprite shows
};

// A brush font's file as the game's data names it: its table for page 0,
// else that page, counted from 1.
void brushFontFile(uint32_t nBrushId, const char *lpszSuffix, int32_t nPage, char *lpszOut, size_t nSize);
// What a font's table takes at most once read, from its file's size and the
// records its header asks room for (the prices in CSceneBudget.h).
int64_t brushFontTableBytes(int64_t nFileBytes, const KTextTableHeader &header);
// A brush video's file, as the video cache names it.
void brushVideoFile(uint32_t nBrushId, char *lpszOut, size_t nSize);

#endif
