#ifndef KMANAGEDVIDEOLIST_H
#define KMANAGEDVIDEOLIST_H

#include <stdint.h>

#include "ui/KManagedList.h"

class KSoundBase;
class KVideo;
struct KVideoFacts;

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
  // What the video of the file and its companion need to play, from their
  // codec headers, before either is opened (KVideo::readFacts): false when
  // there is no such file; a companion that is not there needs nothing.
  bool readFacts(const char *lpszName, KVideoFacts *lpVideo, KVideoFacts *lpCompanion);
  // One release, by name or by video; the video goes with its last one.
  void releaseVideo(const char *lpszName);
  void releaseVideo(KVideo *lpVideo);

private:
  // The companion's path (K_MAXPATH bytes) of a name whose key ends in
  // ".ogv" or ".ogg"; false for other names.
  bool composeCompanionPath(const char *lpszName, const char *lpszKey, char *lpszPath);
  char _szCompanionPath[K_MAXPATH];  // the composed path of the current companion
};

#endif
