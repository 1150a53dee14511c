#include "render/KWindow.h"

// The native build has no desktop: these bodies answer as a machine without
// a screen would, so the portable code and its tests link.

int32_t KWindow::getDesktopWidth() { return 0; }

int32_t KWindow::getDesktopHeight() { return 0; }

bool KWindow::checkWindowedMode(int32_t nWidth, int32_t nHeight) { return false; }

void KWindow::terminate() { setQuit(true); }

void KWindow::enumerateDisplays(qelEnumDisplayCallBack lpCallBack) {}

uint32_t KWindow::queryVideoMemory() { return 0; }
