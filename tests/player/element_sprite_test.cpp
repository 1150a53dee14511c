// The checked lookup from an element to its sprite, and the sprite's own
// fields, which forget an element whoever deletes it.
#include <gtest/gtest.h>

#include <vector>

#include "player/CPlayer.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIDisplayHandler.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"

namespace {

TEST(ElementSprite, OnlyMarkedElementsHaveASprite) {
  CPlayer player;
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

  // Freeing the sprite forgets its elements and deletes its container.
  lpSprite->lpContainer = lpContainer;
  KUIElement *lpOther = new KUIElement(nullptr);
  CSprite *lpOtherSprite = new CSprite();
  CPlayer::markElementSprite(lpOther, lpOtherSprite);
  player.freeSpriteLater(lpSprite);
  EXPECT_EQ(CPlayer::getElementSprite(lpContainer), nullptr);
  EXPECT_EQ(CPlayer::getElementSprite(lpOther), lpOtherSprite);

  player.freeSpriteLater(lpOtherSprite);
  EXPECT_EQ(CPlayer::getElementSprite(lpOther), nullptr);
  player.freeLeftSprites();
  delete lpOther;
  delete lpStranger;
}

// An element marked again belongs to its last sprite: forgetting the first
// leaves it. A sprite built again and again keeps only its last elements.
TEST(ElementSprite, AnElementMarkedAgainBelongsToItsLastSprite) {
  CSprite first, second;
  KUIElement *lpShared = new KUIElement(nullptr);
  CPlayer::markElementSprite(lpShared, &first);
  CPlayer::markElementSprite(lpShared, &second);
  CPlayer::forgetSpriteElements(&first);
  EXPECT_EQ(CPlayer::getElementSprite(lpShared), &second);
  CPlayer::forgetSpriteElements(&second);
  EXPECT_EQ(CPlayer::getElementSprite(lpShared), nullptr);

  std::vector<KUIElement *> built;
  for (int i = 0; i < 10; i++) {
    if (!built.empty()) delete built.back();
    built.push_back(new KUIElement(nullptr));
    CPlayer::markElementSprite(built.back(), &first);
    CPlayer::markElementSprite(lpShared, &first);
  }
  EXPECT_EQ(CPlayer::getElementSprite(built.back()), &first);
  EXPECT_EQ(CPlayer::getElementSprite(lpShared), &first);
  CPlayer::forgetSpriteElements(&first);
  EXPECT_EQ(CPlayer::getElementSprite(built.back()), nullptr);
  EXPECT_EQ(CPlayer::getElementSprite(lpShared), nullptr);
  delete built.back();
  delete lpShared;
}

TEST(ElementSprite, AFreedSpriteClearsTheUserDataOfItsElements) {
  CPlayer player;
  CSprite *lpSprite = new CSprite();
  KUIElement *lpContainer = new KUIElement(nullptr);
  KUIImage *lpImage = new KUIImage(nullptr);
  lpImage->setUserData(lpSprite);
  lpSprite->lpContainer = lpContainer;
  lpSprite->lpImage = lpImage;
  CPlayer::markElementSprite(lpImage, lpSprite);
  player.freeSpriteLater(lpSprite);
  player.freeLeftSprites();
  // The image lives on outside the container: it no longer names the sprite.
  EXPECT_EQ(lpImage->getUserData(), nullptr);
  EXPECT_EQ(CPlayer::getElementSprite(lpImage), nullptr);
  delete lpImage;
}

// Whoever deletes an element a sprite names, the sprite forgets it at once:
// a part alone, or with the container everything (nothing of it shows until
// it is built again). A freed sprite is never reached by a later deletion.
TEST(ElementSprite, ASpriteForgetsAnElementWhoeverDeletesIt) {
  CSprite sprite;
  KUIElement *lpContainer = new KUIElement(nullptr);
  KUIImage *lpImage = new KUIImage(lpContainer);
  KUIElement *lpRichText = new KUIElement(lpContainer), *lpSlider = new KUIElement(lpContainer);
  KUIElement *lpVideo = new KUIElement(nullptr);  // moved out of the container by a script, say
  CUIDisplayHandler *lpHandler = new CUIDisplayHandler(lpContainer);
  sprite.setElements({lpContainer, lpImage, lpRichText, lpSlider, lpVideo, lpHandler});

  delete lpImage;
  EXPECT_EQ(sprite.lpImage, nullptr);
  EXPECT_EQ(sprite.lpContainer, lpContainer);
  delete lpHandler;
  EXPECT_EQ(sprite.lpDisplayHandler, nullptr);
  EXPECT_EQ(sprite.lpRichText, lpRichText);
  delete lpContainer;
  EXPECT_EQ(sprite.lpContainer, nullptr);
  EXPECT_EQ(sprite.lpRichText, nullptr);
  EXPECT_EQ(sprite.lpSlider, nullptr);
  EXPECT_EQ(sprite.lpVideo, nullptr);
  delete lpVideo;  // no longer the sprite's

  // Elements the sprite named when it was freed die without reaching it.
  CSprite *lpFreed = new CSprite();
  KUIElement *lpLeft = new KUIElement(nullptr);
  lpFreed->setElements({lpLeft, nullptr, nullptr, nullptr, nullptr, nullptr});
  delete lpFreed;
  delete lpLeft;
  // Nor does a sprite's old element, after it was built again.
  KUIElement *lpOld = new KUIElement(nullptr), *lpNew = new KUIElement(nullptr);
  sprite.setElements({lpOld, nullptr, nullptr, nullptr, nullptr, nullptr});
  sprite.setElements({lpNew, nullptr, nullptr, nullptr, nullptr, nullptr});
  delete lpOld;
  EXPECT_EQ(sprite.lpContainer, lpNew);
  delete lpNew;
  EXPECT_EQ(sprite.lpContainer, nullptr);
}

}  // namespace
