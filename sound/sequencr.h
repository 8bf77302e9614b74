// The MIDI sequencer: up to nine songs played from their merged event streams inside the timer
// interrupt. Song handles are 16-bit, 0xFFFF for none or failure. Without a sound card no song
// starts; SequencerTick (acmus.h) then finds nothing to play.
#pragma once

#include <cstdint>

inline constexpr uint16_t kNoSong = 0xFFFF;
// SongElapsed of a handle that is not a playing song.
inline constexpr int32_t kSongNotPlaying = 0x7FFFFFFF;

// Optional usage tables of the songs read (256 bytes: programs, then drum keys at 128 + key; and
// 128 bytes of drum keys); nullptr while absent.
extern uint8_t* smf_used_instruments;
extern uint8_t* smf_used_drums;

// Reads a Standard MIDI File into a locked event stream; 1 or 0.
int32_t SongLoad(const char* path, uint8_t*& events, int32_t& length, int32_t& division, int32_t& length_ticks);
// Starts a song at a tick; its handle, or 0xFFFF.
int32_t SongPlay(const uint8_t* events, int32_t length, int32_t start_tick, int32_t division);
void SongStop(int32_t handle);
// Ticks since the song's tick 0, or 0x7FFFFFFF when the handle is not a playing song.
int32_t SongElapsed(int32_t handle);
// Silences the synthesiser.
void MidiAllNotesOff();
// A channel's volume factor in sixteenths (16 = unchanged).
void ChannelSetVolume(int32_t channel, int32_t factor);
