/*
 * Keeps the state of a picture and prepares its loading and drawing for the routines that do the
 * pixel work. Loading reads the files, remembers their paths and passes the bytes on to the
 * FromPtr loaders; an upload-only call skips the reading. Blend factors are held as stored codes,
 * translated from and to script factors through one table. A graphic can also be a view that
 * borrows another one's textures and keeps its own offset and size. Transformed drawing reduces
 * skew, turn, zoom and mirroring to four corners and source edges for blitQuad.
 */
#include "render/KGraphic.h"

#include <math.h>
#include <string.h>

#include <memory>
#include <utility>

#include "resource/KResource.h"

namespace {

// Stored codes of the script factors 0..10.
const int32_t g_blendCodes[] = {K_BLEND_ZERO,        K_BLEND_ONE,         K_BLEND_DSTCOLOR, K_BLEND_INVDSTCOLOR,
                                K_BLEND_SRCALPHA,    K_BLEND_INVSRCALPHA, K_BLEND_DSTALPHA, K_BLEND_INVDSTALPHA,
                                K_BLEND_SRCALPHASAT, K_BLEND_SRCCOLOR,    K_BLEND_INVSRCCOLOR};
// Derived from the table, so both lookups follow when a factor is added. The position in the table
// is the script value, so existing entries must keep their order.
const int32_t g_nBlendCodes = (int32_t)(sizeof(g_blendCodes) / sizeof(g_blendCodes[0]));

// Colour factors of the alpha modes 0..5; the alpha factors copy them.
struct AlphaMode {
  int32_t nSrc;
  int32_t nDst;
};
const AlphaMode g_alphaModes[] = {
    {K_BLEND_SRCALPHA, K_BLEND_ONE},          // 0 additive
    {K_BLEND_SRCALPHA, K_BLEND_INVSRCALPHA},  // 1 normal transparency
    {K_BLEND_ONE, K_BLEND_INVSRCALPHA},       // 2 premultiplied alpha
    {K_BLEND_ZERO, K_BLEND_INVSRCALPHA},      // 3 erase by alpha
    {K_BLEND_SRCALPHA, K_BLEND_ONE},          // 4 same as 0
    {K_BLEND_ZERO, K_BLEND_SRCCOLOR},         // 5 multiply
};

// A NaN fails both comparisons and becomes 0.
float clampUnit(float fValue) { return fValue > 1.0f ? 1.0f : (fValue > 0.0f ? fValue : 0.0f); }

// Keeps a path for reloading. A path that does not fit is not kept cut,
// which would reload some other file: the graphic is then not file-backed.
void storePath(char *lpszBuffer, const char *lpszPath) {
  size_t nLength = strlen(lpszPath);
  // The comparison is strict because the terminating zero is copied too: at most K_MAXPATH bytes
  // are written.
  if (nLength < K_MAXPATH) {
    memcpy(lpszBuffer, lpszPath, nLength + 1);
    return;
  }
  lpszBuffer[0] = 0;
  KQEL::logMessage("Graphic: path of %u bytes is too long to reload from, WARNING", (unsigned)nLength);
}

}  // namespace

// Starts without textures, unscaled and with a white blit colour. The blend factors equal those of
// alpha mode 1, for colour and alpha alike.
KGraphic::KGraphic()
    : _bColorKeyEnabled(false),
      _nColorKey(0),
      _bOneBitAlpha(false),
      _bMipmaps(false),
      _bForceSquare(false),
      _lpArraySource(nullptr),
      _lpPixelCopy(nullptr),
      _fWidth(0),
      _fHeight(0),
      _fScaleX(1.0f),
      _fScaleY(1.0f),
      _bScaleEnabled(false),
      _bTrueColor(false),
      _bAlpha(false),
      _nFilter(K_FILTER_NEAREST),
      _nSrcBlend(K_BLEND_SRCALPHA),
      _nDstBlend(K_BLEND_INVSRCALPHA),
      _nAlphaSrcBlend(K_BLEND_SRCALPHA),
      _nAlphaDstBlend(K_BLEND_INVSRCALPHA),
      _nWrap(K_WRAP_CLAMP),
      _fBlitColor{1.0f, 1.0f, 1.0f, 1.0f},
      _nTextureCount(0),
      _nPieceCount(0),
      _bIsRenderTarget(false),
      _bClearOnBegin(false),
      _lpTargetSurface(nullptr),
      _lpDepthSurface(nullptr),
      _bWantDepth(false),
      _bContentsLost(false),
      _bEditable(false),
      _bEditableBorder(false),
      _lpEditablePixels(nullptr),
      _lpPendingSource(nullptr),
      _nPendingX(0),
      _nPendingY(0),
      _lpSource(nullptr),
      _fSourceOffsetX(0),
      _fSourceOffsetY(0),
      _bReferenced(false) {
  for (KGraphicTexture &texture : _textures) texture = {nullptr, -1, 0, 0};
  memset(_pieces, 0, sizeof(_pieces));
  _szFileName[0] = 0;
  _szMaskFileName[0] = 0;
}

