/*
 * Computes in plain floating point what a renderer should draw, as a reference for comparing
 * pictures. refDraw samples a texture for each covered pixel, multiplies it by the quad's colour
 * and either stores it or passes it to refBlend; refFillShaded does the same with four corner
 * colours. Colours travel as packed ARGB and are unpacked to floats from 0 to 1, alpha first, for
 * the arithmetic. colourDistance measures how far two results differ.
 */
#include "reference_raster.h"

#include <math.h>

namespace {

float channel(uint32_t c, int nShift) { return (float)((c >> nShift) & 0xff) / 255.0f; }

// Clamps before rounding, so blends that add up to more than 1 saturate instead of spilling into
// the next channel. A value of 0.5 becomes 127.5 and rounds to 128.
uint32_t pack(const float v[4]) {  // a, r, g, b
  uint32_t out = 0;
  for (int i = 0; i < 4; i++) {
    float f = v[i] < 0 ? 0 : (v[i] > 1 ? 1 : v[i]);
    out = (out << 8) | (uint32_t)lroundf(f * 255.0f);
  }
  return out;
}

void unpack(uint32_t c, float v[4]) {
  v[0] = channel(c, 24), v[1] = channel(c, 16), v[2] = channel(c, 8), v[3] = channel(c, 0);
}

// A factor for one channel (index 0 alpha, 1..3 colour).
float factor(int32_t nCode, const float s[4], const float d[4], int i) {
  // Code 11 takes the smaller of source alpha and one minus target alpha for colours, and 1 for
  // alpha. Unknown codes act like code 1 and give 0.
  switch (nCode) {
    case 1: return 0;
    case 2: return 1;
    case 3: return s[i];
    case 4: return 1 - s[i];
    case 5: return s[0];
    case 6: return 1 - s[0];
    case 7: return d[0];
    case 8: return 1 - d[0];
    case 9: return d[i];
    case 10: return 1 - d[i];
    case 11: return i == 0 ? 1 : (s[0] < 1 - d[0] ? s[0] : 1 - d[0]);
  }
  return 0;
}

uint32_t texelAt(const RefPicture &p, int32_t nTexW, int32_t nTexH, int32_t x, int32_t y) {
  // Clamping uses the texture size, which may exceed the picture. With a picture 5 wide in a
  // texture 8 wide, x = 9 becomes 7 and then reads as transparent, not as the picture's last
  // column.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x >= nTexW) x = nTexW - 1;
  if (y >= nTexH) y = nTexH - 1;
  // Texels outside the picture are transparent black, as a new texture starts.
  if (x >= p.nWidth || y >= p.nHeight) return 0;
  return p.argbAt(x, y);
}

}  // namespace

// Stored pixels have red in the low byte, so red and blue change places: 0xff112233 becomes
// 0xff332211. Coordinates are not checked here; texelAt does that first.
uint32_t RefPicture::argbAt(int32_t x, int32_t y) const {
  uint32_t c = rgba[(size_t)y * nWidth + x];
  return (c & 0xff000000u) | ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff);
}

// Alpha is blended with the same codes as the colours. With 5 and 6, 0x80ffffff over 0xff000000
// gives 0xbf808080.
uint32_t refBlend(uint32_t nSrc, uint32_t nDst, int32_t nSrcFactor, int32_t nDstFactor) {
  float s[4], d[4], out[4];
  unpack(nSrc, s);
  unpack(nDst, d);
  for (int i = 0; i < 4; i++) out[i] = s[i] * factor(nSrcFactor, s, d, i) + d[i] * factor(nDstFactor, s, d, i);
  return pack(out);
}

