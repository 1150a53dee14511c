#include "render/KInputPointer.h"

namespace {

// The native build has no window system: a pointer that stays at the origin
// with its buttons up, and a display count that only counts.
class KInputPointerNone : public KInputPointer {
public:
  KInputPointerNone() : _nDisplayCount(0) {}

  void getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) override { x = y = 0; }
  void setClientPosition(KWindow *lpWindow, int32_t x, int32_t y) override {}
  bool isButtonDown(int32_t nButton) override { return false; }
  bool areButtonsSwapped() override { return false; }
  int32_t changeDisplayCount(bool bRaise) override { return bRaise ? ++_nDisplayCount : --_nDisplayCount; }

private:
  int32_t _nDisplayCount;
};

}  // namespace

KInputPointer *KInputPointer::getSystemPointer() {
  static KInputPointerNone pointer;
  return &pointer;
}
