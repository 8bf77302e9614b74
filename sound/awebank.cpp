/*
 * Fills the card's sample memory with SoundFont banks or single waves and turns their presets into
 * compact lists that awe_state.slots points to. The memory is cut into slots by awe_slot_start, so
 * a partition has to exist before a size check, an upload or a compile, all of which take their
 * addresses from it. For a bank file the path is partition, header check, block-wise upload, then
 * compiling the presets in place; a wave goes through check, upload and a small generated preset.
 * Uploads pass through one shared filter whose history spans calls, so the blocks of one sample
 * must follow each other without another upload between them.
 */
#include "sound/awebank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qzdpmi.h"
#include "platform/pc.h"
#include "sound/awe32.h"
#include "sound/cards.h"
#include "sound/instlist.h"
#include "sound/sndmem.h"

// Word addresses: slot i covers awe_slot_start[i] up to, but not including, awe_slot_start[i + 1].
// The 65th entry closes slot 63, and unused slots start and end at the same address, so they have
// no room.
uint32_t awe_slot_start[65];
awe_bank_list_t awe_banks;

namespace {

constexpr uint32_t kDramStart = 0x200000;
constexpr uint16_t kSmalw = 0x1416, kSmld = 0x141A;
constexpr int kTransferVoices = 15;

// Kept between calls of AweDramWrite so that a sample sent in blocks is filtered without a seam.
// Only a write at offset 0 clears it.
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
  // Undoes borrow for the same voice numbers. The state is set to free last, after the voice's
  // registers have been put back.
  for (int i = 0; i < kTransferVoices; ++i) {
    AweRegWrite32(0, uint16_t(0x0400 + voices[i]));
    AweRegWrite(0x807F, uint16_t(0x5400 + voices[i]));
    awe_state.voices[voices[i]].state = 0xFFFF;
  }
}

}  // namespace

// Returns (6 * x2 - x1 - x3) / 4, centred on the input of two calls ago, so the output lags by two
// words. A steady 1000 gives (6000 - 2000) / 4 = 1000. The clamp limits are four times the 16-bit
// range: a lone 32767 gives 196602, cut to 0x1FFFC, which becomes 32767 again.
int16_t awe_filter_t::push(int16_t in) {
  int32_t out;
  // A zero sample stays zero when the two samples after it or the two before it are zero too.
  // Without this the neighbour terms would put a small opposite pulse into the silence beside a
  // sound.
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

// Lays the slots out one after another from the start of sample memory; sizes come in bytes and
// are halved to words. Sizes 1000 and 2000 give starts 0x200000 and 0x2001F4, and every later
// entry becomes 0x2005DC. Returns 1 for too many slots and 2 when they do not fit.
int32_t AweBankSizesDefine(awe_bank_request_t& r) {
  if (r.slot_count > 64) return 1;
  uint32_t start = kDramStart;
  const uint32_t end = kDramStart + awe_state.dram_words;
  // Starts are gathered here first, so a failed request leaves the current partition untouched.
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

// Writes count samples at a sample offset within a slot, or silence when data is null or bits is
// neither 8 nor 16. Offset 0 begins a new sample: 48 zero words, then the stream. With the
// filter's lag of two, sample 0 lands on word 50 of the slot, the figure the size checks and
// sample addresses elsewhere count on.
void AweDramWrite(uint32_t count, uint32_t offset, uint32_t slot_start, int32_t bits, const void* data) {
  int voices[kTransferVoices];
  borrow(voices);
  if (offset == 0) {
    g_filter = awe_filter_t{};
    AweRegWrite32(slot_start, kSmalw);
    for (int i = 0; i < 48; ++i) AweRegWrite(0, kSmld);
  } else {
    // Continues right behind the previous block: the 48 leading words plus the samples already
    // pushed, the filter's lag being part of the stream.
    AweRegWrite32(slot_start + offset + 48, kSmalw);
  }
  if (data && bits == 16) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i)
      AweRegWrite(uint16_t(g_filter.push(int16_t(p[2 * i] | p[2 * i + 1] << 8))), kSmld);
  } else if (data && bits == 8) {
    const int8_t* p = static_cast<const int8_t*>(data);
    // Turns unsigned 8-bit samples into signed 16-bit ones: byte 0x80 reads as -128 and gives 0,
    // 0xFF gives 32512, and 0x00 gives 32768, which wraps to -32768.
    for (uint32_t i = 0; i < count; ++i) AweRegWrite(uint16_t(g_filter.push(int16_t((p[i] + 128) << 8))), kSmld);
  } else {
    // Two zeros push the last two real samples out of the filter before the silence starts, so
    // this path writes count + 2 words.
    for (int i = 0; i < 2; ++i) AweRegWrite(uint16_t(g_filter.push(0)), kSmld);
    for (uint32_t i = 0; i < count; ++i) AweRegWrite(0, kSmld);
  }
  give_back(voices);
}