void refDraw(RefTarget &target, const RefPicture &picture, int32_t nTexW, int32_t nTexH, const RefQuad &q) {
  // Coverage uses sorted edges while the texture position below uses the original ones, so swapped
  // edges mirror the picture. A quad of zero width covers no pixel, so the division below never
  // sees zero.
  float fLeft = q.fLeft < q.fRight ? q.fLeft : q.fRight, fRight = q.fLeft < q.fRight ? q.fRight : q.fLeft;
  float fTop = q.fTop < q.fBottom ? q.fTop : q.fBottom, fBottom = q.fTop < q.fBottom ? q.fBottom : q.fTop;
  for (int32_t y = 0; y < target.nHeight; y++) {
    for (int32_t x = 0; x < target.nWidth; x++) {
      // Pixel centres on whole coordinates; top-left edges are inside.
      if (!((float)x >= fLeft && (float)x < fRight && (float)y >= fTop && (float)y < fBottom)) continue;
      float tx = ((float)x - q.fLeft) / (q.fRight - q.fLeft), ty = ((float)y - q.fTop) / (q.fBottom - q.fTop);
      // Scaled by the texture size, giving texel units. On a 4-texel texture drawn 0 to 4, pixel 0
      // has u = 0, a texel edge; drawn from -0.5 to 3.5 it has u = 0.5, a texel centre.
      float u = (q.fU1 + (q.fU2 - q.fU1) * tx) * (float)nTexW, v = (q.fV1 + (q.fV2 - q.fV1) * ty) * (float)nTexH;
      float t[4];
      if (!q.bBilinear) {
        unpack(texelAt(picture, nTexW, nTexH, (int32_t)floorf(u), (int32_t)floorf(v)), t);
      } else {
        float fx = u - 0.5f, fy = v - 0.5f;
        // Flooring matters left of the first centre: u = 0.25 gives fx = -0.25, so x0 = -1 and
        // weight 0.75. Truncation would give x0 = 0 and a negative weight.
        int32_t x0 = (int32_t)floorf(fx), y0 = (int32_t)floorf(fy);
        float ax = fx - (float)x0, ay = fy - (float)y0;
        float c00[4], c10[4], c01[4], c11[4];
        unpack(texelAt(picture, nTexW, nTexH, x0, y0), c00);
        unpack(texelAt(picture, nTexW, nTexH, x0 + 1, y0), c10);
        unpack(texelAt(picture, nTexW, nTexH, x0, y0 + 1), c01);
        unpack(texelAt(picture, nTexW, nTexH, x0 + 1, y0 + 1), c11);
        for (int i = 0; i < 4; i++) {
          t[i] = (c00[i] * (1 - ax) + c10[i] * ax) * (1 - ay) + (c01[i] * (1 - ax) + c11[i] * ax) * ay;
        }
      }
      float vc[4];
      unpack(q.nColor, vc);
      for (int i = 0; i < 4; i++) t[i] *= vc[i];
      // Rounded to 8 bits before blending, so the blend starts from a packed colour.
      uint32_t nSource = pack(t);
      uint32_t &dst = target.argb[(size_t)y * target.nWidth + x];
      dst = q.bBlend ? refBlend(nSource, dst, q.nSrcFactor, q.nDstFactor) : nSource;
    }
  }
}

// Corners run clockwise from the top left, so the bottom edge goes from corner 3 to corner 2.
// Edges are not sorted here: a reversed rectangle draws nothing.
void refFillShaded(RefTarget &target, float fLeft, float fTop, float fRight, float fBottom, const uint32_t corners[4],
                   bool bBlend) {
  float c[4][4];
  for (int k = 0; k < 4; k++) unpack(corners[k], c[k]);
  for (int32_t y = 0; y < target.nHeight; y++) {
    for (int32_t x = 0; x < target.nWidth; x++) {
      if (!((float)x >= fLeft && (float)x < fRight && (float)y >= fTop && (float)y < fBottom)) continue;
      float tx = ((float)x - fLeft) / (fRight - fLeft), ty = ((float)y - fTop) / (fBottom - fTop);
      float v[4];
      for (int i = 0; i < 4; i++) {
        float fTopValue = c[0][i] + (c[1][i] - c[0][i]) * tx, fBottomValue = c[3][i] + (c[2][i] - c[3][i]) * tx;
        v[i] = fTopValue + (fBottomValue - fTopValue) * ty;
      }
      uint32_t &dst = target.argb[(size_t)y * target.nWidth + x];
      dst = bBlend ? refBlend(pack(v), dst, 5, 6) : pack(v);
    }
  }
}

// Returns the largest difference in one colour channel and ignores alpha: 0xff102030 against
// 0x00102a2e gives 10.
int32_t colourDistance(uint32_t a, uint32_t b) {
  int32_t nMax = 0;
  for (int nShift = 0; nShift < 24; nShift += 8) {
    int32_t d = (int32_t)((a >> nShift) & 0xff) - (int32_t)((b >> nShift) & 0xff);
    if (d < 0) d = -d;
    if (d > nMax) nMax = d;
  }
  return nMax;
}
