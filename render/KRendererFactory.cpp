// The renderer factories: the one table that maps renderer types to back
// ends, and the only file of the front that names them.
#include "render/KRendererFactory.h"

#include <new>

#include "core/KQEL.h"
#include "render/d3d11/KBatchD3D11.h"
#include "render/d3d11/KGraphicD3D11.h"
#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KWindowD3D11.h"
#include "render/d3d8/KBatchD3D.h"
#include "render/d3d8/KGraphicD3D.h"
#include "render/d3d8/KPixelShaderD3D.h"
#include "render/d3d8/KWindowD3D.h"
#include "render/d3d9/KBatchD3D9.h"
#include "render/d3d9/KGraphicD3D9.h"
#include "render/d3d9/KPixelShaderD3D9.h"
#include "render/d3d9/KWindowD3D9.h"
#include "render/gl/KBatchGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KPixelShaderGL.h"
#include "render/gl/KWindowGL.h"

namespace {

// Each instantiation is a plain function whose address fits the table below. With nothrow, a
// failed allocation comes back as null instead of an exception, so callers must test the result.
template <class T> KWindow *newWindow(bool bDepthBuffer, bool bStencilBuffer) {
  return new (std::nothrow) T(bDepthBuffer, bStencilBuffer);
}
// These three need a default constructor in T and return the new object as its common base.
template <class T> KGraphic *newGraphic() { return new (std::nothrow) T(); }
template <class T> KBatch *newBatch() { return new (std::nothrow) T(); }
template <class T> KPixelShader *newPixelShader() { return new (std::nothrow) T(); }

// One back end: its type and the four functions that make its objects. An entry has to fill all
// four, because the create functions below call them without a null test.
struct RendererEntry {
  Erenderer nType;
  const char *lpszName;
  KWindow *(*lpCreateWindow)(bool bDepthBuffer, bool bStencilBuffer);
  KGraphic *(*lpCreateGraphic)();
  KBatch *(*lpCreateBatch)();
  KPixelShader *(*lpCreatePixelShader)();
};

// The lookup compares nType, so the order is free; if a type stood here twice, the first entry
// would win.
const RendererEntry g_renderers[] = {
    {K_DIRECTX, "Direct3D 8", newWindow<KWindowD3D>, newGraphic<KGraphicD3D>, newBatch<KBatchD3D>,
     newPixelShader<KPixelShaderD3D>},
    {K_OPENGL, "OpenGL", newWindow<KWindowGL>, newGraphic<KGraphicGL>, newBatch<KBatchGL>,
     newPixelShader<KPixelShaderGL>},
    {K_DIRECTX9, "Direct3D 9", newWindow<KWindowD3D9>, newGraphic<KGraphicD3D9>, newBatch<KBatchD3D9>,
     newPixelShader<KPixelShaderD3D9>},
    {K_DIRECTX11, "Direct3D 11", newWindow<KWindowD3D11>, newGraphic<KGraphicD3D11>, newBatch<KBatchD3D11>,
     newPixelShader<KPixelShaderD3D11>},
};

// The entry of a type; null for K_SOFT and every value outside the table.
const RendererEntry *findRenderer(Erenderer nType) {
  // K_DIRECTX9, for example, is passed over twice and returns the third entry. The pointer leads
  // into the constant table and stays valid for the whole run.
  for (const RendererEntry &entry : g_renderers)
    if (entry.nType == nType) return &entry;
  return nullptr;
}

// Null means either that the type has no entry or that memory ran out; the caller can't tell
// which.
KWindow *createWindow(Erenderer nType, bool bDepthBuffer, bool bStencilBuffer) {
  const RendererEntry *lpEntry = findRenderer(nType);
  return lpEntry ? lpEntry->lpCreateWindow(bDepthBuffer, bStencilBuffer) : nullptr;
}

// Nothing here checks that the type matches the one the window was made with; that is up to the
// caller.
KGraphic *createGraphic(Erenderer nType) {
  const RendererEntry *lpEntry = findRenderer(nType);
  return lpEntry ? lpEntry->lpCreateGraphic() : nullptr;
}

KBatch *createBatch(Erenderer nType) {
  const RendererEntry *lpEntry = findRenderer(nType);
  return lpEntry ? lpEntry->lpCreateBatch() : nullptr;
}

KPixelShader *createPixelShader(Erenderer nType) {
  const RendererEntry *lpEntry = findRenderer(nType);
  return lpEntry ? lpEntry->lpCreatePixelShader() : nullptr;
}

// The functions stand in the order of KRendererTable's fields: window, graphic, batch, shader.
const KRendererTable g_table = {createWindow, createGraphic, createBatch, createPixelShader};

}  // namespace

// Only the address is handed over, so the table must last; at namespace scope it does.
void kRegisterRenderers() { KQEL::registerRenderers(&g_table); }
