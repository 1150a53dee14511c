#ifndef CFUNCTIONKEYS_H
#define CFUNCTIONKEYS_H

#include <stdint.h>

class KUIElement;

// F1 to F12 as the window's polls see them, and the element F1's outline
// last named in the log. The keys are polled twice a frame, so one poll's
// states carry over to the next: a key acts on the poll that finds it down
// after one that found it up, whichever poll that is.
class CFunctionKeys {
public:
  static const int32_t kKeys = 12;

  CFunctionKeys();
  CFunctionKeys(const CFunctionKeys &) = delete;
  CFunctionKeys &operator=(const CFunctionKeys &) = delete;

  // Reads the keys; bPressed[i] tells whether F1 + i went down since the last poll.
  void poll(bool bPressed[kKeys]);
  // Whether the outlined element differs from the one outlined before; it is
  // kept for the next frame. It is only compared, never read.
  bool outlineMoved(const KUIElement *lpOutlined);

private:
  uint8_t _nDown[kKeys];
  const KUIElement *_lpOutlined;
};

#endif
