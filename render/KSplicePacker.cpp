/*
 * Cuts a picture into pieces and finds room for them on square textures, adding textures as
 * needed. Picture and textures are trees of areas in fixed arrays: a split area names two
 * children, and only leaves are placed or filled. packSplices takes the first unplaced picture
 * leaf, picks a texture leaf and splits whichever is too large until the sizes agree;
 * placeImageArea then emits the piece and its gutters. When nodes or pieces run out, the packing
 * starts over with one more texture. The result lives in members, so a new packing replaces the
 * last.
 */
#include "render/KSplicePacker.h"

#include <string.h>

namespace {

const int32_t SIDE = K_SPLICETEXTURESIZE;

// Whether an area can take two children: it is a leaf, and two more nodes fit.
template <class A> bool canSplit(const A &area, int32_t nCount, int32_t nMax, const char *&lpszError) {
  if (area.bSplit) {
    lpszError = "NULL Node Pointer";
    return false;
  }
  // Children come in pairs: with nMax 10, a count of 8 passes and 9 fails.
  if (nCount + 2 > nMax) {
    lpszError = "Out of Nodes";
    return false;
  }
  return true;
}

// Appends the two children of an area, which becomes split.
template <class A> void linkChildren(A *lpAreas, int32_t &nCount, int32_t nArea, const A &first, const A &second) {
  // The parent is linked while nCount is still the first child's index: with nCount 5 the children
  // become 5 and 6.
  lpAreas[nArea].bSplit = true;
  lpAreas[nArea].nFirst = nCount;
  lpAreas[nArea].nSecond = nCount + 1;
  lpAreas[nCount++] = first;
  lpAreas[nCount++] = second;
}

}  // namespace

void KSplicePacker::resetSplicePacker(int32_t nWidth, int32_t nHeight) {
  _nWidth = nWidth;
  _nHeight = nHeight;
  _nTextures = 0;
  _nTextureAreas = 0;
  _nPieceCount = 0;
  ImageArea &whole = _imageAreas[0];
  // Clearing makes the root an unplaced leaf at (0, 0). Its four sides are all outer edges of the
  // picture.
  memset(&whole, 0, sizeof(whole));
  whole.x2 = nWidth;
  whole.y2 = nHeight;
  whole.bTop = whole.bBottom = whole.bLeft = whole.bRight = true;
  _nImageAreas = 1;
}

bool KSplicePacker::addSpliceTexture() {
  if (_nTextures >= K_MAXSPLICEPIECES || _nTextureAreas >= MAX_TEXTURE_AREAS) {
    _lpszError = "Out of Textures";
    return false;
  }
  TextureArea &root = _textureAreas[_nTextureAreas];
  memset(&root, 0, sizeof(root));
  root.x2 = SIDE;
  root.y2 = SIDE;
  root.nTexture = _nTextures;
  // Roots share one array with split children, so their indices are noted separately.
  _textureRoots[_nTextures++] = _nTextureAreas++;
  return true;
}

// The unfilled texture leaf at least as large on both sides as every earlier
// candidate (a later leaf wins a tie), or -1.
int32_t KSplicePacker::findFreeSpliceArea() {
  int32_t nFound = -1, nWidth = 0, nHeight = 0;
  for (int32_t i = 0; i < _nTextureAreas; i++) {
    const TextureArea &area = _textureAreas[i];
    if (area.bSplit || area.bFilled) continue;
    // Both sides must hold up, not the area: after a 100 x 10 leaf, a 50 x 50 one is passed over
    // because 50 < 100.
    if (area.nWidth() >= nWidth && area.nHeight() >= nHeight) {
      nFound = i;
      nWidth = area.nWidth();
      nHeight = area.nHeight();
    }
  }
  return nFound;
}

