// The button, the slider and the video element drawn on a real Direct3D 9
// device under Wine and read back from the back buffer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "media/KVideo.h"
#include "resource/KResource.h"
#include "tests/support/build_paths.h"
#include "tests/ui/draw_d3d9_support.h"
#include "text/KTrueText.h"
#include "ui/KUIButton.h"
#include "ui/KUIImage.h"
#include "ui/KUISlider.h"
#include "ui/KUIText.h"
#include "ui/KUIVideo.h"

namespace {

const char kFont[] = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu;

class D3D9Controls : public D3D9Tree {
protected:
  static void SetUpTestSuite() {
    KMiscTools::initMiscTools();
    KResource::createDirectArchive();
  }
  // One frame of the tree, then its picture.
  BackBuffer frame() {
    KUIElement::moveAll();
    return draw();
  }
};

// The label is the only light: every lit pixel of the released button is
// lit one pixel right and down when pressed.
TEST_F(D3D9Controls, APressedButtonsLabelMovesOnePixel) {
  KTrueText font;
  ASSERT_TRUE(font.loadFontFile(kFont));
  font.setPixelHeight(24);
  KUIButton *lpButton = new KUIButton(root);
  lpButton->setPosition(100, 100);
  lpButton->setSize(200, 60);
  lpButton->getLabel()->setTextFont(&font);
  lpButton->getLabel()->setText("Play");

  BackBuffer up = frame();
  lpButton->setState(K_UIELEMENT_DOWN);
  BackBuffer down = frame();
  int nLit = 0, nMismatched = 0;
  for (int32_t y = 90; y < 170; y++)
    for (int32_t x = 90; x < 310; x++) {
      nLit += up.at(x, y) != 0;
      nMismatched += up.at(x, y) != down.at(x + 1, y + 1);
    }
  EXPECT_GT(nLit, 100);
  EXPECT_EQ(nMismatched, 0);
  // Its middle stays the button's: the label is centred both ways.
  int32_t nLeft = 800, nRight = -1;
  for (int32_t y = 100; y < 160; y++)
    for (int32_t x = 100; x < 300; x++)
      if (up.at(x, y)) nLeft = std::min(nLeft, x), nRight = std::max(nRight, x);
  EXPECT_NEAR((nLeft + nRight) / 2.0, 200, 3);
}

// A blue track with a red thumb: the thumb's columns are where setValue
// puts them, on whole pixels.
TEST_F(D3D9Controls, ASliderThumbSitsWhereSetValuePutsIt) {
  KUISlider *lpSlider = new KUISlider(root);
  lpSlider->setPosition(50, 200);
  lpSlider->setSize(400, 40);
  KGraphic *lpTrack = keep(solid(kBlue)), *lpThumb = keep(solid(kRed, 32, 32));
  for (int32_t nState = 0; nState < K_UIELEMENT_STATES; nState++) {
    lpSlider->setBackgroundGraphic((KUIElementState)nState, lpTrack, 0, 0, 16, 16);
    lpSlider->setBackgroundStretching((KUIElementState)nState, true, 4, 12, true, 4, 12);
    lpSlider->setButtonGraphic((KUIElementState)nState, lpThumb, 0, 0, 30, 32);
  }
  lpSlider->setActiveRect(true, 10, 4, 390, 36);
  struct Case {
    float fValue;
    int32_t nLeft;  // screen column of the thumb's left edge
  } cases[] = {{0, 60}, {0.5f, 60 + 175}, {1.0f / 3, 60 + 116}, {1, 60 + 350}};
  for (const Case &c : cases) {
    lpSlider->setValue(c.fValue);
    BackBuffer b = frame();
    int32_t nLeft = -1, nRight = -1;
    for (int32_t x = 40; x < 470; x++)
      if (b.at(x, 220) == 0xff0000u) {
        if (nLeft < 0) nLeft = x;
        nRight = x;
      }
    EXPECT_EQ(nLeft, c.nLeft) << c.fValue;
    EXPECT_EQ(nRight, c.nLeft + 29) << c.fValue;
    EXPECT_EQ(b.at(c.nLeft, 203), 0x0000ffu) << c.fValue;  // above the thumb: the track
    EXPECT_EQ(b.at(c.nLeft, 205), 0xff0000u) << c.fValue;
  }
}

// The clip is one colour; ffmpeg's own decoding of it is the reference.
TEST_F(D3D9Controls, AVideoElementShowsTheClipsColour) {
  FILE *lpReference = fopen((std::string(UI_FIXTURES) + "/clip.rgb").c_str(), "rb");
  ASSERT_NE(lpReference, nullptr);
  std::vector<unsigned char> rgb(64 * 48 * 3);
  ASSERT_EQ(fread(rgb.data(), 1, rgb.size(), lpReference), rgb.size());
  fclose(lpReference);
  const unsigned char *lpMiddle = &rgb[(24 * 64 + 32) * 3];

  KQEL::registerNewKVideo(KVideo::createInstance);
  KVideoBase *lpVideo = KQEL::createKVideo();
  ASSERT_NE(lpVideo, nullptr);
  ASSERT_TRUE(lpVideo->openVideo((std::string(UI_FIXTURES) + "/clip.ogv").c_str(), false, nullptr, nullptr, true, false, -1));
  KUIVideo *lpElement = new KUIVideo(root);
  lpElement->setPosition(300, 200);
  lpElement->setSize(64, 48);
  lpElement->setVideo(lpVideo, 0, 0, 64, 48);
  for (int i = 0; i < 300 && !lpVideo->isFrameAvailable(); i++) {
    KUIElement::moveAll();
    KMiscTools::pause(10, false);
  }
  ASSERT_TRUE(lpVideo->isFrameAvailable());
  BackBuffer b = frame();
  for (int32_t nPoint = 0; nPoint < 3; nPoint++) {
    uint32_t nPixel = b.at(300 + 8 + nPoint * 20, 200 + 8 + nPoint * 14);
    EXPECT_NEAR((int)(nPixel >> 16 & 0xff), lpMiddle[0], 3) << nPoint;
    EXPECT_NEAR((int)(nPixel >> 8 & 0xff), lpMiddle[1], 3) << nPoint;
    EXPECT_NEAR((int)(nPixel & 0xff), lpMiddle[2], 3) << nPoint;
  }
  EXPECT_EQ(b.at(298, 220), 0u);  // nothing left of the box
  EXPECT_EQ(b.at(365, 220), 0u);  // nor right of it
  delete lpElement;
  delete lpVideo;
}

}  // namespace
