#ifndef CPLAYERLIMITS_H
#define CPLAYERLIMITS_H

// The sizes of the player's fixed buffers and tables.
#define CPLAYER_NAMESIZE 100   // names: 99 characters and a terminator
#define CPLAYER_PATHSIZE 260   // paths, music and ambient names
#define CPLAYER_PARAMSIZE 256  // action parameters, user event names and conditions
#define CPLAYER_SETTINGS 15    // the stored settings, in the order of their keys
#define CPLAYER_LAYERS 9       // scene layers 0 (main) to 8 (overlays)
#define CPLAYER_OVERLAYS 8
#define CPLAYER_JUMPTOS 4      // debug jump targets of F5 to F8

// Indices of the settings that other parts of the player read.
enum {
  CPLAYER_SETTING_RENDERER = 0,
  CPLAYER_SETTING_STENCIL = 1,
  CPLAYER_SETTING_FULLSCREEN = 2,
  CPLAYER_SETTING_STRETCH = 3,
  CPLAYER_SETTING_MUSICVOLUME = 4,
  CPLAYER_SETTING_SFXVOLUME = 5,
  CPLAYER_SETTING_AMBIENTVOLUME = 6,
};

#endif
