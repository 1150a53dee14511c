// The hover re-validation frame by frame against a scripted pointer: the
// system pointer is read only after a message said it may have moved, and
// the synthetic pointer walk runs only when the pointer moved or the tree
// changed; where it runs, the hover ends as a walk every frame leaves it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/KInput.h"
#include "tests/ui/input_test_support.h"

namespace {

// The test's pointer, counting the reads of its position.
class CountingPointer : public TestPointer {
public:
  void getClientPosition(KWindow *lpWindow, int32_t &x, int32_t &y) override {
    nReads++;
    TestPointer::getClientPosition(lpWindow, x, y);
  }
  int nReads = 0;
};

// A backdrop over the whole window and a target at (100, 100), 200 x 100,
// both logging the pointer events that reach them: each walk logs one line.
class HoverFrames : public InputTree {
protected:
  void SetUp() override {
    InputTree::SetUp();
    KInput::setPointer(&counting);
    backdrop = new LoggingElement(KUIElement::getRootElement(), "backdrop", 0, 0, 800, 600);
    target = new LoggingElement(KUIElement::getRootElement(), "target", 100, 100, 200, 100);
    backdrop->bLogEvents = target->bLogEvents = true;
  }
  void TearDown() override {
    KInput::setPointer(nullptr);
    InputTree::TearDown();
  }
  // The pointer goes to (x, y) and the window procedure hears of it.
  void movePointer(int32_t x, int32_t y) {
    counting.nClientX = x;
    counting.nClientY = y;
    KInput::markPointerStale();
  }

  CountingPointer counting;
  LoggingElement *backdrop = nullptr, *target = nullptr;
};

struct Row {
  const char *lpszName;
  int nFrames;
  int nReads, nWalks;      // over the row's frames
  const char *lpszHovered;  // the moused-over element afterwards, or null
};

TEST_P(HoverFrames, ReadsAndWalksOnlyWhatChangedAndHoversAsEveryFrameWould) {
  std::function<void()> changes[] = {
      [&] { movePointer(150, 150); },  // the first frame: the pointer was never read
      [&] {},
      [&] { movePointer(500, 400); },
      [&] {},
      // Onto the still pointer: an animating element takes no pointer until
      // it arrives.
      [&] { target->animatePosition(100, 100, 450, 350, 0, 40); },
      [&] {},
      [&] { target->moveToHead(); },  // behind the backdrop now
      [&] {
        delete backdrop;
        backdrop = nullptr;
      },
      [&] {},
  };
  const Row rows[] = {
      {"first frame", 1, 1, 1, "target"},
      {"still pointer, still tree", 3, 0, 0, "target"},
      {"pointer moved", 1, 1, 1, "backdrop"},
      {"still again", 3, 0, 0, "backdrop"},
      {"element tweened under the still pointer", 4, 0, 3, "target"},
      {"settled", 3, 0, 0, "target"},
      {"element restacked under the pointer", 1, 0, 1, "backdrop"},
      {"element removed under the pointer", 1, 0, 1, "target"},
      {"still after the removal", 3, 0, 0, "target"},
  };
  static_assert(sizeof(rows) / sizeof(rows[0]) == sizeof(changes) / sizeof(changes[0]), "one change per row");
  for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
    const Row &row = rows[i];
    changes[i]();
    takeInputLog();
    counting.nReads = 0;
    runFrames(row.nFrames);
    int nWalks = 0;
    for (const std::string &line : takeInputLog())
      if (line.find(" event ") != std::string::npos) nWalks++;
    EXPECT_EQ(counting.nReads, row.nReads) << row.lpszName;
    EXPECT_EQ(nWalks, row.nWalks) << row.lpszName;
    KUIElement *lpHovered = KUIElement::getMousedOverElement();
    EXPECT_STREQ(lpHovered ? lpHovered->getName() : "(none)", row.lpszHovered) << row.lpszName;
  }
}

// Mouse systems only: on a touch screen the walk runs while a finger is down,
// and the routing tests cover what it finds there.
INSTANTIATE_TEST_SUITE_P(Mouse, HoverFrames, ::testing::Values(false), inputCaseName);

}  // namespace
