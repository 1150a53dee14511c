// Effects, ambient loops, streamed effects and music, on the scripted sound
// device with WAV files made by sox.
#include <gtest/gtest.h>
#include <ctype.h>

#include <string>
#include <vector>

#include "core/KMusicCommands.h"
#include "media/KSound.h"
#include "media/KSoundScriptedMixer.h"
#include "player/CPlayer.h"
#include "player/CSounds.h"
#include "tests/player/player_test_support.h"

namespace {

using Sounds = PlayerTest;

// The cast is unchecked: it holds only for a sound made on the scripted device, and i must be
// below _nVoiceCount.
KSoundScriptedVoice *voice(KSound *lpSound, int i) { return static_cast<KSoundScriptedVoice *>(lpSound->_lpVoices[i]); }

bool anyVoicePlaying(KSound *lpSound) {
  for (int i = 0; i < lpSound->_nVoiceCount; i++)
    if (voice(lpSound, i)->isPlaying()) return true;
  return false;
}

int32_t streamedCount(CPlayer *lpPlayer) { return lpPlayer->sounds().streamedCount(); }

TEST_F(Sounds, NamesWithoutOrWithAnotherExtensionLoadOneWavFile) {
  ASSERT_TRUE(start());
  player->loadSound("door", false);
  player->loadSound("door.ogg", false);
  player->loadSound("door.wav", true);  // another loop flag: another effect
  // "door" and "door.ogg" both normalise to "door.wav" and share one entry, which therefore counts
  // two references. The loop flag is part of the match, so the third load adds a second entry.
  ASSERT_EQ(player->sounds().effectCount(), 2);
  CSound *lpDoor = player->sounds().firstEffect();
  EXPECT_STREQ(lpDoor->szName, "door.wav");
  EXPECT_EQ(lpDoor->nRefCount, 2);
  ASSERT_TRUE(lpDoor->lpSound->_bLoaded);
  EXPECT_EQ(lpDoor->lpSound->_nVoiceCount, 4);
  EXPECT_EQ(log->count("Game: error loading"), 0);
}

TEST_F(Sounds, NamesAreNormalised) {
  struct Case {
    std::string name, normalised;
  };
  // Only the last extension is replaced, and "WAV" keeps its case. The long names show a limit of
  // 259 characters plus the terminator: 300 letters lose 41 and get no extension, while 257 leave
  // room for just ".w".
  const Case cases[] = {
      {"door", "door.wav"}, {"door.ogg", "door.wav"}, {"door.WAV", "door.WAV"}, {"a.b.mp3", "a.b.wav"},
      {std::string(300, 'n'), std::string(259, 'n')}, {std::string(257, 'n'), std::string(257, 'n') + ".w"},  // as much as fits
  };
  for (const Case &c : cases) {
    char szOut[CPLAYER_PATHSIZE];
    CPlayerSounds::normalizeSoundName(c.name.c_str(), szOut, sizeof(szOut));
    EXPECT_EQ(szOut, c.normalised) << c.name;
  }
}

TEST_F(Sounds, TheEffectVolumeIsThePercentOfTheSetting) {
  ASSERT_TRUE(start());
  player->writeSetting("sfxvolume", "50");
  player->loadSound("door", false);
  player->playSound("door", false, 80);
  CSound *lpDoor = player->sounds().firstEffect();
  // 80 percent of the setting 50 gives 40.
  EXPECT_EQ(lpDoor->lpSound->_nVolume, 40);
  EXPECT_TRUE(voice(lpDoor->lpSound, 0)->isPlaying());
  player->playSound("door", false, 80);
  // Voice 0 is still busy with the first play, so the second overlaps it instead of cutting it
  // off.
  EXPECT_TRUE(voice(lpDoor->lpSound, 1)->isPlaying()) << "the next of its voices";

  // A new setting re-applies the volume; 150 reaches the sound as 100.
  player->writeSetting("sfxvolume", "150");
  EXPECT_STREQ(player->readSetting("sfxvolume"), "150");
  // The setting keeps its text "150", but the volume is worked out from 100: 80 percent of 100 is
  // 80, where 150 would have given 120.
  EXPECT_EQ(lpDoor->lpSound->_nVolume, 80);
  EXPECT_TRUE(player->isSoundPlaying("door.ogg"));
  player->stopSound("door");
  EXPECT_FALSE(player->isSoundPlaying("door"));
}

TEST_F(Sounds, TwoUnloadsAndAPurgeFreeAnEffect) {
  ASSERT_TRUE(start());
  player->loadSound("door", false);
  player->unloadSound("door", false);
  // One load took one reference, so this unload is one too many; the count must stop at 0 and not
  // go to -1.
  player->unloadSound("door", false);
  EXPECT_EQ(player->sounds().firstEffect()->nRefCount, 0);
  player->playSound("door", false, 100);  // nothing: no reference left
  EXPECT_FALSE(anyVoicePlaying(player->sounds().firstEffect()->lpSound));
  // Reaching zero references does not remove the entry, which is still first in the list above;
  // the purge does.
  player->purgeSounds(false);
  EXPECT_EQ(player->sounds().effectCount(), 0);
}

TEST_F(Sounds, AMissingFileLeavesASilentEntry) {
  ASSERT_TRUE(start());
  player->loadSound("no_such_sound", false);
  EXPECT_EQ(log->count("Game: error loading "), 1);
  ASSERT_EQ(player->sounds().effectCount(), 1);
  // The failed load keeps its entry, so the play finds a name with nothing to sound and must
  // simply do nothing.
  player->playSound("no_such_sound", false, 100);
  EXPECT_FALSE(player->isSoundPlaying("no_such_sound"));
}

TEST_F(Sounds, AnAmbientSwitchStopsTheOldLoop) {
  ASSERT_TRUE(start());
  player->writeSetting("ambientvolume", "30");
  player->loadAmbientSound("wind");
  player->loadAmbientSound("rain");
  player->playAmbient("wind");
  CAmbientSound *lpWind = player->sounds().firstAmbient();
  // This relies on the list keeping load order: wind first, then rain.
  CAmbientSound *lpRain = KList<CAmbientSound>::next(lpWind);
  EXPECT_TRUE(voice(lpWind->lpSound, 0)->isPlaying());
  EXPECT_TRUE(voice(lpWind->lpSound, 0)->isLooping());
  EXPECT_EQ(lpWind->lpSound->_nVolume, 30);
  // The name is normalised here as well, so "rain.ogg" finds the loop loaded as "rain".
  player->playAmbient("rain.ogg");
  EXPECT_FALSE(voice(lpWind->lpSound, 0)->isPlaying());
  EXPECT_TRUE(voice(lpRain->lpSound, 0)->isPlaying());
  EXPECT_STREQ(player->sounds().currentAmbient(), "rain.wav");

  // Rain is the loop now playing. Once released and purged, only wind is left, and the playing
  // pointer must be null rather than still point at the removed entry.
  player->releaseAmbientSound("rain");
  player->purgeAmbientSounds(false);
  EXPECT_EQ(player->sounds().ambientCount(), 1);
  EXPECT_EQ(player->sounds().playingAmbient(), nullptr);
}

TEST_F(Sounds, AStreamedDelayStartsInTheFrameThatReachesIt) {
  ASSERT_TRUE(start());
  player->writeSetting("sfxvolume", "50");
  player->streamSound("whoosh", 60, 0, 30);
  // Waiting for the loader makes the next frames predictable: the data is there before the first
  // of them.
  player->sounds().joinStreamLoader();
  ASSERT_EQ(streamedCount(player), 1);
  CStreamedSound *lpEntry = player->sounds().firstStreamed();
  // The first frame turns the loaded data into a sound and drops the data, but the delay of 30
  // keeps it silent. Frames of 10 bring the count to 10, 20 and then 30, so the third one starts
  // it.
  player->updateStreamedSounds(10);
  ASSERT_NE(lpEntry->lpSound, nullptr);
  EXPECT_EQ(lpEntry->lpData, nullptr);
  EXPECT_FALSE(anyVoicePlaying(lpEntry->lpSound));
  player->updateStreamedSounds(10);
  EXPECT_FALSE(anyVoicePlaying(lpEntry->lpSound));
  player->updateStreamedSounds(10);
  EXPECT_TRUE(anyVoicePlaying(lpEntry->lpSound));
  // 60 percent of the setting 50 is 30.
  EXPECT_EQ(lpEntry->lpSound->_nVolume, 30);

  // Played to its end, it goes at the next frame.
  voice(lpEntry->lpSound, 0)->finish();
  player->updateStreamedSounds(10);
  EXPECT_EQ(streamedCount(player), 0);
}

TEST_F(Sounds, StoppingAGroupWaitsForItsLoad) {
  ASSERT_TRUE(start());
  player->streamSound("whoosh", 100, 1, 0);
  // No join comes first, so the stop has to cope with a load at any stage. The group -1 also takes
  // the entry of group 1.
  player->stopStreamedSounds(-1);  // while the loader may still run
  player->updateStreamedSounds(10);
  EXPECT_EQ(streamedCount(player), 0);

  player->streamSound("whoosh", 100, 1, 0);
  player->stopStreamedSounds(0);  // another group
  EXPECT_EQ(streamedCount(player), 1);
  player->stopStreamedSounds(1);
  EXPECT_EQ(streamedCount(player), 0);
}

TEST_F(Sounds, AMissingStreamedFileIsDroppedSilently) {
  ASSERT_TRUE(start());
  player->streamSound("no_such_sound", 100, 0, 0);
  player->sounds().joinStreamLoader();
  // The entry is gone without a frame update. Unlike an effect loaded by name, a streamed one
  // leaves neither an entry nor a log line when its file is missing.
  EXPECT_EQ(streamedCount(player), 0);
  EXPECT_EQ(log->count("no_such_sound"), 0);
}

TEST_F(Sounds, QuittingDuringALoadLeavesNoSound) {
  ASSERT_TRUE(start());
  player->streamSound("whoosh", 100, 0, 0);
  // The loader is deliberately not joined, so stop() may meet it in the middle of its work. The
  // mixer is still there afterwards and shows whether a voice was left behind.
  stop();
  EXPECT_EQ(mixer->getVoiceCount(), 0);
}

TEST_F(Sounds, ManyRequestsInARow) {
  ASSERT_TRUE(start());
  for (int i = 0; i < 200; i++) {
    player->streamSound(i % 2 ? "whoosh" : "door", 100, i % 3, 0);
    // A frame runs only after every seventh request (i = 0, 7, 14 and so on), so most requests
    // arrive before the previous ones have been through an update.
    if (i % 7 == 0) player->updateStreamedSounds(10);
  }
  player->sounds().joinStreamLoader();
  player->updateStreamedSounds(10);
  // The requests use groups 0 to 2, so the bound allows one entry for each group, however many
  // were asked for.
  EXPECT_LE(streamedCount(player), 3);
  stop();
  EXPECT_EQ(mixer->getVoiceCount(), 0);
}

// The recorder is a plain function with no context argument, so its list has to be global.
std::vector<std::string> g_musicCommands;

bool recordMusicCommand(const char *lpszCommand, char *lpszAnswer, size_t nAnswerSize, char *, size_t) {
  g_musicCommands.push_back(lpszCommand);
  if (lpszAnswer && nAnswerSize) lpszAnswer[0] = 0;
  return true;
}

TEST_F(Sounds, MusicOfTheSameNameIsNotRestarted) {
  // The recorder goes in before start(), so commands sent while starting are caught too; they are
  // cleared below to leave only those of playMusic.
  kSetMusicCommandSender(recordMusicCommand);
  writeGameFile("music_mp3/theme.mp3", "ID3");  // found by the system, never decoded
  ASSERT_TRUE(start());
  g_musicCommands.clear();
  player->playMusic("theme", 50);
  size_t nCommands = g_musicCommands.size();
  ASSERT_GT(nCommands, 0u);
  bool bNamed = false;
  // Each command is copied, so lowering its case leaves the recorded text as it was sent.
  for (std::string command : g_musicCommands) {
    for (char &c : command) c = (char)tolower((unsigned char)c);
    if (command.find("open") == 0 && command.find("theme.mp3") != std::string::npos) bNamed = true;
  }
  EXPECT_TRUE(bNamed);
  // Case and extension do not make another piece of music. The call sends no command, and its
  // volume of 100 is ignored too: the percent stays 50.
  player->playMusic("THEME.ogg", 100);
  EXPECT_EQ(g_musicCommands.size(), nCommands);
  EXPECT_EQ(player->sounds().musicPercent(), 50);

  player->writeSetting("musicvolume", "40");  // 40 x 50 % = 20: "setaudio ... volume to 200"
  EXPECT_NE(g_musicCommands.back().find("volume to 200"), std::string::npos) << g_musicCommands.back();
  player->stopMusic();
  EXPECT_STREQ(player->sounds().currentMusic(), "");
  EXPECT_EQ(player->sounds().musicPercent(), 100);
  stop();
  // Restored only after stop(), so commands sent while stopping still reach the recorder.
  kSetMusicCommandSender(nullptr);
}

}  // namespace