// Checks the file head in r.head and derives where samples and presets lie; nothing is uploaded
// yet. Returns 0 when the bank fits, 2 for a malformed or unsupported file, 3 when the slot is too
// small, and 4 for a bad slot number or a bank made for another ROM.
int32_t AweSoundFontLoad(awe_bank_request_t& r) {
  if (r.slot >= 64) return 4;
  const uint8_t* h = r.head;
  if (!id_is(h, "RIFF") || !(id_is(h + 8, "SFBK") || id_is(h + 8, "sfbk"))) return 2;
  const uint32_t file_length = le32(h + 4) + 8;
  if (!id_is(h + 12, "LIST") || !id_is(h + 20, "INFO")) return 2;
  const uint32_t info_size = le32(h + 16);
  // Unsigned arithmetic: a size below 4 wraps to a huge number and is refused here as well.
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
      // Only SoundFont version 1.0 is accepted, whose sample records are the 16-byte ones
      // AweBankCompile reads.
      if (size != 4 || (h[at + 8] | h[at + 9] << 8) != 1 || (h[at + 10] | h[at + 11] << 8) != 0) return 2;
    } else if (id_is(h + at, "irom") && size != 0) {
      if (size < 4) return 2;
      if (std::memcmp(h + at + 8, rom, 4) != 0) return 4;
    }
    // RIFF chunks are padded to an even length: a size of 5 moves on by 14 bytes.
    at += 8 + size + (size & 1);
  }
  // The sample list: LIST size sdta, then snam.
  const uint32_t list = info_end;
  if (list + 24 > kAweHeadBytes || !id_is(h + list + 12, "snam")) return 2;
  const uint32_t sdta_size = le32(h + list + 4);
  const uint32_t snam_size = le32(h + list + 16);
  if (snam_size > kAweHeadBytes) return 2;
  // Skips the LIST header and type (12), the snam header (8), the names and the header of the
  // sample chunk (8).
  r.sample_offset = list + 20 + snam_size + 8;
  // The list size includes its type and two chunk headers, 20 bytes in all. With a list of 8312
  // and names of 100, 8192 bytes remain: 4096 words, one block. The signed 64-bit difference lets
  // a list that is too short come out as 0 words instead of wrapping.
  const int64_t words = (int64_t(sdta_size) - 20 - int64_t(snam_size)) / 2;
  r.words = uint32_t(std::max<int64_t>(words, 0));
  r.blocks = uint16_t((r.words + 4095) / 4096);
  r.uploaded = 0;
  // The 40 bytes are the RIFF header (12), the headers of the first two lists (8 each), and the
  // third list's header and type (12), so the offset points at the first preset chunk.
  r.preset_offset = info_size + sdta_size + 40;
  if (r.preset_offset > file_length) return 2;   // no room left for the presets
  r.preset_size = file_length - r.preset_offset;
  const uint32_t slot_words = awe_slot_start[r.slot + 1] - awe_slot_start[r.slot];
  // The 50 extra words are what AweDramWrite puts in front of the first sample.
  return r.words + 50 > slot_words ? 3 : 0;
}

