#ifndef KGLCAPS_H
#define KGLCAPS_H

// What the OpenGL window decides from the driver's strings, device-free: the
// version, the software rule, the extension probes and the entry points they
// find, the stencil threshold and the swap interval of a frame rate.

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define K_GLAPI __stdcall
#else
#define K_GLAPI
#endif

// The extension entry points, in the system's own C types (GLenum and GLuint
// are unsigned int, GLint and GLsizei int, handles pointers, BOOL int).
typedef int(K_GLAPI *KGLSwapInterval)(int);
typedef void(K_GLAPI *KGLMultiTexCoord2f)(unsigned int, float, float);
typedef void(K_GLAPI *KGLActiveTexture)(unsigned int);
typedef void(K_GLAPI *KGLGenBuffers)(int, unsigned int *);
typedef void(K_GLAPI *KGLBindBuffer)(unsigned int, unsigned int);
typedef void(K_GLAPI *KGLBufferData)(unsigned int, ptrdiff_t, const void *, unsigned int);
typedef void(K_GLAPI *KGLDeleteBuffers)(int, const unsigned int *);
typedef void(K_GLAPI *KGLProgramString)(unsigned int, unsigned int, int, const void *);
typedef void(K_GLAPI *KGLBindProgram)(unsigned int, unsigned int);
typedef void(K_GLAPI *KGLGenPrograms)(int, unsigned int *);
typedef void(K_GLAPI *KGLDeletePrograms)(int, const unsigned int *);
typedef void(K_GLAPI *KGLProgramLocalParameter4f)(unsigned int, unsigned int, float, float, float, float);
typedef void(K_GLAPI *KGLBlendFuncSeparate)(unsigned int, unsigned int, unsigned int, unsigned int);
typedef int(K_GLAPI *KWGLChoosePixelFormat)(void *, const int *, const float *, unsigned int, int *, unsigned int *);
typedef void *(K_GLAPI *KWGLCreatePbuffer)(void *, int, int, int, const int *);
typedef void *(K_GLAPI *KWGLGetPbufferDC)(void *);
typedef int(K_GLAPI *KWGLReleasePbufferDC)(void *, void *);
typedef int(K_GLAPI *KWGLDestroyPbuffer)(void *);
typedef int(K_GLAPI *KWGLBindTexImage)(void *, int);
typedef int(K_GLAPI *KWGLReleaseTexImage)(void *, int);
typedef int(K_GLAPI *KWGLQueryPbuffer)(void *, int, int *);

struct KGLEntryPoints {
  KGLSwapInterval wglSwapIntervalEXT;
  KGLMultiTexCoord2f glMultiTexCoord2fARB;
  KGLActiveTexture glActiveTextureARB;
  KGLActiveTexture glClientActiveTextureARB;
  KGLGenBuffers glGenBuffersARB;
  KGLBindBuffer glBindBufferARB;
  KGLBufferData glBufferDataARB;
  KGLDeleteBuffers glDeleteBuffersARB;
  KGLProgramString glProgramStringARB;
  KGLBindProgram glBindProgramARB;
  KGLGenPrograms glGenProgramsARB;
  KGLDeletePrograms glDeleteProgramsARB;
  KGLProgramLocalParameter4f glProgramLocalParameter4fARB;
  KGLBlendFuncSeparate glBlendFuncSeparate;  // the driver's, or the window's adapter
  KWGLChoosePixelFormat wglChoosePixelFormatARB;
  KWGLCreatePbuffer wglCreatePbufferARB;
  KWGLGetPbufferDC wglGetPbufferDCARB;
  KWGLReleasePbufferDC wglReleasePbufferDCARB;
  KWGLDestroyPbuffer wglDestroyPbufferARB;
  KWGLBindTexImage wglBindTexImageARB;
  KWGLReleaseTexImage wglReleaseTexImageARB;
  KWGLQueryPbuffer wglQueryPbufferARB;
};

// The process-wide entry points of the game window's context, which the
// graphics, batches and shaders call.
extern KGLEntryPoints g_glEntryPoints;

// What the probes found.
struct KGLCaps {
  bool bRectangleTextures;
  bool bSwapControl;
  bool bMultiTexture;
  int32_t nEdgeClampMode;  // 0 none, 1 SGIS, 2 EXT or OpenGL 1.2
  bool bVBO;
  bool bPixelShaders;
  bool bRenderTargets;
  bool bVertexArrayBGRA;  // colour arrays of ARGB words read as BGRA bytes
};

// Finds an entry point of the current context by name; null when missing.
typedef void *(*KGLLookup)(const char *lpszName, void *lpUser);

// The GL_VERSION string as a number, read the same in every locale; 1.0
// when the driver gives none.
double parseGLVersion(const char *lpszVersion);

// The software rule: a renderer naming "gdi generic" is not accelerated; a
// vendor naming "microsoft corporation" is only warned about (*lpWarn).
bool isAcceleratedRenderer(const char *lpszRenderer, const char *lpszVendor, bool *lpWarn);

// The GL probes of an extension string (null: none run, and the blend entry
// is the adapter), then the WGL probe of the WGL extension string (null when
// the driver has none). Flags go to *lpCaps, entry points to *lpEntries.
void probeGLExtensions(const char *lpszExtensions, double fVersion, KGLLookup lpLookup, void *lpUser,
                       KGLBlendFuncSeparate lpBlendAdapter, KGLCaps *lpCaps, KGLEntryPoints *lpEntries);
void probeWGLExtensions(const char *lpszExtensions, KGLLookup lpLookup, void *lpUser, KGLCaps *lpCaps,
                        KGLEntryPoints *lpEntries);

// The swap interval of a frame rate: none for a negative rate (no vertical
// sync), else one frame.
int32_t getSwapInterval(int32_t nFps);

// The alpha threshold of a stencil write, clamped to 0..1.
float clampStencilThreshold(float fThreshold);

#endif
