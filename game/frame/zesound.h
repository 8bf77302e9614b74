// Music control: random themes, one chosen song in a loop, or the action theme, kept going from the
// input poll. The sound layer is reached through sound_ops, which tests replace.
#pragma once

#include <cstdint>

#include "sound/acmus.h"

// The sound layer's operations the game uses.
struct sound_ops {
  int32_t (*init)(const char* const dirs[kSoundDirs]) = sound_init;
  void (*shutdown)() = sound_shutdown;
  int32_t (*load)(const char* name, music_song& song, int32_t dir) = music_load;
  void (*free)(music_song& song) = music_free;
  int32_t (*play)(music_song& song) = music_play;
  int32_t (*resume)(music_song& song) = music_resume;
  int32_t (*stop)(music_song& song) = music_stop;
  int32_t (*pause)(music_song& song) = music_pause;
  int32_t (*keep_looping)(music_song& song) = music_keep_looping;
  int32_t (*is_playing)(const music_song& song) = music_is_playing;
  uint8_t (*mixer_sources)() = ::mixer_sources;
  void (*mixer_set_volumes)(const uint8_t volumes[5]) = ::mixer_set_volumes;
  void (*sample_set_volume)(int32_t volume) = ::sample_set_volume;
};
extern sound_ops SoundOps;

inline constexpr int kSongs = 4;
extern const char* const kSongNames[kSongs];

// The module state.
struct music_state_t {
  uint8_t loaded = 0;
  uint8_t paused = 0;
  music_song song;
  int16_t current = -1;
  uint8_t mode = 1;   // 0 random themes, 1 one chosen song, 2 CD audio
  uint16_t polls = 0;
};
extern music_state_t music_state;

void zesound_InitGlobalData();
void zesound_ExitGlobalData();
int32_t InitMusic(const char* const dirs[kSoundDirs]);
void MusicExitHandler();
void PlaySong(uint8_t mode, int16_t song);
void StopSong();
void PlaySongFile(const char* name);
void PauseMusic();
void ResumeMusic();
void PollMusic();
bool IsMusicFinished();
void StopMusic();
int16_t GetCurrentSong();
int32_t MusicCallback();
// Tests: the state of program start.
void music_reset_state();
