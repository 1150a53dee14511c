#ifndef KMANAGEDVIDEOLIST_H
#define KMANAGEDVIDEOLIST_H

#include <stdint.h>

#include "ui/KManagedList.h"

class KSoundBase;
class KVideo;

// One shared video with its alpha companion and its sound.
class KManagedVideo : public KManagedEntry {
public:
  explicit KManagedVideo(const char *lpszKey);
  ~KManagedVideo() override;  // deletes the video, the companion and the sound

  KVideo *_lpVideo;      // owned
  KVideo *_lpAlpha;      // owned, or null
  KSoundBase *_lpSound;  // owned, or null
};

// The game's videos, shared by file name. A video named "x.ogv" or "x.ogg"
// takes "x_a.ogv" or "x_a.ogg" beside it as its alpha companion when present.
class KManagedVideoList : public KManagedList<KManagedVideo> {
public:
  // The video of the file (relative to the base folder), opened paused, one
  // more reference to it; null when it cannot be made or opened. The last
  // four arguments are accepted for older callers and ignored.
  KVideo *getVideo(const char *lpszName, bool bLoop, int32_t nIgnored1 = 0, int32_t nIgnored2 = 0,
                   int32_t nIgnored3 = 0, int32_t nIgnored4 = 0);
  // One release, by name or by video; the video goes with its last one.
  void releaseVideo(const char *lpszName);
  void releaseVideo(KVideo *lpVideo);

private:
  char _szCompanionPath[K_MAXPATH];  // the composed path of the current companion
};

#endif
