/*
 * Turns the driver's strings into capability flags and callable entry points, without calling
 * OpenGL itself: names are resolved through the lookup the caller passes in. A feature's flag is
 * raised only once its extension is named and, where it needs functions, all of them were found.
 * The GL probe must run before the WGL probe, because it clears the render target flag that the
 * WGL probe sets. Callers should test the flag before using a slot, since some slots are left as
 * they were when an extension is absent.
 */
#include "render/gl/KGLCaps.h"

#include <ctype.h>
#include <string.h>

#include "core/KIniReader.h"

// Static storage starts zeroed, so each slot is null until a probe writes it.
KGLEntryPoints g_glEntryPoints;

namespace {

// Null text counts as naming nothing, which is how a driver without a WGL string passes through
// the WGL probe.
bool has(const char *lpszText, const char *lpszName) { return lpszText && strstr(lpszText, lpszName) != nullptr; }

// Whether the lower-cased text contains the lower-case needle.
bool containsIgnoringCase(const char *lpszText, const char *lpszNeedle) {
  // A driver string may be null; it then matches no needle.
  if (!lpszText) return false;
  size_t nNeedle = strlen(lpszNeedle);
  for (const char *p = lpszText; *p; p++) {
    // Only the text is lowered, so a capital in the needle would never match. The test of p[i]
    // stops at the terminator, and the cast keeps bytes above 127 from reaching tolower as
    // negative values.
    size_t i = 0;
    while (i < nNeedle && p[i] && tolower((unsigned char)p[i]) == lpszNeedle[i]) i++;
    if (i == nNeedle) return true;
  }
  return false;
}

// Looks every named entry up into its slot; true when all were found.
template <class T> bool lookUp(KGLLookup lpLookup, void *lpUser, const char *lpszName, T *lpSlot) {
  *lpSlot = (T)lpLookup(lpszName, lpUser);
  // The slot is written even on a miss, so a failed lookup leaves null there.
  return *lpSlot != nullptr;
}

}  // namespace

double parseGLVersion(const char *lpszVersion) {
  // 1.0 is below the 1.2 tested for edge clamping, so an unknown version relies on the extension
  // names alone.
  if (!lpszVersion) return 1.0;
  return KIniReader::stringToDouble(lpszVersion);
}

bool isAcceleratedRenderer(const char *lpszRenderer, const char *lpszVendor, bool *lpWarn) {
  *lpWarn = false;
  // The renderer is tested first and decides alone: "GDI Generic" gives false with a warning,
  // whatever the vendor. Null strings give true and no warning.
  if (containsIgnoringCase(lpszRenderer, "gdi generic")) {
    *lpWarn = true;
    return false;
  }
  if (containsIgnoringCase(lpszVendor, "microsoft corporation")) *lpWarn = true;
  return true;
}

