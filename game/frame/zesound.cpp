// Music control.
#include "game/frame/zesound.h"

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "aniscr/rtime.h"
#include "engine/ui/qzmouse.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "platform/pc.h"

// Plays music through the SoundOps table and keeps it going from the input poll. PlaySong stores
// the mode, starts a song and installs MusicCallback as the poll hook; the callback then loops the
// song in mode 1 or picks another theme in mode 0 once the current one has ended. StopSong takes
// the hook out again.
sound_ops SoundOps;
const char* const kSongNames[kSongs] = {"THEME1", "THEME2", "THEME3", "THEM_ACT"};
music_state_t music_state;

namespace {

bool music_on() { return Options && Options->music == 1; }

}  // namespace

void music_reset_state() { music_state = music_state_t{}; }

void zesound_InitGlobalData() {
  music_state.loaded = 0;
  pc::atexit(MusicExitHandler);
}
void zesound_ExitGlobalData() {}

int32_t InitMusic(const char* const dirs[kSoundDirs]) { return SoundOps.init(dirs); }

void MusicExitHandler() {
  if (music_state.loaded) {
    // The song is stopped and freed while the sound layer is still up; its shutdown comes last.
    SoundOps.stop(music_state.song);
    SoundOps.free(music_state.song);
  }
  int_kill();
  unlock_int_mem();
  SoundOps.shutdown();
}

void PlaySong(uint8_t mode, int16_t song) {
  // Stored before the early return, so that switching from mode 1 to mode 0 takes effect while the
  // current song plays on.
  music_state.mode = mode;
  if (song == music_state.current || (mode == 0 && music_state.current != -1)) return;
  if (mode <= 1) {
    if (song < 0 || song > 3) {
      SET_ERROR_LOCATION();
      fatal_error("Illegal song specified");
    }
    PlaySongFile(kSongNames[song]);
    music_state.current = song;
  } else if (mode == 2) {
    if (song != 0) {
      SET_ERROR_LOCATION();
      fatal_error("Illegal song specified");
    }
  }
  set_poll_hook(MusicCallback);
}

void StopSong() {
  if (music_state.mode <= 1) StopMusic();
  // Without this reset, PlaySong would take a request for the same song as already running and
  // return.
  music_state.current = -1;
  set_poll_hook(nullptr);
}

void PlaySongFile(const char* name) {
  if (music_state.loaded && music_on()) {
    SoundOps.stop(music_state.song);
    SoundOps.free(music_state.song);
  }
  SoundOps.load(name, music_state.song, 0);
  SoundOps.play(music_state.song);
  music_state.loaded = 1;
}

void PauseMusic() {
  if (!music_state.loaded || !music_on()) return;
  SoundOps.pause(music_state.song);
  music_state.paused = 1;
}

void ResumeMusic() {
  if (!music_state.loaded || !music_on()) return;
  SoundOps.resume(music_state.song);
  music_state.paused = 0;
}

void PollMusic() {
  if (music_state.loaded && music_on()) SoundOps.keep_looping(music_state.song);
}

bool IsMusicFinished() { return !music_state.loaded || !SoundOps.is_playing(music_state.song); }

void StopMusic() {
  if (music_state.loaded) SoundOps.stop(music_state.song);
}

int16_t GetCurrentSong() { return music_state.current; }

int32_t MusicCallback() {
  if (music_state.paused) return 0;
  // Acts on the 501st poll, then counts afresh; polls during a pause are not counted.
  if (++music_state.polls <= 500) return 0;
  music_state.polls = 0;
  if (music_state.mode == 1) {
    PollMusic();
  } else if (music_state.mode == 2) {
    SET_ERROR_LOCATION();
    fatal_error("CD-SOUND NOT YET SUPPORTED");
  } else if (music_state.mode == 0 && IsMusicFinished()) {
    int16_t next;
    // The draw covers 0 to 2, so THEM_ACT at index 3 is left out; it repeats until the theme
    // changes, giving 0 or 2 after 1.
    do next = int16_t(random(3));
    while (next == music_state.current);
    PlaySongFile(kSongNames[next]);
    music_state.current = next;
  }
  return 0;
}
