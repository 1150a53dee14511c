// Without DirectSound the sound device is the scripted mixer: sounds load,
// play and stream as on Windows, in silence.
#include "media/KSoundScriptedMixer.h"

KSoundMixer *createSystemSoundMixer() { return new KSoundScriptedMixer(); }
