// The seek index of a video: one pass over the file at open, page by page,
// following the video stream's packets to the pages they begin on.
#include <vector>

#include "media/KVideo.h"
#include "media/KVideoDecoder.h"

namespace {

// A packet of the video stream whose frame number is not known yet: only the
// next page with a granule position numbers the packets before it.
struct PendingPacket {
  int64_t nStart;  // offset of the page the packet begins on
  bool bKey;
};

// Follows the packets of one stream through its pages' lacing values.
class PacketTracker {
public:
  // The packets the page completes, each with where it began. Header
  // packets (first bit set) are not frames and are left out.
  void addPage(const ogg_page &page, int64_t nPageStart, std::vector<PendingPacket> *lpCompleted) {
    const int nSegments = page.header[26];
    const unsigned char *lpLacing = page.header + 27;
    // A page that does not continue the packet at hand (or continues one
    // that was never seen) loses it.
    const bool bContinued = ogg_page_continued(&page) != 0;
    bool bSkip = bContinued && !_bOpen;
    if (!bContinued) _bOpen = false;
    long nBody = 0;
    for (int i = 0; i < nSegments; i++) {
      if (!_bOpen && !bSkip) {
        _bOpen = true;
        _nStart = nPageStart;
        // An empty packet repeats the last frame; it is never a key frame.
        const bool bBytes = lpLacing[i] > 0 && nBody < page.body_len;
        _bHeader = bBytes && (page.body[nBody] & 0x80);
        _bKey = bBytes && (page.body[nBody] & 0xc0) == 0;
      }
      nBody += lpLacing[i];
      if (lpLacing[i] == 255) continue;
      if (bSkip) {
        bSkip = false;
      } else {
        if (!_bHeader) lpCompleted->push_back({_nStart, _bKey});
        _bOpen = false;
      }
    }
  }

private:
  bool _bOpen = false, _bHeader = false, _bKey = false;
  int64_t _nStart = 0;
};

}  // namespace

void KVideo::buildSeekIndex() {
  KVideoDecoder *d = _lpDecoder;
  rewindSource();
  ogg_sync_reset(&d->sync);
  const int serial = d->theoraStream.serialno;
  PacketTracker tracker;
  std::vector<PendingPacket> pending;
  std::map<int64_t, int64_t> firstFrameAt;  // page offset -> first frame beginning there
  KVideoSeekPoint key = {-1, 0, 0};         // the last key frame's page, -1 before the first
  int64_t nAt = 0;                          // offset of the next byte the sync layer looks at
  double fLastTime = -1;
  int64_t nLastFrame = -1;
  for (;;) {
    const long nSeek = ogg_sync_pageseek(&d->sync, &d->page);
    if (nSeek == 0) {
      if (readPage() == 0) break;
      continue;
    }
    const int64_t nPageStart = nAt;
    nAt += nSeek < 0 ? -nSeek : nSeek;
    if (nSeek < 0 || ogg_page_serialno(&d->page) != serial) continue;
    tracker.addPage(d->page, nPageStart, &pending);
    const int64_t nGranule = ogg_page_granulepos(&d->page);
    if (nGranule < 0 || pending.empty()) continue;
    // The page's granule position numbers its last packet, and so every
    // packet waiting before it.
    const int64_t nFrame = theora_granule_frame(&d->theora, nGranule);
    const double fTime = d->bTheoraStarted ? theora_granule_time(&d->theora, nGranule) : -1;
    for (size_t i = 0; i < pending.size(); i++) {
      const int64_t nNumber = nFrame - (int64_t)(pending.size() - 1 - i);
      firstFrameAt.emplace(pending[i].nStart, nNumber);
      if (pending[i].bKey) key = {pending[i].nStart, 0, nNumber};
    }
    pending.clear();
    if (fTime > fLastTime) fLastTime = fTime;
    if (nFrame > nLastFrame) nLastFrame = nFrame;
    // Frames before the first key frame cannot be decoded after a seek.
    if (key.nOffset < 0) continue;
    const KVideoSeekPoint point = {key.nOffset, firstFrameAt[key.nOffset], nFrame};
    _index.times.insert(std::make_pair(fTime, point));
    _index.frames.insert(std::make_pair(nFrame, point));
  }
  if (!_index.times.empty()) {
    _index.fTotalTime = fLastTime;
    _index.nTotalFrames = (int32_t)(nLastFrame + 1);
  }
  rewindSource();
  ogg_sync_reset(&d->sync);
}
