// The started player with scenes of the test's own, sprites whose built
// container elements the test places, scripts that record what they are called
// with, a display handler that records its calls, and the action entry
// replaced by one that records the actions run.
#ifndef EVENT_TEST_SUPPORT_H
#define EVENT_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "player/sprites/CUIDisplayHandler.h"
#include "tests/player/player_test_support.h"
#include "tests/player/window_input_support.h"

class CScene;
class CSprite;
struct CSpriteEventAction;
class KUIElement;

// Every action the player ran, as "<sprite>: <type> <parameter>", and every
// script record(text), in one list.
extern std::vector<std::string> g_events;
// What the test does when the player runs an action, after recording it
// (nothing when empty); SetUp empties it.
extern std::function<void(CSprite *, const CSpriteEventAction *)> g_onAction;

// A display handler that records its calls into g_events as "handler ...";
// its user-event call runs the test's reaction first.
class RecordingDisplayHandler : public CUIDisplayHandler {
public:
  explicit RecordingDisplayHandler(KUIElement *lpParent) : CUIDisplayHandler(lpParent) {}
  const char *const *listenedEvents() override { return lpListened; }
  void onUserEvent(const char *lpszEventName) override;
  void onDrop(const char *lpszDropName, const char *lpszSpriteName) override;
  void onDropRefused(const char *lpszDropName, CSprite *lpSprite) override;
  void onSpriteOver(CSprite *lpSprite) override;
  void onSpriteLeave(CSprite *lpSprite) override;
  void onSpriteDown(CSprite *lpSprite) override;
  void onSpriteUp(CSprite *lpSprite) override;
  void onDragHover(CSprite *lpUnderPointer, CSprite *lpDragged) override;
  void onDragHoverEnd(CSprite *lpUnderPointer, CSprite *lpDragged) override;

  const char *const *lpListened = nullptr;
  std::function<void()> onEvent;
};

class EventsTest : public PlayerTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A scene whose script records its drop calls, with the sprite sections
  // given; brush 1 is the streamed background, brush 10 a plain brush.
  void writeScene(const std::string &name, const std::string &sprites);
  // Loads and shows the scene in the layer.
  CScene *show(const char *lpszName, int32_t nLayer);
  // Takes the scene out of its layer.
  void hide(CScene *lpScene);
  // The sprite of the scene with the name.
  CSprite *sprite(CScene *lpScene, const char *lpszName);
  // Places the container the element builder made for the sprite: under the
  // parent element (null: where the builder put it), at x, y, w × h, hit over
  // that rectangle and enabled for input.
  KUIElement *attach(CSprite *lpSprite, float fX, float fY, float fW, float fH, KUIElement *lpParent = nullptr);
  // The pointer at a point of the game, and button or touch events there,
  // handed to the window.
  void pointAt(int32_t x, int32_t y) { input.pointAt(x, y); }
  void mouse(int32_t nType, int32_t x, int32_t y) { input.mouse(nType, x, y); }
  void touch(int32_t nTouchType, int32_t x, int32_t y) { input.touch(nTouchType, x, y); }
  // The log lines that begin with the text, in order.
  std::vector<std::string> lines(const std::string &prefix);

  WindowInput input;
  // The state folder's developer name; a program of its own sets another in
  // its fixture's constructor.
  std::string eventsDeveloper = "TarnwellEventTests";
};

#endif
