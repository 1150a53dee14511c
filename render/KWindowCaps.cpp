/*
 * Makes the choices behind a Direct3D window from plain numbers and a probe callback, without
 * touching a device. The two format searches walk fixed preference lists and stop at the first
 * format the probe accepts, so list order is the policy. The remaining functions turn adapter
 * facts into a depth, a vertex processing choice, rounded memory sizes and a pass or fail on the
 * game's minimums. Nothing is kept between calls.
 */
#include "render/KWindowCaps.h"

#include <stdio.h>
#include <string.h>

#include "core/KQEL.h"

const int32_t g_nProbedFormats[K_PROBED_FORMAT_COUNT] = {
    K_FORMAT_X1R5G5B5, K_FORMAT_R5G6B5,   K_FORMAT_A1R5G5B5, K_FORMAT_A4R4G4B4,
    K_FORMAT_R8G8B8,   K_FORMAT_X8R8G8B8, K_FORMAT_A8R8G8B8,
};

// Runs parallel to g_nProbedFormats: the same index must mean the same format in both, so change
// them together.
const char *const g_lpszProbedFormatNames[K_PROBED_FORMAT_COUNT] = {
    "X1R5G5B5", "R5G6B5", "A1R5G5B5", "A4R4G4B4", "R8G8B8", "X8R8G8B8", "A8R8G8B8",
};

// With a depth of 32 and a probe that refuses X8R8G8B8 but takes R8G8B8, the result is R8G8B8.
// With 16, one refusal of R5G6B5 already leads to the fallback.
int32_t chooseFullscreenFormat(int32_t nRequestedDepth, KFormatProbe lpAccepts, void *lpUser) {
  static const int32_t nTrueColour[] = {K_FORMAT_X8R8G8B8, K_FORMAT_R8G8B8, K_FORMAT_R5G6B5};
  static const int32_t nHighColour[] = {K_FORMAT_R5G6B5};
  bool bTrueColour = nRequestedDepth == 24 || nRequestedDepth == 32;
  const int32_t *lpOrder = bTrueColour ? nTrueColour : nHighColour;
  int32_t nCount = bTrueColour ? 3 : 1;
  for (int32_t i = 0; i < nCount; i++) {
    if (lpAccepts(lpOrder[i], lpUser)) return lpOrder[i];
  }
  return K_FORMAT_X1R5G5B5;
}

bool findDepthStencilFormat(bool bStencil, KFormatProbe lpAccepts, void *lpUser, KDepthStencilFormat *lpResult) {
  static const KDepthStencilFormat candidates[6] = {
      {K_FORMAT_D16, 16, 0},  {K_FORMAT_D15S1, 15, 1}, {K_FORMAT_D24X8, 24, 0},
      {K_FORMAT_D32, 32, 0},  {K_FORMAT_D24S8, 24, 8}, {K_FORMAT_D24X4S4, 24, 4},
  };
  // Starting at index 2 puts the deeper formats first when stencil is wanted: after the skips the
  // order is D24S8, D24X4S4, then D15S1 as the last resort, reached at step 5 as (2 + 5) % 6 = 1.
  // Without stencil the walk begins at D16 and skips nothing.
  int32_t nStart = bStencil ? 2 : 0;
  for (int32_t nStep = 0; nStep < 6; nStep++) {
    const KDepthStencilFormat &candidate = candidates[(nStart + nStep) % 6];
    if (bStencil && candidate.nStencilBits == 0) continue;
    if (lpAccepts(candidate.nFormat, lpUser)) {
      *lpResult = candidate;
      return true;
    }
  }
  // The result is written on failure too, so no stale format survives in the caller's structure.
  lpResult->nFormat = K_FORMAT_UNKNOWN;
  lpResult->nDepthBits = 0;
  lpResult->nStencilBits = 0;
  return false;
}

int32_t getFormatDepth(int32_t nFormat) {
  return (nFormat == K_FORMAT_R8G8B8 || nFormat == K_FORMAT_X8R8G8B8) ? 32 : 16;
}

bool useHardwareVertexProcessing(bool bHasVertexCaps, const char *lpszAdapterName) {
  // A substring match, so text around the model name does not matter. The name must not be null
  // when vertex caps are present.
  return bHasVertexCaps && !strstr(lpszAdapterName, "Mobile Intel(R) 965");
}

uint64_t bytesToKB(uint64_t nBytes) { return (nBytes + 1023) / 1024; }

// 4194304 bytes give 4, one byte more gives 5, and 0 stays 0.
uint64_t bytesToMB(uint64_t nBytes) { return (nBytes + 1048575) / 1048576; }

uint64_t getVideoMemoryFigure(uint64_t nDirectDrawBytes, uint64_t nTextureBytes) {
  return nDirectDrawBytes ? nDirectDrawBytes : nTextureBytes;
}

bool checkWindowRequirements(const char *lpszPrefix, int32_t nMaxTextureWidth, int32_t nMaxTextureHeight,
                             int32_t nMinTextureSize, uint64_t nMemoryFigure, uint64_t nMinVideoMemory) {
  // Textures are tested before memory, so a device failing both logs the texture line alone. A
  // limit equal to the minimum passes.
  if (nMaxTextureWidth >= 1 && nMaxTextureHeight >= 1 &&
      (nMaxTextureWidth < nMinTextureSize || nMaxTextureHeight < nMinTextureSize)) {
    KQEL::logMessage("%sminimum requirement of %dx%d textures not met, ERROR", lpszPrefix, (int)nMinTextureSize,
                     (int)nMinTextureSize);
    return false;
  }
  if (nMemoryFigure && nMemoryFigure < nMinVideoMemory) {
    KQEL::logMessage("%sminimum requirement of %llu MB of VRAM not met, ERROR", lpszPrefix,
                     (unsigned long long)bytesToMB(nMinVideoMemory));
    return false;
  }
  return true;
}

void getBackEndName(const char *lpszPrefix, char *lpszName, size_t nSize) {
  // With no room even for the terminator, the strchr below would have no string to search.
  if (!nSize) return;
  // A name too long for the buffer is cut but still terminated, and a null prefix gives an empty
  // name.
  snprintf(lpszName, nSize, "%s", lpszPrefix ? lpszPrefix : "");
  char *lpColon = strchr(lpszName, ':');
  if (lpColon) *lpColon = 0;
}
