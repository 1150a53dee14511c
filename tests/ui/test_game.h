// A game and a window for the application object's tests: the window reports
// chosen frame times and records what the game asks of it; the game records
// the calls of its slots.
#ifndef TEST_GAME_H
#define TEST_GAME_H

#include <string>
#include <vector>

#include "render/KPlaceholders.h"
#include "ui/KGame.h"

class TestWindow : public KWindowPlaceholder {
public:
  explicit TestWindow(std::vector<std::string> *lpCalls = nullptr);
  ~TestWindow() override;

  double getFrameTime() override { return fFrameTime; }
  void processEvents() override { record("processEvents"); }
  void resetFrameTime() override { record("resetFrameTime"); }
  void setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) override;
  void flipBackBuffer(bool bWaitForFocus, bool bProcessEvents) override;
  // Clearing a callback is also written to the error stream, where a test of
  // a process that ends can see it.
  void setCallBack(qelWindowCallBak lpCallBack) override;
  void setQELCallBack(qelNativeCallBak lpCallBack) override;

  double fFrameTime = 0;
  bool *lpDeleted = nullptr;  // set true by the destructor

private:
  void record(const std::string &call) {
    if (_lpCalls) _lpCalls->push_back(call);
  }
  std::vector<std::string> *_lpCalls;
};

class TestGame : public KGame {
public:
  const char *getGameName() override { return szGameName.c_str(); }
  const char *getSafeGameName() override { return szSafeGameName.c_str(); }
  const char *getSafeDeveloperName() override { return szDeveloper.c_str(); }
  const char *getGameVersion() override { return "1.0"; }
  KWindow *createGameWindow() override;
  bool loadGame() override;
  void run() override;
  void renderFrame() override { calls.push_back("renderFrame"); }
  void unloadGame() override { calls.push_back("unloadGame"); }
  void destroyGameWindow(KWindow *lpKWindow) override;
  void onEndFrame() override { calls.push_back("onEndFrame"); }

  std::string szGameName = "Test Game";
  std::string szSafeGameName = "TestGame";
  std::string szDeveloper = "TestDeveloper";
  bool bMakeWindow = true;
  bool bLoads = true;
  int nFrames = 2;  // frames that run() renders
  std::vector<std::string> calls;
};

#endif
