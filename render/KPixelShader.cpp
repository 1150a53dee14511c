/*
 * Reads a whole shader file into memory and hands the bytes to the back end's loadShaderFromPtr.
 */
#include "render/KPixelShader.h"

#include <stdlib.h>

#include "core/KQEL.h"
#include "render/KShaderBytecode.h"
#include "resource/KResource.h"

bool KPixelShader::loadShader(const char *lpszPath) {
  // The old program goes first, so after a failed load the shader is empty instead of still
  // holding the earlier one.
  freeShader();
  KResource file;
  if (!lpszPath || file.open(lpszPath) != K_RES_OK) return false;
  int32_t nSize = 0;
  // The position after seeking to the end is the file's size; an empty file fails here.
  if (file.seek(2, 0) != K_RES_OK || file.tell(&nSize) != K_RES_OK || nSize <= 0) return false;
  // No program is this large: a damaged or wrong file is not read at all.
  if ((size_t)nSize >= K_MAX_SHADER_BYTES) {
    KQEL::logMessage("Shader: '%s' is %d bytes, too large for a program, ERROR", lpszPath, (int)nSize);
    return false;
  }
  unsigned char *lpData = (unsigned char *)malloc((size_t)nSize);
  if (!lpData) return false;
  if (file.seek(0, 0) != K_RES_OK || file.read(lpData, nSize) != K_RES_OK) {
    free(lpData);
    return false;
  }
  file.close();
  bool bLoaded = loadShaderFromPtr(lpData, nSize);
  free(lpData);
  return bLoaded;
}
