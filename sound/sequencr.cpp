// The MIDI sequencer, as on a machine without a sound card: no synthesiser, no song slot in use.
#include "sound/sequencr.h"

#include "engine/core/qztimer.h"
#include "sound/acmus.h"
#include "sound/sndcfg.h"

uint8_t* smf_used_instruments = nullptr;
uint8_t* smf_used_drums = nullptr;

int32_t SongLoad(const char*, uint8_t*& events, int32_t& length, int32_t&, int32_t&) {
  // There is no synthesiser to read a song for.
  events = nullptr;
  length = 0;
  return 0;
}

int32_t SongPlay(const uint8_t*, int32_t, int32_t, int32_t) { return kNoSong; }

void SongStop(int32_t) {}

int32_t SongElapsed(int32_t) { return kSongNotPlaying; }

void MidiAllNotesOff() {}

void ChannelSetVolume(int32_t, int32_t) {}

void SequencerTick() {
  if (!songs_active.load(std::memory_order_relaxed) || !sound_devices.sound_ready) return;
  // No slot ever holds a song here.
}
