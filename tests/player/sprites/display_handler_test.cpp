// The base of the game screens: finding the handler of an element, and what
// the base does when the player calls it.
#include <gtest/gtest.h>

#include <string.h>

#include "player/sprites/CUIDisplayHandler.h"
#include "tests/ui/ui_test_support.h"
#include "ui/KUIImage.h"

namespace {

using DisplayHandler = UITree;

TEST_F(DisplayHandler, FromElementAcceptsOnlyHandlers) {
  CUIDisplayHandler *lpHandler = new CUIDisplayHandler(KUIElement::getRootElement());
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  EXPECT_EQ(CUIDisplayHandler::fromElement(lpHandler), lpHandler);
  EXPECT_EQ(CUIDisplayHandler::fromElement(lpImage), nullptr);
  EXPECT_EQ(CUIDisplayHandler::fromElement(nullptr), nullptr);
  EXPECT_TRUE(lpHandler->isOfClass("KUIImage"));
  EXPECT_STREQ(lpHandler->getClassName(0), "CUIDisplayHandler");
  // The tree sets no blending for it, and it has no scene before the builder gives one.
  EXPECT_FALSE(lpHandler->_bWorldMatrix);
  EXPECT_EQ(lpHandler->_lpScene, nullptr);
  EXPECT_EQ(lpHandler->_lpPlayer, nullptr);  // no game object in this program
}

TEST_F(DisplayHandler, ASpriteTwoLevelsInsideFindsTheNearestHandler) {
  CUIDisplayHandler *lpOuter = new CUIDisplayHandler(KUIElement::getRootElement());
  KUIElement *lpScreen = new KUIElement(lpOuter);
  CUIDisplayHandler *lpInner = new CUIDisplayHandler(lpScreen);
  KUIElement *lpContainer = new KUIElement(lpInner);
  KUIElement *lpSpriteContainer = new KUIElement(lpContainer);
  KUIElement *lpOutside = new KUIElement(KUIElement::getRootElement());

  EXPECT_EQ(CUIDisplayHandler::findEnclosing(lpSpriteContainer), lpInner);
  EXPECT_EQ(CUIDisplayHandler::findEnclosing(lpScreen), lpOuter);
  EXPECT_EQ(CUIDisplayHandler::findEnclosing(lpInner), lpInner);
  EXPECT_EQ(CUIDisplayHandler::findEnclosing(lpOutside), nullptr);
  EXPECT_EQ(CUIDisplayHandler::findEnclosing(nullptr), nullptr);
}

TEST_F(DisplayHandler, TheBaseListensToNothingAndSavesNothing) {
  CUIDisplayHandler *lpHandler = new CUIDisplayHandler(KUIElement::getRootElement());
  const char *const *lpEvents = lpHandler->listenedEvents();
  ASSERT_NE(lpEvents, nullptr);
  EXPECT_EQ(lpEvents[0], nullptr);
  EXPECT_EQ(lpHandler->savedStateSize(), 0);
  // A restore writes the rounded size (0) there: the area is always valid.
  ASSERT_NE(lpHandler->savedStateData(), nullptr);
  EXPECT_FALSE(lpHandler->onInputEvent(nullptr));
}

TEST_F(DisplayHandler, TheBaseDrawsNothing) {
  KGraphic *lpGraphic = KQEL::createKGraphic();
  auto batchesDrawn = [&] {
    g_drawCalls.clear();
    KUIElement::moveAll();
    KUIElement::blitAll(0);
    int nBegun = 0;
    for (const DrawCall &call : g_drawCalls) nBegun += call.nKind == DrawCall::BATCH_BEGIN;
    return nBegun;
  };
  CUIDisplayHandler *lpHandler = new CUIDisplayHandler(KUIElement::getRootElement());
  lpHandler->setSize(64, 64);
  lpHandler->setGraphic(lpGraphic, 0, 0, 64, 64);
  EXPECT_EQ(batchesDrawn(), 0);
  // The same picture in a plain image is drawn.
  KUIImage *lpImage = new KUIImage(KUIElement::getRootElement());
  lpImage->setSize(64, 64);
  lpImage->setGraphic(lpGraphic, 0, 0, 64, 64);
  EXPECT_EQ(batchesDrawn(), 1);
  delete lpHandler;
  delete lpImage;
  delete lpGraphic;
}

}  // namespace
