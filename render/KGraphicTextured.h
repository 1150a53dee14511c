#ifndef KGRAPHICTEXTURED_H
#define KGRAPHICTEXTURED_H

// What every back end's graphic does without its device: decoding (mode 1 on
// loader threads touches no device and frees nothing), masks fitted to their
// picture, size checks, editable pictures and loads into them, views that
// forget the textures their source frees, the choice between one texture and
// spliced pieces, and saving. The back end brings its device steps: create a
// texture, write texels into a rectangle of it, read texels back, release it,
// and its graphic list, walked under that list's lock.

#include <functional>

#include "core/KSysLock.h"
#include "render/KBlitGeometry.h"
#include "render/KGraphic.h"
#include "render/KTexels.h"

// What the device allows of a texture.
struct KTextureLimits {
  bool bNonSquare;   // width and height may differ
  int32_t nMaxWidth;  // 0 while unknown
  int32_t nMaxHeight;
};

class KGraphicTextured : public KGraphic {
public:
  // lpszPrefix is the back end's log prefix, such as "D3D9: ".
  explicit KGraphicTextured(const char *lpszPrefix);

  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor, bool bAlpha,
                          bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                  const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                  bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override;
  bool makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha,
                            bool bSplice, const SplicePiece *lpPieces) override;
  void updatePictureFromArray() override;
  void makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) override;
  bool commitEditablePicture() override;
  // Views let go of what they borrowed, then target surfaces, textures and buffers go.
  void freePicture() override;
  // A view saves its own rectangle of the shared texture.
  bool savePicture(const char *lpszPath, int32_t nFormat) override;
  // The source pointer and a view's borrowed textures are rewritten by the
  // thread that frees or deletes the source, under the graphic list's lock:
  // they are set and read under it too.
  KGraphic *getSourceGraphic() override;
  void setSourceGraphic(KGraphic *lpSource, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight) override;

  // The blits that differ only in the destination's type and in blending,
  // each one of the three common forms below.
  void blitRect(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                bool bFlipY) override;
  void blitRectF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                 bool bFlipY) override;
  void blitRectBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                       bool bFlipY) override;
  void blitRectBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                        bool bFlipY) override;
  void blitRectTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, float fAngle,
                           float fZoom, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) override;
  void blitRectTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                            float fZoom, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) override;
  void blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, float fAngle,
                                  float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                  float fPivotY) override;
  void blitRectTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                                   float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                   float fPivotY) override;
  void blitSplicedTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                               float fZoom, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) override;
  void blitSplicedTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                      float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                      float fPivotY) override;
  // The blits whose geometry every back end shares.
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3, float fDX4, float fDY4,
                float fAlpha) override;
  void blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1, float fDestX2,
                              float fDestY2, float fAlpha, float fAngle, bool bFlipX, bool bFlipY, float fPivotX,
                              float fPivotY) override;
  void blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1, float fMaskY1,
                      float fMaskX2, float fMaskY2, float fDestX1, float fDestY1, float fDestX2, float fDestY2,
                      bool bFlipX, bool bFlipY) override;

  // Whether freeing the picture to make room in video memory gives textures
  // back that its file can bring again: an ordinary file-backed picture with
  // textures of its own (not a view, not a render target), whose decoded
  // pixels are not waiting for an upload from a loader thread.
  bool canFlushTextures() const;

  // The textures again after the device let them go: a render target made
  // anew, else the pixel copy uploaded, else the picture's files loaded.
  void reloadGraphic();
  // Frees pictures that canFlushTextures, oldest first, until bStillShort
  // answers that video memory suffices, then brings exactly those back; the
  // number freed.
  int32_t flushTexturesUntil(const std::function<bool()> &bStillShort);

  // A picture from an array whose pixels were uploaded straight into its
  // textures reads them back into its pixel copy now, before the textures
  // go (a rebuild of the device, or the picture freed).
  void keepPixelCopyFromTextures();

  // Pixels into the picture's textures, or into the editable picture a load
  // was pointed at: one texture, or the pieces of a splice list or layout.
  // False when the device refused a texture (logged where it was refused).
  bool uploadPixels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight, bool bTrueColor,
                    bool bAlpha, bool bSplice, const SplicePiece *lpPieces);

