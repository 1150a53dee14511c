#ifndef KVIDEOBASE_H
#define KVIDEOBASE_H

#include <stdint.h>

#include "core/KObjectBase.h"

class KGraphic;
class KSound;
class KVideo;

// The abstract video, made by KQEL::createKVideo. Slots in this order.
class KVideoBase : public KObjectListable {
public:
  ~KVideoBase() override {}                          // 0
  // Opens an Ogg Theora/Vorbis file (format -1: by extension), optionally
  // whole in memory, with the alpha companion that gives this video its
  // transparency, the sound that plays its audio, and a seek index.
  virtual bool openVideo(const char *lpszFileName, bool bPreload, KVideo *lpAlphaVideo, KSound *lpSound, bool bLoop,
                         bool bBuildIndex, int32_t nFormat) = 0;  // 1
  virtual float getFrameWidth() = 0;                 // 2 picture width, 0 when not open
  virtual float getFrameHeight() = 0;                // 3 picture height, 0 when not open
  virtual KGraphic *getKGraphic() = 0;               // 4 receives the frames; null without a video stream
  virtual void readFrame() = 0;                      // 5 once per display frame: uploads the frame that is due
  virtual bool isEndReached() = 0;                   // 6
  virtual bool isFrameAvailable() = 0;               // 7 a frame was uploaded since opening
  virtual void rewind() = 0;                         // 8
  virtual void pause() = 0;                          // 9
  virtual void resume() = 0;                         // 10
  virtual bool isPaused() = 0;                       // 11
  virtual double getTime() = 0;                      // 12 video time in seconds
  virtual double getTotalTime() = 0;                 // 13 from the seek index, 0 without one
  virtual void seekToTime(double fSeconds) = 0;      // 14
  virtual int32_t getFrame() = 0;                    // 15 number of the frame last shown
  virtual int32_t getTotalFrames() = 0;              // 16 from the seek index, 0 without one
  virtual void seekToFrame(uint32_t nFrame) = 0;     // 17
  virtual KSound *getKSound() = 0;                   // 18 the sound given to openVideo
};

#endif
