// What every font shares across the process: the vertex batch of the current
// device and the two text shaders.
#include <new>

#include "core/KQEL.h"
#include "core/Erenderer.h"
#include "render/KBatch.h"
#include "render/KPixelShader.h"
#include "render/KTextBatchRelease.h"
#include "text/KTextFace.h"
#include "text/KTextShaderCode.h"

namespace {

// Holds the one batch and the two shaders shared by all fonts. The batch is made on first use and
// again after a release, while the shaders exist only between createTextShaders and
// freeTextShaders, and their getters return null outside that time.
KBatch *g_lpTextBatch = nullptr;
KPixelShader *g_lpTextShader = nullptr;
KPixelShader *g_lpOutlineShader = nullptr;
bool g_bShadersMade = false;

// Gives null when there is no code, or when creating or loading fails; a shader that fails to load
// is deleted here.
KPixelShader *makeShader(const void *lpCode, int32_t nSize) {
  if (!lpCode || nSize <= 0) return nullptr;
  KPixelShader *lpShader = KQEL::createKPixelShader();
  if (lpShader && !lpShader->loadShaderFromPtr(lpCode, nSize)) {
    delete lpShader;
    lpShader = nullptr;
  }
  return lpShader;
}

}  // namespace

KBatch *KTextFace::getTextBatch() {
  if (!g_lpTextBatch) {
    g_lpTextBatch = KQEL::createKBatch();
    if (!g_lpTextBatch) return nullptr;
    g_lpTextBatch->allocateQuads(K_TEXTFACE_BATCHQUADS);
    kSetTextBatchRelease(releaseTextBatch);
  }
  return g_lpTextBatch;
}

void KTextFace::releaseTextBatch() {
  delete g_lpTextBatch;
  // The null makes the next getTextBatch build a new batch; pointers from before the release are
  // dead.
  g_lpTextBatch = nullptr;
}

void KTextFace::createTextShaders() {
  if (g_bShadersMade) return;
  // Set before the attempt, so a failure is not retried until freeTextShaders clears the flag.
  g_bShadersMade = true;
  KTextShaderCode code;
  if (!kGetTextShaderCode(KQEL::_renderer, &code)) return;
  g_lpTextShader = makeShader(code.lpText, code.nTextSize);
  g_lpOutlineShader = makeShader(code.lpOutline, code.nOutlineSize);
}

KPixelShader *KTextFace::getTextShader() { return g_lpTextShader; }
KPixelShader *KTextFace::getOutlineShader() { return g_lpOutlineShader; }

void KTextFace::freeTextShaders() {
  delete g_lpTextShader;
  delete g_lpOutlineShader;
  g_lpTextShader = g_lpOutlineShader = nullptr;
  g_bShadersMade = false;
}
