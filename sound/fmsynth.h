// FM synthesis on an OPL2 (9 voices) or OPL3 (18 voices): register access, the voice table with
// allocation and stealing, two- and four-operator instruments from the FM banks, pitch with bend,
// velocity and volume scaling, stereo placement on the OPL3, sustain and the per-tick upkeep.
#pragma once

#include <cstdint>

inline constexpr int kFmVoices = 18;
inline constexpr int kFmBankSlots = 16;
inline constexpr uint32_t kFmEntryBytes = 24;
inline constexpr uint32_t kFmBankHeader = 40;
inline constexpr uint8_t kFmFree = 0xFF;

struct fm_voice_t {
  uint8_t* instrument = nullptr;   // the entry last programmed
  uint8_t out_bits = 0;
  uint32_t release = 0;            // BIOS tick count of the release; 0 silent or playing
  uint8_t channel = kFmFree;
  uint8_t held = 0;
  uint8_t role = 0;                // 0 two-operator, 1 first of a pair, 2 second of a pair
  uint8_t freq_high = 0;           // B0 without key-on
  uint8_t note = 0;
  uint8_t velocity = 0;
};
extern fm_voice_t fm_voices[kFmVoices];

// A loaded bank file: a 40-byte header, the melodic entries, the drum entries.
struct fm_bank_t {
  uint8_t* block = nullptr;
  uint32_t size = 0;
  uint8_t* melodic = nullptr;
  uint8_t* drums = nullptr;
  uint16_t melodic_count = 0;
  uint8_t drum_count = 0;
  uint8_t first_drum = 0;
};
extern fm_bank_t fm_banks[kFmBankSlots];

struct fm_state_t {
  uint8_t bank = 0;            // 0 first register set, 2 second
  uint32_t index_delay = 1;    // status reads after an index write
  uint32_t value_delay = 1;    // and after a value write
  uint8_t four_op = 0;         // shadow of register 104h
};
extern fm_state_t fm_state;

// Delay counts from the chip type and fm_speed.
void FmTimingSet();
void FmSelectBank(uint8_t bank);
void fm_write(uint8_t reg, uint8_t value);
void FmVoiceRegWrite(uint8_t reg, uint8_t value, int32_t second_bank);
// All 18 voices free and silent.
void FmVoicesReset();

void FmNoteOn(int32_t note, int32_t channel, int32_t velocity);
void FmNoteOff(int32_t note, int32_t channel);
void FmChannelReleaseHeld(int32_t channel);
void FmChannelLevelsRefresh(int32_t channel);
void FmChannelPitchRefresh(int32_t channel);
void FmVoiceRelease(int32_t channel);
// Keys off and frees every voice, and silences the ones still waiting for it.
void FmAllVoicesOff();
void FmUpdate();
uint8_t FmVoiceAllocate(int32_t note, int32_t channel, int32_t four_op);
void FmPairSetFourOp(int32_t voice, int32_t on);
void FmVoiceFree(int32_t voice);

uint16_t fm_note_fnum(int32_t note, int32_t bend);
int32_t fm_velocity_scale(int32_t velocity, int32_t channel);
uint8_t fm_scale_operator(uint8_t value, int32_t level);
uint8_t* fm_instrument_lookup(int32_t program, int32_t note, int32_t bank, int32_t channel);
void fm_voice_program(uint8_t* entry, int32_t voice, int32_t level);
void fm_voice_set_output(uint8_t* entry, int32_t voice, uint8_t bits);
void fm_voice_set_levels(const uint8_t* entry, int32_t voice, int32_t level);
void fm_voice_mute(const uint8_t* entry, int32_t voice);

// Bank files (slot 0 to 15); 1 or 0. Without FM nothing is loaded and the result is 1.
int32_t FmBankLoad(const char* path, int32_t slot);
void FmBanksFree();
