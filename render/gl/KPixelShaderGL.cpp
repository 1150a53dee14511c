/*
 * Keeps ARB fragment programs for pixel shaders and tracks which one GL has bound. Loading
 * compiles the text once as given and, if it can be rewritten for rectangle textures, a second
 * time. Binding a shader and changing the texture target both pick between the two programs and
 * skip the GL call when the cached name already matches. Parameters are stored here and sent again
 * after each switch, because GL keeps local parameters per program. The static members describe
 * the one game window's context, and forgetState resets the binding. Outside Windows loading fails
 * and the rest does nothing.
 */
#include "render/gl/KPixelShaderGL.h"

#include <string.h>

#include <string>

#include "render/gl/KGLProgramText.h"

#ifdef _WIN32
#include "render/gl/KGL.h"
#include "render/gl/KWindowGL.h"
#endif

KInstanceList<KPixelShaderGL> KPixelShaderGL::_instances;
KPixelShaderGL *KPixelShaderGL::_lpCurrent = nullptr;
int32_t KPixelShaderGL::_nBoundProgram = -1;
uint32_t KPixelShaderGL::_nCurrentTarget = 0x0DE1;  // GL_TEXTURE_2D

KPixelShaderGL::KPixelShaderGL() : _nProgram(-1), _nRectProgram(-1), _bParameterSet{}, _fParameters{} {
  _instances.add(this);
}

KPixelShaderGL::~KPixelShaderGL() {
  freeShader();
  _instances.remove(this);
}

#ifndef _WIN32

bool KPixelShaderGL::loadShaderFromPtr(const void *lpData, int32_t nSize) { return false; }
void KPixelShaderGL::freeShader() {}
void KPixelShaderGL::setParameter(int32_t nIndex, const float *lpValue) {}
void KPixelShaderGL::bind() {}
void KPixelShaderGL::setTextureTarget(unsigned int nTarget) {}
void KPixelShaderGL::forgetState() {}

#else

namespace {

bool hasPixelShaders() { return KWindowGL::_lpCurrent && KWindowGL::_lpCurrent->_caps.bPixelShaders; }

// A program compiled from the text; it stays bound. Compilation errors are
// the driver's to report.
int32_t compileProgram(const std::string &text) {
  GLuint nProgram = 0;
  g_glEntryPoints.glGenProgramsARB(1, &nProgram);
  g_glEntryPoints.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, nProgram);
  // The length is passed along, so the text needs no terminating null.
  g_glEntryPoints.glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, (int)text.size(),
                                     text.data());
  return (int32_t)nProgram;
}

}  // namespace

bool KPixelShaderGL::loadShaderFromPtr(const void *lpData, int32_t nSize) {
  // The old programs go first, so a load that fails leaves the shader empty instead of keeping its
  // earlier program.
  freeShader();
  if (!lpData || nSize <= 0 || !hasPixelShaders()) return false;
  std::string text = copyProgramText(lpData, (size_t)nSize);
  _nProgram = compileProgram(text);
  // When the rewrite changes nothing, _nRectProgram stays -1 and getWantedProgram falls back to
  // _nProgram for both targets.
  if (rewriteForRectangleTextures(text) > 0) _nRectProgram = compileProgram(text);
  // The program just loaded is bound, whatever the cache says.
  _nBoundProgram = _nRectProgram >= 0 ? _nRectProgram : _nProgram;
  return true;
}

void KPixelShaderGL::freeShader() {
  if (_lpCurrent == this) _lpCurrent = nullptr;
  if (!hasPixelShaders()) {
    _nProgram = _nRectProgram = -1;
    return;
  }
  for (int32_t *lpProgram : {&_nRectProgram, &_nProgram}) {
    if (*lpProgram < 0) continue;
    GLuint nName = (GLuint)*lpProgram;
    g_glEntryPoints.glDeleteProgramsARB(1, &nName);
    // GL may hand out a deleted name again; a stale cache entry would make bind skip binding the
    // new program.
    if (_nBoundProgram == *lpProgram) _nBoundProgram = -1;
    *lpProgram = -1;
  }
}

void KPixelShaderGL::setParameter(int32_t nIndex, const float *lpValue) {
  // Values given before a successful load are dropped, since _nProgram is still -1. Values already
  // stored survive freeShader and go to the next program loaded.
  if (_nProgram < 0 || nIndex < 0 || nIndex > 6 || !lpValue || !hasPixelShaders()) return;
  memcpy(_fParameters[nIndex], lpValue, sizeof(_fParameters[nIndex]));
  _bParameterSet[nIndex] = true;
  // Sent to the program that draws with it; another one gets it at its switch.
  if (_lpCurrent == this && _nBoundProgram == getWantedProgram()) {
    g_glEntryPoints.glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, (unsigned)nIndex, lpValue[0], lpValue[1],
                                                 lpValue[2], lpValue[3]);
  }
}

int32_t KPixelShaderGL::getWantedProgram() const {
  // With programs 5 and 6, the rectangle target gets 6 and other targets get 5; with 5 and -1,
  // both get 5.
  return _nCurrentTarget == GL_TEXTURE_RECTANGLE_ARB && _nRectProgram >= 0 ? _nRectProgram : _nProgram;
}

// Writes to whichever program is bound, so callers must bind first. Slots that were not set are
// skipped and keep what the program has.
void KPixelShaderGL::sendParameters() {
  for (unsigned i = 0; i < 8; i++) {
    if (!_bParameterSet[i]) continue;
    const float *v = _fParameters[i];
    g_glEntryPoints.glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, i, v[0], v[1], v[2], v[3]);
  }
}

void KPixelShaderGL::bind() {
  if (_nProgram < 0 || !hasPixelShaders()) return;
  int32_t nWanted = getWantedProgram();
  // Both conditions are needed: just after loading, the program can be bound already while the
  // shader is not current, and it still needs enabling and its parameters.
  if (_lpCurrent == this && nWanted == _nBoundProgram) return;
  _lpCurrent = this;
  if (nWanted != _nBoundProgram) {
    g_glEntryPoints.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, (GLuint)nWanted);
    _nBoundProgram = nWanted;
  }
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  sendParameters();
}

void KPixelShaderGL::setTextureTarget(unsigned int nTarget) {
  if (nTarget == _nCurrentTarget) return;
  // Recorded even with no shader current, so that a later bind chooses the right program.
  _nCurrentTarget = nTarget;
  if (!_lpCurrent || !hasPixelShaders()) return;
  int32_t nWanted = _lpCurrent->getWantedProgram();
  if (nWanted == _nBoundProgram) return;
  g_glEntryPoints.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, (GLuint)nWanted);
  _nBoundProgram = nWanted;
  _lpCurrent->sendParameters();
}

void KPixelShaderGL::forgetState() {
  if (!hasPixelShaders()) return;
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  _nBoundProgram = -1;
  _lpCurrent = nullptr;
}

#endif