bool KSplicePacker::splitImageArea(int32_t nArea, int32_t nWidth, int32_t nHeight) {
  ImageArea &area = _imageAreas[nArea];
  if (!canSplit(area, _nImageAreas, MAX_IMAGE_AREAS, _lpszError)) return false;
  // The copies inherit bounds and edge flags, and the cut changes only the side it makes. It falls
  // on the axis with more left over, which may be negative on the other: a 50 x 300 area against
  // 100 x 200 leaves -50 and 100, so the height is cut at 200.
  ImageArea first = area, second = area;
  first.bPlaced = second.bPlaced = false;
  // The two children share one row or column, so neither needs a gutter
  // against the other.
  if (area.nWidth() - nWidth > area.nHeight() - nHeight) {
    first.x2 = area.x1 + nWidth;
    first.bRight = true;
    second.x1 = area.x1 + nWidth - 1;
    second.bLeft = false;
    // The shared column is given up when it makes the rest wider than SIDE. A picture 2 * SIDE
    // wide thus becomes two full textures instead of needing a third piece.
    if (second.nWidth() > SIDE) second.x1++;
  } else {
    first.y2 = area.y1 + nHeight;
    first.bBottom = true;
    second.y1 = area.y1 + nHeight - 1;
    second.bTop = false;
    if (second.nHeight() > SIDE) second.y1++;
  }
  linkChildren(_imageAreas, _nImageAreas, nArea, first, second);
  return true;
}

bool KSplicePacker::splitTextureArea(int32_t nArea, int32_t nWidth, int32_t nHeight) {
  TextureArea &area = _textureAreas[nArea];
  if (!canSplit(area, _nTextureAreas, MAX_TEXTURE_AREAS, _lpszError)) return false;
  // One texel row or column between the children stays empty.
  TextureArea first = area, second = area;
  // A 256 x 256 leaf at 0 asked for 100 x 200 has 156 and 56 left over, so the first child spans 0
  // to 100 and the second 101 to 256. The height is cut in a later round.
  if (area.nWidth() - nWidth > area.nHeight() - nHeight) {
    first.x2 = area.x1 + nWidth;
    second.x1 = area.x1 + nWidth + 1;
  } else {
    first.y2 = area.y1 + nHeight;
    second.y1 = area.y1 + nHeight + 1;
  }
  linkChildren(_textureAreas, _nTextureAreas, nArea, first, second);
  return true;
}

// Starts again from the whole picture with one texture more than before.
bool KSplicePacker::restartSplicePacker() {
  // Saved before the reset, which sets the count to 0. With 2 textures before, the loop below
  // makes 3.
  int32_t nTextures = _nTextures;
  if (nTextures >= K_MAXSPLICEPIECES) {
    _lpszError = "Out of Textures";
    return false;
  }
  resetSplicePacker(_nWidth, _nHeight);
  for (int32_t i = 0; i <= nTextures; i++) addSpliceTexture();
  return true;
}

bool KSplicePacker::emitPiece(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t nTexture, int32_t u,
                              int32_t v) {
  if (_nPieceCount >= K_MAXSPLICEPIECES) {
    _lpszError = "Out of Splices.";
    return false;
  }
  _pieces[_nPieceCount++] = {(float)x1, (float)y1, (float)x2, (float)y2, nTexture, (float)u, (float)v};
  return true;
}

// The piece itself, then its gutters: left, top, bottom, right. No gutter
// lies at a texture's own edge.
bool KSplicePacker::placeImageArea(int32_t nImage, int32_t nTexture) {
  const ImageArea &image = _imageAreas[nImage];
  const TextureArea &texture = _textureAreas[nTexture];
  int32_t t = texture.nTexture;
  // The offset of one texel leaves room for the left or top gutter. packSplices computes the
  // needed size from the same conditions, so the two must change together.
  int32_t uo = image.bLeft && texture.x1 > 0 ? 1 : 0;
  int32_t vo = image.bTop && texture.y1 > 0 ? 1 : 0;
  if (!emitPiece(image.x1, image.y1, image.x2, image.y2, t, texture.x1 + uo, texture.y1 + vo)) return false;
  // With texture.x1 = 101 the piece starts at 102, and column 101 repeats the picture's first
  // column.
  if (uo && !emitPiece(image.x1, image.y1, image.x1 + 1, image.y2, t, texture.x1, texture.y1 + vo)) return false;
  if (vo && !emitPiece(image.x1, image.y1, image.x2, image.y1 + 1, t, texture.x1 + uo, texture.y1)) return false;
  if (image.bBottom && texture.y2 < SIDE &&
      !emitPiece(image.x1, image.y2 - 1, image.x2, image.y2, t, texture.x1 + uo, texture.y2 - 1))
    return false;
  if (image.bRight && texture.x2 < SIDE &&
      !emitPiece(image.x2 - 1, image.y1, image.x2, image.y2, t, texture.x2 - 1, texture.y1 + vo))
    return false;
  // Marked only after every piece went in; pieces from a failed attempt are dropped by the
  // restart.
  _textureAreas[nTexture].bFilled = true;
  _imageAreas[nImage].bPlaced = true;
  return true;
}

