#ifndef KGRAPHIC_H
#define KGRAPHIC_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "core/KMatrix.h"
#include "core/KObjectBase.h"
#include "core/KQEL.h"
#include "image/KImage.h"
#include "render/SplicePiece.h"

// Blend factors as scripts name them (setAlphaOp and the getters).
enum eVaxelAlphaOp : int32_t {
  K_ALPHAOP_ZERO = 0,
  K_ALPHAOP_ONE = 1,
  K_ALPHAOP_DSTCOLOR = 2,
  K_ALPHAOP_INVDSTCOLOR = 3,
  K_ALPHAOP_SRCALPHA = 4,
  K_ALPHAOP_INVSRCALPHA = 5,
  K_ALPHAOP_DSTALPHA = 6,
  K_ALPHAOP_INVDSTALPHA = 7,
  K_ALPHAOP_SRCALPHASATURATE = 8,
  K_ALPHAOP_SRCCOLOR = 9,
  K_ALPHAOP_INVSRCCOLOR = 10,
};

// Stored blend-factor codes (the numbering of Direct3D 9's blend factors).
enum {
  K_BLEND_ZERO = 1,
  K_BLEND_ONE = 2,
  K_BLEND_SRCCOLOR = 3,
  K_BLEND_INVSRCCOLOR = 4,
  K_BLEND_SRCALPHA = 5,
  K_BLEND_INVSRCALPHA = 6,
  K_BLEND_DSTALPHA = 7,
  K_BLEND_INVDSTALPHA = 8,
  K_BLEND_DSTCOLOR = 9,
  K_BLEND_INVDSTCOLOR = 10,
  K_BLEND_SRCALPHASAT = 11,
};

// Stored sampling filters and texture addressing.
enum { K_FILTER_NEAREST = 1, K_FILTER_BILINEAR = 2 };
enum { K_WRAP_REPEAT = 1, K_WRAP_MIRROR = 2, K_WRAP_CLAMP = 3 };

// The loaders' mode argument.
enum {
  K_LOAD_DECODE_UPLOAD = 0,  // decode and upload now
  K_LOAD_DECODE = 1,         // decode only, keeping the picture for a later mode 2
  K_LOAD_UPLOAD = 2,         // upload the picture decoded earlier; no file is read
};

// One texture of a graphic. The handle and format belong to the back end; the
// sizes are the allocated (power-of-two) sizes.
struct KGraphicTexture {
  void *lpTexture;  // null when empty
  int32_t nFormat;  // -1 when none
  float fWidth;
  float fHeight;
};