protected:
  // Device steps of the back end.
  // The device can take an upload now (waiting out a lost one); false skips it.
  virtual bool waitForDevice() = 0;
  virtual KTextureLimits getTextureLimits() = 0;
  // Entry nIndex becomes a w x h texture of the format the graphic's flags
  // choose (kept when it already is one); false, logged, on failure.
  virtual bool createTexture(int32_t nIndex, int32_t nWidth, int32_t nHeight, bool bRenderTarget, bool bMipmaps) = 0;
  // The rectangle (x1, y1)-(x2, y2) of a w x h picture (alpha from the mask's
  // green byte when given) into texture nTexture at (dx, dy).
  virtual void writeTexels(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                           int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                           int32_t nDestY) = 0;
  // The texels (x1, y1)-(x2, y2) of texture nTexture into lpOut at (dx, dy),
  // rows nOutRowLength pixels apart.
  virtual void readTexels(int32_t nTexture, uint32_t *lpOut, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2,
                          int32_t nDestX, int32_t nDestY, int32_t nOutRowLength) = 0;
  // The rectangle (x1, y1)-(x2, y2) of w x h texels of nFormat, in rows of w,
  // copied into texture nTexture at (dx, dy); false, writing nothing, when
  // the texture has another format. Back ends that take no texels answer
  // false and keep their pixel copies as image pixels.
  virtual bool copyTexels(const uint32_t *lpTexels, int32_t nFormat, int32_t nWidth, int32_t nHeight,
                          int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                          int32_t nDestY) {
    return false;
  }
  // Whether the back end can read a picture's textures back while it holds
  // them, before it lets them go: a picture from an array then uploads the
  // caller's pixels straight into its textures, and fills its pixel copy
  // from them only when they are about to go.
  virtual bool readsPixelCopyBack() const { return false; }
  // The texel format a picture of these flags gets; -1 for none known.
  virtual int32_t getPictureTexelFormat(bool bTrueColor, bool bAlpha) { return -1; }
  // A render target made again at its size, flags and depth wish (back ends
  // that make targets).
  virtual void remakeRenderTarget() {}
  // The device's stage 0 and the back end's cache forget the bound texture.
  virtual void forgetBoundTexture() {}
  // Entry nIndex let go (a view only forgets it); its handle becomes null.
  virtual void releaseTexture(int32_t nIndex) = 0;
  virtual void releaseTargetSurfaces() {}
  // Every live graphic of the back end, under its list's lock.
  virtual void forEachGraphic(const std::function<void(KGraphicTextured *)> &fn) = 0;
  // That lock (re-entrant), or null for a back end whose graphics live on one
  // thread. A view's textures and source pointer are written under it by
  // whichever thread frees the source, so the main thread reads them under
  // it: to draw, to save, and as a mask.
  virtual KSysLock *getGraphicListLock() { return nullptr; }
  // A back end's destructor, before it leaves its instance list: frees the
  // picture and its pixels, and no graphic keeps pointing at this one.
  void releaseForDestruction();

  // Drawing steps of the back end, which the shared blits compute the
  // geometry for: they bind and draw. A graphic that draws nothing leaves
  // them as they are.
  // Where the back end's vertices go.
  virtual KBlitSpace getBlitSpace() { return {0.0f, 0.0f}; }
  // A blit may go to the device now.
  virtual bool canBlit() { return false; }
  // Texture entry nIndex bound, blended when bBlended with the blit colour
  // times fAlpha; its divisors. False when the entry has no texture.
  virtual bool bindBlitTexture(int32_t nIndex, bool bBlended, float fAlpha, KTexelDivisors *lpDivisors) {
    return false;
  }
  // The world for the next strips: the identity, or a turn until endBlitTurn.
  virtual void useBlitIdentity() {}
  virtual void beginBlitTurn(const KBlitTurn &turn) {}
  virtual void endBlitTurn() {}
  // A strip or a triangle in the bound texture, at the depth of blits, in the
  // blit colour with its alpha times fAlpha.
  virtual void drawBlitStrip(const KBlitCorner lpStrip[4], float fAlpha) {}
  virtual void drawBlitTriangle(const KBlitCorner lpTriangle[3], float fAlpha) {}
  // The picture's first texture and the mask's bound for the masked blit,
  // blended, with their divisors; false draws nothing. Then the strip, after
  // which the mask is unbound.
  virtual bool bindMaskedBlit(KGraphicTextured *lpMask, KTexelDivisors *lpDivisors, KTexelDivisors *lpMaskDivisors) {
    return false;
  }
  virtual void drawMaskedStrip(const KMaskedCorner lpStrip[4]) {}
  // Whether a stretched blit at alpha 0 or less is left out.
  virtual bool skipsClearStretch() const { return false; }

  // Every entry; a view only forgets what it borrowed.
  void releaseTextures();
  // The views of this graphic borrow its textures again, once it has them
  // anew (after the device let them go).
  void lendTexturesToViews();
  // The pixel copy becomes these image pixels (owned from now on).
  void takePixelCopy(uint32_t *lpPixels);
  // The picture becomes the w x h opaque image of the window's back buffer,
  // whose pixels it keeps as its copy, and is uploaded.
  void takeBackBufferPicture(KImage *lpImage, int32_t nWidth, int32_t nHeight, bool bSplice,
                             const SplicePiece *lpPieces);
  // A picture size the device and the image layer can hold; logs the refusal.
  bool checkPictureSize(const char *lpszCaller, int32_t nWidth, int32_t nHeight, bool bOneTexture);

  const char *_lpszPrefix;

