// Per-song instrument lists: WAV samples that play chosen MIDI programs and drum keys in place of
// the synthesiser, FM banks and SoundFont banks, one line each:
//   options file-name
// Options: i<n> program n, d<n> drum key n, o<n> root key, v<n> volume factor, p<n> pan, a no
// EMU8000 upload, s only when the song uses it, x load also without FM, l from the second directory,
// e from %SOUND%\SFBANK\, b SoundFont bank, f<n> FM bank n, t the rest is the list's text, u
// ignored, ; the rest is a comment.
#pragma once

#include <cstdint>

inline constexpr int kInstruments = 256;

struct instrument_table_t {
  uint8_t* data[kInstruments];
  uint32_t length[kInstruments];
  uint8_t channels[kInstruments];
  uint8_t bits[kInstruments];
  uint8_t root[kInstruments];
  uint8_t volume[kInstruments];   // 128: none
  uint8_t pan[kInstruments];      // 128: none
  uint8_t awe_sample[kInstruments];
  uint8_t program_map[128];       // instrument + 1, 0 none
  uint8_t drum_map[128];
  uint32_t count;
  uint8_t list_loaded;
  char list_text[256];
};
extern instrument_table_t instruments;
// The EMU8000's sample memory in bytes, asked at each list read.
extern uint32_t awe_memory;
// The MIDI channel reserved for uploaded-sample notes; 0xFF none.
extern uint8_t sample_channel;

// Reads the list; 0 when it cannot be opened, 1 when every line was handled, 2 when a sample or bank
// failed. Without a list path it only releases the current list and returns 1. The second path is a
// sound directory followed by "x.x".
int32_t InstrumentListRead(const char* list_path, const char* second_path);
// Plays a note on its sample instrument: the voice handle, or 0xFFFF when it has none.
int32_t MidiSampleNoteOn(int32_t key, int32_t channel, int32_t velocity, int32_t pan);
// A note of an uploaded sample at key 60 on the sample channel, held in a voice slot for the
// sample's length: the voice handle, or 0xFFFF without a free slot or channel.
int32_t AweSampleVoicePlay(int32_t slot, int32_t level, int32_t pan, int32_t pitch, int32_t reverb);
// Frees the uploaded-sample notes whose time ran out: 1 while one still plays (or there is no
// sample channel), else 0.
int32_t AweSampleVoicesReap();
// Gives the sample channel back once no uploaded-sample note plays; at every FM upkeep tick.
void AweSampleChannelRelease();
// Loads the UltraSound patches of the used-instrument table (only with the UltraSound).
void GusSongPatchesLoad();