// A picture held in one or more textures of the current renderer, with its
// blend and sampling state and its drawing operations; also a render target, an
// editable picture, or a view of a rectangle of another graphic. Operations
// marked "common" have one body here; every other one belongs to a back end.
// Source coordinates are picture pixels, destinations game pixels (y
// downward); rectangles exclude x2 and y2; colours 0..1; angles in degrees,
// counter-clockwise on screen. Graphics come only from KQEL::createKGraphic.
//
// Threads. A graphic is used by one thread at a time; a loader thread hands
// it to the main thread (the window's) once it is decoded.
// - Any thread: make it, set its options (colour key, alpha bits, mipmaps,
//   views and load targets, quality, blending, wrap, colour, scale), decode
//   (the K_LOAD_DECODE mode), read its settings and decoded pictures, and
//   delete it. Deleted on another thread, an uploaded graphic hands its
//   device objects to the window, which releases them at its next flip; the
//   other graphics that point at it (views, load targets) forget it under
//   the lock of the back end's graphic list, which drawing also takes.
// - The window's thread only: everything that touches the device: uploads
//   (the other load modes, makePictureFromArray, updatePictureFromArray,
//   commitEditablePicture, makePictureFromBackBuffer), render targets,
//   drawing, reading texels back, saving, freePicture of an uploaded
//   picture, and the window's flip. A back end refuses them on another thread
//   with a log line.
class KGraphic : public KObjectListable {
public:
  KGraphic();
  ~KGraphic() override;  // frees everything; the back end unlinks it from its list
  virtual void setColorKey(bool bEnable, unsigned char k1, unsigned char k2, unsigned char k3);  // common: key k1·65536 + k2·256 + k3 (k1 matches blue)
  virtual void setOneBitAlpha(bool bOneBitAlpha);  // common: 1-bit alpha in place of 4-bit when 32 bits are not available
  virtual void setForceSquareTextures(bool bForce);  // common: stored; only OpenGL reads it
  virtual void setMipmaps(bool bMipmaps);          // common: mipmaps for the next upload
  virtual KGraphic *getSourceGraphic();            // common: the viewed graphic, else the pending target
  virtual void setSourceGraphic(KGraphic *lpSource, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight);  // common: view of a rectangle, or pending target when w or h <= 0
  virtual bool loadPicture(const char *lpszPath, bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                           const SplicePiece *lpPieces);  // common: read the file, then loadPictureFromPtr
  virtual bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor,
                                  bool bAlpha, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) = 0;  // decode from memory and upload
  virtual bool loadPictureWithMask(const char *lpszPath, const char *lpszMaskPath, bool bTrueColor, bool bSplice,
                                   int32_t nMode, const SplicePiece *lpPieces);  // common: read both files, then loadPictureWithMaskFromPtr
  virtual bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                          const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                          bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) = 0;  // colour and mask from memory
  virtual bool makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor,
                                    bool bAlpha, bool bSplice, const SplicePiece *lpPieces) = 0;  // upload a copy of the caller's pixels
  virtual void updatePictureFromArray() = 0;       // re-read the caller's array and upload again
  virtual void makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) = 0;  // pixel buffer that other pictures load into
  virtual bool commitEditablePicture() = 0;        // upload the editable buffer and free it
  virtual void freePicture() = 0;                  // release textures, target surfaces and pixel buffers; settings stay
  virtual bool makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) = 0;
  virtual void clearRenderTarget();                // common: the next beginRenderToTarget clears
  virtual void beginRenderToTarget() = 0;
  virtual void endRenderToTarget() = 0;
  virtual bool isRenderTargetLost();               // common: contents lost since the last call (render targets only)
  virtual bool makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) = 0;  // copy the back buffer
  virtual float getWidth();                        // common: picture width, times scaleX when scaling
  virtual float getHeight();                       // common
  virtual float getTextureWidth();                 // common: first texture's width, times scaleX when scaling
  virtual float getTextureHeight();                // common
  virtual bool getTextureQuality();                // common: filter is not nearest
  virtual void setTextureQuality(bool bBilinear) = 0;
  virtual void setAlphaMode(int32_t nMode);        // common: blend preset 0..5; others copy colour factors to alpha
  virtual eVaxelAlphaOp getSrcAlphaOp();           // common: stored code mapped back; unknown codes read 4
  virtual eVaxelAlphaOp getDstAlphaOp();           // common
  virtual eVaxelAlphaOp getAlphaSrcAlphaOp();      // common
  virtual eVaxelAlphaOp getAlphaDstAlphaOp();      // common
  virtual void setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc, eVaxelAlphaOp nAlphaDst);  // common: negative alpha factors copy colour ones
  virtual int32_t getTextureWrap();                // common: 1 repeat, 2 mirror, 0 clamp
  virtual void setTextureWrap(int32_t nWrap);      // common: 0 clamp, 1 repeat, 2 mirror; others ignored
  virtual void getBlitColor(float *lpColor);       // common: r, g, b, a
  virtual void setBlitColor(float fR, float fG, float fB, float fA);  // common: each clamped to 0..1
  virtual float getScaleX();                       // common
  virtual float getScaleY();                       // common
  virtual void setScale(float fScaleX, float fScaleY, bool bEnable) = 0;
  virtual void drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) = 0;
  virtual void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) = 0;
  virtual void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) = 0;
  virtual void fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                        float fR, float fG, float fB, float fA) = 0;
  virtual void fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4,
                              float fR1, float fG1, float fB1, float fA1, float fR2, float fG2, float fB2, float fA2,
                              float fR3, float fG3, float fB3, float fA3, float fR4, float fG4, float fB4, float fA4) = 0;
  virtual void blitRect(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                        bool bFlipY) = 0;  // opaque
  virtual void blitRectTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, float fAngle,
                                   float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                   float fPivotY) = 0;  // opaque, turned and zoomed
  virtual void blitRectBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                               bool bFlipY) = 0;
  virtual void blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                          float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                          bool bFlipY, float fPivotX, float fPivotY) = 0;
  virtual void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                        float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3, float fDX4, float fDY4,
                        float fAlpha) = 0;  // any quad: four source corners onto four destination corners
  virtual void blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1,
                                      float fDestX2, float fDestY2, float fAlpha, float fAngle, bool bFlipX,
                                      bool bFlipY, float fPivotX, float fPivotY) = 0;
  virtual void blitRectF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                         bool bFlipY) = 0;
  virtual void blitRectTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                                    float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                    float fPivotY) = 0;
  virtual void blitRectBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                bool bFlipX, bool bFlipY) = 0;
  virtual void blitRectTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                           float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                           bool bFlipY, float fPivotX, float fPivotY) = 0;
  virtual void blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1,
                              float fMaskY1, float fMaskX2, float fMaskY2, float fDestX1, float fDestY1, float fDestX2,
                              float fDestY2, bool bFlipX, bool bFlipY) = 0;  // alpha times the mask's
  virtual void blitTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1, float fDestX2,
                               float fDestY2, KMatrix *lpMatrix, float fAngle, float fScaleX, float fScaleY,
                               float fSkewX, float fSkewY, float fAlpha, bool bFlipX, bool bFlipY,
                               float fPivotX, float fPivotY);  // common: projected corners through blitQuad
  virtual bool savePicture(const char *lpszPath, int32_t nFormat) = 0;  // K_IMAGE_* format
  virtual float getRawTextureWidth();              // common: first texture's width, never scaled
  virtual float getRawTextureHeight();             // common
  virtual bool isSpliced();                        // common: the picture has a splice layout
  virtual KImage *getImage();                      // common: the decoded colour picture
  virtual KImage *getMaskImage();                  // common: the decoded mask picture
  virtual void blitSplicedTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                      float fAngle, float fZoom, bool bFlipX, bool bFlipY,
                                      float fPivotX, float fPivotY);  // common: float destination form
  virtual void blitSplicedTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                             float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                             bool bFlipY, float fPivotX, float fPivotY);  // common
  virtual void blitSplicedTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                       float fAngle, float fZoom, bool bFlipX, bool bFlipY,
                                       float fPivotX, float fPivotY) = 0;  // piece by piece
  virtual void blitSplicedTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                              float fAngle, float fZoom, float fAlpha, bool bFlipX,
                                              bool bFlipY, float fPivotX, float fPivotY) = 0;

  // Texture splicing, shared by every back end. Pixel buffers hold 32-bit
  // pixels in rows; rectangles exclude x2 and y2.
  // The layout of a picture size into lpPieces (room for 32): fixed tables
  // for 800 x 600 and 1024 x 768, else the packer, else one whole piece. At least 1.
  static int32_t getSpliceLayout(uint32_t nWidth, uint32_t nHeight, SplicePiece *lpPieces);
  // A caller's layout, read up to the first piece with x2 <= x1 and at most 32;
  // pieces with a texture outside 0..31 or values that are not finite are left out.
  static int32_t readSpliceList(const SplicePiece *lpList, SplicePiece *lpPieces);
  // The draw list: (0, 0, w, h) covered once by rectangles of the layout, into lpOut (room for 32).
  static int32_t getPiecesInRect(int32_t nPieceCount, const SplicePiece *lpPieces, float fWidth, float fHeight,
                                 SplicePiece *lpOut);
  // Clips one triangle (x, y three times) to the rectangle; writes up to 16
  // triangles of six floats each into lpOut and returns their number.
  static int32_t clipQuadToPiece(float *lpOut, const float *lpTriangle, float fLeft, float fTop, float fRight,
                                 float fBottom);
  // Copies a rectangle of the source to (nX, nY) of the destination, clipped
  // to both buffers; a negative position skips leading columns or rows.
  static void copyPixelRect(const uint32_t *lpSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nX1, int32_t nY1,
                            int32_t nX2, int32_t nY2, uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight,
                            int32_t nX, int32_t nY);
  // The same, replicating the edges up to three pixels outward and the corners one pixel.
  static void copyPixelRectWithBorder(const uint32_t *lpSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nX1,
                                      int32_t nY1, int32_t nX2, int32_t nY2, uint32_t *lpDst, int32_t nDstWidth,
                                      int32_t nDstHeight, int32_t nX, int32_t nY);
  // Colour from the first buffer, alpha from the mask pixel's second byte.
  static void copyPixelRectWithMask(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth,
                                    int32_t nSrcHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                    uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int32_t nX, int32_t nY);
  static void copyPixelRectWithMaskAndBorder(const uint32_t *lpSrc, const uint32_t *lpMask, int32_t nSrcWidth,
                                             int32_t nSrcHeight, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                                             uint32_t *lpDst, int32_t nDstWidth, int32_t nDstHeight, int32_t nX,
                                             int32_t nY);

  // Blend-factor code of a script factor, and back (-1 and 4 outside the table).
  static int32_t blendCodeOf(int32_t nAlphaOp);
  static eVaxelAlphaOp alphaOpOf(int32_t nBlendCode);

  // Common state, held once here for every back end.
  bool _bColorKeyEnabled;
  uint32_t _nColorKey;            // compared with the low 24 bits of image pixels
  bool _bOneBitAlpha;
  bool _bMipmaps;
  bool _bForceSquare;             // OpenGL only
  KImage _image;                  // decoded colour picture, between decoding and uploading
  KImage _maskImage;              // decoded mask picture
  bool _bMaskAtFault = false;     // the last loadPictureWithMask failed on its mask (missing, broken or too small)
  const uint32_t *_lpArraySource; // the caller's array of makePictureFromArray (not owned)
  uint32_t *_lpPixelCopy;         // owned copy of those pixels, for re-uploading
  float _fWidth;                  // picture size in pixels
  float _fHeight;
  float _fScaleX;                 // logical size / pixels
  float _fScaleY;
  bool _bScaleEnabled;
  bool _bTrueColor;               // wants 32-bit texels
  bool _bAlpha;                   // has an alpha channel to keep
  int32_t _nFilter;               // K_FILTER_*
  int32_t _nSrcBlend;             // K_BLEND_* codes
  int32_t _nDstBlend;
  int32_t _nAlphaSrcBlend;
  int32_t _nAlphaDstBlend;
  int32_t _nWrap;                 // K_WRAP_*
  float _fBlitColor[4];           // r, g, b, a multiplied into textured blits
  int32_t _nTextureCount;         // textures in use
  KGraphicTexture _textures[K_MAXSPLICEPIECES];
  int32_t _nPieceCount;           // 0 for a picture in one texture
  SplicePiece _pieces[K_MAXSPLICEPIECES];
  bool _bIsRenderTarget;
  bool _bClearOnBegin;
  void *_lpTargetSurface;         // back-end surfaces of a render target
  void *_lpDepthSurface;
  bool _bWantDepth;
  bool _bContentsLost;
  char _szFileName[K_MAXPATH];    // colour picture's path, empty when not file-backed
  char _szMaskFileName[K_MAXPATH];
  bool _bEditable;
  bool _bEditableBorder;
  uint32_t *_lpEditablePixels;    // owned editable buffer
  KGraphic *_lpPendingSource;     // target of the next upload
  int32_t _nPendingX;
  int32_t _nPendingY;
  KGraphic *_lpSource;            // the graphic this one views, or null
  float _fSourceOffsetX;          // view origin inside the source, already scaled
  float _fSourceOffsetY;
  // Some graphic was pointed at this one, as its view source or load target:
  // only then does freeing this one look for graphics to unlink, so that
  // freeing thousands of views takes no walk of every graphic.
  std::atomic<bool> _bReferenced;
};

#endif
