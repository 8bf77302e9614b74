// The AWE32's sample memory: its partition into bank slots, the upload filter and the DRAM writes,
// and the check of a SoundFont 1.0 bank's header.
#pragma once

#include <cstdint>

// A bank request as the instrument list fills it.
struct awe_bank_request_t {
  uint16_t slot = 0;
  uint16_t slot_count = 0;            // slots to partition
  const uint32_t* slot_sizes = nullptr;   // bytes
  const uint8_t* head = nullptr;      // the first 8192 bytes of the bank file
  uint8_t* presets = nullptr;
  uint32_t dram_bytes = 0;
  uint16_t blocks = 0;                // 8192-byte sample blocks
  uint32_t sample_offset = 0;
  uint32_t preset_offset = 0;
  uint32_t preset_size = 0;
  uint32_t preset_used = 0;
  uint32_t words = 0;                 // sample words of the bank
  uint32_t uploaded = 0;              // words uploaded so far
};

inline constexpr uint32_t kAweHeadBytes = 8192;

// Start address (words) of each slot; entry 64 and those behind the last slot hold the end.
extern uint32_t awe_slot_start[65];

int32_t AweBankSizesDefine(awe_bank_request_t& r);
void AweDramBytes(awe_bank_request_t& r);
// The upload filter: one input in, the output two inputs behind it.
struct awe_filter_t {
  int32_t x1 = 0, x2 = 0, x3 = 0, x4 = 0;
  int16_t push(int16_t in);
};
// Writes count samples (bits 16 or 8; 0 or no data: zeros) at offset words into the slot's stream.
void AweDramWrite(uint32_t count, uint32_t offset, uint32_t slot_start, int32_t bits, const void* data);
int32_t AweSoundFontLoad(awe_bank_request_t& r);
// Builds the compiled preset structure over the preset data in r.presets (r.preset_size bytes) and
// installs it in r.slot: 0, or 1 for a list missing, an unknown sub-chunk or no room left.
int32_t AweBankCompile(awe_bank_request_t& r);
// The compiled lists: their seven places stand behind them (each as its distance back from there).
enum : int { AWE_PRESETS, AWE_PRESET_ZONES, AWE_INSTRUMENT_ZONES, AWE_PRESET_GENS, AWE_INSTRUMENT_GENS,
             AWE_INSTRUMENTS, AWE_SAMPLES, AWE_LISTS };
struct awe_compiled_t {
  const uint8_t* base = nullptr;
  uint32_t at[AWE_LISTS] = {};      // byte offset from base
  uint32_t count[AWE_LISTS] = {};   // records of each list
};
// The slot's compiled structure; false for an empty slot.
bool AweCompiled(int slot, awe_compiled_t& out);
// Empties the slot and frees its voices: 0, or 1 for a slot of 64 or more.
int32_t AweBankRelease(uint16_t slot);
void AweBanksReleaseAll();
// A note on the channel's preset (1 when no layer matches); velocity 0 is a note off.
int32_t AweNoteOn(int32_t channel, int32_t note, int32_t velocity);
int32_t AweNoteEvent(int32_t velocity, int32_t note, int32_t channel);

// Uploads the next 4096 sample words of the bank from r.head (the block just read): 1 once all
// words are in its slot, else 0.
int32_t AweBankSamplesUpload(awe_bank_request_t& r);

// The banks loaded so far: slot i holds bank i (slot 0 the sound ROM's, size 0).
struct awe_bank_list_t {
  uint16_t count = 0;
  uint32_t size[64] = {};          // bytes of card memory: sample blocks x 8192 + 160
  uint8_t* buffer[64] = {};        // preset buffer
  uint32_t buffer_size[64] = {};
  uint8_t instrument[64] = {};     // instrument of a slot holding an uploaded WAV sample
  uint8_t loaded = 0;              // a SoundFont bank was loaded since the mark was last cleared
};
extern awe_bank_list_t awe_banks;
uint32_t awe_memory_used();
// Divides the memory among the listed banks' slots and, when extra_slot is set, one more of extra bytes.
void AweBanksPartition(bool extra_slot, uint32_t extra);
// Releases the loaded banks and frees their preset buffers; the list starts again with the sound
// ROM's slot 0 alone.
void AweBankListReset();
// Loads a SoundFont bank file (DOS path) into the next slot: 1 when some bank is loaded (now or
// before), else 0. A failure leaves "Error loading '<path>'" in the instrument list's text.
int32_t SoundFontBankLoad(const char* path, awe_bank_request_t& r);

// A user wave: one sample uploaded into its own slot and played through a one-sample preset.
struct awe_wave_request_t {
  uint16_t tag = 256;                 // 256, or 257 with loop points and attenuation
  uint16_t header_size = 0;           // bytes of preset buffer the preset needs
  uint16_t blocks = 0;
  uint16_t slot = 0;
  const void* data = nullptr;
  uint8_t* presets = nullptr;
  uint32_t samples = 0;
  uint32_t rate = 0;
  uint16_t bits = 16;
  uint16_t channels = 1;
  uint16_t loop = 0;
  const uint32_t* loop_points = nullptr;   // start, end in samples
  uint16_t attenuation = 0;
  uint32_t uploaded = 0;              // samples written so far
};
inline constexpr uint16_t kAweWaveHeader = 88;
// 0 ok; 1 bad tag; 2 more than one channel; 3 not enough memory in the slot; 4 slot of 64 or more.
int32_t AweWaveCheck(awe_wave_request_t& w);
// The whole wave with ten silent words behind it; 1 when it was already uploaded.
int32_t AweWaveUpload(awe_wave_request_t& w);
// The next 4096 (16-bit) or 8192 (8-bit) samples; 1 once the wave is complete.
int32_t AweWaveUploadChunk(awe_wave_request_t& w);
// Installs the wave's preset (program 0, bank = its slot) built in w.presets; a rate other than
// 8000, 11025, 22050 or 44100 Hz installs nothing. Returns 0.
int32_t AweWavePreset(awe_wave_request_t& w);
// Releases the voices playing note on the channel from this bank and program.
int32_t AweSampleVoiceStop(int32_t note, int32_t bank, int32_t program, int32_t channel);

// The sound ROM's own bank (129 presets: bank 0's 128 programs and a drum kit in bank 128, 152
// samples in the ROM): the table AweChannelsInit installs as slot 0.
const uint8_t* AweRomBank();
