// UltraSound start-up and patches: the ultra_mid options, the ultra_snd settings, GusInit, the
// patch list ULTRAMID.INI in two passes, the patch table, patch files read and their waves
// uploaded into card memory, and the unloading of patches no song uses.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/qzdpmi.h"
#include "platform/pc.h"
#include "sound/gus.h"
#include "sound/sbdsp.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound/sndmem.h"

// Brings up the UltraSound card from option and settings strings and fills its memory with
// instrument waves. GusStart parses the options into gus_state, then GusInit opens the card, picks
// a memory class and reads the list that builds this table and program_map, which leads from
// program number to table slot. GusPatchLoad finds a patch file and sends it through one shared
// walk, whose sink either uploads or merely checks. In a slot's flags, bit 0 means loaded and bit
// 2 means not claimed by the current song; song loading marks, reloads and evicts through these
// two bits.
gus_patches_t gus_patches;

namespace {

// Shared by every GusPatchLoad call: the header read while searching for the file is the one the
// upload then walks, so loads must not overlap.
uint8_t shared_header[kGusPatchHeader];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int digit_of(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 ends the digit loop in read_number and makes line_usable reject the line.
  return -1;
}

// A number digit by digit; one comma right after it is skipped, then blanks and tabs.
uint32_t read_number(const char*& s, int base) {
  // With no digit at the cursor the result stays 0, so callers see a missing number as zero. There
  // is no overflow check; larger values wrap at 32 bits.
  uint32_t v = 0;
  for (int d; (d = digit_of(*s, base)) >= 0 && d < base; ++s) v = v * uint32_t(base) + uint32_t(d);
  // Skipping just one comma keeps empty fields in step: "1,,3" read three times gives 1, 0, 3.
  if (*s == ',') ++s;
  while (is_blank(*s)) ++s;
  return v;
}

// Field k of a list line (fields separated by commas, counted from 0), as a decimal number.
uint32_t field_number(const char* line, int k) {
  const char* s = line;
  // The step after the k-th comma leaves s on the field's first character. In "5, 4, 5" field 1
  // starts at " 4" and reads as 4; a field past the end of the line reads as 0.
  for (int i = 0; i < k && *s; ++s)
    if (*s == ',') ++i;
  while (is_blank(*s)) ++s;
  return read_number(s, 10);
}

bool line_usable(const char* line) {
  // Comment lines start with # in the first column; other lines count only if their first
  // non-blank character is a decimal digit.
  if (line[0] == '#') return false;
  const char* s = line;
  while (is_blank(*s)) ++s;
  return digit_of(*s, 10) >= 0;
}

// The option's word after its letter: blanks skipped, up to a blank, tab or the option's end.
void option_word(const char* s, const char* end, char* out, size_t cap) {
  while (s < end && is_blank(*s)) ++s;
  const char* w = s;
  while (s < end && !is_blank(*s)) ++s;
  const size_t n = size_t(s - w);
  // An empty or too long word leaves out as it was, so the earlier directory or list name stays in
  // force.
  if (n >= 1 && n < cap) {
    std::memcpy(out, w, n);
    out[n] = '\0';
  }
}

std::FILE* open_read(const std::string& dos_path) { return pc::dos::fopen(dos_path, "rb"); }

// ---------------------------------------------------------------- the patch file walk

// Where a walked wave's data goes: allocation and upload, or nothing for a check.
struct WaveSink {
  virtual ~WaveSink() = default;
  virtual int32_t place(GusWave& w, uint32_t card_size) = 0;   // 0 or an error code
  virtual int32_t send(GusWave& w, uint8_t* data, uint32_t bytes, uint8_t control, uint32_t offset) = 0;
};

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads 129 bytes, tests signature and version, then reads 63 more, so header must hold 192 bytes.
// The version test compares text: "100" is refused, "110" and anything sorting after it passes.
int32_t header_check(std::FILE* f, uint8_t* header) {
  if (std::fread(header, 1, 129, f) != 129) return GUS_PATCH_CORRUPT;
  if (std::memcmp(header, "GF1PATCH", 8) != 0) return GUS_PATCH_CORRUPT;
  if (std::strncmp(reinterpret_cast<const char*>(header + 8), "110", 3) < 0) return GUS_PATCH_VERSION;
  if (std::fread(header + 129, 1, 63, f) != 63) return GUS_PATCH_CORRUPT;
  return GUS_OK;
}

// The layers and waves of an opened patch file from offset 192. Each layer's waves follow the
// previous layer's in the array; a duplicate layer shares the previous layer's waves.
int32_t walk(std::FILE* f, const uint8_t* header, GusWave* waves, int32_t capacity, int32_t to_8bit, GusPatch* patch,
             uint8_t* buffer, uint32_t buffer_size, WaveSink& sink) {
  const int layers = std::min<int>(header[151], kGusMaxLayers);
  // patch is null for a check, which needs no layer table. Otherwise all slots are cleared first,
  // so that layers the file lacks do not keep pointers from an earlier load.
  if (patch) {
    for (int l = 0; l < kGusMaxLayers; ++l) {
      patch->layer_wave[l] = nullptr;
      patch->layer_waves[l] = 0;
    }
    patch->layers = int16_t(layers);
  }
  if (std::fseek(f, kGusPatchHeader, SEEK_SET) != 0) return GUS_PATCH_CORRUPT;
  int32_t placed = 0;
  for (int l = 0; l < layers; ++l) {
    uint8_t lh[kGusLayerHeader];
    if (std::fread(lh, 1, sizeof lh, f) != sizeof lh) return GUS_PATCH_CORRUPT;
    // A duplicate layer has only its header in the file, so the next layer header follows at once.
    // The first layer has nothing to share and is always read in full.
    if (lh[0] && l > 0) {
      if (patch) {
        patch->layer_wave[l] = patch->layer_wave[l - 1];
        patch->layer_waves[l] = patch->layer_waves[l - 1];
      }
      continue;
    }
    const int count = lh[6];
    // capacity is the size of the caller's array, taken from the wave count in the file header;
    // layers that add up to more would write past it.
    if (placed + count > capacity) return GUS_PATCH_CORRUPT;
    if (patch) {
      patch->layer_wave[l] = count ? waves + placed : nullptr;
      patch->layer_waves[l] = int16_t(count);
    }
    for (int k = 0; k < count; ++k) {
      uint8_t wh[kGusWaveHeader];
      if (std::fread(wh, 1, sizeof wh, f) != sizeof wh) return GUS_PATCH_CORRUPT;
      GusWave& w = waves[placed++];
      GusWaveFromHeader(wh, w);
      if (!w.sample_rate) return GUS_PATCH_CORRUPT;
      // Bit 0 of modes marks 16-bit samples. Only those are converted, and they need half the card
      // memory.
      const bool convert = to_8bit && (w.modes & 1);
      const uint32_t card_size = convert ? w.data_size / 2 : w.data_size;
      if (int32_t e = sink.place(w, card_size)) return e;
      // left counts file bytes and sent counts card bytes, which differ when converting. A
      // 70000-byte 16-bit wave with a 32768-byte buffer is read as 32768, 32768 and 4464 bytes,
      // and goes to card offsets 0, 16384 and 32768.
      uint32_t left = w.data_size, sent = 0;
      while (left) {
        const uint32_t chunk = std::min(left, buffer_size);
        if (std::fread(buffer, 1, chunk, f) != chunk) return GUS_PATCH_CORRUPT;
        uint32_t bytes = chunk;
        if (convert) {
          // Keeps the high byte of each little-endian sample: 34 12 78 56 becomes 12 56. Working
          // in place is possible because the read index is always ahead of the write index.
          // buffer_size must be even, or a sample would be split between two chunks.
          for (uint32_t i = 0; 2 * i + 1 < chunk; ++i) buffer[i] = buffer[2 * i + 1];
          bytes = chunk / 2;
        }
        // Bit 6 is set only for samples that stay 16-bit on the card; bit 7 follows bit 1 of
        // modes.
        const uint8_t control = uint8_t((!convert && (w.modes & 1) ? 0x40 : 0) | ((w.modes & 2) ? 0x80 : 0));
        if (int32_t e = sink.send(w, buffer, bytes, control, sent)) return e;
        sent += bytes;
        left -= chunk;
      }
      // The record must describe what is now on the card, so offsets, size and the 16-bit flag
      // change before GusWaveRegisters reads them. They cannot change earlier, since the loop
      // above still needs the file's size and modes.
      if (convert) {
        w.loop_start /= 2;
        w.loop_end /= 2;
        w.data_size /= 2;
        w.modes = uint8_t(w.modes & ~1);
      }
      GusWaveRegisters(w);
    }
  }
  return GUS_OK;
}

struct CardSink : WaveSink {
  int32_t place(GusWave& w, uint32_t card_size) override {
    w.dram = GusDramAlloc(card_size);
    // Card address 0 stands for "nothing allocated", here and in GusPatchFree.
    return w.dram ? GUS_OK : GUS_NO_CARD_MEMORY;
  }
  int32_t send(GusWave& w, uint8_t* data, uint32_t bytes, uint8_t control, uint32_t offset) override {
    // Waits before the upload so that an earlier transfer is finished, and again after it because
    // walk refills the same buffer with the next chunk.
    GusDmaWait();
    if (int32_t e = GusDmaUpload(data, bytes, w.dram + offset, control, 1)) return e;
    return GusDmaWait();
  }
};

struct CheckSink : WaveSink {
  // The walk checks the file only: whether a wave fits a card's memory is the card's matter.
  int32_t place(GusWave& w, uint32_t) override {
    // A fixed address gives the register calculation something to work on without a card.
    w.dram = 32;
    return GUS_OK;
  }
  int32_t send(GusWave&, uint8_t*, uint32_t, uint8_t, uint32_t) override { return GUS_OK; }
};

void patch_waves_release(GusPatch& p) {
  if (!p.waves) return;
  // The length has to match the lock made in GusPatchLoad, including the minimum of one record, so
  // wave_count must still be intact here. Card memory is not touched; GusPatchFree returns that
  // first.
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(p.waves), uint32_t(std::max<int>(p.wave_count, 1)) * sizeof(GusWave));
  SoundFree(p.waves);
  p.waves = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- wave records

void GusWaveFromHeader(const uint8_t* h, GusWave& w) {
  // Resets the whole record, dram included, so a wave has no card memory until the sink places it.
  w = GusWave{};
  w.fractions = h[7];
  w.data_size = get32(h + 8);
  w.loop_start = get32(h + 12);
  w.loop_end = get32(h + 16);
  w.sample_rate = get16(h + 20);
  w.low_frequency = get32(h + 22);
  w.high_frequency = get32(h + 26);
  w.root_frequency = get32(h + 30);
  w.balance = uint8_t(h[36] & 15);
  for (int i = 0; i < 6; ++i) {
    w.envelope_rate[i] = h[37 + i];
    w.envelope_level[i] = h[43 + i];
  }
  w.tremolo_sweep = h[49];
  w.tremolo_rate = h[50];
  w.tremolo_depth = h[51];
  w.vibrato_sweep = h[52];
  w.vibrato_rate = h[53];
  w.vibrato_depth = h[54];
  w.modes = h[55];
  w.scale_frequency = get16(h + 56);
  w.scale_factor = get16(h + 58);
}

void GusWaveRegisters(GusWave& w) {
  const bool sixteen = w.modes & 1;
  // 16-bit voices address card memory differently, so every address goes through the same
  // translation after the byte offset is added.
  auto tr = [&](uint32_t a) { return sixteen ? GusDma16Address(a) : a; };
  const uint32_t start = tr(w.dram);
  const uint32_t loop_start = tr(w.dram + w.loop_start);
  const uint32_t loop_end = tr(w.dram + w.loop_end);
  // A wave shorter than one sample counts as one sample, which keeps the end address from falling
  // below the start. The end is the last sample itself: offset 99 for 100 bytes of 8-bit data, 98
  // for 16-bit.
  const uint32_t size = std::max<uint32_t>(w.data_size, sixteen ? 2 : 1);
  const uint32_t end = tr(w.dram + size - (sixteen ? 2 : 1));
  w.start_high = gus_addr_high(start);
  w.start_low = gus_addr_low(start);
  w.loop_start_high = gus_addr_high(loop_start);
  // The low four bits of fractions belong to the loop start and the high four to the loop end,
  // each placed at bits 5 to 8. For 0x53 the start gets 0x60 and the end 0xA0.
  w.loop_start_low = uint16_t(gus_addr_low(loop_start) | (w.fractions & 0x0F) << 5);
  w.loop_end_high = gus_addr_high(loop_end);
  w.loop_end_low = uint16_t(gus_addr_low(loop_end) | (w.fractions >> 4) << 5);
  w.end_high = gus_addr_high(end);
  w.end_low = gus_addr_low(end);
  const uint32_t rate = std::max<uint32_t>(w.sample_rate, 1);
  // Voice rate over sample rate in 512ths, rounded to nearest: equal rates give 512, a wave at
  // half the voice rate gives 1024. The value is held to at least 1.
  w.frequency_base = uint16_t(std::max<uint32_t>(1, (GusVoiceRate() * 512 + rate / 2) / rate));
}

// ---------------------------------------------------------------- options and start-up

void GusOptionsParse(const char* options) {
  GusState& g = gus_state;
  // Defaults are set on every call, even for a null string. patch_dir and list_name are left alone
  // and change only through their options.
  g.to_8bit = 1;
  g.synth_volume_option = 127;
  g.load_on_demand = 1;
  g.line_in = 0;
  if (!options) return;
  for (const char* s = options; *s;) {
    if (*s != '-' && *s != '/') {
      ++s;
      continue;
    }
    const char* opt = ++s;
    // An option runs to the next - or /, so a directory or list name holding either character is
    // cut there.
    const char* end = opt;
    while (*end && *end != '-' && *end != '/') ++end;
    switch (*opt) {
      case '1':
        if (opt[1] == '6') g.to_8bit = 0;
        break;
      case 'M':
      case 'm': {
        const char* n = opt + 1;
        while (is_blank(*n)) ++n;
        // No digits give volume 0, and only the low eight bits are kept: 300 becomes 44.
        g.synth_volume_option = uint8_t(read_number(n, 10));
        break;
      }
      case 'C':
      case 'c': g.load_on_demand = 0; break;
      case 'D':
      // The directory is later joined to file names without a separator, so it has to end in a
      // backslash.
      case 'd': option_word(opt + 1, end, g.patch_dir, sizeof g.patch_dir); break;
      case 'N':
      case 'n': option_word(opt + 1, end, g.list_name, sizeof g.list_name); break;
      case 'L':
      case 'l': g.line_in = 1; break;
      default: break;
    }
    s = end;
  }
}

int32_t GusSettingsParse(const char* text, GusSettings& out) {
  const char* s = text ? text : "";
  while (is_blank(*s)) ++s;
  // Only the port is hexadecimal. "220,1,1,11,7" gives port 0x220, DMA channels 1 and 1, and
  // interrupts 11 and 7.
  const uint32_t base = read_number(s, 16);
  const uint32_t play = read_number(s, 10);
  const uint32_t rec = read_number(s, 10);
  const uint32_t gf1 = read_number(s, 10);
  const uint32_t midi = read_number(s, 10);
  // A missing field reads as 0 and fails here too; out is not touched in that case.
  if (!base || !play || !rec || !gf1 || !midi) return -1;
  out.voices = 28;
  out.base = int16_t(base & 0xFFFF);
  out.playback_dma = uint8_t(std::min<uint32_t>(play, 255));
  out.record_dma = uint8_t(std::min<uint32_t>(rec, 255));
  out.gf1_irq = uint8_t(std::min<uint32_t>(gf1, 255));
  out.midi_irq = uint8_t(std::min<uint32_t>(midi, 255));
  return 0;
}

int32_t GusInit(const char* settings, const char* directory) {
  GusState& g = gus_state;
  GusSettings s;
  if (GusSettingsParse(settings, s)) return -1;
  s.voices = 28;
  if (int32_t e = GusOpen(s)) {
    GusClose();
    return e;
  }
  GusSynthVolumeSet(g.synth_volume_option);
  const uint32_t total = GusDramFreeTotal();
  // Measured before any patch is loaded. The class chooses which of the four alternative columns
  // of the list applies: a total of 0x80000 gives class 1, which is field 2.
  const int32_t memory_class = total <= 0x40000 ? 0 : total <= 0x80000 ? 1 : total <= 0xC0000 ? 2 : 3;
  if (int32_t e = GusPatchNamesRead(g.list_name, memory_class, directory)) return e;
  for (int c = 0; c < 16; ++c) GusMidiChannelDefaults(c);
  g.waves_loaded = 0;
  // Without load on demand everything is loaded now. Results are ignored, so one missing patch
  // does not stop the start-up.
  if (!g.load_on_demand)
    for (int i = 0; i < gus_patches.count; ++i)
      if (!(gus_patches.table[i].flags & 1)) GusPatchLoad(i);
  g.track_divisor = 3;
  return 0;
}

int32_t GusStart() {
  GusState& g = gus_state;
  // A repeated call reports success without touching the card. After a failure started stays
  // clear, so a later call tries again.
  if (g.started) return 1;
  GusOptionsParse(sound_config.ultra_mid);
  if (GusInit(sound_config.ultra_snd, sound_config.ultra_dir)) {
    GusClose();
    return 0;
  }
  if (g.line_in) GusMixLineIn();
  g.started = 1;
  return 1;
}

// ---------------------------------------------------------------- the patch list

int32_t GusPatchNamesRead(const char* list_name, int32_t memory_class, const char* directory) {
  GusState& g = gus_state;
  gus_patches_t& t = gus_patches;
  std::memset(t.program_map, 0xFF, sizeof t.program_map);
  std::snprintf(g.midi_path, sizeof g.midi_path, "%s\\midi\\", directory ? directory : "");
  // Tries the name as given, then in the option's directory, then in the midi directory.
  std::FILE* f = open_read(list_name);
  if (!f && g.patch_dir[0]) f = open_read(std::string(g.patch_dir) + list_name);
  if (!f) f = open_read(std::string(g.midi_path) + list_name);
  if (!f) return -1;

  // 0xFF means no slot, so kGusMaxPatches must not exceed 255.
  uint8_t index_of[256];
  std::memset(index_of, 0xFF, sizeof index_of);
  int32_t count = 0;
  char line[81];
  while (std::fgets(line, sizeof line, f)) {
    if (!line_usable(line)) continue;
    const uint32_t p = field_number(line, 0) & 0xFF;
    const uint32_t alt = field_number(line, 1 + memory_class);
    // On demand, each listed program gets a slot. Otherwise only a program that is its own
    // alternative does: with class 0, "5, 4, ..." gives 5 no slot and lets it play program 4. A
    // repeated program keeps its first slot.
    if ((g.load_on_demand || p == alt) && index_of[p] == 0xFF && count < kGusMaxPatches)
      index_of[p] = uint8_t(count++);
  }
  if (!count) {
    std::fclose(f);
    return -1;
  }
  // The old table goes only after the new list has yielded at least one entry.
  GusPatchesRelease();
  t.table = static_cast<GusPatch*>(SoundAlloc(uint32_t(count) * sizeof(GusPatch)));
  if (!t.table) {
    std::fclose(f);
    return -2;
  }
  t.count = count;
  dpmi_lock_region(reinterpret_cast<uintptr_t>(t.table), uint32_t(count) * sizeof(GusPatch));
  for (int i = 0; i < count; ++i) t.table[i] = GusPatch{};

  // A second pass is needed because a line may refer to an alternative listed further down, whose
  // slot is known only now.
  std::rewind(f);
  while (std::fgets(line, sizeof line, f)) {
    if (!line_usable(line)) continue;
    const uint32_t p = field_number(line, 0) & 0xFF;
    const uint32_t alt = field_number(line, 1 + memory_class);
    const char* s = line;
    // Passes five commas, the program and its four alternatives, to reach the file name.
    for (int i = 0; i < 5 && *s; ++s)
      if (*s == ',') ++i;
    while (*s == ',' || is_blank(*s)) ++s;
    t.program_map[p] = g.load_on_demand ? index_of[p] : alt < 256 ? index_of[alt] : 0xFF;
    if ((g.load_on_demand || p == alt) && index_of[p] != 0xFF) {
      char name[81];
      std::snprintf(name, sizeof name, "%s", s);
      name[std::strcspn(name, "\r\n")] = '\0';
      // Copies at most eight characters and no terminator; the zero after them comes from the
      // cleared record.
      std::memcpy(t.table[index_of[p]].name, name, std::min<size_t>(std::strlen(name), 8));
    }
  }
  std::fclose(f);
  return 0;
}

// ---------------------------------------------------------------- patch files

int32_t GusPatchHeaderRead(const char* path, uint8_t* header) {
  std::FILE* f = open_read(path);
  if (!f) return GUS_PATCH_OPEN;
  const int32_t e = header_check(f, header);
  std::fclose(f);
  return e;
}

int32_t GusPatchUpload(const char* path, const uint8_t* header, uint8_t* buffer, uint32_t buffer_size, uint32_t,
                       GusWave* waves, int32_t capacity, int32_t to_8bit, GusPatch* patch) {
  GusCriticalEnter();
  // Clearing dram first means that after a failed walk GusPatchFree returns just the blocks this
  // attempt obtained.
  for (int32_t i = 0; i < capacity; ++i) waves[i].dram = 0;
  std::FILE* f = open_read(path);
  int32_t e = f ? GUS_OK : GUS_PATCH_OPEN;
  if (f) {
    // Set before the walk because GusPatchFree finds the waves through the patch. The array itself
    // stays with the caller, who may try again with it.
    patch->waves = waves;
    patch->wave_count = int16_t(capacity);
    CardSink sink;
    e = walk(f, header, waves, capacity, to_8bit, patch, buffer, buffer_size, sink);
    std::fclose(f);
    if (e) GusPatchFree(*patch);
  }
  GusCriticalLeave();
  return e;
}

// Takes a host path rather than a DOS one and needs no card. Conversion is switched on, so 16-bit
// waves go through that path as well.
int32_t GusPatchCheck(const char* host_path) {
  std::FILE* f = std::fopen(host_path, "rb");
  if (!f) return GUS_PATCH_OPEN;
  uint8_t header[kGusPatchHeader];
  int32_t e = header_check(f, header);
  if (!e) {
    const int32_t capacity = get16(header + 85);
    GusWave* waves = new GusWave[size_t(std::max(capacity, 1))];
    static uint8_t buffer[32768];
    CheckSink sink;
    e = walk(f, header, waves, capacity, 1, nullptr, buffer, sizeof buffer, sink);
    delete[] waves;
  }
  std::fclose(f);
  return e;
}

// Returns 0 when loaded, 1 for a bad index or no usable file, 2 for a failed upload and 5 when
// memory runs out.
int32_t GusPatchLoad(int32_t index) {
  GusState& g = gus_state;
  gus_patches_t& t = gus_patches;
  if (!t.table || index < 0 || index >= t.count) return 1;
  GusPatch& p = t.table[index];
  if (p.flags & 1) {
    // Already on the card: dropping the unused mark is enough to keep it through the next
    // eviction.
    p.flags = uint8_t(p.flags & ~4);
    return 0;
  }
  const std::string file = std::string(p.name) + ".pat";
  std::string path;
  bool found = false;
  // A file whose header fails the check counts as not found, and the search goes on to the next
  // directory.
  if (g.patch_dir[0]) {
    path = std::string(g.patch_dir) + file;
    found = GusPatchHeaderRead(path.c_str(), shared_header) == 0;
  }
  if (!found) {
    path = ".\\" + file;
    found = GusPatchHeaderRead(path.c_str(), shared_header) == 0;
  }
  if (!found) {
    path = std::string(g.midi_path) + file;
    found = GusPatchHeaderRead(path.c_str(), shared_header) == 0;
  }
  if (!found) return 1;
  const int32_t capacity = get16(shared_header + 85);
  GusWave* waves = static_cast<GusWave*>(SoundAlloc(uint32_t(std::max(capacity, 1)) * sizeof(GusWave)));
  if (!waves) return 5;
  for (int32_t i = 0; i < capacity; ++i) waves[i] = GusWave{};
  uint16_t selector = 0;
  uint32_t linear = 0, size = 32768;
  // Looks for a conventional memory block that can also be locked, halving from 32768 down to 512
  // bytes. A smaller buffer just means more chunks. After a failure linear is 0, which the test
  // below relies on.
  for (; size >= 512; size /= 2) {
    linear = conv_block_alloc(size, selector);
    if (!linear) continue;
    if (dpmi_lock_region(reinterpret_cast<uintptr_t>(pc::low(linear, size)), size)) break;
    conv_block_free(selector);
    linear = 0;
  }
  if (!linear) {
    SoundFree(waves);
    return 5;
  }
  uint8_t* buffer = pc::low(linear, size);
  int32_t e = GusPatchUpload(path.c_str(), shared_header, buffer, size, linear, waves, capacity, g.to_8bit, &p);
  if (e == GUS_NO_CARD_MEMORY) {
    // Evicts patches the song has not claimed, then tries once more. This slot is not marked
    // loaded yet, so its own array is not released.
    GusPatchesUnloadUnused();
    e = GusPatchUpload(path.c_str(), shared_header, buffer, size, linear, waves, capacity, g.to_8bit, &p);
  }
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(buffer), size);
  conv_block_free(selector);
  if (e) {
    // The patch still points at the array about to be freed; leaving the pointer would make a
    // later release free it twice.
    p.waves = nullptr;
    p.wave_count = 0;
    p.layers = 0;
    SoundFree(waves);
    return 2;
  }
  dpmi_lock_region(reinterpret_cast<uintptr_t>(waves), uint32_t(std::max(capacity, 1)) * sizeof(GusWave));
  g.waves_loaded += uint32_t(capacity);
  p.waves = waves;
  p.wave_count = int16_t(capacity);
  p.flags = uint8_t((p.flags & ~4) | 1);
  return 0;
}

