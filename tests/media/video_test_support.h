// What the video tests share: the fixtures, a device that records what the
// video uploads, a clock the test moves, and the conversion formulas written
// out independently of the engine's code.
#ifndef VIDEO_TEST_SUPPORT_H
#define VIDEO_TEST_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "media/KVideo.h"
#include "render/KPlaceholders.h"

// A fixture of make_video_fixtures.py, e.g. "ogv/p25.ogv".
std::string videoFixture(const std::string &name);
std::string readVideoFixture(const std::string &name);

// The graphic of the recording device: keeps the last upload.
class UploadRecorder : public KGraphicPlaceholder {
public:
  bool makePictureFromArray(const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight, bool bTrueColor, bool bAlpha,
                            bool bSplice, const SplicePiece *lpPieces) override;
  void setTextureQuality(bool bBilinear) override { bBilinearSet = bBilinear; }
  std::vector<uint32_t> pixels;
  int32_t nWidth = 0, nHeight = 0;
  int nUploads = 0;
  bool bAlpha = false, bBilinearSet = false;
};

// A shader of the recording device: accepts any program unless told to
// refuse them all.
extern bool g_bRefuseShaders;
class AcceptingShader : public KPixelShaderPlaceholder {
public:
  bool loadShaderFromPtr(const void *lpData, int32_t nSize) override { return nSize > 0 && !g_bRefuseShaders; }
};

// The test clock in milliseconds; videos read it once useTestClock ran.
extern int32_t g_nTestClock;
void useTestClock();

// The Part's colour formula (single precision), written out again.
uint32_t referenceRgb(int32_t y, int32_t u, int32_t v, uint32_t nAlpha);

// A picture in planes (Y, then U, then V), as ffmpeg writes raw video.
struct Planes {
  int32_t nWidth, nHeight, nChromaWidth, nChromaHeight;
  std::string bytes;  // one frame
  int32_t nOffsetX = 0, nOffsetY = 0;  // where the picture lay in the coded frame
  uint8_t y(int32_t x, int32_t r) const { return (uint8_t)bytes[(size_t)r * nWidth + x]; }
  uint8_t u(int32_t x, int32_t r) const {
    return (uint8_t)bytes[(size_t)nWidth * nHeight + (size_t)r * nChromaWidth + x];
  }
  uint8_t v(int32_t x, int32_t r) const {
    return (uint8_t)bytes[(size_t)nWidth * nHeight + (size_t)nChromaWidth * nChromaHeight +
                          (size_t)r * nChromaWidth + x];
  }
};
// The frames of a raw file of that layout.
std::vector<Planes> readRawFrames(const std::string &path, int32_t nWidth, int32_t nHeight, int32_t nShiftX,
                                  int32_t nShiftY);
// The RGB pixels of a picture by the formula, chroma at the layout's subsampling.
std::vector<uint32_t> referencePicture(const Planes &planes, int32_t nShiftX, int32_t nShiftY);

// Decodes the file with libtheora alone (its newer interface) at its highest
// post-processing level (or 0): every picture's planes, cropped to the picture.
std::vector<Planes> decodeWithLibtheora(const std::string &path, bool bPostProcessing, int32_t *lpShiftX,
                                        int32_t *lpShiftY);

// Runs decode steps of a video in step mode until the file ends, taking every
// decoded frame in order (the pixels of the picture, rows packed).
std::vector<std::vector<uint32_t>> drainFrames(KVideo *lpVideo);
// Fills every free slot the decoder can fill now.
void decodeAhead(KVideo *lpVideo);

#endif
