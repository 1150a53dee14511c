#ifndef KVIDEOSLOTS_H
#define KVIDEOSLOTS_H

#include <map>
#include <stdint.h>

// Frame and audio slots of a video, per kind.
const int32_t K_VIDEO_SLOTS = 8;

// One decoded frame waiting for its time.
struct KVideoFrameSlot {
  double fTime;         // seconds at which it is shown
  int32_t nLoop;        // loop number it was decoded in
  int32_t nFrame;       // frame number
  uint32_t *lpPixels;   // picture height x even picture width pixels
};

// One block of decoded audio.
struct KVideoAudioSlot {
  int16_t *lpPcm;        // slot-size samples, channels interleaved
  int32_t nFilled;       // bytes decoded into it
  int32_t nRemaining;    // bytes not yet handed to the sound
  int64_t nFirstSample;  // sample frame of its first byte
  int32_t nLoop;
};

// A first-in first-out queue of slot indices; it never holds more than every
// slot, so it never allocates.
class KVideoSlotQueue {
public:
  KVideoSlotQueue() : _nHead(0), _nCount(0) {}
  int32_t size() const { return _nCount; }
  bool empty() const { return _nCount == 0; }
  int32_t front() const { return _nSlots[_nHead]; }
  // False (and nothing stored) when the queue is full.
  bool push(int32_t nSlot);
  int32_t pop();
  void clear() { _nHead = _nCount = 0; }
  // How many times the slot sits in the queue.
  int32_t count(int32_t nSlot) const;

private:
  int32_t _nSlots[K_VIDEO_SLOTS];
  int32_t _nHead, _nCount;
};

// Where a seek continues: the page on which the packet of the key frame
// before the entry's frame begins, the number of the first frame whose packet
// begins on that page, and the entry's own frame, the first one shown.
struct KVideoSeekPoint {
  int64_t nOffset;
  int64_t nStartFrame;
  int64_t nFrame;
};

// One entry per page of the video stream that completes frames, by the time
// and by the number of the last frame it completes.
struct KVideoSeekIndex {
  std::multimap<double, KVideoSeekPoint> times;
  std::multimap<int64_t, KVideoSeekPoint> frames;
  double fTotalTime;                        // -1 until known
  int32_t nTotalFrames;
  void clear() {
    times.clear();
    frames.clear();
    fTotalTime = -1;
    nTotalFrames = 0;
  }
};

#endif
