// The MIDI sequencer: up to nine songs played from their merged event streams inside the timer
// interrupt, one timer interrupt per MIDI tick of the song that set the tempo last. Song handles are
// 16-bit, generation << 8 | slot, 0xFFFF for none or failure. Controllers 110 to 119 carry the
// game's own commands (channel reservation, steal protection, FM bank, loops, a position marker).
#pragma once

#include <cstdint>

inline constexpr uint16_t kNoSong = 0xFFFF;
inline constexpr int kSongSlots = 9;
inline constexpr int kMidiChannels = 16;
inline constexpr int kLoopLevels = 4;
// SongElapsed of a handle that is not a playing song.
inline constexpr int32_t kSongNotPlaying = 0x7FFFFFFF;

// Optional usage tables of the songs read (256 bytes: programs, then drum keys at 128 + key; and
// 128 bytes of drum keys); nullptr while absent.
extern uint8_t* smf_used_instruments;
extern uint8_t* smf_used_drums;

// The values of a channel that a snapshot saves and a restore brings back.
struct midi_channel_values_t {
  uint8_t volume = 0;
  uint8_t sustain = 0;
  uint8_t modulation = 0;
  uint8_t pan = 64;
  uint8_t expression = 0;
  uint8_t program = 0;
  int16_t bend = 0;               // pitch wheel - 8192
  uint8_t chorus = 0;
  uint8_t reverb = 0;
  uint8_t pressure = 0;
  uint8_t steal_protect = 0;
  uint8_t fm_bank = 0;
  uint8_t bank_select = 0;
};

struct midi_channel_t {
  midi_channel_values_t live;
  midi_channel_values_t saved;
  uint8_t eff_volume = 127;
  uint8_t eff_expression = 127;
  uint8_t raw_value = 127;        // the controller 7 or 11 value the channel factor applies to
  uint8_t factor = 16;            // sixteenths, 16 = unchanged
  int32_t bend_offset = 0;        // 1/4096 semitone
  int32_t bend_range = 256;       // 1/256
  uint16_t rpn = 0;
  uint32_t last_note_on = 0;      // BIOS tick count
  uint8_t reservation = 0;        // 0 free, 1 kept out, 2 taken
  uint8_t pending_remap = 0xFF;
};
extern midi_channel_t midi_channels[kMidiChannels];

struct song_slot_t {
  const uint8_t* position = nullptr;   // null: free
  const uint8_t* end = nullptr;
  uint16_t handle = 0;
  int32_t division = 0;
  uint8_t type = 0x90, channel = 0;
  int32_t origin = 0;
  int32_t next_time = 0;
  uint8_t delta_read = 0;
  uint8_t catching_up = 0;
  uint8_t channel_map[kMidiChannels] = {};   // output channel + 1, 0 = not mapped
  uint8_t loop_depth = 0;
  uint8_t loop_count[kLoopLevels] = {};
  const uint8_t* loop_position[kLoopLevels] = {};
  int32_t loop_time[kLoopLevels] = {};
  int32_t loop_offset = 0;
  uint8_t marker = 0;
};
extern song_slot_t song_slots[kSongSlots];

// Reads a Standard MIDI File (".mid" added when the name has no extension) into a locked event
// stream; 1 or 0.
int32_t SongLoad(const char* path, uint8_t*& events, int32_t& length, int32_t& division, int32_t& length_ticks);
// Starts a song at a tick; its handle, or 0xFFFF.
int32_t SongPlay(const uint8_t* events, int32_t length, int32_t start_tick, int32_t division);
int32_t SongSlotTake(const uint8_t* events, int32_t length, int32_t start_tick, int32_t division);
void SongStop(int32_t handle);
// Ticks since the song's tick 0, or 0x7FFFFFFF when the handle is not a playing song.
int32_t SongElapsed(int32_t handle);
int32_t SongAnyPlaying();
int32_t SongTimerRelease();
const uint8_t* TrackEventsRun(int slot, const uint8_t* position);
// Sends one channel event to the external synthesiser; the pointer past its data bytes.
const uint8_t* MidiEventOut(uint8_t type, uint8_t channel, const uint8_t* data);
// Silences the synthesiser.
void MidiAllNotesOff();
// A channel's volume factor in sixteenths (16 = unchanged).
void ChannelSetVolume(int32_t channel, int32_t factor);
// The timer divisor a tempo (microseconds a quarter) gives at a division; the current one for 0.
uint16_t tempo_divisor(uint32_t tempo, int32_t division, uint16_t current);

// Channel reservation, snapshots, loops and controller operations.
int32_t MidiChannelPickFree();
void MidiChannelReserve(int32_t value, int32_t song_channel, int32_t slot);
uint8_t MidiChannelReserveAny();
void MidiChannelReleaseReserved(int32_t channel);
void SongChannelsRelease(int32_t slot);
void MidiChannelSnapshot(int32_t channel);
void MidiChannelRestore(int32_t channel);
void SongLoopStart(int32_t count, const uint8_t* position, int32_t slot);
const uint8_t* SongLoopEnd(int32_t value, const uint8_t* position, int32_t slot);
void ChannelInstrumentRemap(int32_t value, int32_t channel);
void ChannelVolumeSet(int32_t value, int32_t channel);
void ChannelExpressionSet(int32_t value, int32_t channel);
void MidiChannelResetControllers(int32_t channel);
// Back to the power-on channel and slot state (start-up and tests).
void SequencerReset();
