// The files a scene's load makes pictures, fonts and videos of, in one list,
// and what they take, read from their first bytes before any is made.
#include <stdio.h>

#include <algorithm>

#include "core/KMiscTools.h"
#include "core/KQEL.h"
#include "core/KStringUtil.h"
#include "media/KVideo.h"
#include "player/CPlayer.h"
#include "player/CScene.h"
#include "player/CSceneBudget.h"
#include "player/CSceneMedia.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "resource/KResource.h"
#include "text/KText.h"
#include "ui/KManagedGraphicList.h"
#include "ui/KManagedVideoList.h"

namespace {

// What a video holds at most as it plays, from its codec headers: see the prices.
int64_t videoBytes(const KVideoFacts &facts) {
  int64_t nBytes = 2 * facts.nFileBytes;
  if (facts.nFrameWidth > 0 && facts.nFrameHeight > 0) {
    const int64_t nFrame = ((int64_t)facts.nFrameWidth + 64) * ((int64_t)facts.nFrameHeight + 64);
    const int64_t nPicture = (int64_t)facts.nPictureHeight * (((int64_t)facts.nPictureWidth + 1) & ~(int64_t)1);
    nBytes += nFrame * CSCENE_VIDEODECODERBYTES + nPicture * CSCENE_VIDEOPICTUREBYTES;
  }
  if (facts.nChannels > 0)
    nBytes += CSCENE_VIDEOAUDIOBYTES + (int64_t)facts.nChannels * facts.nLongBlock * CSCENE_VIDEOSAMPLEBYTES;
  return nBytes;
}

// A font table's header from its first bytes; false when there is none to
// read (its load says why).
bool readFontTableHeader(const char *lpszPath, KTextTableHeader *lpHeader) {
  KResource file;
  if (file.openStream(lpszPath) != K_RES_OK) return false;
  unsigned char start[K_FONTTABLE_HEADERBYTES];
  int32_t nRead = file._lpFile->readPartial(start, (int32_t)sizeof(start));
  return nRead > 0 && kReadFontTableHeader(start, (size_t)nRead, lpHeader);
}

}  // namespace

int64_t brushFontTableBytes(int64_t nFileBytes, const KTextTableHeader &header) {
  const int64_t nLines = nFileBytes / 2 + 1;  // each record takes a line of two bytes at least
  const int64_t nChars = std::min<int64_t>(header.nChars, nLines);
  const int64_t nPairs = std::min<int64_t>(header.nPairs, nLines - nChars);
  const int64_t nBlocks = std::min<int64_t>(nChars, CSCENE_FONTMAXBLOCKS);
  return CSCENE_FONTBYTES + 2 * nFileBytes + (nChars + nPairs + 2) * CSCENE_FONTLINEBYTES +
         nBlocks * CSCENE_FONTBLOCKBYTES;
}

void brushFontFile(uint32_t nBrushId, const char *lpszSuffix, int32_t nPage, char *lpszOut, size_t nSize) {
  if (nPage == 0)
    snprintf(lpszOut, nSize, "data/graphics/font_%lx%s.tbl", (unsigned long)nBrushId, lpszSuffix);
  else
    snprintf(lpszOut, nSize, "data/graphics/font_%lx%s_%ld.jem", (unsigned long)nBrushId, lpszSuffix, (long)nPage);
}

void brushVideoFile(uint32_t nBrushId, char *lpszOut, size_t nSize) {
  snprintf(lpszOut, nSize, "video_%lx.ogv", (unsigned long)nBrushId);
}

