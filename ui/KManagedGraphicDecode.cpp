#include <stdint.h>
#include <string.h>

#include <atomic>
#include <memory>

#include "core/KStringUtil.h"
#include "image/KImage.h"
#include "image/KImageCodec.h"
#include "image/KImageSize.h"
#include "render/KGraphic.h"
#include "resource/KResource.h"
#include "ui/KGame.h"
#include "ui/KManagedGraphicList.h"

namespace {

// The 1-bit hit mask of a picture: bit i (row-major, least significant bit
// first) is set when byte nShift / 8 of pixel i reaches the threshold. The
// source rows are nStride pixels long. Null when there is nothing to build.
unsigned char *buildHitMask(const KImage &image, int32_t nWidth, int32_t nHeight, int32_t nStride, int32_t nShift,
                            int32_t nThreshold) {
  if (nThreshold < 0 || !image._lpPixels || nWidth <= 0 || nHeight <= 0) return nullptr;
  size_t nPixels = (size_t)nWidth * (size_t)nHeight;
  unsigned char *lpMask = new unsigned char[(nPixels + 7) / 8]();
  size_t i = 0;
  for (int32_t y = 0; y < nHeight; y++) {
    const uint32_t *lpRow = image._lpPixels + (size_t)y * (size_t)nStride;
    for (int32_t x = 0; x < nWidth; x++, i++) {
      if ((int32_t)((lpRow[x] >> nShift) & 0xff) >= nThreshold) lpMask[i >> 3] |= (unsigned char)(1u << (i & 7));
    }
  }
  return lpMask;
}

// The path with its extension (from the last '.') replaced; false when it
// has none or the result does not fit a system path.
bool replaceExtension(const char *lpszPath, const char *lpszEnding, char *lpszOut) {
  const char *lpszDot = strrchr(lpszPath, '.');
  if (!lpszDot) return false;
  size_t nStem = (size_t)(lpszDot - lpszPath);
  if (nStem + strlen(lpszEnding) + 1 > K_MAXPATH) return false;
  memcpy(lpszOut, lpszPath, nStem);
  kCopyText(lpszOut + nStem, K_MAXPATH - nStem, lpszEnding);
  return true;
}

// Pictures that may come as a JPEG colour file with a separate alpha file.
bool hasCompanionExtension(const char *lpszKey) {
  const char *lpszDot = strrchr(lpszKey, '.');
  return lpszDot && (!strcmp(lpszDot, ".png") || !strcmp(lpszDot, ".tga") || !strcmp(lpszDot, ".bmp"));
}

// A file a header is read from, for a load that may be given up.
struct HeaderFile {
  KResource *lpFile;
  const std::atomic<bool> *lpCancel;
};

size_t readOpenFile(void *lpUser, uint64_t nOffset, unsigned char *lpBuffer, size_t nLength) {
  const HeaderFile *lpHeader = static_cast<const HeaderFile *>(lpUser);
  // A walk through many short segments stops with its load, between reads.
  if (lpHeader->lpCancel && lpHeader->lpCancel->load()) return 0;
  KResource *lpFile = lpHeader->lpFile;
  if (nOffset > INT32_MAX || nLength > INT32_MAX || lpFile->seek(0, (int32_t)nOffset) != K_RES_OK) return 0;
  int32_t nRead = lpFile->_lpFile->readPartial(lpBuffer, (int32_t)nLength);
  return nRead > 0 ? (size_t)nRead : 0;
}

}  // namespace

int64_t KManagedGraphicList::fileDecodeBytes(const char *lpszPath, const std::atomic<bool> *lpCancel) {
  // Read from its first bytes: an archive entry is inflated only as far as
  // its header, not whole as its decode reads it.
  if (lpCancel && lpCancel->load()) return -1;
  KResource file;
  if (file.openStream(lpszPath) != K_RES_OK) return 0;
  int64_t nWidth = 0, nHeight = 0;
  HeaderFile header = {&file, lpCancel};
  if (!kReadImageSize(KImage::detectFormat(lpszPath), readOpenFile, &header, &nWidth, &nHeight)) return -1;
  // A header may claim sides of 32 bits each: its decoder refuses those.
  if (nWidth > K_IMAGE_MAXPIXELS || nHeight > K_IMAGE_MAXPIXELS || nWidth * nHeight > K_IMAGE_MAXPIXELS) return -1;
  return nWidth * nHeight * (int64_t)sizeof(uint32_t);
}

int64_t KManagedGraphicList::decodeBytes(const char *lpszName, const char *lpszAlphaSuffix,
                                         const std::atomic<bool> *lpCancel) {
  if (!lpszName || !lpszName[0]) return 0;
  char szBase[K_MAXPATH];
  {
    KSysLockScope scope(&_lock);
    kCopyText(szBase, sizeof(szBase), _szBaseFolder);
  }
  char szPath[K_MAXPATH + 1];
  KGame::composePath(szBase, lpszName, szPath, (int32_t)sizeof(szPath));
  if (strlen(szPath) >= K_MAXPATH) return 0;
  int64_t nBytes = fileDecodeBytes(szPath, lpCancel);
  if (nBytes != 0 || !hasCompanionExtension(lpszName)) return nBytes;
  // The JPEG fallback decodes its colour and its alpha file, each whole.
  char szColorPath[K_MAXPATH], szAlphaPath[K_MAXPATH];
  if (!replaceExtension(szPath, ".jpg", szColorPath) ||
      !replaceExtension(szPath, lpszAlphaSuffix ? lpszAlphaSuffix : "_a.png", szAlphaPath))
    return 0;
  int64_t nColor = fileDecodeBytes(szColorPath, lpCancel), nAlpha = fileDecodeBytes(szAlphaPath, lpCancel);
  if (nColor < 0 || nAlpha < 0) return -1;
  return nColor + nAlpha;
}

