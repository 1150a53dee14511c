// The renderer factories: the registered table makes the objects, the core
// keeps the current type and the game window.
#include "core/KQEL.h"

#include "core/Erenderer.h"

// Before any window request the factories make nothing.
Erenderer KQEL::_renderer = K_SOFT;

namespace {
const KRendererTable *g_lpRenderers = nullptr;
KWindow *g_lpGameWindow = nullptr;
}  // namespace

void KQEL::registerRenderers(const KRendererTable *lpTable) { g_lpRenderers = lpTable; }

KWindow *KQEL::createKWindow(Erenderer renderer, bool bDepthBuffer, bool bStencilBuffer) {
  KWindow *lpWindow = g_lpRenderers ? g_lpRenderers->lpCreateWindow(renderer, bDepthBuffer, bStencilBuffer) : nullptr;
  if (!lpWindow) return nullptr;
  _renderer = renderer;
  g_lpGameWindow = lpWindow;
  return lpWindow;
}

KGraphic *KQEL::createKGraphic() { return g_lpRenderers ? g_lpRenderers->lpCreateGraphic(_renderer) : nullptr; }

KBatch *KQEL::createKBatch() { return g_lpRenderers ? g_lpRenderers->lpCreateBatch(_renderer) : nullptr; }

KPixelShader *KQEL::createKPixelShader() {
  return g_lpRenderers ? g_lpRenderers->lpCreatePixelShader(_renderer) : nullptr;
}

KWindow *KQEL::getGameWindow() { return g_lpGameWindow; }

void KQEL::forgetGameWindow(KWindow *lpWindow) {
  if (lpWindow && g_lpGameWindow == lpWindow) g_lpGameWindow = nullptr;
}