// The back end's destructor has released the textures; the owned pixel
// buffers go here.
KGraphic::~KGraphic() {
  // The source graphics are borrowed and stay untouched. Either buffer may be null, which delete[]
  // accepts.
  delete[] _lpPixelCopy;
  delete[] _lpEditablePixels;
}

void KGraphic::setColorKey(bool bEnable, unsigned char k1, unsigned char k2, unsigned char k3) {
  _bColorKeyEnabled = bEnable;
  // k1 lands in the highest of the three bytes: 255, 0, 128 gives 0xFF0080. Disabling also resets
  // the key to 0.
  _nColorKey = bEnable ? ((uint32_t)k1 << 16) | ((uint32_t)k2 << 8) | k3 : 0;
}

void KGraphic::setOneBitAlpha(bool bOneBitAlpha) { _bOneBitAlpha = bOneBitAlpha; }

void KGraphic::setForceSquareTextures(bool bForce) { _bForceSquare = bForce; }

void KGraphic::setMipmaps(bool bMipmaps) { _bMipmaps = bMipmaps; }

// An established source wins over a pending one; the result is null when there is neither.
KGraphic *KGraphic::getSourceGraphic() { return _lpSource ? _lpSource : _lpPendingSource; }

void KGraphic::setSourceGraphic(KGraphic *lpSource, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight) {
  // Relaxed order makes the flag itself atomic but orders no other writes, so a thread that sees
  // it set may not conclude anything about the other fields.
  if (lpSource) lpSource->_bReferenced.store(true, std::memory_order_relaxed);
  // Without a usable size nothing is borrowed yet: source and offset are only remembered. A null
  // source also comes here and clears the pending one.
  if (nWidth <= 0 || nHeight <= 0 || !lpSource) {
    _lpPendingSource = lpSource;
    _nPendingX = nX;
    _nPendingY = nY;
    return;
  }
  // A view borrows its source's textures; the splice layout is not copied, so
  // a view draws from the first texture.
  _lpSource = lpSource;
  // The offset is multiplied by this graphic's scale as it is at this call: nX 10 at scale 2 is
  // kept as 20. The size stays unscaled, because getWidth and getHeight multiply on reading.
  _fSourceOffsetX = (float)nX * _fScaleX;
  _fSourceOffsetY = (float)nY * _fScaleY;
  _fWidth = (float)nWidth;
  _fHeight = (float)nHeight;
  _nTextureCount = lpSource->_nTextureCount;
  // The second bound keeps the copy inside the array whatever count the source holds. The entries
  // are copied as they are now, so textures the source gets later do not appear here by
  // themselves.
  for (int32_t i = 0; i < _nTextureCount && i < K_MAXSPLICEPIECES; i++) _textures[i] = lpSource->_textures[i];
}

