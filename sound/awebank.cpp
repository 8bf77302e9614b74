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

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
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

// The table of the seven lists stands behind them: per list its offset from the buffer's start and
// its record count.
int32_t AweBankCompile(awe_bank_request_t& r) {
  uint8_t* b = r.presets;
  const uint32_t n = r.preset_size;
  if (!b || r.slot >= 64) return 1;
  uint32_t read = 0, write = 0;
  uint32_t at[AWE_LISTS] = {};
  bool found[AWE_LISTS] = {};
  const uint32_t slot_start = awe_slot_start[r.slot];
  while (read + 8 <= n) {
    const uint8_t* id = b + read;
    const uint32_t size = le32(b + read + 4);
    if (size > n - read - 8) return 1;
    const uint8_t* in = b + read + 8;
    read += 8 + size;
    auto begin = [&](int list) {
      at[list] = write;
      found[list] = true;
    };
    if (id_is(id, "phdr")) {
      begin(AWE_PRESETS);
      for (uint32_t i = 0; i + 38 <= size; i += 38) {
        const uint16_t bank = le16(in + i + 22);
        b[write] = uint8_t(le16(in + i + 20));
        b[write + 1] = uint8_t(i + 38 * 2 > size ? 255 : bank + r.slot);
        put16(b + write + 2, le16(in + i + 24));
        write += 4;
      }
    } else if (id_is(id, "pbag") || id_is(id, "ibag")) {
      const int list = id[0] == 'p' ? AWE_PRESET_ZONES : AWE_INSTRUMENT_ZONES;
      begin(list);
      for (uint32_t i = 0; i + 4 <= size; i += 4) {
        put16(b + write, le16(in + i));
        write += 2;
      }
    } else if (id_is(id, "pmod") || id_is(id, "imod")) {
    } else if (id_is(id, "pgen") || id_is(id, "igen")) {
      const int list = id[0] == 'p' ? AWE_PRESET_GENS : AWE_INSTRUMENT_GENS;
      begin(list);
      for (uint32_t i = 0; i + 4 <= size; i += 4) {
        const uint16_t g = le16(in + i);
        const int32_t v = AweGeneratorConvert(g, int16_t(le16(in + i + 2)), 1);
        b[write] = uint8_t(g);
        put16(b + write + 1, uint16_t(v));
        write += 3;
      }
    } else if (id_is(id, "inst")) {
      begin(AWE_INSTRUMENTS);
      for (uint32_t i = 0; i + 22 <= size; i += 22) {
        put16(b + write, le16(in + i + 20));
        write += 2;
      }
    } else if (id_is(id, "shdr")) {
      begin(AWE_SAMPLES);
      bool dram = false;
      for (uint32_t i = 0; i + 16 <= size; i += 16) {
        uint32_t a[4];
        for (int k = 0; k < 4; ++k) a[k] = le32(in + i + 4 * k);
        if (a[0] == 0) dram = true;
        for (int k = 0; k < 4; ++k) put32(b + write + 4 * k, dram ? a[k] + slot_start + 50 : a[k]);
        write += 16;
      }
    } else {
      return 1;
    }
  }
  for (bool f : found)
    if (!f) return 1;
  if (write + AWE_LISTS * 4 > n) return 1;
  for (int i = 0; i < AWE_LISTS; ++i) put32(b + write + 4 * i, write - at[i]);
  awe_state.slots[r.slot] = b + write;
  r.preset_used = write + AWE_LISTS * 4;
  return 0;
}

bool AweCompiled(int slot, awe_compiled_t& out) {
  static constexpr uint32_t kRecord[AWE_LISTS] = {4, 2, 2, 3, 3, 2, 16};
  if (slot < 0 || slot >= 64 || !awe_state.slots[slot]) return false;
  const uint8_t* table = awe_state.slots[slot];
  uint32_t back[AWE_LISTS], first = 0;
  for (int i = 0; i < AWE_LISTS; ++i) first = std::max(first, back[i] = le32(table + 4 * i));
  out.base = table - first;
  for (int i = 0; i < AWE_LISTS; ++i) {
    // A list ends where the next one in the buffer begins, the last one at the table.
    uint32_t end = 0;
    for (int k = 0; k < AWE_LISTS; ++k)
      if (back[k] < back[i]) end = std::max(end, back[k]);
    out.at[i] = first - back[i];
    out.count[i] = (back[i] - end) / kRecord[i];
  }
  return true;
}

int32_t AweBankRelease(uint16_t slot) {
  if (slot >= 64) return 1;
  awe_state.slots[slot] = nullptr;
  for (int v = 0; v < kAweVoices; ++v) {
    if (awe_state.voices[v].state == 0xFFFF) continue;
    const uint32_t a = AweRegRead32(uint16_t(0x0400 + v)) & 0xFFFFFF;
    if (a >= awe_slot_start[slot] && a < awe_slot_start[slot + 1]) {
      AweRegWrite(0x807F, uint16_t(0x5400 + v));
      awe_state.voices[v].state = 0xFFFF;
    }
  }
  return 0;
}

void AweBanksReleaseAll() {
  for (uint16_t s = 0; s < 64; ++s) AweBankRelease(s);
}

