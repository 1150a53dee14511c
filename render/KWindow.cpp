/*
 * Carries the state and default behaviour that the back ends share, most of it plain values stored
 * for them to read. Construction records the calling thread as the window's own, and
 * refuseOffThread later measures callers against it. Objects let go elsewhere pass through a
 * locked queue: releaseLater appends from whichever thread, and releaseQueued empties it on the
 * window's thread. One file-level pointer names the current window and is cleared when that window
 * is destroyed.
 */
#include "render/KWindow.h"

#include "core/KQEL.h"
#include "core/KSysThread.h"
#include "render/KWindowTools.h"

namespace {
KWindow *g_lpCurrentWindow = nullptr;
}  // namespace

KWindow::KWindow(bool bDepthBuffer, bool bStencilBuffer)
    : _bDepthBuffer(bDepthBuffer),
      _bStencilBuffer(bStencilBuffer),
      _bFixedAspectRatio(false),
      _bActualWindowedSize(false),
      _nActualWindowedWidth(0),
      _nActualWindowedHeight(0),
      _nMinTextureSize(K_WINDOW_DEFAULT_MIN_TEXTURE_SIZE),
      _nMinVideoMemory(K_WINDOW_DEFAULT_MIN_VIDEO_MEMORY),
      _nRequiredFeatures(0),
      _lpCallBack(nullptr),
      _lpQELCallBack(nullptr),
      _lpWindowThread(KSysThread::currentThread()) {}

KWindow::~KWindow() {
  releaseQueued();
  // Without this the global pointer would go on naming a destroyed window.
  leaveCurrentWindow();
  KQEL::forgetGameWindow(this);
}

bool KWindow::isWindowThread() const { return KSysThread::currentThread() == _lpWindowThread; }

bool KWindow::refuseOffThread(const char *lpszOperation) const {
  if (isWindowThread()) return false;
  KQEL::logMessage("%s off the window's thread, refused", lpszOperation);
  return true;
}

void KWindow::releaseLater(void *lpObject, void (*lpRelease)(void *lpObject)) {
  // An entry missing either pointer is dropped here, so the loop in releaseQueued can call through
  // without checking.
  if (!lpObject || !lpRelease) return;
  KSysLockScope scope(&_releaseLock);
  _releases.push_back({lpObject, lpRelease});
}

// Taken out under the lock, released outside it: a release may hand the
// window more.
void KWindow::releaseQueued() {
  if (refuseOffThread("Window: releasing device objects")) return;
  std::vector<DeferredRelease> releases;
  {
    KSysLockScope scope(&_releaseLock);
    // The swap leaves the member list empty, so anything queued while the loop below runs waits
    // for the next call.
    releases.swap(_releases);
  }
  // Objects are released in the order they were queued.
  for (const DeferredRelease &release : releases) release.lpRelease(release.lpObject);
}

int32_t KWindow::getQueuedReleaseCount() {
  KSysLockScope scope(&_releaseLock);
  return (int32_t)_releases.size();
}

void KWindow::setFixedAspectRatio(bool bFixed) { _bFixedAspectRatio = bFixed; }

void KWindow::setRequirements(int32_t nMinTextureSize, uint32_t nMinVideoMemory, int32_t nFeatures) {
  _nMinTextureSize = nMinTextureSize;
  _nMinVideoMemory = nMinVideoMemory;
  _nRequiredFeatures = nFeatures;
}

void KWindow::enableFullscreenWindow(bool bEnable) {}

void KWindow::setActualWindowedSize(int32_t nWidth, int32_t nHeight) {
  _nActualWindowedWidth = nWidth;
  _nActualWindowedHeight = nHeight;
  _bActualWindowedSize = true;
}

void KWindow::setOrientation(int32_t nOrientation) {}

void KWindow::enableMultiTouch(bool bEnable) {}

bool KWindow::getAccelerationCap() { return true; }

void KWindow::setRectangleTexCap(bool bEnable) {}

void KWindow::setDefaultWorldView() { setWorldView(0, 0, 0, 1, false); }

void KWindow::setCallBack(qelWindowCallBak lpCallBack) { _lpCallBack = lpCallBack; }

void KWindow::setQELCallBack(qelNativeCallBak lpCallBack) { _lpQELCallBack = lpCallBack; }

float KWindow::getScreenScale() { return 1.0f; }

void KWindow::dispatchEvent(KEvent *lpEvent) {
  // The handler's answer is not passed on, so a caller cannot learn whether the event was
  // accepted.
  if (_lpQELCallBack && lpEvent) _lpQELCallBack(lpEvent);
}

KWindow *KWindow::getCurrentWindow() { return g_lpCurrentWindow; }

void KWindow::setCurrentWindow(KWindow *lpWindow) {
  g_lpCurrentWindow = lpWindow;
  kInstallWindowTools();
}

void KWindow::leaveCurrentWindow() {
  // When another window has already become current, destroying this one must leave that pointer
  // alone.
  if (g_lpCurrentWindow == this) g_lpCurrentWindow = nullptr;
}