bool KGraphic::loadPicture(const char *lpszPath, bool bTrueColor, bool bAlpha, bool bSplice, int32_t nMode,
                           const SplicePiece *lpPieces) {
  // An upload-only call passes on null and size 0: no file is read, and the path is not checked
  // here.
  if (nMode == K_LOAD_UPLOAD) return loadPictureFromPtr(lpszPath, nullptr, 0, bTrueColor, bAlpha, bSplice, nMode, lpPieces);
  if ((nMode != K_LOAD_DECODE_UPLOAD && nMode != K_LOAD_DECODE) || !lpszPath) return false;

  unsigned char *lpData = nullptr;
  size_t nSize = 0;
  if (!KResource::loadFile(lpszPath, &lpData, &nSize)) return false;
  // The decode may run out of memory and throw: the bytes go either way.
  std::unique_ptr<unsigned char[]> data(lpData);
  // Stored after the read but before the decode, so an unreadable file leaves the earlier name in
  // place.
  storePath(_szFileName, lpszPath);
  return loadPictureFromPtr(lpszPath, data.get(), nSize, bTrueColor, bAlpha, bSplice, nMode, lpPieces);
}

bool KGraphic::loadPictureWithMask(const char *lpszPath, const char *lpszMaskPath, bool bTrueColor, bool bSplice,
                                   int32_t nMode, const SplicePiece *lpPieces) {
  if (nMode == K_LOAD_UPLOAD)
    return loadPictureWithMaskFromPtr(lpszPath, nullptr, 0, lpszMaskPath, nullptr, 0, bTrueColor, bSplice, nMode,
                                      lpPieces);
  if ((nMode != K_LOAD_DECODE_UPLOAD && nMode != K_LOAD_DECODE) || !lpszPath || !lpszMaskPath) return false;

  unsigned char *lpData = nullptr, *lpMaskData = nullptr;
  size_t nSize = 0, nMaskSize = 0;
  // Tells a caller which file could not be read: it stays false for the picture and turns true for
  // the mask.
  _bMaskAtFault = false;
  if (!KResource::loadFile(lpszPath, &lpData, &nSize)) return false;
  // Owned before the mask is read, so the early return below frees the picture's bytes.
  std::unique_ptr<unsigned char[]> data(lpData);
  if (!KResource::loadFile(lpszMaskPath, &lpMaskData, &nMaskSize)) {
    _bMaskAtFault = true;
    return false;
  }
  std::unique_ptr<unsigned char[]> maskData(lpMaskData);
  storePath(_szFileName, lpszPath);
  storePath(_szMaskFileName, lpszMaskPath);
  _bTrueColor = bTrueColor;
  _bAlpha = true;  // a picture with a mask always keeps alpha
  return loadPictureWithMaskFromPtr(lpszPath, data.get(), nSize, lpszMaskPath, maskData.get(), nMaskSize, bTrueColor,
                                    bSplice, nMode, lpPieces);
}

// Only raises a flag; no pixel changes during this call.
void KGraphic::clearRenderTarget() { _bClearOnBegin = true; }

bool KGraphic::isRenderTargetLost() {
  if (!_bIsRenderTarget) return false;
  // Reading resets the loss: the first call after it returns true and the next one false. Two
  // independent callers would hide it from each other.
  bool bLost = _bContentsLost;
  _bContentsLost = false;
  return bLost;
}

// The scale counts only while enabled: a width of 100 at scale 1.5 reads as 150, otherwise as 100.
// The three getters below follow the same rule.
float KGraphic::getWidth() { return _bScaleEnabled ? _fWidth * _fScaleX : _fWidth; }

float KGraphic::getHeight() { return _bScaleEnabled ? _fHeight * _fScaleY : _fHeight; }

float KGraphic::getTextureWidth() { return _bScaleEnabled ? _textures[0].fWidth * _fScaleX : _textures[0].fWidth; }

float KGraphic::getTextureHeight() { return _bScaleEnabled ? _textures[0].fHeight * _fScaleY : _textures[0].fHeight; }

// Any filter other than nearest reads as quality.
bool KGraphic::getTextureQuality() { return _nFilter != K_FILTER_NEAREST; }

void KGraphic::setAlphaMode(int32_t nMode) {
  if (nMode >= 0 && nMode < (int32_t)(sizeof(g_alphaModes) / sizeof(g_alphaModes[0]))) {
    _nSrcBlend = g_alphaModes[nMode].nSrc;
    _nDstBlend = g_alphaModes[nMode].nDst;
  }
  // Runs for an unknown mode too: the colour factors then stay, but separate alpha factors set
  // through setAlphaOp are replaced by them.
  _nAlphaSrcBlend = _nSrcBlend;
  _nAlphaDstBlend = _nDstBlend;
}

