/*
 * Gathers what a test needs to judge a back end: the window's events in one global log, pixel
 * counts against a single colour or a reference picture, and source pictures that are computed or
 * read from disk. A scene assigns a fresh g_events before it runs, and recordEvent then appends to
 * it as the window's callback. The comparison helpers ignore alpha.
 */
#include "tests/render/renderer_harness.h"

#include <gtest/gtest.h>

#include "tests/support/build_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

EventLog g_events;

std::vector<int32_t> EventLog::types() const {
  std::vector<int32_t> result;
  for (const KEvent &e : events) result.push_back(e.type);
  return result;
}

int EventLog::count(int32_t nType) const {
  int n = 0;
  for (const KEvent &e : events) n += e.type == nType;
  return n;
}

bool recordEvent(KEvent *lpEvent) {
  g_events.events.push_back(*lpEvent);
  // The record is stored before this test, so a refused event still shows in types() and count().
  if (lpEvent->type == g_events.nRefuseType) return false;
  return g_events.bAnswer;
}

testing::AssertionResult madeGameWindow(KWindow *lpWindow, int32_t nWidth, int32_t nHeight, bool bWindowed,
                                        const char *lpszTitle) {
  LogCapture log;
  if (lpWindow->createGameWindow(nWidth, nHeight, 32, bWindowed, lpszTitle)) return testing::AssertionSuccess();
  testing::AssertionResult failed = testing::AssertionFailure();
  failed << "the " << nWidth << "x" << nHeight << " game window could not be made; its creation logged:";
  for (const std::string &entry : log.entries()) failed << "\n  " << entry;
  return failed;
}

int32_t BackBuffer::countOther(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t nColor) const {
  int32_t n = 0;
  for (int32_t y = y1; y < y2; y++) {
    // at() masks the alpha off, so nColor must be 0xRRGGBB; with alpha bits set, every pixel would
    // count as different.
    for (int32_t x = x1; x < x2; x++) n += at(x, y) != nColor;
  }
  return n;
}

void pumpMessages(int nMillis) {
  // The tick count may wrap, so the loop tests the sign of the difference: begun at 0xfffffff0 for
  // 50 ms, nEnd is 0x22, and at 0xfffffff8 the difference is -42, so it goes on.
  DWORD nEnd = GetTickCount() + (DWORD)nMillis;
  MSG msg;
  do {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(2);
  } while ((int32_t)(GetTickCount() - nEnd) < 0);
}

RefPicture patternPicture(int32_t w, int32_t h, uint32_t nAlpha) {
  RefPicture picture;
  picture.nWidth = w;
  picture.nHeight = h;
  // 7 and 13 are odd, so red and green repeat only after 256 columns or rows; pixel (2, 1) has R
  // 14, G 13, B 9.
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++)
      picture.rgba.push_back((uint32_t)(x * 7 % 256) | ((uint32_t)(y * 13 % 256) << 8) |
                             ((uint32_t)((x + y) * 3 % 256) << 16) | (nAlpha << 24));
  return picture;
}

std::vector<uint32_t> texelGrid() {
  std::vector<uint32_t> pixels(256);
  // Neighbours lie 16 apart in red or green; texel (1, 2) is 0xff182840.
  for (uint32_t y = 0; y < 16; y++)
    for (uint32_t x = 0; x < 16; x++) pixels[y * 16 + x] = 0xff000000u | (x * 16 + 8) << 16 | (y * 16 + 8) << 8 | 0x40;
  return pixels;
}

void fillTarget(KGraphic *lpTarget, int32_t w, int32_t h, uint32_t nRGB) {
  EXPECT_TRUE(lpTarget->makeRenderTarget(w, h, true, true, false));
  lpTarget->beginRenderToTarget();
  lpTarget->fillRect(0, 0, (float)w, (float)h, (float)((nRGB >> 16) & 255) / 255.0f,
                     (float)((nRGB >> 8) & 255) / 255.0f, (float)(nRGB & 255) / 255.0f, 1);
  lpTarget->endRenderToTarget();
}

int countDifferences(const BackBuffer &b, const RefTarget &ref, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t nTolerance) {
  int nDifferent = 0;
  for (int32_t y = y1; y < y2; y++)
    for (int32_t x = x1; x < x2; x++) {
      if (colourDistance(b.at(x, y), ref.at(x, y)) > nTolerance) {
        // Each of these reports already fails the test, even if the caller drops the count.
        if (nDifferent < 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << b.at(x, y)
                                          << " not " << ref.at(x, y);
        nDifferent++;
      }
    }
  return nDifferent;
}

std::string pictureFile(const std::string &name) { return std::string(RENDER_PICTURES) + "/" + name; }

std::vector<unsigned char> pictureBytes(const std::string &name) {
  std::string bytes = readFile(pictureFile(name));
  // An empty file fails the test but does not stop it, so the caller still gets an empty vector.
  EXPECT_FALSE(bytes.empty()) << name;
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
