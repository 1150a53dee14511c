/*
 * Builds events that are zero except for the fields a test sets, and logs each message's
 * identifier and sender in two parallel global vectors that keep growing until a test clears them.
 */
#include "tests/ui/widget_test_support.h"

std::vector<int32_t> g_messages;
std::vector<KUIElement *> g_senders;

void recordMessage(KUIMessage *lpMessage) {
  g_messages.push_back(lpMessage->nMessage);
  g_senders.push_back(lpMessage->lpElement);
}

int firstIndexOf(int32_t nMessage) {
  for (size_t i = 0; i < g_messages.size(); i++)
    if (g_messages[i] == nMessage) return (int)i;
  return -1;
}

KEvent plainEvent(int32_t nType) {
  KEvent event;
  memset(&event, 0, sizeof(event));
  event.type = nType;
  return event;
}

KEvent mouseEvent(int32_t nType, int32_t x, int32_t y, int32_t nButton) {
  KEvent event = plainEvent(nType);
  event.mouseX = x;
  event.mouseY = y;
  // A move carries no button, so nButton, which defaults to K_LBUTTON, is ignored for it.
  event.buttonIndex = nType == K_EVENT_MOUSEMOVE ? 0 : nButton;
  return event;
}

KEvent touchEvent(int32_t nTouchType, int32_t x, int32_t y) {
  KEvent event = plainEvent(K_EVENT_TOUCH);
  event.touchType = nTouchType;
  event.touchX = x;
  event.touchY = y;
  event.touchCount = event.touchCurrent = 1;
  return event;
}
