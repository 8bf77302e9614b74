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
