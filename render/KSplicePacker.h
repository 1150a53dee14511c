#ifndef KSPLICEPACKER_H
#define KSPLICEPACKER_H

#include <stdint.h>

#include "render/SplicePiece.h"

// Cuts a picture into pieces placed on 512 x 512 textures, with one-texel
// gutters repeating the pieces' edges beside them. Every packing run owns its
// packer (it is a few kilobytes, made on the caller's stack), so layouts can
// be computed on several threads at once. Fixed arrays, no heap.
class KSplicePacker {
public:
  // True when the whole picture was placed; the pieces are then in _pieces.
  bool packSplices(int32_t nWidth, int32_t nHeight);

  SplicePiece _pieces[K_MAXSPLICEPIECES];
  int32_t _nPieceCount;
  const char *_lpszError;  // the most recent failure, for diagnostics only

private:
  enum { MAX_TEXTURE_AREAS = 96, MAX_IMAGE_AREAS = 64 };

  struct Area {
    bool bSplit;
    int32_t nFirst, nSecond;  // children of a split area
    int32_t x1, y1, x2, y2;   // x2 and y2 excluded
    int32_t nWidth() const { return x2 - x1; }
    int32_t nHeight() const { return y2 - y1; }
  };
  struct TextureArea : Area {
    int32_t nTexture;
    bool bFilled;
  };
  struct ImageArea : Area {
    bool bPlaced;
    bool bTop, bBottom, bLeft, bRight;  // gutters wanted on these sides
  };

  void resetSplicePacker(int32_t nWidth, int32_t nHeight);
  bool addSpliceTexture();
  int32_t findFreeSpliceArea();
  bool splitImageArea(int32_t nArea, int32_t nWidth, int32_t nHeight);
  bool splitTextureArea(int32_t nArea, int32_t nWidth, int32_t nHeight);
  bool restartSplicePacker();
  bool placeImageArea(int32_t nImage, int32_t nTexture);
  bool emitPiece(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t nTexture, int32_t u, int32_t v);
  int32_t nextUnplacedImageArea();
  void addTextureIfShort();

  int32_t _nWidth, _nHeight;
  int32_t _nTextures;  // textures in use; texture i's root area is _textureRoots[i]
  int32_t _textureRoots[K_MAXSPLICEPIECES];
  TextureArea _textureAreas[MAX_TEXTURE_AREAS];
  int32_t _nTextureAreas;
  ImageArea _imageAreas[MAX_IMAGE_AREAS];
  int32_t _nImageAreas;
};

#endif
