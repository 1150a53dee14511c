// The tests' own Theora encoder, on the project's libtheora: writes what
// ffmpeg cannot (pictures of odd sizes at offsets inside the coded frame),
// and the alpha companions of colour videos.
#ifndef THEORA_WRITER_H
#define THEORA_WRITER_H

#include <stdint.h>

#include <string>

struct TheoraClipShape {
  int32_t nWidth, nHeight;      // picture size
  int32_t nOffsetX, nOffsetY;   // picture offset inside the coded frame
  int32_t nPixelFormat;         // 0 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4
  int32_t nFpsNumerator, nFpsDenominator;
  int32_t nFrames;
  int32_t nKeyframeInterval;
  int32_t nPattern;             // which moving pattern fills the planes
};

// Writes the Ogg Theora file; false when the encoder or the file fails.
bool writeTheoraFile(const std::string &path, const TheoraClipShape &shape);
// The sample the pattern puts at (x, y) of plane p (0 Y, 1 U, 2 V) in a frame.
uint8_t theoraPatternSample(const TheoraClipShape &shape, int32_t nPlane, int32_t x, int32_t y, int32_t nFrame);

#endif
