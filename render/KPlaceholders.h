/*
 * Implements the window, graphic, batch and shader interfaces without a device: queries give fixed
 * answers, requests that need a device fail, and drawing calls return at once. The window stores
 * only its log prefix and quit flag. For graphics, a template layer stubs out the drawing of a
 * chosen base class but still records filter and scale, and the placeholder graphic adds failing
 * loads on top of it. The batch leaves its state to the common batch and denies it a buffer. A
 * caller learns that there is no device from createGameWindow and can skip testing the drawing
 * calls.
 */
#ifndef KPLACEHOLDERS_H
#define KPLACEHOLDERS_H

#include "render/KBatch.h"
#include "render/KGraphic.h"
#include "render/KPixelShader.h"
#include "render/KWindow.h"

// What a back end without its device code answers: a window that never opens
// (createGameWindow logs one failure line with the back end's prefix and
// returns false, so callers run their fall-back), and graphics, batches and
// shaders that hold their common state and draw nothing.

class KWindowPlaceholder : public KWindow {
public:
  // lpszPrefix is the back end's log prefix, such as "D3D8: ".
  KWindowPlaceholder(bool bDepthBuffer, bool bStencilBuffer, const char *lpszPrefix);

  // Zero, because no display mode is ever asked for; it is not a rate to compute with.
  int32_t getDesktopDisplayFrequency() override { return 0; }
  void useExistingWindow(K_WNDHANDLE hWnd) override {}
  void setMipMapBias(float fBias) override {}
  // Fails whatever the arguments are and stores none of them, so the sizes below stay 0 after a
  // call that asked for a real size.
  bool createGameWindow(int32_t nWidth, int32_t nHeight, int32_t nDepth, bool bWindowed, const char *lpszTitle,
                        int32_t nIgnored) override;
  // False in both directions: the switch is refused, and the wanted mode is not remembered.
  bool toggleFullScreen(bool bFullScreen) override { return false; }
  void resizeGameWindow(int32_t nWidth, int32_t nHeight) override {}
  void setTitle(const char *lpszTitle) override {}
  void setGamma(float fGamma) override {}
  // The quit flag is really kept, so a loop that polls isQuit ends after setQuit(true). It starts
  // out false.
  bool isQuit() override { return _bQuit; }
  void setQuit(bool bQuit) override { _bQuit = bQuit; }
  bool hasFocus() override { return false; }
  // Null, because no system window is created. A handle given to useExistingWindow is dropped and
  // does not come back here either.
  K_WNDHANDLE getWindowHandle() override { return nullptr; }
  bool isWidescreenAvailable() override { return false; }
  void minimize() override {}
  void restore() override {}
  // The game size and the actual size are both 0, so a caller must not divide by them to get a
  // scale or an aspect ratio.
  int32_t getWindowWidth() override { return 0; }
  int32_t getWindowHeight() override { return 0; }
  int32_t getActualWindowWidth() override { return 0; }
  int32_t getActualWindowHeight() override { return 0; }
  int32_t getWindowDepth() override { return 0; }
  int32_t getVidMem() override { return 0; }
  int32_t getAvailVidMem() override { return 0; }
  void getAdapterName(char *lpszBuffer, int32_t nBufferSize) override;
  // Returns false without writing the two references: the caller's variables keep what they held
  // and are no texture size.
  bool getMaxTextureSize(int32_t &nWidth, int32_t &nHeight) override { return false; }
  bool getRectangleTexCap() override { return false; }
  // The limit is dropped and flipBackBuffer does not wait, so a loop on this window runs unpaced
  // unless the caller slows it down.
  void setMaxFrameRate(int32_t nFps) override {}
  void resetFrameTime() override {}
  // One frame in milliseconds at 60 frames a second, about 16.67. The constant is not zero, so
  // code that divides by the frame time or advances by it keeps working.
  double getFrameTime() override { return 1000.0 / 60.0; }
  void setClearColor(float fR, float fG, float fB, float fA) override {}
  void setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) override {}
  void setProjectionMatrix(KMatrix *lpMatrix) override {}
  void setWorldMatrix(KMatrix *lpMatrix) override {}
  void setClipRect(bool bEnable, float fX1, float fY1, float fX2, float fY2) override {}
  // The stencil and 3d sections keep no state here, so an end call without its begin, or two
  // begins in a row, makes no difference.
  void beginStencil(bool bClear, bool bWrite, float fAlphaThreshold, bool bInvert) override {}
  void endStencil() override {}
  void begin3d(bool bClearDepth, bool bWriteDepth, KWindow3dCulling nCulling, bool bNoBlend) override {}
  void setBlitDepth(float fDepth) override {}
  void set3dMatrix(int32_t nKind, KMatrix *lpMatrix) override {}
  void set3dAmbientLight(float fR, float fG, float fB, float fA) override {}
  void set3dLight(int32_t nIndex, KWindow3dLight *lpLight) override {}
  void set3dMatColor(float fR, float fG, float fB, float fA) override {}
  void end3d() override {}
  void restoreState() override {}
  // No events are handled here or in flipBackBuffer, even with bProcessEvents set; only setQuit
  // changes what isQuit answers.
  void processEvents() override {}
  void flipBackBuffer(bool bWaitForFocus, bool bProcessEvents) override {}
  void displayMouse(bool bDisplay) override {}
  // displayMouse stores nothing, so this stays false even after displayMouse(true).
  bool isDisplayingMouse() override { return false; }
  bool canDisplayMouse() override { return false; }
  // No file is created or changed, and the path and format are not checked.
  bool saveBackBuffer(const char *lpszPath, int32_t nFormat, int32_t nWidth, int32_t nHeight) override { return false; }
  // The pointer is not kept, so the shader's lifetime does not depend on this window.
  void setPixelShader(KPixelShader *lpShader) override {}
  void setPixelShaderParam(int32_t nRegister, float fValue[4]) override {}
  void setPreviewImage(KImage *lpImage) override {}
  bool isTouchscreen() override { return false; }
  void simulateTouchscreen(bool bSimulate) override {}
  void forceWindowed() override {}

