#ifndef INPUT_TEST_SUPPORT_H
#define INPUT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "render/KEvent.h"
#include "render/KInputPointer.h"
#include "render/KPlaceholders.h"

// The clock the recogniser and the touch simulation read, moved by hand.
struct TestClock {
  static int32_t nNow;
  static int32_t read() { return nNow; }
};

// Every record the handler received, in order, plus a readable line each.
struct RecordingHandler {
  static std::vector<KEvent> events;
  static bool handle(KEvent *lpEvent);
  // The records of one type.
  static std::vector<KEvent> ofType(int32_t nType);
  // One line per record, with the fields its type gives meaning to.
  static std::vector<std::string> describe();
};
std::string describeEvent(const KEvent &event);

// A pointer whose position, buttons and display count the test sets.
class TestPointer : public KInputPointer {
public:
  void getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) override;
  void setClientPosition(KWindow *lpWindow, int32_t x, int32_t y) override;
  bool isButtonDown(int32_t nButton) override;
  bool areButtonsSwapped() override { return bSwapped; }
  bool isKeyDown(int32_t nVirtualKey) override { return keysDown.count(nVirtualKey) != 0; }
  int32_t changeDisplayCount(bool bRaise) override;

  std::set<int32_t> keysDown;  // virtual-key codes held

  int32_t nClientX = 0, nClientY = 0;
  bool bLeftDown = false, bRightDown = false, bSwapped = false;
  int32_t nDisplayCount = 0;
  int nMoves = 0;  // setClientPosition calls
};

// A window that never opens, with a game size: what KInput and the
// recogniser need of it.
class TestWindow : public KWindowPlaceholder {
public:
  TestWindow(int32_t nWidth, int32_t nHeight) : KWindowPlaceholder(false, false, "Test: "), _nWidth(nWidth), _nHeight(nHeight) {}
  int32_t getWindowWidth() override { return _nWidth; }
  int32_t getWindowHeight() override { return _nHeight; }

private:
  int32_t _nWidth, _nHeight;
};

// Installs the test clock and pointer and empties the record list; puts the
// input layer back as it was afterwards.
class InputTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TestPointer pointer;
};

// A window record as the window procedure fills it.
KEvent mouseRecord(int32_t nType, int32_t x, int32_t y, int32_t nButton = 0);
KEvent wheelRecord(int16_t nWheel, int32_t x, int32_t y);
KEvent touchRecord(int32_t nTouchType, int32_t x, int32_t y, int32_t nIndex = 0, int32_t nCount = 1,
                   int32_t nCurrent = 1);

#endif
