/*
 * Reduces a preset or a script's factors to four blend codes, then picks a fixed state that draws
 * them or the custom one. Nothing is kept between calls.
 */
#include "render/d3d11/KBlendD3D11.h"

#include "render/KGraphic.h"

bool kAlphaModeFactorsD3D11(int32_t nMode, KBlendFactorsD3D11 *lpFactors) {
  // Colour factors by preset; the alpha factors are always those of normal blending.
  static const int32_t kPresets[6][2] = {{K_BLEND_SRCALPHA, K_BLEND_ONE},  {K_BLEND_SRCALPHA, K_BLEND_INVSRCALPHA},
                                         {K_BLEND_ONE, K_BLEND_INVSRCALPHA}, {K_BLEND_ZERO, K_BLEND_INVSRCALPHA},
                                         {K_BLEND_SRCALPHA, K_BLEND_ONE},  {K_BLEND_ZERO, K_BLEND_SRCCOLOR}};
  if (nMode < 0 || nMode > 5) return false;
  *lpFactors = {kPresets[nMode][0], kPresets[nMode][1], K_BLEND_SRCALPHA, K_BLEND_INVSRCALPHA};
  return true;
}

KBlendFactorsD3D11 kAlphaOpFactorsD3D11(int32_t nSrc, int32_t nDst, int32_t nAlphaSrc, int32_t nAlphaDst) {
  auto code = [](int32_t nOp, int32_t nOutside) {
    int32_t nCode = KGraphic::blendCodeOf(nOp);
    return nCode < 0 ? nOutside : nCode;
  };
  // A negative alpha destination gives inverse source alpha, but one outside blendCodeOf's table
  // gives one.
  return {code(nSrc, K_BLEND_SRCALPHA), code(nDst, K_BLEND_ONE),
          nAlphaSrc < 0 ? K_BLEND_SRCALPHA : code(nAlphaSrc, K_BLEND_SRCALPHA),
          nAlphaDst < 0 ? K_BLEND_INVSRCALPHA : code(nAlphaDst, K_BLEND_ONE)};
}

int32_t kBlendStateForD3D11(const KBlendFactorsD3D11 &factors, int32_t nAdditiveAlpha) {
  // The alpha and additive states both take source alpha for colour and alpha alike.
  if (factors.nSrc != K_BLEND_SRCALPHA || factors.nSrcAlpha != K_BLEND_SRCALPHA) return K_D3D11_BLEND_CUSTOM;
  if (factors.nDst == K_BLEND_INVSRCALPHA && factors.nDstAlpha == K_BLEND_INVSRCALPHA) return K_D3D11_BLEND_ALPHA;
  // Preset 0 has inverse source alpha as its alpha destination: it is additive when nAdditiveAlpha
  // is that too, custom when nAdditiveAlpha is one.
  if (factors.nDst == K_BLEND_ONE && factors.nDstAlpha == nAdditiveAlpha) return K_D3D11_BLEND_ADDITIVE;
  return K_D3D11_BLEND_CUSTOM;
}
