#ifndef D3D9_HARNESS_H
#define D3D9_HARNESS_H

#include <windows.h>

#include <string>
#include <vector>

#include "render/d3d9/KWindowD3D9.h"

// The back buffer as the device holds it now, read with our own calls (a
// system-memory copy), as 0xAARRGGBB words, row after row.
struct BackBuffer {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[(size_t)y * nWidth + x] & 0xffffff; }
};
BackBuffer readBackBuffer(KWindowD3D9 *lpWindow);

// Handles every message of this thread for a while.
void pumpMessages(int nMillis = 50);

// Every record the event handler received, and what it answers.
struct EventLog {
  std::vector<KEvent> events;
  bool bAnswer = true;
  int32_t nRefuseType = -1;  // records of this type are refused
  std::vector<int32_t> types() const;
  int count(int32_t nType) const;
};
extern EventLog g_events;
bool recordEvent(KEvent *lpEvent);

// A fresh windowed 800 x 600 window with the recorder installed.
KWindowD3D9 *openWindow(int32_t nWidth = 800, int32_t nHeight = 600, bool bStencil = false);

#endif
