#include "player/sprites/CBrush.h"

#include <string.h>

#include <algorithm>

#include "core/KIniReader.h"

CBrush::CBrush() : lpShapes(nullptr) { clear(); }

CBrush::~CBrush() { delete[] lpShapes; }

void CBrush::clear() {
  delete[] lpShapes;
  // Every field is plain data: zero them all at once, then the pointers.
  memset((void *)this, 0, sizeof(*this));
  lpShapes = nullptr;
  lpText = nullptr;
  lpVideo = nullptr;
}

int32_t CBrush::declaredFrames(KIniReader *lpIni, const char *lpszSection) {
  return lpIni->getIntValue(lpszSection, "frames", 1);
}

int32_t CBrush::framesRead(int32_t nDeclared) { return std::clamp(nDeclared, (int32_t)0, (int32_t)CBRUSH_MAXFRAMES); }
