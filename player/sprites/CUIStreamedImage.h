#ifndef CUISTREAMEDIMAGE_H
#define CUISTREAMEDIMAGE_H

#include <stdint.h>

#include "core/KQEL.h"
#include "core/KSysLock.h"
#include "ui/KUIImage.h"

// What a tile of a streamed image holds.
enum {
  K_STREAMEDTILE_ABSENT = 0,
  K_STREAMEDTILE_QUEUED = 1,    // waiting for a loader
  K_STREAMEDTILE_DECODED = 2,   // pixels ready, not on the device yet
  K_STREAMEDTILE_UPLOADED = 3,  // drawn
};

// One square tile of a streamed image; listable, so that a load queue can hold it.
class CUIStreamedImageTile : public KObjectListable {
public:
  int32_t _nState = K_STREAMEDTILE_ABSENT;
  KGraphic *_lpGraphic = nullptr;  // owned
};

// A picture too large for textures, kept in a tile-stream file: the element
// holds the grid of its tiles, makes the file's tiles readable through the
// resource layer ("<path>_tile/<n>.jpg"), and on each draw lets go of the
// tiles out of view and draws those on the device. Nothing brings tiles in:
// the element has no loader, so it draws no tile of its own accord. Main
// thread only.
class CUIStreamedImage : public KUIImage {
public:
  explicit CUIStreamedImage(KUIElement *lpParentElement);
  ~CUIStreamedImage() override;

  // Reads the grid from the file's header and registers the file's tiles. A
  // file that cannot be opened or is no tile stream is logged and handed to
  // the game's abortOnFile (which ends the program).
  void load(const char *lpszPath);
  // Deletes every tile and its graphic; the element then draws nothing.
  void unload();

  // Nothing: tiles follow the view as the element is drawn.
  void move() override;
  // Drops the tiles out of view and draws those on the device at their place
  // in the grid, tinted with the image's colour and lightness.
  void blit(float fBlend, KMatrix *lpMatrix) override;

  // Fields.
  bool _bFirstDraw;      // the first draw restarts the game's frame timing
  int32_t _nMargin;      // tiles kept around the view on every side
  int32_t _nTileSize;    // pixels; from the file
  int32_t _nWidth, _nHeight;  // of the whole picture, pixels; from the file
  int32_t _nColumns, _nRows;
  int32_t _nResident;    // tiles queued, decoded or on the device
  CUIStreamedImageTile *_lpTiles;  // columns x rows, row-major
  KSysLock *_lpLock;     // tile states
  char _szTilePrefix[K_MAXPATH];  // "<path>_tile/" as the resource layer names the tiles

private:
  // Fails a load: the line, then the game's abortOnFile.
  void failLoad(const char *lpszPath);
  // Lets go of the tiles out of the view rectangle (screen pixels).
  void dropTilesOutside(const KRectangle &view);
};

#endif
