#ifndef CUIDISPLAYHANDLER_H
#define CUIDISPLAYHANDLER_H

#include <stdint.h>

#include "ui/KUIImage.h"

class CPlayer;
class CScene;
class CSprite;
struct KEvent;

// The base of the game screens a sprite can show in place of a plain image.
// The player keeps a handler informed about the sprites inside it, user
// events, drag and drop, window events and saving; every operation does
// nothing here, and a screen overrides those it needs. Main thread only.
class CUIDisplayHandler : public KUIImage {
public:
  explicit CUIDisplayHandler(KUIElement *lpParentElement);

  // The element itself when it is a display handler, else null.
  static CUIDisplayHandler *fromElement(KUIElement *lpElement);
  // The nearest display handler at or above the element, or null: the handler
  // a sprite inside a game screen reports to.
  static CUIDisplayHandler *findEnclosing(KUIElement *lpElement);
  // The handler a sprite reports to: the nearest at or above its container.
  static CUIDisplayHandler *ofSprite(CSprite *lpSprite);

  // Whether the handler, taken as lpSelf while it lived, was destroyed by
  // what the actions and scripts it just ran did (a brush change of its
  // sprite, the scene's release): asked in a handler call, which keeps its
  // memory, after each call that can run game code, so that the step stops
  // there. Static, and given the element, since nothing of a destroyed
  // handler may be used to ask.
  static bool isGone(const KUIElement *lpSelf) { return KUIElement::isBeingDestroyed(lpSelf); }

  // A handler draws and animates itself.
  void move() override;
  void blit(float fBlend, KMatrix *lpMatrix) override;

  // User events the handler listens to, ending with a null entry.
  virtual const char *const *listenedEvents();
  // Made by the element builder, its scene stored.
  virtual void reset();
  // Its scene went into a layer, or its sprite was copied.
  virtual void start();
  // Its sprite leaves.
  virtual void stop();
  virtual void onUserEvent(const char *lpszEventName);
  // A drop on a sprite inside the handler.
  virtual void onDrop(const char *lpszDropName, const char *lpszSpriteName);
  // A sprite inside the handler was accepted by the sprite it was dropped on.
  virtual void onDropAccepted(const char *lpszDropName, CSprite *lpAcceptingSprite);
  // A drop refused or on nothing (null).
  virtual void onDropRefused(const char *lpszDropName, CSprite *lpSprite);
  // The pointer and its button on sprites inside the handler.
  virtual void onSpriteOver(CSprite *lpSprite);
  virtual void onSpriteLeave(CSprite *lpSprite);
  virtual void onSpriteDown(CSprite *lpSprite);
  virtual void onSpriteUp(CSprite *lpSprite);
  // A dragged sprite entered or left a sprite inside the handler.
  virtual void onDragHover(CSprite *lpUnderPointer, CSprite *lpDragged);
  virtual void onDragHoverEnd(CSprite *lpUnderPointer, CSprite *lpDragged);
  // Every window event, before the element tree sees it; the result is ignored.
  virtual bool onInputEvent(KEvent *lpEvent);
  // The state saved with the scene: its size in bytes and its bytes, readable
  // and writable. The area holds the size rounded up to a multiple of 4, as a
  // restore writes that many bytes back.
  virtual int32_t savedStateSize();
  virtual void *savedStateData();
  // The saved bytes were written back.
  virtual void afterRestore();

  CPlayer *_lpPlayer;  // the one game object, when there is one
  CScene *_lpScene;    // the scene of the sprite showing the handler
};

#endif
