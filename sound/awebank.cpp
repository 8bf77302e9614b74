#include "sound/awebank.h"

#include <algorithm>
#include <cstring>

#include "sound/awe32.h"

uint32_t awe_slot_start[65];

namespace {

constexpr uint32_t kDramStart = 0x200000;
constexpr uint16_t kSmalw = 0x1416, kSmld = 0x141A;
constexpr int kTransferVoices = 15;

awe_filter_t g_filter;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
bool id_is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Borrowed voices as write channels, and their return.
void borrow(int* voices) {
  for (int i = 0; i < kTransferVoices; ++i) {
    const uint16_t v = uint16_t(voices[i] = AweVoiceAllocate(0xFF00));
    AweRegWrite(0x80, uint16_t(0x5400 + v));
    for (uint16_t r : {uint16_t(0x3000), uint16_t(0x2000), uint16_t(0x6000), uint16_t(0x7000)})
      AweRegWrite32(0, uint16_t(r + v));
    AweRegWrite32(0x40000000, uint16_t(0x1000 + v));
    AweRegWrite32(0x40000000, uint16_t(0x0000 + v));
    AweRegWrite32(0x06000000, uint16_t(0x0400 + v));
  }
}
void give_back(const int* voices) {
  for (int i = 0; i < kTransferVoices; ++i) {
    AweRegWrite32(0, uint16_t(0x0400 + voices[i]));
    AweRegWrite(0x807F, uint16_t(0x5400 + voices[i]));
    awe_state.voices[voices[i]].state = 0xFFFF;
  }
}

}  // namespace

int16_t awe_filter_t::push(int16_t in) {
  int32_t out;
  if (x2 == 0 && ((in == 0 && x1 == 0) || (x3 == 0 && x4 == 0))) {
    out = 0;
  } else {
    const int32_t v = std::clamp(6 * x2 - x1 - x3, -0x20000, 0x1FFFC);
    out = v >> 2;
  }
  x4 = x3;
  x3 = x2;
  x2 = x1;
  x1 = in;
  return int16_t(out);
}

int32_t AweBankSizesDefine(awe_bank_request_t& r) {
  if (r.slot_count > 64) return 1;
  uint32_t start = kDramStart;
  const uint32_t end = kDramStart + awe_state.dram_words;
  uint32_t starts[65];
  for (uint16_t i = 0; i < r.slot_count; ++i) {
    starts[i] = start;
    start += r.slot_sizes[i] / 2;
    if (start > end) return 2;
  }
  std::copy(starts, starts + r.slot_count, awe_slot_start);
  for (int i = r.slot_count; i <= 64; ++i) awe_slot_start[i] = start;
  return 0;
}

void AweDramBytes(awe_bank_request_t& r) { r.dram_bytes = awe_state.dram_words * 2; }

void AweDramWrite(uint32_t count, uint32_t offset, uint32_t slot_start, int32_t bits, const void* data) {
  int voices[kTransferVoices];
  borrow(voices);
  if (offset == 0) {
    g_filter = awe_filter_t{};
    AweRegWrite32(slot_start, kSmalw);
    for (int i = 0; i < 48; ++i) AweRegWrite(0, kSmld);
  } else {
    AweRegWrite32(slot_start + offset + 48, kSmalw);
  }
  if (data && bits == 16) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i)
      AweRegWrite(uint16_t(g_filter.push(int16_t(p[2 * i] | p[2 * i + 1] << 8))), kSmld);
  } else if (data && bits == 8) {
    const int8_t* p = static_cast<const int8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) AweRegWrite(uint16_t(g_filter.push(int16_t((p[i] + 128) << 8))), kSmld);
  } else {
    for (int i = 0; i < 2; ++i) AweRegWrite(uint16_t(g_filter.push(0)), kSmld);
    for (uint32_t i = 0; i < count; ++i) AweRegWrite(0, kSmld);
  }
  give_back(voices);
}

int32_t AweSoundFontLoad(awe_bank_request_t& r) {
  if (r.slot >= 64) return 4;
  const uint8_t* h = r.head;
  if (!id_is(h, "RIFF") || !(id_is(h + 8, "SFBK") || id_is(h + 8, "sfbk"))) return 2;
  const uint32_t file_length = le32(h + 4) + 8;
  if (!id_is(h + 12, "LIST") || !id_is(h + 20, "INFO")) return 2;
  const uint32_t info_size = le32(h + 16);
  if (info_size - 4 > kAweHeadBytes - 20) return 2;
  uint8_t rom[4];
  AweRomIdRead(rom);
  // The sub-chunks of INFO, inside the bytes read.
  uint32_t at = 24;
  const uint32_t info_end = 20 + info_size;
  while (at + 8 <= info_end) {
    const uint32_t size = le32(h + at + 4);
    if (size > info_end - at - 8) return 2;
    if (id_is(h + at, "ifil")) {
      if (size != 4 || (h[at + 8] | h[at + 9] << 8) != 1 || (h[at + 10] | h[at + 11] << 8) != 0) return 2;
    } else if (id_is(h + at, "irom") && size != 0) {
      if (size < 4) return 2;
      if (std::memcmp(h + at + 8, rom, 4) != 0) return 4;
    }
    at += 8 + size + (size & 1);
  }
  // The sample list: LIST size sdta, then snam.
  const uint32_t list = info_end;
  if (list + 24 > kAweHeadBytes || !id_is(h + list + 12, "snam")) return 2;
  const uint32_t sdta_size = le32(h + list + 4);
  const uint32_t snam_size = le32(h + list + 16);
  if (snam_size > kAweHeadBytes) return 2;
  r.sample_offset = list + 20 + snam_size + 8;
  const int64_t words = (int64_t(sdta_size) - 20 - int64_t(snam_size)) / 2;
  r.words = uint32_t(std::max<int64_t>(words, 0));
  r.blocks = uint16_t((r.words + 4095) / 4096);
  r.uploaded = 0;
  r.preset_offset = info_size + sdta_size + 40;
  if (r.preset_offset > file_length) return 2;   // no room left for the presets
  r.preset_size = file_length - r.preset_offset;
  const uint32_t slot_words = awe_slot_start[r.slot + 1] - awe_slot_start[r.slot];
  return r.words + 50 > slot_words ? 3 : 0;
}