int32_t KSplicePacker::nextUnplacedImageArea() {
  for (int32_t i = 0; i < _nImageAreas; i++)
    if (!_imageAreas[i].bSplit && !_imageAreas[i].bPlaced) return i;
  return -1;
}

// A texture more when the picture left to place is larger than the free room.
void KSplicePacker::addTextureIfShort() {
  double fImage = 0, fTexture = 0;
  for (int32_t i = 0; i < _nImageAreas; i++) {
    const ImageArea &area = _imageAreas[i];
    if (!area.bSplit && !area.bPlaced) fImage += (double)area.nWidth() * area.nHeight();
  }
  for (int32_t i = 0; i < _nTextureAreas; i++) {
    const TextureArea &area = _textureAreas[i];
    if (!area.bSplit && !area.bFilled) fTexture += (double)area.nWidth() * area.nHeight();
  }
  // With 60000 pixels left and 40000 texels free the quotient is 1.5, and a texture is added.
  // Without free room the division is skipped, and packSplices adds one when its search returns
  // -1.
  if (fTexture != 0 && fImage / fTexture > 1.0) addSpliceTexture();
}

bool KSplicePacker::packSplices(int32_t nWidth, int32_t nHeight) {
  _lpszError = nullptr;
  resetSplicePacker(nWidth, nHeight);
  for (;;) {
    int32_t nImage = nextUnplacedImageArea();
    // The return value tells success, not _lpszError: a pass that failed and was restarted leaves
    // its message there.
    if (nImage < 0) return true;
    addTextureIfShort();
    int32_t nTexture = findFreeSpliceArea();
    if (nTexture < 0) {
      addSpliceTexture();
      nTexture = findFreeSpliceArea();
      if (nTexture < 0) return false;
    }

    bool bFailed = false;
    while (!bFailed && !_imageAreas[nImage].bPlaced) {
      // Fetched anew each round, because a split moves nImage or nTexture on to a first child.
      const ImageArea &image = _imageAreas[nImage];
      const TextureArea &texture = _textureAreas[nTexture];
      // A piece 100 high with both edge flags needs 102 rows at texture.y1 = 50, but 101 at 0,
      // where no top gutter is wanted.
      int32_t nNeedH = image.nHeight() + (image.bTop && texture.y1 > 0 ? 1 : 0);
      if (image.bBottom && nNeedH < SIDE) nNeedH++;
      int32_t nNeedW = image.nWidth() + (image.bLeft && texture.x1 > 0 ? 1 : 0);
      if (image.bRight && nNeedW < SIDE) nNeedW++;

      if (texture.nWidth() == nNeedW && texture.nHeight() == nNeedH) {
        bFailed = !placeImageArea(nImage, nTexture);
      } else if (texture.nWidth() >= nNeedW && texture.nHeight() >= nNeedH) {
        bFailed = !splitTextureArea(nTexture, nNeedW, nNeedH);
        if (!bFailed) nTexture = _textureAreas[nTexture].nFirst;
      } else {
        // The texture leaf is too small on at least one side, so the picture is cut to its size
        // and the rest waits as a new leaf.
        bFailed = !splitImageArea(nImage, texture.nWidth(), texture.nHeight());
        if (!bFailed) nImage = _imageAreas[nImage].nFirst;
      }
    }
    // Each restart adds a texture, and the limit in restartSplicePacker ends the repeats.
    if (bFailed && !restartSplicePacker()) return false;
  }
}