bool KManagedGraphicList::decodesToNothing(const char *lpszPath) {
  KImagePixelLimitScope noPixels(0);
  std::unique_ptr<KGraphic> lpGraphic(KQEL::createKGraphic());
  return lpGraphic && lpGraphic->loadPicture(lpszPath, true, true, false, K_LOAD_DECODE, nullptr);
}

bool KManagedGraphicList::refuseUnsized(const char *lpszName, const char *lpszAlphaSuffix, char *lpszFailed) {
  kCopyText(lpszFailed, K_MAXPATH, lpszName);
  char szBase[K_MAXPATH];
  {
    KSysLockScope scope(&_lock);
    kCopyText(szBase, sizeof(szBase), _szBaseFolder);
  }
  char szPath[K_MAXPATH + 1], szAtFault[K_MAXPATH];
  KGame::composePath(szBase, lpszName, szPath, (int32_t)sizeof(szPath));
  if (strlen(szPath) >= K_MAXPATH) return true;  // its decode says so
  kCopyText(szAtFault, sizeof(szAtFault), szPath);
  if (fileDecodeBytes(szPath) >= 0) {
    // Of the JPEG fallback's pair, the file whose header cannot be read is
    // named, as a failed decode names it.
    const char *lpszAlphaEnding = lpszAlphaSuffix ? lpszAlphaSuffix : "_a.png";
    const bool bColorAtFault = replaceExtension(szPath, ".jpg", szAtFault) && fileDecodeBytes(szAtFault) < 0;
    if (!bColorAtFault && !replaceExtension(szPath, lpszAlphaEnding, szAtFault)) return true;
    replaceExtension(lpszName, bColorAtFault ? ".jpg" : lpszAlphaEnding, lpszFailed);
  }
  return refuseUnsizedFile(szAtFault, lpszFailed);
}

bool KManagedGraphicList::refuseUnsizedFile(const char *lpszPath, const char *lpszName) {
  if (decodesToNothing(lpszPath)) return true;
  logFailedPicture(lpszName);
  return false;
}

void KManagedGraphicList::logFailedPicture(const char *lpszName) {
  KQEL::logMessage("Graphics: %s could not be loaded, ERROR", lpszName);
}

bool KManagedGraphicList::decodeEntry(KManagedGraphic *lpEntry, const char *lpszName, const char *lpszBaseFolder,
                                      const char *lpszAlphaSuffix, char *lpszFailed) {
  kCopyText(lpszFailed, K_MAXPATH, lpszName);
  // A path cut to fit would name another file.
  char szPath[K_MAXPATH + 1];
  KGame::composePath(lpszBaseFolder, lpszName, szPath, (int32_t)sizeof(szPath));
  if (strlen(szPath) >= K_MAXPATH) {
    KQEL::logMessage("Graphics: the path of %s is too long, ERROR", lpszName);
    return false;
  }
  KGraphic *lpGraphic = KQEL::createKGraphic();
  if (!lpGraphic) return false;
  lpEntry->_lpGraphic = lpGraphic;
  lpGraphic->setTextureQuality(true);
  int32_t nThreshold = lpEntry->_nHitMaskThreshold;

  if (lpGraphic->loadPicture(szPath, lpEntry->_bTrueColor, lpEntry->_bAlpha, lpEntry->_bSplice, K_LOAD_DECODE,
                             nullptr)) {
    const KImage &image = *lpGraphic->getImage();
    lpEntry->_lpHitMask = buildHitMask(image, image._nWidth, image._nHeight, image._nWidth, 24, nThreshold);
    return true;
  }

  char szColorPath[K_MAXPATH], szAlphaPath[K_MAXPATH];
  if (!lpEntry->_bAlpha || !hasCompanionExtension(lpEntry->_szName)) return false;
  const char *lpszAlphaEnding = lpszAlphaSuffix ? lpszAlphaSuffix : "_a.png";
  if (!replaceExtension(szPath, ".jpg", szColorPath) || !replaceExtension(szPath, lpszAlphaEnding, szAlphaPath)) {
    KQEL::logMessage("Graphics: the colour and alpha paths of %s are too long, ERROR", lpszName);
    return false;
  }
  if (!lpGraphic->loadPictureWithMask(szColorPath, szAlphaPath, lpEntry->_bTrueColor, lpEntry->_bSplice,
                                      K_LOAD_DECODE, nullptr)) {
    // Once the colour file is there, the pair was read: the file at fault is
    // named, not the name asked for, which may be in no folder or archive.
    KResourceFileInfo info;
    if (KResource::getFileInfo(szColorPath, &info))
      replaceExtension(lpszName, lpGraphic->_bMaskAtFault ? lpszAlphaEnding : ".jpg", lpszFailed);
    return false;
  }
  lpEntry->_bAlphaCompanion = true;
  const KImage &image = *lpGraphic->getImage();
  const KImage &mask = *lpGraphic->getMaskImage();
  // The mask lends its green byte; one smaller than the picture cannot.
  if (mask._lpPixels && mask._nWidth >= image._nWidth && mask._nHeight >= image._nHeight) {
    lpEntry->_lpHitMask = buildHitMask(mask, image._nWidth, image._nHeight, mask._nWidth, 8, nThreshold);
  } else {
    lpEntry->_lpHitMask = buildHitMask(image, image._nWidth, image._nHeight, image._nWidth, 24, nThreshold);
  }
  return true;
}
