// A video's frames: the decoded picture converted into a slot, and a slot
// uploaded into the video's graphic.
#include "media/KVideo.h"
#include "media/KVideoConvert.h"
#include "media/KVideoDecoder.h"
#include "render/KGraphic.h"
#include "render/KPixelShader.h"

// The decoded picture, when the decoder has one that holds the picture
// rectangle.
bool KVideo::fetchPicture(KVideoPicture *lpPicture) {
  KVideoDecoder *d = _lpDecoder;
  yuv_buffer yuv;
  // The planes remain the decoder's memory and only their pointers are passed on, so the
  // conversion has to finish before the next packet is decoded.
  if (theora_decode_YUVout(&d->theora, &yuv) != 0 || !yuv.y || !yuv.u || !yuv.v) return false;
  const theora_info &info = d->theoraInfo;
  lpPicture->lpY = yuv.y;
  lpPicture->lpU = yuv.u;
  lpPicture->lpV = yuv.v;
  lpPicture->nYStride = yuv.y_stride;
  lpPicture->nUVStride = yuv.uv_stride;
  lpPicture->nOffsetX = (int32_t)info.offset_x;
  lpPicture->nOffsetY = (int32_t)info.offset_y;
  lpPicture->nWidth = _nPictureWidth;
  lpPicture->nHeight = _nPictureHeight;
  // 4:2:0 halves chroma both ways, 4:2:2 only across, 4:4:4 not at all.
  lpPicture->nShiftX = info.pixelformat == OC_PF_444 ? 0 : 1;
  lpPicture->nShiftY = info.pixelformat == OC_PF_420 ? 1 : 0;
  // Summed in 64 bits so a large offset cannot wrap. The last picture pixel must also have a
  // chroma sample: at offset 0, width 5 and shift 1, (5 - 1) >> 1 = 2, so the chroma plane needs
  // at least 3 columns.
  const int64_t nRight = (int64_t)info.offset_x + _nPictureWidth;
  const int64_t nBottom = (int64_t)info.offset_y + _nPictureHeight;
  return nRight <= yuv.y_width && nBottom <= yuv.y_height && ((nRight - 1) >> lpPicture->nShiftX) < yuv.uv_width &&
         ((nBottom - 1) >> lpPicture->nShiftY) < yuv.uv_height;
}

// Called by queueFrame while the slot is in neither queue, so the pixels are written without the
// video lock.
void KVideo::convertFrame(int32_t nSlot) {
  KVideoPicture picture;
  if (!fetchPicture(&picture)) return;
  const KVideoPixelForm eForm = useYuvShader && yuvShader ? K_VIDEO_FORM_PACKED : K_VIDEO_FORM_RGB;
  // With a companion, alpha comes from the merge.
  kVideoConvertPicture(picture, eForm, _bAlphaFromCompanion ? 0 : 255, nullptr, _frames[nSlot].lpPixels);
}

void KVideo::convertAlphaFrame(int32_t nSlot) {
  KVideoPicture picture;
  if (!_lpAlphaTable || !fetchPicture(&picture)) return;
  kVideoConvertPicture(picture, K_VIDEO_FORM_ALPHA, 0, _lpAlphaTable, _frames[nSlot].lpPixels);
}

// Does nothing until linkAlphaVideo has allocated the 256 entries; frames already converted keep
// the old table's result.
void KVideo::buildAlphaTable() {
  if (_lpAlphaTable) kVideoBuildAlphaTable(_lpAlphaTable, _fAlphaContrast, _fAlphaOffset);
}

void KVideo::uploadFrame(int32_t nSlot) {
  // Once a companion is deleted, frames decoded for it show opaque.
  _bFrameAvailable = true;
  // The alpha flag follows the live link, while _bAlphaFromCompanion stays set after
  // unlinkAlphaVideo, so pixels converted with alpha 0 do not turn invisible.
  if (_lpGraphic)
    _lpGraphic->makePictureFromArray(_frames[nSlot].lpPixels, _nPictureWidth, _nPictureHeight, true,
                                     _lpAlphaVideo != nullptr, false, nullptr);
}

// nAlphaSlot indexes the companion's slots, and the merge writes into this video's slot in place.
void KVideo::uploadFrameWithAlpha(int32_t nSlot, int32_t nAlphaSlot) {
  const KVideo *lpAlpha = _lpAlphaVideo;
  uint32_t *lpPixels = _frames[nSlot].lpPixels;
  if (lpAlpha && lpAlpha->_frames[nAlphaSlot].lpPixels)
    kVideoMergeAlpha(lpPixels, _nPictureWidth, _nPictureHeight, lpAlpha->_frames[nAlphaSlot].lpPixels,
                     lpAlpha->_nPictureWidth, lpAlpha->_nPictureHeight);
  _bFrameAvailable = true;
  if (_lpGraphic)
    _lpGraphic->makePictureFromArray(lpPixels, _nPictureWidth, _nPictureHeight, true, true, false, nullptr);
}
