#ifndef KBLENDD3D11_H
#define KBLENDD3D11_H

// How the Direct3D 11 graphic chooses its blending, free of device calls so
// that it is tested natively. Its alpha rules are its own: the presets keep
// the alpha factors of normal blending, and a negative alpha factor means
// that of normal blending, where the other back ends share the common bodies.

#include <stdint.h>

// The four factors of a draw, as K_BLEND_* codes (Direct3D's own numbers).
struct KBlendFactorsD3D11 {
  int32_t nSrc, nDst, nSrcAlpha, nDstAlpha;
};

// Blend states of the graphic: the fixed ones, then one made for other factors.
enum { K_D3D11_BLEND_NONE = 0, K_D3D11_BLEND_ALPHA = 1, K_D3D11_BLEND_ADDITIVE = 2, K_D3D11_BLEND_CUSTOM = 3 };

// setAlphaMode's preset nMode; false (nothing changes) outside 0..5.
bool kAlphaModeFactorsD3D11(int32_t nMode, KBlendFactorsD3D11 *lpFactors);
// setAlphaOp's factors from script factors: outside the table a source reads
// as source alpha and a destination as one.
KBlendFactorsD3D11 kAlphaOpFactorsD3D11(int32_t nSrc, int32_t nDst, int32_t nAlphaSrc, int32_t nAlphaDst);
// The state that draws the factors. The additive state's destination alpha
// factor is nAdditiveAlpha: one for coloured primitives, inverse source
// alpha for pictures.
int32_t kBlendStateForD3D11(const KBlendFactorsD3D11 &factors, int32_t nAdditiveAlpha);

#endif
