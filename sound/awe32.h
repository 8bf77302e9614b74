// The AWE32's EMU8000 synthesiser: register access by identifier, detection and start-up, the sample
// memory's size and the sound ROM's identification, voice allocation, channel controllers, pitch bend,
// the effect messages and the shutdown. Banks and notes come from the SoundFont side of the driver.
#pragma once

#include <cstdint>

inline constexpr int kAweVoices = 30;   // voices 30 and 31 carry the FM pass-through

struct awe_voice_t {
  uint16_t state = 0xFFFF;   // 0xFFFF free, 0xFF00 memory transfer, 0xFFFE set-up, else channel << 8 | note
  uint8_t velocity = 0, attenuation = 0, mod_release = 0, vol_release = 0, vibrato = 0;
  uint16_t pitch = 0;
  uint32_t stream_end = 0;
  uint32_t release_point = 0;
  uint8_t bank = 0, program = 0;
};

struct awe_channel_t {
  uint16_t preset = 0;
  uint8_t program = 0;
  uint8_t sustain = 0;
  uint8_t reverb = 36, chorus = 0, pan = 64, expression = 127, volume = 100;
  uint8_t modulation = 0, pressure = 0;   // both divided by 30
  uint8_t bend_range = 2;
  int32_t bend_offset = 0;
  uint8_t slot = 0;
  uint16_t bank = 0, selected_bank = 0xFFFF;
  uint16_t mode = 0;                      // 0x100 RPN, 0x200 NRPN
  uint16_t rpn = 0;
  uint8_t nrpn_high = 0, nrpn_low = 0;
  uint16_t data = 0;
};

struct awe_state_t {
  uint16_t p0 = 0, p1 = 0, p2 = 0;
  awe_voice_t voices[32];
  awe_channel_t channels[16];
  uint8_t nrpn_active[16][30] = {};
  uint16_t nrpn_value[16][30] = {};
  const uint8_t* slots[64] = {};          // compiled preset structure per bank slot
  uint32_t dram_words = 0;
};
extern awe_state_t awe_state;

void AweRegWrite(uint16_t value, uint16_t id);
uint16_t AweRegRead(uint16_t id);
void AweRegWrite32(uint32_t value, uint16_t id);
uint32_t AweRegRead32(uint16_t id);
// Waits until the sample counter advanced by n (gives up after 16384 unchanged reads).
void AweWaitSamples(uint32_t n);
// A voice for a note or a memory transfer, given this state.
int32_t AweVoiceAllocate(uint16_t state);
void AweVoiceRelease(int32_t voice);
void AweFmPassthrough();
// DRAM size in words (from 200000h); the ROM's four identification bytes.
uint32_t AweDramSize();
void AweRomIdRead(uint8_t out[4]);
int32_t AwePitchFromCents(int32_t cents);
int32_t AweGeneratorConvert(int32_t generator, int32_t value, int32_t multiplier);
// The generators AweGeneratorConvert changes; every other one keeps its value.
inline constexpr bool AweGeneratorConverted(int32_t g) { return g >= 0 && g < 64 && ((0x767FE06FE0ull >> g) & 1); }
int32_t AweProgramChange(int32_t program, int32_t channel);
int32_t AweController(int32_t value, int32_t controller, int32_t channel);
int32_t AwePitchBend(int32_t msb, int32_t lsb, int32_t channel);
int32_t AweChannelPressure(int32_t value, int32_t channel);
int32_t AwePolyPressure(int32_t, int32_t, int32_t);
int32_t AweSysEx(int32_t length, const uint8_t* data);
int32_t AweNoteOff(int32_t, int32_t note, int32_t channel);
void AweChannelNotesOff(int32_t channel, bool all_sound);
// One channel event of the sequencer onto the operations above (data bytes masked to 7 bits).
void AweMidiEvent(uint8_t type, uint8_t channel, const uint8_t* data);
