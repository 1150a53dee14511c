/*
 * Both doubles write into one list: the game passes the address of its own calls vector to the
 * window it makes, so window and game calls stand in the order they happened. A test sets the
 * flags and frame count first, has the slots called, then compares the list.
 */
#include "tests/ui/test_game.h"

#include <stdio.h>

TestWindow::TestWindow(std::vector<std::string> *lpCalls) : KWindowPlaceholder(false, false, "Test: "), _lpCalls(lpCalls) {}

TestWindow::~TestWindow() {
  if (lpDeleted) *lpDeleted = true;
}

void TestWindow::setWorldView(float fTranslateX, float fTranslateY, float fAngle, float fZoom, bool bClear) {
  char szCall[96];
  // %g drops trailing zeros, so a zoom of 1.0f is recorded as "1" and expected strings stay short.
  snprintf(szCall, sizeof(szCall), "setWorldView(%g, %g, %g, %g, %d)", fTranslateX, fTranslateY, fAngle, fZoom,
           (int)bClear);
  record(szCall);
}

void TestWindow::flipBackBuffer(bool bWaitForFocus, bool bProcessEvents) {
  record(std::string("flipBackBuffer(") + (bWaitForFocus ? "1" : "0") + ", " + (bProcessEvents ? "1" : "0") + ")");
}

void TestWindow::setCallBack(qelWindowCallBak lpCallBack) {
  KWindowPlaceholder::setCallBack(lpCallBack);
  if (!lpCallBack) fputs("window callback cleared\n", stderr);
}

void TestWindow::setQELCallBack(qelNativeCallBak lpCallBack) {
  KWindowPlaceholder::setQELCallBack(lpCallBack);
  if (!lpCallBack) fputs("event callback cleared\n", stderr);
}

KWindow *TestGame::createGameWindow() {
  calls.push_back("createGameWindow");
  // The window keeps a pointer into this game, so the game must outlive it.
  return bMakeWindow ? new TestWindow(&calls) : nullptr;
}

bool TestGame::loadGame() {
  calls.push_back("loadGame");
  return bLoads;
}

void TestGame::run() {
  calls.push_back("run");
  for (int i = 0; i < nFrames; i++) renderFrame();
}

void TestGame::destroyGameWindow(KWindow *lpKWindow) {
  calls.push_back("destroyGameWindow");
  delete lpKWindow;
}
