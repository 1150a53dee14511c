/*
 * Paces and times frames on a millisecond clock whose two function pointers are shared by every
 * instance. limit sleeps until the period since the last frame has passed and returns the time
 * reached; endFrame then takes that time as the new last frame and averages up to eight durations.
 * limit has to run first, because it measures from the time endFrame overwrites.
 */
#include "render/KFrameClock.h"

#include <chrono>
#include <thread>

#include "core/KMiscTools.h"

namespace {

void sleepMillis(int32_t nMillis) { std::this_thread::sleep_for(std::chrono::milliseconds(nMillis)); }

KFrameClock::NowFunction g_lpNow = KMiscTools::getMilliseconds;
KFrameClock::SleepFunction g_lpSleep = sleepMillis;

}  // namespace

void KFrameClock::setClock(NowFunction lpNow, SleepFunction lpSleep) {
  g_lpNow = lpNow ? lpNow : KMiscTools::getMilliseconds;
  g_lpSleep = lpSleep ? lpSleep : sleepMillis;
}

int32_t KFrameClock::now() { return g_lpNow(); }

void KFrameClock::reset() {
  _nLastFrameTime = -1;
  _fCarry = 0.0f;
  for (double &fTime : _fHistory) fTime = 0.0;
  _nHistoryCount = 0;
  _fFrameTime = 0.0;
}

// An average of 0, as after the first frame, gives the default too, so the result stays above 0.
double KFrameClock::getFrameTime() const { return _fFrameTime > 0.0 ? _fFrameTime : 1000.0 / 60.0; }

int32_t KFrameClock::getElapsed(int32_t nNow) const {
  if (_nLastFrameTime == -1) return 0;
  // The clock wraps at 32 bits: subtract without overflow.
  int32_t nElapsed = (int32_t)((uint32_t)nNow - (uint32_t)_nLastFrameTime);
  return nElapsed > 0 ? nElapsed : 0;
}

int32_t KFrameClock::limit(int32_t nRate, int32_t nNow) {
  if (nRate <= 0 || _nLastFrameTime == -1) return nNow;
  float fPeriod = 1000.0f / (float)nRate;
  // At 60 frames a second the period is 16.67 ms: the first target is 16, and the carried 0.67
  // makes the next 17.
  int32_t nTarget = (int32_t)(_fCarry + fPeriod);
  int32_t nElapsed;
  for (;;) {
    nElapsed = getElapsed(nNow);
    if (nElapsed < 1) nElapsed = 1;
    if (nElapsed >= nTarget) break;
    g_lpSleep(1);
    nNow = g_lpNow();
  }
  // A stall would leave a debt of many periods and a run of frames without
  // waiting: the debt is kept within one period.
  _fCarry = fPeriod - (float)nElapsed + _fCarry;
  if (_fCarry < -fPeriod) _fCarry = -fPeriod;
  if (_fCarry > fPeriod) _fCarry = fPeriod;
  return nNow;
}

void KFrameClock::endFrame(int32_t nNow) {
  int32_t nDelta = getElapsed(nNow);
  if (nDelta > 2000) nDelta = 2000;
  _nLastFrameTime = nNow;
  for (int i = 0; i < 7; i++) _fHistory[i] = _fHistory[i + 1];
  _fHistory[7] = (double)nDelta;
  if (_nHistoryCount < 8) _nHistoryCount++;
  double fSum = 0.0;
  // Unfilled slots hold 0, so dividing by the smaller count still gives the true average.
  for (double fTime : _fHistory) fSum += fTime;
  _fFrameTime = fSum / (double)_nHistoryCount;
}