void probeGLExtensions(const char *lpszExtensions, double fVersion, KGLLookup lpLookup, void *lpUser,
                       KGLBlendFuncSeparate lpBlendAdapter, KGLCaps *lpCaps, KGLEntryPoints *lpEntries) {
  lpCaps->bRectangleTextures = false;
  lpCaps->bSwapControl = false;
  lpCaps->bMultiTexture = false;
  lpCaps->nEdgeClampMode = 0;
  lpCaps->bRenderTargets = false;
  lpCaps->bPixelShaders = false;
  lpCaps->bVertexArrayBGRA = false;
  // The flags above are already cleared, so this early return reports those features as missing
  // while blending still has a function to call.
  if (!lpszExtensions) {
    lpEntries->glBlendFuncSeparate = lpBlendAdapter;
    return;
  }
  const char *e = lpszExtensions;
  lpCaps->bRectangleTextures = has(e, "GL_NV_texture_rectangle") || has(e, "GL_EXT_texture_rectangle");
  if (has(e, "GL_EXT_swap_control")) {
    lpCaps->bSwapControl = lookUp(lpLookup, lpUser, "wglSwapIntervalEXT", &lpEntries->wglSwapIntervalEXT);
  }
  if (has(e, "GL_ARB_multitexture")) {
    // Each is looked up even when one before it is missing.
    bool b1 = lookUp(lpLookup, lpUser, "glMultiTexCoord2fARB", &lpEntries->glMultiTexCoord2fARB);
    bool b2 = lookUp(lpLookup, lpUser, "glActiveTextureARB", &lpEntries->glActiveTextureARB);
    bool b3 = lookUp(lpLookup, lpUser, "glClientActiveTextureARB", &lpEntries->glClientActiveTextureARB);
    lpCaps->bMultiTexture = b1 && b2 && b3;
  }
  lpCaps->bVertexArrayBGRA = has(e, "GL_EXT_vertex_array_bgra") || has(e, "GL_ARB_vertex_array_bgra");
  // Version 1.2 made edge clamping core, so no name is needed from there on; a 1.1 driver naming
  // only the SGIS extension gets 1.
  if (fVersion >= 1.2 || has(e, "GL_EXT_texture_edge_clamp")) {
    lpCaps->nEdgeClampMode = 2;
  } else if (has(e, "GL_SGIS_texture_edge_clamp")) {
    lpCaps->nEdgeClampMode = 1;
  }
  if (has(e, "GL_ARB_vertex_buffer_object")) {
    bool b1 = lookUp(lpLookup, lpUser, "glGenBuffersARB", &lpEntries->glGenBuffersARB);
    bool b2 = lookUp(lpLookup, lpUser, "glBindBufferARB", &lpEntries->glBindBufferARB);
    bool b3 = lookUp(lpLookup, lpUser, "glBufferDataARB", &lpEntries->glBufferDataARB);
    bool b4 = lookUp(lpLookup, lpUser, "glDeleteBuffersARB", &lpEntries->glDeleteBuffersARB);
    lpCaps->bVBO = b1 && b2 && b3 && b4;
    // A partial set is wiped, so these four slots end up all filled or all null.
    if (!lpCaps->bVBO) {
      lpEntries->glGenBuffersARB = nullptr;
      lpEntries->glBindBufferARB = nullptr;
      lpEntries->glBufferDataARB = nullptr;
      lpEntries->glDeleteBuffersARB = nullptr;
    }
  }
  if (has(e, "GL_ARB_shading_language_100") && has(e, "GL_ARB_shader_objects")) {
    bool b1 = lookUp(lpLookup, lpUser, "glProgramStringARB", &lpEntries->glProgramStringARB);
    bool b2 = lookUp(lpLookup, lpUser, "glBindProgramARB", &lpEntries->glBindProgramARB);
    bool b3 = lookUp(lpLookup, lpUser, "glGenProgramsARB", &lpEntries->glGenProgramsARB);
    bool b4 = lookUp(lpLookup, lpUser, "glDeleteProgramsARB", &lpEntries->glDeleteProgramsARB);
    bool b5 = lookUp(lpLookup, lpUser, "glProgramLocalParameter4fARB", &lpEntries->glProgramLocalParameter4fARB);
    lpCaps->bPixelShaders = b1 && b2 && b3 && b4 && b5;
  }
  // Looked up without asking the extension string; a miss has just stored null, which the adapter
  // replaces.
  if (!lookUp(lpLookup, lpUser, "glBlendFuncSeparateEXT", &lpEntries->glBlendFuncSeparate)) {
    lpEntries->glBlendFuncSeparate = lpBlendAdapter;
  }
}

void probeWGLExtensions(const char *lpszExtensions, KGLLookup lpLookup, void *lpUser, KGLCaps *lpCaps,
                        KGLEntryPoints *lpEntries) {
  const char *e = lpszExtensions;
  // All three are required together; otherwise neither the flag nor a slot is touched.
  if (!has(e, "WGL_ARB_pbuffer") || !has(e, "WGL_ARB_render_texture") || !has(e, "WGL_ARB_pixel_format")) return;
  bool b1 = lookUp(lpLookup, lpUser, "wglChoosePixelFormatARB", &lpEntries->wglChoosePixelFormatARB);
  bool b2 = lookUp(lpLookup, lpUser, "wglCreatePbufferARB", &lpEntries->wglCreatePbufferARB);
  bool b3 = lookUp(lpLookup, lpUser, "wglGetPbufferDCARB", &lpEntries->wglGetPbufferDCARB);
  bool b4 = lookUp(lpLookup, lpUser, "wglReleasePbufferDCARB", &lpEntries->wglReleasePbufferDCARB);
  bool b5 = lookUp(lpLookup, lpUser, "wglDestroyPbufferARB", &lpEntries->wglDestroyPbufferARB);
  bool b6 = lookUp(lpLookup, lpUser, "wglBindTexImageARB", &lpEntries->wglBindTexImageARB);
  bool b7 = lookUp(lpLookup, lpUser, "wglReleaseTexImageARB", &lpEntries->wglReleaseTexImageARB);
  bool b8 = lookUp(lpLookup, lpUser, "wglQueryPbufferARB", &lpEntries->wglQueryPbufferARB);
  // One missing function keeps the flag false, though the slots that were found stay filled.
  lpCaps->bRenderTargets = b1 && b2 && b3 && b4 && b5 && b6 && b7 && b8;
}

// 60 and 0 both give 1; -1 gives 0.
int32_t getSwapInterval(int32_t nFps) { return nFps >= 0 ? 1 : 0; }

// -0.5 gives 0, 1.5 gives 1, and 0.5 comes back unchanged.
float clampStencilThreshold(float fThreshold) {
  if (fThreshold < 0) return 0;
  if (fThreshold > 1) return 1;
  return fThreshold;
}
