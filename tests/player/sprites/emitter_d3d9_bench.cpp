// 10,000 live particles (20 bursts of 500) in one emitter element, stepped
// and drawn by the element tree each frame through the shared batch, against
// the same quads, tints and matrices issued directly, and against the fair
// floor: a hand-written loop that steps its own copy of the particles in the
// same 10 ms steps and issues the same calls. Each side is the main thread's
// time from the start of the frame up to the flip (the flip untimed), the
// median of the frames.
// Usage: player_emitter_d3d9_bench [frames]
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "core/KQEL.h"
#include "core/KRandom.h"
#include "player/sprites/CEmitter.h"
#include "player/sprites/CUIEmitter.h"
#include "render/KBatch.h"
#include "tests/render/d3d9/d3d9_harness.h"
#include "tests/ui/d3d9_bench_frames.h"

namespace {

const int kBursts = 20, kParticles = 500;
const float kSide = 8;

KGraphic *makeWhite() {
  std::vector<uint32_t> pixels((size_t)(kSide * kSide), 0xffffffffu);
  KGraphic *lpGraphic = KQEL::createKGraphic();
  lpGraphic->makePictureFromArray(pixels.data(), (int32_t)kSide, (int32_t)kSide, true, true, false, nullptr);
  return lpGraphic;
}

// Particles that never age out, drifting, turning and tinted.
CEmitterSettings settings() {
  CEmitterSettings s = {};
  for (float &f : s.fBlend) f = 0.8f;
  s.fVelocityMinX = s.fVelocityMinY = -0.05f;
  s.fVelocityMaxX = s.fVelocityMaxY = 0.05f;
  s.fAngleMax = 360;
  s.fAngleSpeedMin = -1, s.fAngleSpeedMax = 1;
  s.fScaleMin = 0.5f, s.fScaleMax = 1.5f;
  const float lo[4] = {0.2f, 0.4f, 0.6f, 0.5f}, hi[4] = {1, 0.8f, 0.3f, 1};
  std::copy(lo, lo + 4, s.fColorMin);
  std::copy(hi, hi + 4, s.fColorMax);
  return s;
}

// The calls of one particle, as both loops issue them.
void drawParticle(KBatch *lpBatch, KGraphic *lpGraphic, const CParticle &p, const KMatrix &matrix, float fOpacity) {
  lpGraphic->setBlitColor(p.fRed, p.fGreen, p.fBlue, p.fAlpha);
  lpBatch->blitTransformed(0, 0, kSide, kSide, p.fX - kSide / 2, p.fY - kSide / 2, p.fX + kSide / 2,
                           p.fY + kSide / 2, matrix.m, p.fAngle, p.fScale, p.fScale, 0, 0, fOpacity, false, false, 0,
                           0);
}

void beginDirect(KWindow *lpWindow, KBatch *lpBatch, KGraphic *lpGraphic) {
  KMatrix identity;
  lpWindow->setWorldMatrix(&identity);
  lpGraphic->setAlphaOp(K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE);
  lpBatch->beginBatch(lpGraphic);
}

// The tree's own bursts, read as they are: the calls alone.
void drawDirect(KWindow *lpWindow, KBatch *lpBatch, KGraphic *lpGraphic, CUIEmitter *lpElement) {
  beginDirect(lpWindow, lpBatch, lpGraphic);
  for (CEmitter *lpBurst = lpElement->_emitters._bursts.getHead(); lpBurst; lpBurst = KList<CEmitter>::next(lpBurst))
    for (int32_t i = 0; i < lpBurst->_nSpawned; i++)
      drawParticle(lpBatch, lpGraphic, lpBurst->_lpParticles[i], lpBurst->_placement, 0.8f);
  lpBatch->endBatch();
}

// What a hand-written program keeps: its particles and its time owed.
struct FairParticles {
  std::vector<CParticle> particles;
  KMatrix placement;
  double dBudget = 0;
};

void drawFair(KWindow *lpWindow, KBatch *lpBatch, KGraphic *lpGraphic, FairParticles &fair) {
  fair.dBudget = std::max(fair.dBudget - lpWindow->getFrameTime(), -200.0);
  int nSteps = (int)(-fair.dBudget / 10);
  fair.dBudget += nSteps * 10;
  for (int n = 0; n < nSteps; n++)
    for (CParticle &p : fair.particles) {
      p.fX += p.fVelocityX;
      p.fY += p.fVelocityY;
      p.fAngle += p.fAngleSpeed;
    }
  beginDirect(lpWindow, lpBatch, lpGraphic);
  for (const CParticle &p : fair.particles) drawParticle(lpBatch, lpGraphic, p, fair.placement, 0.8f);
  lpBatch->endBatch();
}

}  // namespace

int main(int argc, char **argv) {
  int nFrames = argc > 1 ? atoi(argv[1]) : 200;
  KWindowD3D9 *lpWindow = openBenchWindow("Particle benchmark");
  if (!lpWindow) return 1;
  KUIElement::setBatchVertexCount(1000);
  KGraphic *lpGraphic = makeWhite();
  KRandom::seed(38);
  CUIEmitter *lpElement = new CUIEmitter(KUIElement::getRootElement());
  lpElement->setPosition(400, 300);
  lpElement->setSize(1, 1);
  FairParticles fair;
  for (int b = 0; b < kBursts; b++) {
    CEmitter *lpBurst =
        new CEmitter(kParticles, lpGraphic, 0, 0, kSide, kSide, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, settings(), 0, 0);
    lpBurst->spawnInRing(kParticles, 0, 0, 280, 280, 0, 6.2831853f);
    lpElement->addEmitter(lpBurst);
    fair.particles.insert(fair.particles.end(), lpBurst->_lpParticles, lpBurst->_lpParticles + kParticles);
    fair.placement = lpBurst->_placement;
  }

  KUIElement::resetBatchingOpsCount();
  FrameTimes t = timeTreeAgainstDirect(
      lpWindow, nFrames, [&] { drawDirect(lpWindow, KUIElement::getBatch(), lpGraphic, lpElement); },
      [&] { drawFair(lpWindow, KUIElement::getBatch(), lpGraphic, fair); });
  printf("%d live particles in %d bursts: %.1f us of the main thread per frame (moveAll %.1f us, blitAll %.1f us); "
         "the same calls alone: %.1f us, ratio %.2f; the fair floor: %.1f us, ratio %.2f (median of %d frames)\n",
         kBursts * kParticles, kBursts, t.fTree, t.fMove, t.fDraw, t.fDirect, t.fTree / t.fDirect, t.fFair,
         t.fTree / t.fFair, nFrames);

  KUIElement::cleanup();
  delete lpGraphic;
  delete lpWindow;
  return 0;
}
