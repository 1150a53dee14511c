#ifndef KWINDOWCAPS_H
#define KWINDOWCAPS_H

// Device-free decisions a Direct3D window makes at creation and on mode
// changes: back-buffer and depth-stencil formats, vertex processing, the
// minimum requirements and the memory figures of the log. The Direct3D 9 and
// Direct3D 8 back ends share them; the device answers through callbacks.

#include <stddef.h>
#include <stdint.h>

// Surface formats, numbered as both Direct3D versions number them.
enum {
  K_FORMAT_UNKNOWN = 0,
  K_FORMAT_R8G8B8 = 20,
  K_FORMAT_A8R8G8B8 = 21,
  K_FORMAT_X8R8G8B8 = 22,
  K_FORMAT_R5G6B5 = 23,
  K_FORMAT_X1R5G5B5 = 24,
  K_FORMAT_A1R5G5B5 = 25,
  K_FORMAT_A4R4G4B4 = 26,
  K_FORMAT_D32 = 71,
  K_FORMAT_D15S1 = 73,
  K_FORMAT_D24S8 = 75,
  K_FORMAT_D24X8 = 77,
  K_FORMAT_D24X4S4 = 79,
  K_FORMAT_D16 = 80,
};

// The seven colour formats probed for textures and render targets, in the
// order of the window's format flags.
const int32_t K_PROBED_FORMAT_COUNT = 7;
extern const int32_t g_nProbedFormats[K_PROBED_FORMAT_COUNT];
// Their names as the log prints them ("X8R8G8B8").
extern const char *const g_lpszProbedFormatNames[K_PROBED_FORMAT_COUNT];

// Whether the device accepts a format in some role; lpUser is the caller's.
typedef bool (*KFormatProbe)(int32_t nFormat, void *lpUser);

// The back-buffer format for full screen: the first of X8R8G8B8, R8G8B8,
// R5G6B5 (a requested depth of 24 or 32) or of R5G6B5 alone (any other) that
// the adapter accepts; X1R5G5B5 untested when none does.
int32_t chooseFullscreenFormat(int32_t nRequestedDepth, KFormatProbe lpAccepts, void *lpUser);

// One candidate of the depth-stencil search.
struct KDepthStencilFormat {
  int32_t nFormat;
  int32_t nDepthBits;
  int32_t nStencilBits;
};

// Walks the six depth-stencil candidates from D24X8 (stencil wanted) or D16,
// cyclically, skipping those without stencil bits when stencil is wanted. The
// first that lpAccepts takes fills *lpResult; false (and 0 bits) when none.
bool findDepthStencilFormat(bool bStencil, KFormatProbe lpAccepts, void *lpUser, KDepthStencilFormat *lpResult);

// 32 for R8G8B8 and X8R8G8B8 back buffers, else 16.
int32_t getFormatDepth(int32_t nFormat);

// Hardware vertex processing unless the caps report none or the adapter is a
// "Mobile Intel(R) 965" (whose hardware path misbehaves).
bool useHardwareVertexProcessing(bool bHasVertexCaps, const char *lpszAdapterName);

// Byte counts in KB and MB, rounded up, in 64 bits: video memory figures lie
// close to 4 GiB, where 32-bit sums wrap.
uint64_t bytesToKB(uint64_t nBytes);
uint64_t bytesToMB(uint64_t nBytes);

// The memory figure of the log and the requirement check: the DirectDraw total
// when known, else the device's texture memory.
uint64_t getVideoMemoryFigure(uint64_t nDirectDrawBytes, uint64_t nTextureBytes);

// The minimum texture size and video memory a game asked for, against what
// the device has. Logs the failing requirement's line with the back end's
// prefix ("D3D9: ") and returns false; a maximum texture size of 0 and a
// memory figure of 0 count as unknown and pass.
bool checkWindowRequirements(const char *lpszPrefix, int32_t nMaxTextureWidth, int32_t nMaxTextureHeight,
                             int32_t nMinTextureSize, uint64_t nMemoryFigure, uint64_t nMinVideoMemory);

// The back end's name as the image layer's allocation lines give it: its log
// prefix without the separator ("D3D9: " gives "D3D9").
void getBackEndName(const char *lpszPrefix, char *lpszName, size_t nSize);

#endif
