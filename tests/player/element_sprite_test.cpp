// The checked lookup from an element to its sprite.
#include <gtest/gtest.h>

#include "player/CPlayer.h"
#include "player/CSprite.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

TEST(ElementSprite, OnlyMarkedElementsHaveASprite) {
  CSprite *lpSprite = new CSprite();
  KUIElement *lpContainer = new KUIElement(nullptr);
  KUIElement *lpChild = new KUIElement(lpContainer);
  KUIElement *lpStranger = new KUIElement(nullptr);
  lpContainer->setUserData(lpSprite);
  lpChild->setUserData(lpSprite);
  CPlayer::markElementSprite(lpContainer, lpSprite);
  CPlayer::markElementSprite(lpChild, lpSprite);

  EXPECT_EQ(CPlayer::getElementSprite(lpContainer), lpSprite);
  EXPECT_EQ(CPlayer::getElementSprite(nullptr), nullptr);
  // User data a script set is no sprite.
  int nNotASprite = 7;
  lpStranger->setUserData(&nNotASprite);
  EXPECT_EQ(CPlayer::getElementSprite(lpStranger), nullptr);

  // A deleted element is forgotten: a new element at the same address is no sprite's.
  delete lpChild;
  EXPECT_EQ(CPlayer::getElementSprite(lpChild), nullptr);

  // Destroying the sprite forgets its elements and deletes its container.
  lpSprite->lpContainer = lpContainer;
  KUIElement *lpOther = new KUIElement(nullptr);
  CSprite *lpOtherSprite = new CSprite();
  CPlayer::markElementSprite(lpOther, lpOtherSprite);
  lpSprite->destroy();
  EXPECT_EQ(CPlayer::getElementSprite(lpContainer), nullptr);
  EXPECT_EQ(CPlayer::getElementSprite(lpOther), lpOtherSprite);

  lpOtherSprite->destroy();
  EXPECT_EQ(CPlayer::getElementSprite(lpOther), nullptr);
  delete lpOther;
  delete lpStranger;
}

TEST(ElementSprite, DestroyClearsTheUserDataOfItsElements) {
  CSprite *lpSprite = new CSprite();
  KUIElement *lpContainer = new KUIElement(nullptr);
  KUIImage *lpImage = new KUIImage(nullptr);
  lpImage->setUserData(lpSprite);
  lpSprite->lpContainer = lpContainer;
  lpSprite->lpImage = lpImage;
  CPlayer::markElementSprite(lpImage, lpSprite);
  lpSprite->destroy();
  // The image lives on outside the container: it no longer names the sprite.
  EXPECT_EQ(lpImage->getUserData(), nullptr);
  EXPECT_EQ(CPlayer::getElementSprite(lpImage), nullptr);
  delete lpImage;
}

}  // namespace
