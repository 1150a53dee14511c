// What the button, slider and video tests share: events as the pointer
// dispatch hands them over, a message log, and a graphic of a chosen size.
#ifndef WIDGET_TEST_SUPPORT_H
#define WIDGET_TEST_SUPPORT_H

#include <string.h>

#include <vector>

#include "render/KEvent.h"
#include "tests/ui/ui_test_support.h"

// A pointer event at a point in the receiving element's local coordinates.
KEvent mouseEvent(int32_t nType, int32_t x, int32_t y, int32_t nButton = K_LBUTTON);
KEvent touchEvent(int32_t nTouchType, int32_t x, int32_t y);
KEvent plainEvent(int32_t nType);

// Message identifiers received by a callback, and their senders, in order.
extern std::vector<int32_t> g_messages;
extern std::vector<KUIElement *> g_senders;
// Where a message first came, or -1.
int firstIndexOf(int32_t nMessage);
void recordMessage(KUIMessage *lpMessage);

// A picture of a given size that draws nothing.
class SizedGraphic : public KGraphicPlaceholder {
public:
  SizedGraphic(float fWidth, float fHeight) {
    _fWidth = fWidth;
    _fHeight = fHeight;
  }
};

#endif