// The table of the seven lists stands behind them: per list its offset from the buffer's start and
// its record count.
int32_t AweBankCompile(awe_bank_request_t& r) {
  // Compiles within the buffer it reads. This works because a record never grows (38 bytes become
  // 4, 4 become 2 or 3, 22 become 2, 16 stay 16) and chunk headers vanish, so write stays behind
  // read. A new record format must keep to that.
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
        // The last record only closes the list and gets bank 255. With three records (size 114)
        // the one at 76 is the last, since 76 + 76 > 114. The others have the slot number added,
        // so bank 0 in slot 2 answers as bank 2.
        b[write + 1] = uint8_t(i + 38 * 2 > size ? 255 : bank + r.slot);
        put16(b + write + 2, le16(in + i + 24));
        write += 4;
      }
    } else if (id_is(id, "pbag") || id_is(id, "ibag")) {
      const int list = id[0] == 'p' ? AWE_PRESET_ZONES : AWE_INSTRUMENT_ZONES;
      begin(list);
      for (uint32_t i = 0; i + 4 <= size; i += 4) {
        // Only the generator index is kept; the modulator index beside it is dropped, as are the
        // modulator chunks.
        put16(b + write, le16(in + i));
        write += 2;
      }
    } else if (id_is(id, "pmod") || id_is(id, "imod")) {
    } else if (id_is(id, "pgen") || id_is(id, "igen")) {
      const int list = id[0] == 'p' ? AWE_PRESET_GENS : AWE_INSTRUMENT_GENS;
      begin(list);
      for (uint32_t i = 0; i + 4 <= size; i += 4) {
        const uint16_t g = le16(in + i);
        const int16_t raw = int16_t(le16(in + i + 2));
        // Values are converted once here, so readers of the compiled list get them in converted
        // form.
        const int32_t v = AweGeneratorConverted(g) ? AweGeneratorConvert(g, raw, 1) : raw;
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
      // Turns true at the first sample that starts at 0 and stays true. Samples before it keep
      // their addresses; from it on they are moved into the slot. In a slot at 0x200000, start 0
      // becomes 0x200032 and end 999 becomes 0x200419.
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
  // Each entry holds the distance from the table back to its list, so a pointer to the table alone
  // is enough to find everything. The slot therefore points into the caller's buffer, which must
  // live as long as the slot is set.
  for (int i = 0; i < AWE_LISTS; ++i) put32(b + write + 4 * i, write - at[i]);
  awe_state.slots[r.slot] = b + write;
  r.preset_used = write + AWE_LISTS * 4;
  return 0;
}

// Rebuilds list offsets and record counts from the table's distances, in whatever order the lists
// lie. The largest distance marks the buffer's start. For AweWavePreset's data the presets lie 60
// bytes back and the next list 52, so (60 - 52) / 4 = 2 presets. Returns false for a bad or empty
// slot.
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

// Detaches the slot's presets and silences voices whose current address lies in its memory. Voices
// playing from ROM, below 0x200000, go on. The preset buffer is not freed here; its owner does
// that.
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


// ---------------------------------------------------------------- bank files

int32_t AweBankSamplesUpload(awe_bank_request_t& r) {
  // Sends the next 4096 words at most from r.head, which the caller refills before each call.
  // Returns 1 once everything is sent: 10000 words go as 4096, 4096 and 1808, returning 0, 0 and
  // 1.
  if (r.uploaded >= r.words) return 1;
  const uint32_t n = std::min<uint32_t>(4096, r.words - r.uploaded);
  AweDramWrite(n, r.uploaded, awe_slot_start[r.slot], 16, r.head);
  r.uploaded += n;
  return r.uploaded >= r.words ? 1 : 0;
}

uint32_t awe_memory_used() {
  uint32_t sum = 0;
  for (uint16_t i = 0; i < awe_banks.count && i < 64; ++i) sum += awe_banks.size[i];
  return sum;
}

// Rebuilds the partition from the recorded bank sizes, optionally with one trial slot behind them.
// Sizes of loaded banks do not change, so their starts stay put and their compiled sample
// addresses remain valid.
void AweBanksPartition(bool extra_slot, uint32_t extra) {
  uint32_t sizes[65];
  uint16_t n = awe_banks.count;
  std::copy(awe_banks.size, awe_banks.size + n, sizes);
  if (extra_slot) sizes[n++] = extra;
  awe_bank_request_t p;
  p.slot_count = n;
  p.slot_sizes = sizes;
  AweBankSizesDefine(p);
}

namespace {

bool read_exactly(std::FILE* f, uint8_t* into, uint32_t n) { return std::fread(into, 1, n, f) == n; }

}  // namespace

// Loads a bank file into the next slot. The result is banks.loaded, which also stays 1 from an
// earlier bank, so a failure of this file shows in the list text. With no slot or memory left it
// returns 0 at once and leaves that text alone.
int32_t SoundFontBankLoad(const char* path, awe_bank_request_t& r) {
  awe_bank_list_t& banks = awe_banks;
  AweDramBytes(r);
  const uint32_t used = awe_memory_used();
  const uint32_t free_bytes = r.dram_bytes > used ? r.dram_bytes - used : 0;
  if (banks.count >= 64 || free_bytes == 0) return 0;
  std::FILE* f = pc::dos::fopen(path, "rb");
  uint8_t* presets = nullptr;
  bool ok = false;
  if (f) {
    // Gives the new slot all free memory, so that the fit check in AweSoundFontLoad and the upload
    // have real bounds. The call at the end trims it to the recorded size or drops it.
    AweBanksPartition(true, free_bytes);
    std::vector<uint8_t> block(kAweHeadBytes);
    r.head = block.data();
    r.slot = banks.count;
    ok = read_exactly(f, block.data(), kAweHeadBytes) && AweSoundFontLoad(r) == 0;
    // The file's true length bounds the preset data its header claims.
    long file_bytes = -1;
    if (ok && std::fseek(f, 0, SEEK_END) == 0) file_bytes = std::ftell(f);
    // Added in 64 bits so the sum cannot wrap. This comes before the allocation, whose size is
    // taken from the file's header.
    ok = ok && file_bytes >= 0 && uint64_t(r.preset_offset) + r.preset_size <= uint64_t(file_bytes);
    ok = ok && std::fseek(f, long(r.sample_offset), SEEK_SET) == 0;
    for (uint16_t b = 0; ok && b < r.blocks; ++b) {
      // The last block needs only the bytes of the words left.
      const uint32_t need = std::min<uint32_t>(kAweHeadBytes, (r.words - r.uploaded) * 2);
      const size_t got = std::fread(block.data(), 1, kAweHeadBytes, f);
      ok = got >= need;
      if (ok) AweBankSamplesUpload(r);
    }
    if (ok) {
      presets = static_cast<uint8_t*>(SoundAlloc(r.preset_size));
      ok = presets && dpmi_lock_region(reinterpret_cast<uintptr_t>(presets), r.preset_size);
      // After this step a non-null presets means allocated and locked, which the failure path
      // below relies on when it unlocks and frees.
      if (!ok && presets) {
        SoundFree(presets);
        presets = nullptr;
      }
    }
    r.presets = presets;
    ok = ok && std::fseek(f, long(r.preset_offset), SEEK_SET) == 0 && read_exactly(f, presets, r.preset_size) &&
         AweBankCompile(r) == 0;
    // The block that head points to ends with this scope.
    r.head = nullptr;
    if (ok) {
      AweChannelsInit();
      banks.buffer[banks.count] = presets;
      banks.buffer_size[banks.count] = r.preset_size;
      // Whole blocks of 8192 bytes plus 160 bytes, or 80 words, which covers the 50 leading words
      // even when the last block is full. 5000 words record 16544 bytes.
      banks.size[banks.count] = uint32_t(r.blocks) * 8192 + 160;
      banks.loaded = 1;
      ++banks.count;
    }
  }
  if (!ok) {
    if (presets) {
      awe_state.slots[r.slot] = nullptr;
      dpmi_unlock_region(reinterpret_cast<uintptr_t>(presets), r.preset_size);
      SoundFree(presets);
    }
    r.presets = nullptr;
    std::snprintf(instruments.list_text, sizeof instruments.list_text, "Error loading '%s'", path);
  }
  if (f) std::fclose(f);
  AweBanksPartition(false, 0);
  return banks.loaded;
}

// Voices are silenced and slots cleared before the buffers go, so nothing still refers to freed
// memory. Slot 0 stays counted, which makes slot 1 the next one SoundFontBankLoad fills.
void AweBankListReset() {
  awe_bank_list_t& banks = awe_banks;
  if (banks.loaded) {
    AweBanksReleaseAll();
    banks.loaded = 0;
  }
  for (uint16_t i = 1; i < banks.count && i < 64; ++i) {
    if (!banks.buffer[i]) continue;
    awe_state.slots[i] = nullptr;
    dpmi_unlock_region(reinterpret_cast<uintptr_t>(banks.buffer[i]), banks.buffer_size[i]);
    SoundFree(banks.buffer[i]);
  }
  banks = awe_bank_list_t{};
  banks.count = 1;
  AweBanksPartition(false, 0);
  AweChannelsInit();
}

// ---------------------------------------------------------------- user waves

int32_t AweWaveCheck(awe_wave_request_t& w) {
  // Returns 0 when the wave can be uploaded, 1 for an unknown tag, 2 for more than one channel, 3
  // when the slot is too small and 4 for a bad slot.
  if (w.tag != 256 && w.tag != 257) return 1;
  if (w.channels > 1) return 2;
  if (w.slot >= 64) return 4;
  // Its 50 leading words, the samples and the ten silent words behind them.
  const uint64_t need = uint64_t(w.samples) + 60;
  if (need > awe_slot_start[w.slot + 1] - awe_slot_start[w.slot]) return 3;
  w.uploaded = 0;
  w.header_size = kAweWaveHeader;
  // Counts blocks of 8192 bytes, rounded up per 8192 samples: 10000 samples make 2 blocks at 8
  // bits and 4 at 16 bits.
  w.blocks = uint16_t((w.samples + 8191) / 8192 * (w.bits == 16 ? 2 : 1));
  return 0;
}

namespace {

const uint8_t* wave_bytes(const awe_wave_request_t& w, uint32_t sample) {
  return static_cast<const uint8_t*>(w.data) + size_t(sample) * (w.bits == 16 ? 2 : 1);
}

}  // namespace

int32_t AweWaveUpload(awe_wave_request_t& w) {
  if (w.uploaded >= w.samples && w.samples) return 1;
  if (w.slot >= 64) return 1;
  // The old preset is detached before its samples are overwritten.
  awe_state.slots[w.slot] = nullptr;
  const uint32_t start = awe_slot_start[w.slot];
  AweDramWrite(w.samples, 0, start, w.bits, w.data);
  // Flushes the filter and adds ten silent words, ending at word samples + 60, exactly the room
  // AweWaveCheck asked for.
  AweDramWrite(10, w.samples, start, 0, nullptr);
  w.uploaded = w.samples;
  return 0;
}

// Sends one block of up to 8192 bytes per call; 0 means call again, 1 means finished or refused.
// The silent tail follows the last block in the same call.
int32_t AweWaveUploadChunk(awe_wave_request_t& w) {
  if (w.slot >= 64 || (w.uploaded >= w.samples && w.samples)) return 1;
  const uint32_t start = awe_slot_start[w.slot];
  if (w.uploaded == 0) awe_state.slots[w.slot] = nullptr;
  const uint32_t n = std::min<uint32_t>(w.bits == 16 ? 4096 : 8192, w.samples - w.uploaded);
  AweDramWrite(n, w.uploaded, start, w.bits, wave_bytes(w, w.uploaded));
  w.uploaded += n;
  if (w.uploaded < w.samples) return 0;
  AweDramWrite(10, w.samples, start, 0, nullptr);
  return 1;
}

// Writes a one-preset bank directly in compiled form: 60 bytes of lists and the 28-byte table,
// which w.presets must hold for as long as the slot is in use. It returns 0 in every case; with an
// unlisted rate, no buffer or a bad slot the slot is left as it was.
int32_t AweWavePreset(awe_wave_request_t& w) {
  int32_t correction;
  switch (w.rate) {
    // Cents: 6000 at 44100 Hz plus 1200 per halving of the rate. 22050 gives 7200, and 8000 gives
    // 6000 + 1200 * log2(44100 / 8000), about 8955.
    case 8000: correction = 8955; break;
    case 11025: correction = 8400; break;
    case 22050: correction = 7200; break;
    case 44100: correction = 6000; break;
    default: return 0;
  }
  if (!w.presets || w.slot >= 64) return 0;
  uint8_t* b = w.presets;
  uint32_t at[AWE_LISTS];
  uint32_t o = 0;
  // One preset and its closing entry.
  at[AWE_PRESETS] = o;
  b[o] = 0;
  b[o + 1] = uint8_t(w.slot);
  put16(b + o + 2, 0);
  b[o + 4] = 0;
  b[o + 5] = 255;
  put16(b + o + 6, 1);
  o += 8;
  at[AWE_PRESET_ZONES] = o;
  put16(b + o, 0);
  put16(b + o + 2, 1);
  o += 4;
  at[AWE_INSTRUMENT_ZONES] = o;
  put16(b + o, 0);
  // Must equal the number of instrument generators written below, because it closes the only zone.
  put16(b + o + 2, 7);
  o += 4;
  auto gen = [&](uint8_t g, int32_t v) {
    b[o] = g;
    put16(b + o + 1, uint16_t(v));
    o += 3;
  };
  at[AWE_PRESET_GENS] = o;
  gen(41, 0);
  at[AWE_INSTRUMENT_GENS] = o;
  gen(48, w.tag == 257 ? AweGeneratorConvert(48, w.attenuation, 1) : 127);
  gen(37, 127);
  gen(38, 127);
  gen(36, 0x7FFF);
  gen(55, correction);
  gen(54, w.loop);
  gen(53, 0);
  at[AWE_INSTRUMENTS] = o;
  put16(b + o, 0);
  put16(b + o + 2, 1);
  o += 4;
  at[AWE_SAMPLES] = o;
  const uint32_t start = awe_slot_start[w.slot] + 50;
  // Address of the last sample, inclusive: 1000 samples run from word 50 to word 1049 of the slot.
  // Without loop points the loop ends three words earlier; given points count from the first
  // sample.
  const uint32_t end = awe_slot_start[w.slot] + 49 + w.samples;
  uint32_t loop_start = start, loop_end = end - 3;
  if (w.tag == 257 && w.loop && w.loop_points) {
    loop_start = start + w.loop_points[0];
    loop_end = start + w.loop_points[1];
  }
  put32(b + o, start);
  put32(b + o + 4, end);
  put32(b + o + 8, loop_start);
  put32(b + o + 12, loop_end);
  o += 16;
  for (int i = 0; i < AWE_LISTS; ++i) put32(b + o + 4 * i, o - at[i]);
  awe_state.slots[w.slot] = b + o;
  return 0;
}

int32_t AweSampleVoiceStop(int32_t note, int32_t bank, int32_t program, int32_t channel) {
  // The same key a sounding voice carries: channel 9, note 60 is 0x093C. It cannot exceed 0x0FFF,
  // so free and transfer voices never match. The loop runs on after a hit, since one note may hold
  // several voices.
  const uint16_t state = uint16_t((channel & 15) << 8 | (note & 0xFF));
  for (int v = 0; v < kAweVoices; ++v) {
    const awe_voice_t& voice = awe_state.voices[v];
    if (voice.state == state && voice.bank == uint8_t(bank) && voice.program == uint8_t(program)) AweVoiceRelease(v);
  }
  return 0;
}

// ---------------------------------------------------------------- the sound ROM's bank

namespace {

constexpr int kRomPrograms = 128;
constexpr int kRomDrumKeys = 24, kRomFirstDrum = 35;
constexpr int kRomSamples = kRomPrograms + kRomDrumKeys;   // 152
constexpr uint32_t kRomSampleWords = 0x2000;

// Builds the ROM's bank in the layout AweBankCompile produces. The size constants must match the
// constructor's loops, closing entries included, or the writes would miss the end of b.
struct RomBank {
  // presets, preset zones, instrument zones, preset gens, instrument gens, instruments, samples, table
  static constexpr uint32_t kPresets = (kRomPrograms + 2) * 4;
  static constexpr uint32_t kPresetZones = (kRomPrograms + 2) * 2;
  static constexpr uint32_t kInstZones = (kRomSamples + 1) * 2;
  static constexpr uint32_t kPresetGens = (kRomPrograms + 1) * 3;
  static constexpr uint32_t kInstGens = kRomSamples * 2 * 3;
  static constexpr uint32_t kInstruments = (kRomPrograms + 2) * 2;
  static constexpr uint32_t kSamples = (kRomSamples + 1) * 16;
  static constexpr uint32_t kBytes =
      kPresets + kPresetZones + kInstZones + kPresetGens + kInstGens + kInstruments + kSamples + AWE_LISTS * 4;
  uint8_t b[kBytes] = {};
  uint32_t table = 0;

  RomBank() {
    uint32_t at[AWE_LISTS], o = 0;
    at[AWE_PRESETS] = o;
    for (int p = 0; p <= kRomPrograms + 1; ++p, o += 4) {
      b[o] = uint8_t(p < kRomPrograms ? p : 0);
      // Presets 0 to 127 are bank 0, preset 128 is the drum kit in bank 128, and 129 closes the
      // list with 255.
      b[o + 1] = uint8_t(p < kRomPrograms ? 0 : p == kRomPrograms ? 128 : 255);
      put16(b + o + 2, uint16_t(p));
    }
    at[AWE_PRESET_ZONES] = o;
    for (int z = 0; z <= kRomPrograms + 1; ++z, o += 2) put16(b + o, uint16_t(z));
    at[AWE_INSTRUMENT_ZONES] = o;
    // Every instrument zone has two generators, so zone z starts at 2 * z and the closing entry is
    // 304.
    for (int z = 0; z <= kRomSamples; ++z, o += 2) put16(b + o, uint16_t(2 * z));
    auto gen = [&](uint8_t g, uint16_t v) {
      b[o] = g;
      put16(b + o + 1, v);
      o += 3;
    };
    at[AWE_PRESET_GENS] = o;
    for (int p = 0; p <= kRomPrograms; ++p) gen(41, uint16_t(p));
    at[AWE_INSTRUMENT_GENS] = o;
    for (int s = 0; s < kRomSamples; ++s) {
      if (s < kRomPrograms) gen(54, 1);
      else gen(43, uint16_t((kRomFirstDrum + s - kRomPrograms) * 0x101));
      gen(53, uint16_t(s));
    }
    at[AWE_INSTRUMENTS] = o;
    for (int i = 0; i <= kRomPrograms; ++i, o += 2) put16(b + o, uint16_t(i));
    // Instrument 128 starts at zone 128 and this closing entry is 152, which gives it all 24 drum
    // zones; the others own one zone each.
    put16(b + o, uint16_t(kRomSamples));
    o += 2;
    at[AWE_SAMPLES] = o;
    for (int s = 0; s < kRomSamples; ++s, o += 16) {
      // Sample 0 runs from 0x1000 to 0x2FC0 and the last one ends at 0x130FC0, below the start of
      // sample memory.
      const uint32_t start = 0x1000 + uint32_t(s) * kRomSampleWords, end = start + kRomSampleWords - 0x40;
      put32(b + o, start);
      put32(b + o + 4, end);
      put32(b + o + 8, start + 0x100);
      put32(b + o + 12, end - 0x20);
    }
    o += 16;   // the closing zero entry
    for (int i = 0; i < AWE_LISTS; ++i) put32(b + o + 4 * i, o - at[i]);
    table = o;
  }
};

}  // namespace

const uint8_t* AweRomBank() {
  // Built on the first call and kept until the program ends, so the returned table pointer can be
  // stored in a slot without an owner.
  static const RomBank bank;
  return bank.b + bank.table;
}
