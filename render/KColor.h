#ifndef KCOLOR_H
#define KCOLOR_H

#include <stdint.h>

// One colour channel 0..1 as a byte: value x 255 truncated, cut to 8 bits.
// Values a 32-bit integer cannot hold (and NaN) give 0.
inline uint32_t kColorChannel(float fValue) {
  float fScaled = fValue * 255.0f;
  if (!(fScaled > -2147483648.0f && fScaled < 2147483648.0f)) return 0;
  return (uint32_t)(int32_t)fScaled & 0xff;
}

// Four channels packed as the devices take them: 0xAARRGGBB.
inline uint32_t kPackColor(float fR, float fG, float fB, float fA) {
  return (kColorChannel(fA) << 24) | (kColorChannel(fR) << 16) | (kColorChannel(fG) << 8) | kColorChannel(fB);
}

// A 0xAARRGGBB word as the word whose bytes in memory are R, G, B, A: red
// and blue exchanged, for devices that read colours red first.
inline uint32_t kArgbToRgbaBytes(uint32_t nArgb) {
  return (nArgb & 0xFF00FF00u) | (nArgb >> 16 & 0xFFu) | (nArgb & 0xFFu) << 16;
}

// The colour of a textured draw: the graphic's blit colour with its alpha
// times the operation's alpha, that alpha held to 0..1 first. Immediate blits
// and batches pack through here, so both draw an alpha above 1 alike.
inline uint32_t kPackBlitColor(const float *lpBlitColor, float fAlpha) {
  float fProduct = lpBlitColor[3] * (fAlpha > 1.0f ? 1.0f : fAlpha);
  return kPackColor(lpBlitColor[0], lpBlitColor[1], lpBlitColor[2], fProduct > 0.0f ? fProduct : 0.0f);
}

#endif