private:
  // Only the pointer is held: the string must outlive the window, as a literal does.
  const char *_lpszPrefix;
  bool _bQuit;
};

// A graphic's drawing without a device: targets never made, nothing drawn.
// The placeholders draw so, and so do tests of a graphic's device-free parts.
template <class Base> class KGraphicWithoutDrawing : public Base {
public:
  using Base::Base;
  // A caller that draws into a target must test this result; the base's fields are left as they
  // were.
  bool makeRenderTarget(int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha, bool bDepth) override {
    return false;
  }
  void beginRenderToTarget() override {}
  void endRenderToTarget() override {}
  bool makePictureFromBackBuffer(bool bSplice, const SplicePiece *lpPieces) override { return false; }
  // The choice is recorded in the base's own field. The this-> is required: the base depends on
  // the template parameter, so the compiler would not look up a bare _nFilter there.
  void setTextureQuality(bool bBilinear) override {
    this->_nFilter = bBilinear ? K_FILTER_BILINEAR : K_FILTER_NEAREST;
  }
  // Both factors are stored even when bEnable is false, and as given: a zero or negative factor is
  // neither refused nor clamped.
  void setScale(float fScaleX, float fScaleY, bool bEnable) override {
    this->_fScaleX = fScaleX;
    this->_fScaleY = fScaleY;
    this->_bScaleEnabled = bEnable;
  }
  void drawPoint(float fX, float fY, float fR, float fG, float fB, float fA) override {}
  void drawLine(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override {}
  void fillRect(float fX1, float fY1, float fX2, float fY2, float fR, float fG, float fB, float fA) override {}
  void fillQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR,
                float fG, float fB, float fA) override {}
  void fillShadedQuad(float fX1, float fY1, float fX2, float fY2, float fX3, float fY3, float fX4, float fY4, float fR1,
                      float fG1, float fB1, float fA1, float fR2, float fG2, float fB2, float fA2, float fR3,
                      float fG3, float fB3, float fA3, float fR4, float fG4, float fB4, float fA4) override {}
  // The blits below check nothing, so rectangles outside the picture, a zero zoom or a null mask
  // pass unnoticed here and say nothing about how a drawing back end takes them.
  void blitRect(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                bool bFlipY) override {}
  void blitRectTransformed(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, float fAngle,
                           float fZoom, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) override {}
  void blitRectBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, bool bFlipX,
                       bool bFlipY) override {}
  void blitRectTransformedBlended(float fX1, float fY1, float fX2, float fY2, short nDestX, short nDestY, float fAngle,
                                  float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                  float fPivotY) override {}
  void blitQuad(float fSX1, float fSY1, float fSX2, float fSY2, float fSX3, float fSY3, float fSX4, float fSY4,
                float fDX1, float fDY1, float fDX2, float fDY2, float fDX3, float fDY3, float fDX4, float fDY4,
                float fAlpha) override {}
  void blitStretchTransformed(float fX1, float fY1, float fX2, float fY2, float fDestX1, float fDestY1, float fDestX2,
                              float fDestY2, float fAlpha, float fAngle, bool bFlipX, bool bFlipY, float fPivotX,
                              float fPivotY) override {}
  void blitRectF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                 bool bFlipY) override {}
  void blitRectTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                            float fZoom, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) override {}
  void blitRectBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, bool bFlipX,
                        bool bFlipY) override {}
  void blitRectTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                   float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY, float fPivotX,
                                   float fPivotY) override {}
  void blitRectMasked(float fX1, float fY1, float fX2, float fY2, KGraphic *lpMask, float fMaskX1, float fMaskY1,
                      float fMaskX2, float fMaskY2, float fDestX1, float fDestY1, float fDestX2, float fDestY2,
                      bool bFlipX, bool bFlipY) override {}
  void blitSplicedTransformedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY, float fAngle,
                               float fZoom, bool bFlipX, bool bFlipY, float fPivotX, float fPivotY) override {}
  void blitSplicedTransformedBlendedF(float fX1, float fY1, float fX2, float fY2, float fDestX, float fDestY,
                                      float fAngle, float fZoom, float fAlpha, bool bFlipX, bool bFlipY,
                                      float fPivotX, float fPivotY) override {}
};

