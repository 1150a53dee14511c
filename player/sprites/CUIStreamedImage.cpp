/*
 * Shows a large picture as a grid of square tiles, each with its own graphic, so that only those
 * near the view need to stay in memory. Loading reads the file's header, builds an empty tile
 * table and registers the file as an archive; drawing first drops the tiles outside the view, then
 * paints the uploaded ones. Loading, failing and destruction all go through unload, which returns
 * the element to an empty grid that blit skips.
 */
#include "player/sprites/CUIStreamedImage.h"

#include <string.h>

#include "core/KNewArray.h"
#include "core/KStringUtil.h"
#include "player/sprites/CResourceArchiveStm.h"
#include "player/sprites/CTileStreamHeader.h"
#include "resource/KResource.h"
#include "ui/KGame.h"

static_assert(sizeof(CUIStreamedImageTile) <= K_TILESTREAM_MAXTILEBYTES, "a tile record outgrew the header check");

CUIStreamedImage::CUIStreamedImage(KUIElement *lpParentElement)
    : KUIImage(lpParentElement), _bFirstDraw(true), _nMargin(0), _nTileSize(0), _nWidth(0),
      _nHeight(0), _nColumns(0), _nRows(0), _nResident(0), _lpTiles(nullptr), _lpLock(new KSysLock()) {
  _szTilePrefix[0] = 0;
  addClass("CUIStreamedImage");
  // The tree draws it with the standard blending and its own matrix as the world matrix.
  _bWorldMatrix = true;
  // The resource layer's clean-up deletes every archive kind: the tile kind
  // goes in again whenever it is missing, not only for the first image.
  CResourceArchiveManagerStm::insertIfMissing();
}

CUIStreamedImage::~CUIStreamedImage() {
  unload();
  delete _lpLock;
}

void CUIStreamedImage::failLoad(const char *lpszPath) {
  unload();
  KQEL::logMessage("CUIStreamedImage: failed to open %s", lpszPath ? lpszPath : "");
  if (KGame *lpGame = KGame::getGame()) lpGame->abortOnFile(lpszPath ? lpszPath : "");
}

void CUIStreamedImage::load(const char *lpszPath) {
  unload();
  CTileStreamHeader header;
  char szPrefix[K_MAXPATH];
  {
    // The inner block ends the resource's life before the same path is added as an archive below.
    KResource file;
    if (!lpszPath || file.open(lpszPath) != K_RES_OK || !readTileStreamHeader(&file, lpszPath, &header) ||
        !makeTileNamePrefix(lpszPath, szPrefix)) {
      failLoad(lpszPath);
      return;
    }
  }
  // The header check keeps the grid within what the file can describe.
  CUIStreamedImageTile *lpTiles =
      kNewArray<CUIStreamedImageTile>((size_t)header.nColumns * (size_t)header.nRows, "the tiles of a streamed image");
  if (!lpTiles) {
    failLoad(lpszPath);
    return;
  }
  // Members are set only after the header, the name prefix and the table have all succeeded, so a
  // failed load never leaves a half-described grid.
  _lpTiles = lpTiles;
  _nTileSize = header.nTileSize;
  _nWidth = header.nWidth;
  _nHeight = header.nHeight;
  _nColumns = header.nColumns;
  _nRows = header.nRows;
  kCopyText(_szTilePrefix, sizeof(_szTilePrefix), szPrefix);

  CResourceArchiveManagerStm::insertIfMissing();
  KResource::addArchive(lpszPath);
}

void CUIStreamedImage::unload() {
  if (_lpTiles) {
    // The count comes from the grid size, so the tiles must be freed before the columns and rows
    // are zeroed. A second call finds no table and only resets the fields.
    int32_t nCount = _nColumns * _nRows;
    for (int32_t n = 0; n < nCount; n++) delete _lpTiles[n]._lpGraphic;
    delete[] _lpTiles;
    _lpTiles = nullptr;
  }
  _nColumns = _nRows = 0;
  _nResident = 0;
  _szTilePrefix[0] = 0;
}

void CUIStreamedImage::move() {}

void CUIStreamedImage::dropTilesOutside(const KRectangle &view) {
  const KRectangle element = getAbsBoundingRect();
  const double d = _nTileSize;
  // The graphic and the state change under one lock, so no other holder of it sees an uploaded
  // tile whose graphic is already deleted.
  KSysLockScope scope(_lpLock);
  for (int32_t r = 0; r < _nRows; r++) {
    double y1 = element.y1 + r * d, y2 = y1 + d;
    for (int32_t c = 0; c < _nColumns; c++) {
      double x1 = element.x1 + c * d, x2 = x1 + d;
      // A tile that merely touches the view's edge counts as visible. With 256-pixel tiles and an
      // element top at -300, row 0 ends at -44 and is dropped for a view starting at 0, while row
      // 1 reaches 212 and stays.
      bool bVisible = !(x2 < view.x1 || x1 > view.x2 || y2 < view.y1 || y1 > view.y2);
      CUIStreamedImageTile &tile = _lpTiles[(int64_t)r * _nColumns + c];
      // A queued tile stays queued: its loader finds it no longer wanted.
      if (bVisible || (tile._nState != K_STREAMEDTILE_DECODED && tile._nState != K_STREAMEDTILE_UPLOADED)) continue;
      delete tile._lpGraphic;
      tile._lpGraphic = nullptr;
      tile._nState = K_STREAMEDTILE_ABSENT;
      if (_nResident > 0) _nResident--;
    }
  }
}

void CUIStreamedImage::blit(float fBlend, KMatrix *) {
  KUIElement *lpRoot = getRootElement();
  if (!lpRoot || _nTileSize <= 0 || !_lpTiles || _nColumns <= 0 || _nRows <= 0) return;

  KRectangle view = lpRoot->getAbsBoundingRect();
  // The margin is counted in tiles: 2 tiles of 256 widen the view by 512 on each side, so tiles
  // just out of sight survive small scrolls.
  const float fMargin = (float)((double)_nMargin * _nTileSize);
  view.x1 -= fMargin;
  view.y1 -= fMargin;
  view.x2 += fMargin;
  view.y2 += fMargin;
  dropTilesOutside(view);

  if (_bFirstDraw) {
    // The time spent loading is not frame time.
    _bFirstDraw = false;
    if (KGame *lpGame = KGame::getGame()) lpGame->resetFrameLoop();
  }

  const float fD = (float)_nTileSize;
  for (int32_t r = 0; r < _nRows; r++) {
    for (int32_t c = 0; c < _nColumns; c++) {
      CUIStreamedImageTile &tile = _lpTiles[(int64_t)r * _nColumns + c];
      // A tile that is not uploaded yet is passed over, leaving its square undrawn for this frame.
      if (tile._nState != K_STREAMEDTILE_UPLOADED || !tile._lpGraphic) continue;
      // Lightness scales only the colour channels; the blend goes into alpha alone.
      tile._lpGraphic->setBlitColor(_fColor[0] * _fLightness, _fColor[1] * _fLightness, _fColor[2] * _fLightness,
                                    _fColor[3] * fBlend);
      tile._lpGraphic->blitRectBlendedF(0, 0, fD, fD, c * fD, r * fD, false, false);
    }
  }
}
