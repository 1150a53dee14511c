/*
 * Gives core code access to the game window through a copied table of function pointers, each
 * tested before its call.
 */
#include "core/KMiscToolsWindow.h"

namespace {
KMiscToolsWindowHooks g_hooks = {};
bool g_bHooks = false;
}  // namespace

void kSetMiscToolsWindowHooks(const KMiscToolsWindowHooks *lpHooks) {
  g_bHooks = lpHooks != nullptr;
  g_hooks = lpHooks ? *lpHooks : KMiscToolsWindowHooks{};
}

bool kHasGameWindow() { return g_bHooks && g_hooks.hasWindow && g_hooks.hasWindow(); }

void kDispatchHttpResult(const KHttpResult &result) {
  if (kHasGameWindow() && g_hooks.dispatchHttpResult) g_hooks.dispatchHttpResult(result);
}

KBoxScreen::KBoxScreen() : _bPointerShown(false) {
  if (!g_bHooks) return;
  if (g_hooks.isPointerHidden && g_hooks.showPointer && g_hooks.isPointerHidden()) {
    g_hooks.showPointer(true);
    // Remembers that this object showed the pointer, so that the destructor does not hide one that
    // was visible before.
    _bPointerShown = true;
  }
  if (kHasGameWindow() && g_hooks.forceWindowed) g_hooks.forceWindowed();
}

KBoxScreen::~KBoxScreen() {
  if (_bPointerShown && g_hooks.showPointer) g_hooks.showPointer(false);
}