// The -1 for a factor outside the table lets setAlphaOp choose a different fallback for source and
// destination.
int32_t KGraphic::blendCodeOf(int32_t nAlphaOp) {
  return nAlphaOp >= 0 && nAlphaOp < g_nBlendCodes ? g_blendCodes[nAlphaOp] : -1;
}

eVaxelAlphaOp KGraphic::alphaOpOf(int32_t nBlendCode) {
  for (int32_t i = 0; i < g_nBlendCodes; i++)
    if (g_blendCodes[i] == nBlendCode) return (eVaxelAlphaOp)i;
  // A code that is not in the table still yields a valid factor.
  return K_ALPHAOP_SRCALPHA;
}

eVaxelAlphaOp KGraphic::getSrcAlphaOp() { return alphaOpOf(_nSrcBlend); }

eVaxelAlphaOp KGraphic::getDstAlphaOp() { return alphaOpOf(_nDstBlend); }

eVaxelAlphaOp KGraphic::getAlphaSrcAlphaOp() { return alphaOpOf(_nAlphaSrcBlend); }

eVaxelAlphaOp KGraphic::getAlphaDstAlphaOp() { return alphaOpOf(_nAlphaDstBlend); }

void KGraphic::setAlphaOp(eVaxelAlphaOp nSrc, eVaxelAlphaOp nDst, eVaxelAlphaOp nAlphaSrc, eVaxelAlphaOp nAlphaDst) {
  // A negative alpha factor means "same as colour". This has to be settled before the translation,
  // where a negative value would turn into a fallback: with 1, 0, -1, -1 the alpha channel also
  // gets one and zero.
  if (nAlphaSrc < 0) nAlphaSrc = nSrc;
  if (nAlphaDst < 0) nAlphaDst = nDst;
  // Unknown source factors read as source alpha, unknown destination factors as one.
  int32_t nCode;
  _nSrcBlend = (nCode = blendCodeOf(nSrc)) >= 0 ? nCode : K_BLEND_SRCALPHA;
  _nDstBlend = (nCode = blendCodeOf(nDst)) >= 0 ? nCode : K_BLEND_ONE;
  _nAlphaSrcBlend = (nCode = blendCodeOf(nAlphaSrc)) >= 0 ? nCode : K_BLEND_SRCALPHA;
  _nAlphaDstBlend = (nCode = blendCodeOf(nAlphaDst)) >= 0 ? nCode : K_BLEND_ONE;
}

// Gives back the numbers that setTextureWrap takes, with 0 for clamp and for any other stored
// value.
int32_t KGraphic::getTextureWrap() {
  if (_nWrap == K_WRAP_REPEAT) return 1;
  if (_nWrap == K_WRAP_MIRROR) return 2;
  return 0;
}

// Values other than 0, 1 and 2 leave the wrap unchanged.
void KGraphic::setTextureWrap(int32_t nWrap) {
  if (nWrap == 0) _nWrap = K_WRAP_CLAMP;
  if (nWrap == 1) _nWrap = K_WRAP_REPEAT;
  if (nWrap == 2) _nWrap = K_WRAP_MIRROR;
}

// The caller's buffer must hold four floats, in the order red, green, blue, alpha; null is
// ignored.
void KGraphic::getBlitColor(float *lpColor) {
  if (lpColor) memcpy(lpColor, _fBlitColor, sizeof(_fBlitColor));
}

// Stores each channel within 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0.
void KGraphic::setBlitColor(float fR, float fG, float fB, float fA) {
  _fBlitColor[0] = clampUnit(fR);
  _fBlitColor[1] = clampUnit(fG);
  _fBlitColor[2] = clampUnit(fB);
  _fBlitColor[3] = clampUnit(fA);
}

float KGraphic::getScaleX() { return _fScaleX; }

float KGraphic::getScaleY() { return _fScaleY; }