private:
  // The source rectangle (x1, y1)-(x2, y2) at (dx, dy), with blending when
  // bBlended; a spliced picture goes piece by piece.
  void blitRectCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX, bool bFlipY,
                      bool bBlended);
  // The same turned by fAngle and zoomed by fZoom about its centre moved by
  // the pivot, its alpha fAlpha when bBlended.
  void blitTransformedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                             float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY,
                             bool bBlended);
  // The transformed blit of a spliced picture, piece by piece, whatever its
  // alpha; nothing for a picture of one texture.
  void blitSplicedCommon(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                         float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY,
                         bool bBlended);

  // The decoded picture's settings; mode 1 stops there, mode 0 uploads it.
  bool keepDecoded(bool bAlpha, bool bTrueColor, int32_t nMode, bool bSplice, const SplicePiece *lpPieces);
  bool uploadDecoded(bool bTrueColor, bool bSplice, const SplicePiece *lpPieces);  // the decoded picture, then free it
  void fitMaskToPicture();  // a larger mask cut to the picture's size, rows packed to its width
  bool uploadIntoEditable(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                          bool bTrueColor, bool bAlpha);

  // The pixel copy of makePictureFromArray is kept as the texels uploads
  // copy rows of, when the back end takes them: converted once when the
  // array arrives, so that uploads and rebuilds after a reset only copy.
  // The format of the copy's texels for these flags, -1 to keep image pixels.
  int32_t getCopyFormat(bool bTrueColor, bool bAlpha);
  // The caller's w x h pixels into the copy, as texels of nFormat or as they are.
  void fillPixelCopy(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, int32_t nFormat);
  bool isCopyKeyCurrent() const;
  // The copy back to image pixels, for a texture or colour key that changed.
  void restoreCopyPixels();
  // Whether this array's pixels go straight into the textures (the pixel
  // copy filled from them later) rather than through the copy.
  bool uploadsArrayDirectly() const;
  // The picture's texels, piece by piece, into w x h pixels; false when it
  // has no texture to read.
  bool readPictureTexels(uint32_t *lpPixels, int32_t nWidth, int32_t nHeight);
  // writeTexels, or rows of the copy when it holds the texture's texels.
  void writePicture(const uint32_t *lpPixels, const uint32_t *lpMask, int32_t nWidth, int32_t nHeight,
                    int32_t nTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2, int32_t nDestX,
                    int32_t nDestY);
  // The rectangle of the copy's texels into the textures that hold it; false
  // when a texture is missing or of another format.
  bool copyChangedTexels(const KTexelRect &changed);

  int32_t _nCopyFormat;     // texel format of the pixel copy, -1 while it holds image pixels
  bool _bCopyInTextures;    // the pixel copy's pixels are still only in the textures
  bool _bCopyKeyEnabled;    // the colour key the copy was converted with
  uint32_t _nCopyKey;
};

#endif