// Completes the drawing stubs with KGraphic as their base. The overrides that would fill the
// picture fail or do nothing, so none of them ever gives the graphic any texels.
class KGraphicPlaceholder : public KGraphicWithoutDrawing<KGraphic> {
public:
  // The bytes and the path are not looked at, so good and damaged data fail alike and no message
  // is logged.
  bool loadPictureFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize, bool bTrueColor, bool bAlpha,
                          bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override { return false; }
  bool loadPictureWithMaskFromPtr(const char *lpszPath, const unsigned char *lpData, size_t nSize,
                                  const char *lpszMaskPath, const unsigned char *lpMaskData, size_t nMaskSize,
                                  bool bTrueColor, bool bSplice, int32_t nMode, const SplicePiece *lpPieces) override {
    return false;
  }
  bool makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha,
                            bool bSplice, const SplicePiece *lpPieces) override { return false; }
  void updatePictureFromArray() override {}
  // Has no result to report failure with. It makes no picture to edit, and the caller finds out
  // only when commitEditablePicture returns false.
  void makeEditablePicture(int32_t nWidth, int32_t nHeight, bool bBorder) override {}
  bool commitEditablePicture() override { return false; }
  // The loads above take nothing, so there is nothing to release, and calling this repeatedly is
  // fine.
  void freePicture() override {}
  bool savePicture(const char *lpszPath, int32_t nFormat) override { return false; }
};

class KBatchPlaceholder : public KBatch {
public:
  // Passes the answers on to the common batch unchanged.
  explicit KBatchPlaceholder(const KBatchDeviceAnswers &answers) : KBatch(answers) {}
  // A batch that never writes a vertex: the answers change nothing.
  KBatchPlaceholder() : KBatch({0.0f, false, false}) {}
  // Without a device no buffer can be made: the batch keeps kind -1 and
  // never becomes active, so every drawing operation does nothing.
  bool allocateBuffer(int32_t nVertices, int32_t nKind) override { return false; }
  // There is no static buffer to map, so the pair needs no order and an unlock without a lock does
  // nothing.
  void lockStaticBuffer() override {}
  void unlockStaticBuffer() override {}

protected:
  // These protected answers have to agree with one another: creation fails, no buffer is reported
  // and a submit returns false. If one of them claimed success, the common batch could take it
  // that vertices had somewhere to go.
  bool createVertexBuffer() override { return false; }
  void releaseVertexBuffer() override {}
  bool hasVertexBuffer() override { return false; }
  bool submitPending(bool bDiscard) override { return false; }
  void drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) override {}
  KBatchScreenMapping getScreenMapping() override { return {false, 1, 1, 0, 0}; }
  float getBlitDepth() override { return 0; }
};

class KPixelShaderPlaceholder : public KPixelShader {
public:
  // Replaces the common loader as well, so the file is not even opened: a missing path and a good
  // one both give false.
  bool loadShader(const char *lpszPath) override { return false; }
  bool loadShaderFromPtr(const void *lpData, int32_t nSize) override { return false; }
  void freeShader() override {}
};

#endif