// Moves each destination corner around the pivot in a fixed order: skew, turn, zoom, then the
// matrix. Changing the order changes the shape, since a zoom with unequal factors before the turn
// would stretch along other axes.
void KGraphic::blitTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1,
                               float fDestX2, float fDestY2, KMatrix *lpMatrix, float fAngle, float fScaleX,
                               float fScaleY, float fSkewX, float fSkewY, float fAlpha, bool bFlipX, bool bFlipY,
                               float fPivotX, float fPivotY) {
  KMatrix identity;
  const KMatrix &matrix = lpMatrix ? *lpMatrix : identity;
  // The pivot's half size comes from the source, whatever the destination's size.
  float fPX = fDestX1 + (fX2 - fX1) / 2 + fPivotX;
  // A source 64 high drawn at y 100 has its pivot at 132 when fPivotY is 0, even if the
  // destination is 128 high.
  float fPY = fDestY1 + (fY2 - fY1) / 2 + fPivotY;
  float fRadians = fAngle * 3.1415927f / 180.0f;
  float fCos = cosf(fRadians), fSin = sinf(fRadians);
  // The corners run from top left over top right and bottom right to bottom left; the source
  // corners passed to blitQuad must follow the same order.
  float fCorners[4][2] = {{fDestX1, fDestY1}, {fDestX2, fDestY1}, {fDestX2, fDestY2}, {fDestX1, fDestY2}};
  for (float *lpCorner : fCorners) {
    float fVX = lpCorner[0] - fPX, fVY = lpCorner[1] - fPY;
    // Both skews read the unskewed offset, so neither feeds into the other: offset (10, 20) with
    // fSkewX 0.5 moves to x 0.
    float fSkewedX = fVX - fSkewX * fVY, fSkewedY = fVY - fSkewY * fVX;
    // With y growing downward, a positive angle turns anticlockwise on screen: at 90 degrees the
    // offset (10, 0) becomes (0, -10), straight up.
    float fTurnedX = fSkewedX * fCos + fSkewedY * fSin, fTurnedY = -fSkewedX * fSin + fSkewedY * fCos;
    // Screen y grows downward; the matrix works with y up.
    KVector3 point = {fPX + fTurnedX * fScaleX, -(fPY + fTurnedY * fScaleY), 0};
    KVector3 projected = matrix.transformPoint(point);
    lpCorner[0] = projected.x;
    lpCorner[1] = -projected.y;
  }
  // Mirroring swaps source edges and leaves the outline alone. It must come after the pivot, which
  // uses fX2 - fX1: swapped earlier, the half size would turn negative and shift the pivot.
  if (bFlipX) std::swap(fX1, fX2);
  if (bFlipY) std::swap(fY1, fY2);
  blitQuad(fX1, fY1, fX2, fY1, fX2, fY2, fX1, fY2, fCorners[0][0], fCorners[0][1], fCorners[1][0], fCorners[1][1],
           fCorners[2][0], fCorners[2][1], fCorners[3][0], fCorners[3][1], fAlpha);
}

// Unlike getTextureWidth, the raw getters leave the scale out even when it is enabled.
float KGraphic::getRawTextureWidth() { return _textures[0].fWidth; }

float KGraphic::getRawTextureHeight() { return _textures[0].fHeight; }

bool KGraphic::isSpliced() { return _nPieceCount != 0; }

// Points into this graphic, which keeps ownership: the pointer must not be deleted or used after
// the graphic is gone.
KImage *KGraphic::getImage() { return &_image; }

KImage *KGraphic::getMaskImage() { return &_maskImage; }

// Widens the whole-pixel position to float and leaves the work to the F variant, so both forms
// draw alike.
void KGraphic::blitSplicedTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                      float fAngle, float fZoom, bool bFlipX, bool bFlipY, float fPivotX,
                                      float fPivotY) {
  blitSplicedTransformedF(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fAngle, fZoom, bFlipX, bFlipY, fPivotX,
                          fPivotY);
}

void KGraphic::blitSplicedTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY,
                                             float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                             float fPivotX, float fPivotY) {
  blitSplicedTransformedBlendedF(fX1, fY1, fX2, fY2, (float)nDestX, (float)nDestY, fAngle, fZoom, fAlpha, bFlipX,
                                 bFlipY, fPivotX, fPivotY);
}
