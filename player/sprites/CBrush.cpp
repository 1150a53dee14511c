#include "player/sprites/CBrush.h"

#include <string.h>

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