int32_t GusProgramPatchLoad(int32_t program) {
  if (program < 0 || program > 255) return 1;
  // An unlisted program maps to 0xFF, which GusPatchLoad refuses as an index past the table.
  return GusPatchLoad(gus_patches.program_map[program]);
}

void GusPatchFree(GusPatch& patch) {
  GusCriticalEnter();
  // The MIDI side is told before the card memory goes. GusPatchUpload calls this inside its own
  // critical section, so those sections must nest.
  GusMidiPatchCleared(&patch);
  for (int i = 0; patch.waves && i < patch.wave_count; ++i) {
    GusWave& w = patch.waves[i];
    if (w.dram) GusDramFree(w.dram);
    // Zeroing the address keeps a second call from freeing the block again.
    w.dram = 0;
  }
  patch.layers = 0;
  GusCriticalLeave();
}

void GusPatchesMarkUnused() {
  for (int i = 0; i < gus_patches.count; ++i) gus_patches.table[i].flags |= 4;
}

void GusPatchesUnloadUnused() {
  for (int i = 0; i < gus_patches.count; ++i) {
    GusPatch& p = gus_patches.table[i];
    // Needs both bits, loaded and unused.
    if ((p.flags & 5) != 5) continue;
    pc::InterruptsOff off;
    // Must come before patch_waves_release, since the card addresses are stored in the array that
    // call frees.
    GusPatchFree(p);
    p.layers = 0;
    p.flags = uint8_t(p.flags & ~5);
    patch_waves_release(p);
  }
}

void GusPatchesRelease() {
  gus_patches_t& t = gus_patches;
  if (!t.table) return;
  for (int i = 0; i < t.count; ++i) {
    GusMidiPatchCleared(&t.table[i]);
    // Wave arrays go before the table that holds their pointers.
    patch_waves_release(t.table[i]);
  }
  dpmi_unlock_region(reinterpret_cast<uintptr_t>(t.table), uint32_t(t.count) * sizeof(GusPatch));
  SoundFree(t.table);
  t.table = nullptr;
  t.count = 0;
}

void GusSongPatchesLoad() {
  if (!sound_devices.use_gravis || !smf_used_instruments || !gus_patches.table) return;
  const uint8_t ready = sound_devices.sound_ready;
  // Held at 0 while patches change, then put back to its earlier value.
  sound_devices.sound_ready = 0;
  // Everything starts as unused, and each program the song needs clears its mark as it is loaded.
  // The rest stay on the card until space runs out. A needed patch whose turn has not come may be
  // evicted too, and is then loaded again.
  GusPatchesMarkUnused();
  for (int i = 0; i < 256; ++i)
    if (smf_used_instruments[i]) GusProgramPatchLoad(i);
  sound_devices.sound_ready = ready;
}