void CPlayer::listSceneMedia(CScene *lpScene, CSceneMedia *lpMedia) {
  char szName[K_MAXPATH];
  bool bBackground = false;
  for (int32_t i = 0; i < lpScene->nBrushes; i++) {
    if (lpScene->lpBrushes[i].nId == 1) bBackground = true;
  }
  if (bBackground && !lpScene->bStreamBackground) {
    snprintf(szName, sizeof(szName), "%sscene_%s_background.jpg", lpScene->szFolder, lpScene->szFileBase);
    lpMedia->pictures.push_back({szName, &lpScene->lpBackground});
  }
  for (int32_t n = 1; n <= lpScene->nAtlases; n++) {
    snprintf(szName, sizeof(szName), "%sscene_%s_atlas%ld.bmp", lpScene->szFolder, lpScene->szFileBase, (long)n);
    lpMedia->pictures.push_back({szName, &lpScene->lpAtlases[n - 1]});
  }
  // A brush shown by many sprites is made once.
  std::vector<bool> listed((size_t)(lpScene->nBrushes > 0 ? lpScene->nBrushes : 0), false);
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    if (lpSprite->nBrushIndex < 0 || lpSprite->nBrushIndex >= lpScene->nBrushes || listed[lpSprite->nBrushIndex])
      continue;
    listed[lpSprite->nBrushIndex] = true;
    CBrush *lpBrush = &lpScene->lpBrushes[lpSprite->nBrushIndex];
    if (lpBrush->nFontHeight > 0)
      lpMedia->fontBrushes.push_back(lpBrush);
    else if (lpBrush->bVideo)
      lpMedia->videoBrushes.push_back(lpBrush);
  }
}

bool CPlayer::countSceneMedia(const CSceneMedia &media, const std::atomic<bool> &bCancel, char *lpszName,
                              size_t nNameSize, int64_t *lpPictureBytes, int64_t *lpOtherBytes) {
  KManagedGraphicList *lpGraphics = getGraphics();
  int64_t nPictures = 0, nOther = 0;
  // A cancelled load stops at once, between files and within a header's
  // walk: the main thread is waiting for it to end.
  for (const CSceneMedia::Picture &picture : media.pictures) {
    if (nPictures > CSCENE_MAXPICTUREBYTES) break;
    kCopyText(lpszName, nNameSize, picture.name.c_str());
    const int64_t nBytes = lpGraphics->decodeBytes(lpszName, CSCENE_ALPHASUFFIX, &bCancel);
    if (bCancel.load()) return false;
    if (nBytes < 0 && !refuseScenePicture(lpszName)) return false;
    nPictures += nBytes > 0 ? nBytes : 0;
  }
  char szPath[K_MAXPATH_UTF8];
  for (const CBrush *lpBrush : media.fontBrushes) {
    if (bCancel.load()) return false;
    const uint32_t nBrushId = lpBrush->nId;
    // A table or page that is not there, or a table without a header, is
    // named by the font's load, which stops there.
    brushFontFile(nBrushId, _szFontSuffix, 0, lpszName, nNameSize);
    KMiscTools::makeFilePathInBuffer(lpszName, szPath, sizeof(szPath));
    KResourceFileInfo info;
    KTextTableHeader header;
    if (!KResource::getFileInfo(szPath, &info) || !readFontTableHeader(szPath, &header)) continue;
    nOther += brushFontTableBytes((int64_t)(uint32_t)info.nSize, header);  // an archive's sizes are unsigned
    for (int32_t nPage = 1; nPage <= header.nPages && nPictures <= CSCENE_MAXPICTUREBYTES; nPage++) {
      brushFontFile(nBrushId, _szFontSuffix, nPage, lpszName, nNameSize);
      KMiscTools::makeFilePathInBuffer(lpszName, szPath, sizeof(szPath));
      const int64_t nBytes = KManagedGraphicList::fileDecodeBytes(szPath, &bCancel);
      if (bCancel.load()) return false;
      if (nBytes < 0 && !refuseFontPage(szPath, lpszName)) return false;
      nPictures += nBytes > 0 ? nBytes : 0;
    }
  }
  for (const CBrush *lpBrush : media.videoBrushes) {
    if (bCancel.load()) return false;
    brushVideoFile(lpBrush->nId, lpszName, nNameSize);
    // One that is not there is named by its load.
    KVideoFacts video, companion;
    if (getVideos()->readFacts(lpszName, &video, &companion)) nOther += videoBytes(video) + videoBytes(companion);
  }
  *lpPictureBytes = nPictures;
  *lpOtherBytes = nOther;
  return true;
}

bool CPlayer::refuseScenePicture(const char *lpszName) {
  char szFailed[K_MAXPATH];
  return getGraphics()->refuseUnsized(lpszName, CSCENE_ALPHASUFFIX, szFailed) || refuseSceneFile(szFailed);
}

bool CPlayer::refuseFontPage(const char *lpszPath, const char *lpszName) {
  return KManagedGraphicList::refuseUnsizedFile(lpszPath, lpszName) || refuseSceneFile(lpszName);
}
