// The started game on a real Direct3D 9 window under Wine: the function keys
// and Ctrl+Enter pressed as real keys to the foreground window, which the
// frame reads through the system's key state; and a frame whose layer 0
// shows nothing clearing the screen, read back from the back buffer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "player/CPlayer.h"
#include "player/CScene.h"
#include "resource/KResource.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// A state folder of the tests' own, so that no test touches the game's.
class DevicePlayer : public CPlayer {
public:
  const char *getSafeDeveloperName() override { return "TarnwellD3D9Tests"; }
  void abortOnFile(const char *lpszPath) override { ADD_FAILURE() << "missing " << lpszPath; }
};

void writeGameFile(const std::string &relative, const std::string &bytes) {
  ASSERT_TRUE(writeGameFolderFile(relative, bytes)) << relative;
}

// Real key presses or releases, in order, as the keyboard would send them.
void sendKeys(const std::vector<WORD> &keys, bool bDown) {
  std::vector<INPUT> inputs;
  for (WORD nKey : keys) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = nKey;
    input.ki.dwFlags = bDown ? 0 : KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ASSERT_EQ(SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT)), (UINT)inputs.size());
}

class FrameD3D9 : public testing::Test {
protected:
  void SetUp() override {
    log = new LogCapture();
    writeGameFile("data\\game\\game.ini", "[config]\nstartscene=hall\n");
    writeGameFile("data\\scenes\\hall.ini", "[scene]\n");  // no pictures, nothing to show
    writeGameFile("data\\brushes\\objects.ini", "[brush1]\nid=10\n");
    writeGameFile("data\\game\\english.txt", "HELLO hello\n");
    KResource::createDirectArchive();  // the last player's cleanup took it down
    player = new DevicePlayer();
    ASSERT_TRUE(player->initialize());
    window = static_cast<KWindowD3D9 *>(player->getKWindow());
    ASSERT_EQ(player->_eRenderer, K_DIRECTX9);
    HWND hWnd = window->getWindowHandle();
    SetForegroundWindow(hWnd);
    frames(5);
    ASSERT_EQ(GetForegroundWindow(), hWnd);
  }
  void TearDown() override {
    sendKeys({VK_CONTROL, VK_RETURN, VK_F1, VK_F2, VK_F3}, false);
    if (player) {
      std::string settings = std::string(player->getStateFolder()) + "\\settings.ini";
      player->cleanup();
      delete player;
      DeleteFileA(settings.c_str());  // the next start has the defaults
    }
    delete log;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) player->renderFrame();
  }
  // Pressed, held for two frames (each polls the keys twice), let go.
  void press(WORD nKey) {
    sendKeys({nKey}, true);
    frames(2);
    sendKeys({nKey}, false);
    frames(1);
  }

  LogCapture *log = nullptr;
  DevicePlayer *player = nullptr;
  KWindowD3D9 *window = nullptr;
};

TEST_F(FrameD3D9, FunctionKeysActOncePerPress) {
  press(VK_F1);
  EXPECT_TRUE(player->_bMouseOverBounds);
  press(VK_F1);
  EXPECT_FALSE(player->_bMouseOverBounds);
  EXPECT_EQ(log->count("Game: show mouseover bounds on"), 1);
  EXPECT_EQ(log->count("Game: show mouseover bounds off"), 1);

  press(VK_F2);
  EXPECT_TRUE(player->_bActionLog);
  EXPECT_EQ(log->count("Game: action log on"), 1);

  press(VK_F3);
  EXPECT_TRUE(player->isTouchMode());
  EXPECT_EQ(log->count("Game: switch to touch mode"), 1);
  press(VK_F3);
  EXPECT_FALSE(player->isTouchMode());
  EXPECT_EQ(log->count("Game: switch to desktop mode"), 1);
}

TEST_F(FrameD3D9, AnEmptyLayerZeroClearsTheScreen) {
  // Layer 0 holds the start scene, which has no picture, then no scene at all.
  for (int nCase = 0; nCase < 2; nCase++) {
    if (nCase == 1) {
      CScene *lpHall = player->findScene("hall");
      ASSERT_NE(lpHall, nullptr);
      player->onFlagsGoing(lpHall);
      player->removeScene(lpHall);
      player->persistentState().clearLayerScene(0);
    }
    window->setClearColor(1, 0, 0, 1);
    window->setWorldView(0, 0, 0, 1, true);
    BackBuffer red = readBackBuffer(window);
    ASSERT_GT(red.nWidth, 0);
    ASSERT_EQ(red.at(red.nWidth / 2, red.nHeight / 2), 0xff0000u) << nCase;

    window->setClearColor(0, 0, 0, 1);  // as the frame sets it
    player->draw();
    BackBuffer b = readBackBuffer(window);
    EXPECT_EQ(b.countOther(0, 0, b.nWidth, b.nHeight, 0x000000u), 0) << nCase;
  }
}

}  // namespace
