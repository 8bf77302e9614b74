// Instrument lists and the sample instruments of MIDI notes.
#include "sound/instlist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/qzdpmi.h"
#include "platform/pc.h"
#include "sound/awe32.h"
#include "sound/awebank.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/fmsynth.h"
#include "sound/pcmvoice.h"
#include "sound/sbdsp.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound/sndmem.h"
#include "sound/wavfile.h"

// The per-instrument arrays are parallel: index i means the same sample in each. The two maps hold
// i + 1 so that 0 can mean no sample. An entry with null data can still be live, when its sample
// was moved to the card and awe_sample holds its slot.
instrument_table_t instruments;
uint32_t awe_memory;
uint8_t sample_channel = 0xFF;

namespace {

constexpr int kListLine = 256;

// Keeps the trailing backslash so that a file name can be appended directly: "C:\GAME\LIST.TXT"
// gives "C:\GAME\". A null path or one without a backslash gives an empty string, which leaves the
// file name relative to the current directory.
std::string directory_of(const char* path) {
  if (!path) return {};
  const std::string p(path);
  const size_t slash = p.rfind('\\');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// The maps are cleared before the samples are freed, so no program or key still leads to a sample
// that is going away. Uploaded instruments have null data here and only lose their table entries.
void release_list() {
  instrument_table_t& t = instruments;
  std::memset(t.awe_sample, 0, sizeof t.awe_sample);
  std::memset(t.program_map, 0, sizeof t.program_map);
  std::memset(t.drum_map, 0, sizeof t.drum_map);
  for (uint32_t i = 0; i < t.count && i < uint32_t(kInstruments); ++i) {
    if (t.data[i]) {
      // The unlock needs the same length as the lock, so length is zeroed only after it.
      dpmi_unlock_region(reinterpret_cast<uintptr_t>(t.data[i]), t.length[i]);
      SoundFree(t.data[i]);
    }
    t.data[i] = nullptr;
    t.length[i] = 0;
  }
  t.count = 0;
  FmBanksFree();
  t.list_loaded = 0;
}

// What one line asked for. maps is set by a valid i or d option and used when the song plays one
// of those programs or keys; without maps the line can't load a sample.
struct LineOptions {
  bool maps = false, no_upload = false, only_used = false, always = false, second_dir = false, env_dir = false;
  bool soundfont = false, fm_bank = false, used = false;
  int32_t fm_slot = 0;
};

// A number right after an option letter: digits with a minus sign among them.
int32_t option_number(const char*& p, bool& any) {
  // The minus sign counts wherever it stands in the run, so "5-" is -5 as well. No digits give 0,
  // so a bare "i" means program 0. The cap at 100000 keeps the next multiplication by ten within
  // 32 bits.
  int32_t v = 0;
  bool negative = false;
  any = false;
  while (*p == '-' || (*p >= '0' && *p <= '9')) {
    if (*p == '-') negative = true;
    else {
      v = v * 10 + (*p - '0');
      any = true;
      if (v > 100000) v = 100000;
    }
    ++p;
  }
  return negative ? -v : v;
}

// Walks the option part letter by letter, in either case. Table values go straight into entry i,
// while flags go into o for InstrumentListRead to act on. For example "i24 o48 v96" maps program
// 24 to i + 1, with root key 48 and volume factor 96.
void parse_options(const char* p, uint32_t i, LineOptions& o) {
  instrument_table_t& t = instruments;
  // Without a used-instrument table every program counts as used. Drum keys follow the 128
  // programs in that table, so key 36 is entry 164.
  auto uses = [](int index) { return !smf_used_instruments || smf_used_instruments[index]; };
  while (*p) {
    const char letter = char(std::tolower(static_cast<unsigned char>(*p)));
    if (letter == ';') return;
    if (letter == 't') {
      std::snprintf(t.list_text, sizeof t.list_text, "%s", p + 1);
      return;
    }
    ++p;
    if (!std::isalpha(static_cast<unsigned char>(letter))) continue;
    bool any = false;
    // The number is taken before the letter is examined, so an unknown letter swallows its number
    // too and has no effect.
    const int32_t n = option_number(p, any);
    const bool in_range = n >= 0 && n <= 127;
    switch (letter) {
      case 'i':
        if (in_range) {
          // A later line naming the same program overwrites the entry, so the last one in the list
          // wins.
          t.program_map[n] = uint8_t(i + 1);
          o.maps = true;
          if (uses(n)) o.used = true;
        }
        break;
      case 'd':
        if (in_range) {
          t.drum_map[n] = uint8_t(i + 1);
          o.maps = true;
          if (uses(128 + n)) o.used = true;
        }
        break;
      case 'o': if (in_range) t.root[i] = uint8_t(n); break;
      case 'v': t.volume[i] = uint8_t(n); break;
      case 'p': if (in_range) t.pan[i] = uint8_t(n); break;
      case 'a': o.no_upload = true; break;
      case 's': o.only_used = true; break;
      case 'x': o.always = true; break;
      case 'l': o.second_dir = true; break;
      case 'e': o.env_dir = true; break;
      case 'b': o.soundfont = true; break;
      case 'f':
        o.fm_bank = true;
        o.fm_slot = n;
        break;
      default: break;
    }
  }
}

// Copies instrument i's sample into its own slot of the EMU8000's memory as a user wave: true when it
// went up (the WAV data is then given back), false when it stays with the software mixer.
bool upload_sample(uint32_t i, uint16_t rate) {
  instrument_table_t& t = instruments;
  awe_bank_list_t& banks = awe_banks;
  // The room is reckoned as 16-bit data, so 8-bit samples count double, plus 160 bytes: 10000
  // bytes of 8-bit sound need 20160.
  const uint32_t h = t.length[i] * (t.bits[i] == 8 ? 2 : 1) + 160;
  // The sum is made in 64 bits so that a huge sample can't wrap round and seem to fit.
  if (uint64_t(awe_memory) < uint64_t(h) + awe_memory_used()) return false;
  const uint16_t slot = banks.count;
  banks.size[slot] = h;
  AweBanksPartition(true, h);
  awe_wave_request_t w;
  w.tag = 257;
  w.slot = slot;
  w.data = t.data[i];
  w.samples = t.bits[i] == 16 ? t.length[i] / 2 : t.length[i];
  w.rate = rate;
  w.bits = t.bits[i];
  w.channels = t.channels[i];
  // The data is changed in place for the upload. The failure path makes the same call again, so
  // that the software mixer gets the sample back in its own form.
  if (t.bits[i] == 8) SampleSign8(t.data[i], int32_t(t.length[i]));
  bool uploaded = false;
  if (AweWaveCheck(w) == 0) {
    uint8_t* buffer = static_cast<uint8_t*>(SoundAlloc(w.header_size));
    if (buffer && dpmi_lock_region(reinterpret_cast<uintptr_t>(buffer), w.header_size)) {
      w.presets = buffer;
      AweWaveUpload(w);
      if (AweWavePreset(w) == 0) {
        // From here the bank list owns the preset buffer, which stays locked. The sample itself is
        // given back, but its length, channels and bits stay in the table because
        // AweSampleVoicePlay works out the note's duration from them.
        t.awe_sample[i] = uint8_t(slot);
        banks.instrument[slot] = uint8_t(i);
        banks.buffer[slot] = buffer;
        banks.buffer_size[slot] = w.header_size;
        dpmi_unlock_region(reinterpret_cast<uintptr_t>(t.data[i]), t.length[i]);
        SoundFree(t.data[i]);
        t.data[i] = nullptr;
        ++banks.count;
        uploaded = true;
      } else {
        dpmi_unlock_region(reinterpret_cast<uintptr_t>(buffer), w.header_size);
      }
    }
    if (!uploaded && buffer) SoundFree(buffer);
  }
  // Undoes the reservation: the slot's size goes back to zero and the memory is partitioned again
  // without it. banks.count was not raised, so the slot number is free for the next try.
  if (!uploaded) {
    banks.size[slot] = 0;
    if (t.bits[i] == 8) SampleSign8(t.data[i], int32_t(t.length[i]));
    AweBanksPartition(false, 0);
  }
  return uploaded;
}

}  // namespace

// sound_ready is held at 0 while the tables change and is put back on each way out, so a new
// return must restore it too. The list is opened before the old one is released, so a path that
// can't be opened leaves the current instruments in place.
int32_t InstrumentListRead(const char* list_path, const char* second_path) {
  instrument_table_t& t = instruments;
  t.list_text[0] = '\0';
  const uint8_t ready = sound_devices.sound_ready;
  sound_devices.sound_ready = 0;
  std::FILE* f = nullptr;
  if (list_path) {
    f = pc::dos::fopen(list_path, "r");
    if (!f) {
      sound_devices.sound_ready = ready;
      return 0;
    }
  }
  if (sound_config.awe_count) {
    awe_bank_request_t r;
    AweDramBytes(r);
    awe_memory = r.dram_bytes;
    AweBankListReset();
  }
  if (t.list_loaded) release_list();
  if (!list_path) {
    sound_devices.sound_ready = ready;
    return 1;
  }
  const std::string own = directory_of(list_path), second = directory_of(second_path);
  int32_t result = 1;
  bool any_uploaded = false;
  char line[kListLine];
  // t.count goes up only when a sample was loaded. Lines for banks, skipped samples and failures
  // therefore reuse the same i, which is why the entry's defaults are set again on each pass.
  while (t.count < uint32_t(kInstruments) && std::fgets(line, sizeof line, f)) {
    const uint32_t i = t.count;
    t.data[i] = nullptr;
    t.length[i] = 0;
    t.root[i] = 60;
    t.volume[i] = 128;
    t.pan[i] = 128;
    t.awe_sample[i] = 0;
    size_t len = std::strlen(line);
    while (len && std::isspace(static_cast<unsigned char>(line[len - 1]))) line[--len] = '\0';
    if (!len) continue;
    // The last word is the file name and what precedes it the options: "i24 o48 GUITAR.WAV" splits
    // into "i24 o48 " and "GUITAR.WAV". A file name can't contain spaces.
    size_t start = len;
    while (start && !std::isspace(static_cast<unsigned char>(line[start - 1]))) --start;
    const std::string file(line + start);
    line[start] = '\0';
    LineOptions o;
    parse_options(line, i, o);
    std::string path;
    if (o.env_dir) {
      const std::string env = pc::dos::getenv("SOUND");
      // Without the SOUND variable the path stays empty; a sample line then fails with result 2,
      // and an FM bank line passes a null path.
      if (env.empty()) path.clear();
      else path = env + "\\SFBANK\\" + file;
    } else {
      path = (o.second_dir ? second : own) + file;
    }
    bool loaded = false;
    if (o.soundfont) {
      if (sound_config.awe_count) {
        awe_bank_request_t request;
        SoundFontBankLoad(path.c_str(), request);
      }
    } else if (o.fm_bank) {
      if (!FmBankLoad(path.empty() ? nullptr : path.c_str(), o.fm_slot)) result = 2;
    } else if (o.maps && (o.always || sound_devices.midi_fm) && (!o.only_used || o.used)) {
      // A sample is loaded only if the line maps something, FM plays the music or x was given,
      // and, with s, the song uses it. A line held back by these tests is not an error.
      uint8_t* data = nullptr;
      uint32_t size = 0;
      uint16_t rate = 0;
      uint8_t channels = 0, bits = 0;
      if (!path.empty() && WaveLoad(path.c_str(), data, size, rate, channels, bits)) {
        t.data[i] = data;
        t.length[i] = size;
        t.channels[i] = channels;
        t.bits[i] = bits;
        if (sound_config.awe_count && !o.no_upload && awe_banks.count < 64) {
          // The data is at the mixer's rate whatever the file's was.
          if (upload_sample(i, kOutputRate)) any_uploaded = true;
          AweChannelsInit();
        }
        ++t.count;
        loaded = true;
      } else {
        std::snprintf(t.list_text, sizeof t.list_text, "Error reading '%s'", path.c_str());
        result = 2;
      }
    }
    // The next line will reuse i, so entries left behind by a line that loaded nothing would play
    // that line's sample. Clearing them leaves those programs and keys without a sample
    // instrument.
    if (o.maps && !loaded) {
      for (uint8_t& m : t.program_map)
        if (m == i + 1) m = 0;
      for (uint8_t& m : t.drum_map)
        if (m == i + 1) m = 0;
    }
  }
  std::fclose(f);
  if (any_uploaded) AweChannelsInit();
  // Programs and keys that now have a sample are struck from the song's used table, so code that
  // loads instruments from that table passes over them.
  if (smf_used_instruments) {
    for (int p = 0; p < 128; ++p) {
      if (t.program_map[p]) smf_used_instruments[p] = 0;
      if (t.drum_map[p]) smf_used_instruments[128 + p] = 0;
    }
  }
  t.list_loaded = 1;
  sound_devices.sound_ready = ready;
  return result;
}

// Channel 9 picks the sample by key, the others by their current program. It then plays on the
// card when the sample was uploaded, otherwise through the software mixer. kNoVoice tells the
// caller that no sample voice was started.
int32_t MidiSampleNoteOn(int32_t key, int32_t channel, int32_t velocity, int32_t pan) {
  const instrument_table_t& t = instruments;
  if (key < 0 || key > 127 || channel < 0 || channel > 15) return kNoVoice;
  const midi_channel_t& c = midi_channels[channel];
  const uint8_t index = channel == 9 ? t.drum_map[key] : t.program_map[c.live.program & 0x7F];
  if (!index || sound_devices.wave_none) return kNoVoice;
  const int i = index - 1;
  const bool on_card = sound_config.awe_count && t.awe_sample[i];
  if (!on_card && !t.data[i]) return kNoVoice;
  // A pan of 128 means unset: the caller's value comes first, then the instrument's, then the
  // channel's.
  if (pan == 128) pan = t.pan[i];
  if (pan == 128) pan = c.live.pan;
  // Pitch 64 plays the sample as recorded, one step a key: key 72 with root 60 gives 76. Drums
  // stay at 64 whatever their root.
  const int32_t pitch = channel == 9 ? 64 : key - t.root[i] + 64;
  int32_t level = fm_velocity_scale(velocity, channel);
  // A factor of 128 leaves the level alone. A scaled velocity of 100 with factor 64 gives 50, then
  // 25 after the final halving.
  if (t.volume[i] != 128) level = level * t.volume[i] / 128;
  level >>= 1;
  if (on_card) return AweSampleVoicePlay(t.awe_sample[i], level, pan, pitch, c.live.reverb);
  return SampleVoicePlay(t.data[i], int32_t(t.length[i]), level, pitch, pan, t.channels[i], t.bits[i], 0);
}

// ---------------------------------------------------------------- uploaded-sample notes

namespace {

// A voice slot in state 2 holds the sample's slot number where a ring voice holds its data.
const uint8_t* slot_as_data(int32_t slot) { return reinterpret_cast<const uint8_t*>(uintptr_t(slot)); }

}  // namespace

// The pitch is not used: the note always plays at key 60, the sample as recorded.
int32_t AweSampleVoicePlay(int32_t slot, int32_t level, int32_t pan, int32_t, int32_t reverb) {
  // Finished notes are cleared first, so their slots can be found by the search below.
  AweSampleVoicesReap();
  pcm_voices_t& v = pcm_voices;
  pc::InterruptsOff off;
  int voice = -1;
  for (int i = 0; i < kVoiceSlots && voice < 0; ++i)
    if (!v.data[i]) voice = i;
  if (voice < 0) return kNoVoice;
  // The first uploaded note reserves the channel and later ones share it, until
  // AweSampleChannelRelease gives it back.
  if (sample_channel == 0xFF) sample_channel = MidiChannelReserveAny();
  if (sample_channel == 0xFF) return kNoVoice;
  const int32_t sc = sample_channel;
  midi_channel_values_t& live = midi_channels[sc].live;
  v.state[voice] = 2;
  v.volume[voice] = uint8_t(level);
  v.generation[voice] = uint8_t(v.generation[voice] + 1);
  // The upload slot is chosen as a MIDI bank and its program 0 as the sound. The bank must go
  // first, because a bank select takes effect with the program change that follows.
  AweController(slot, 0, sc);
  live.bank_select = uint8_t(slot);
  AweProgramChange(0, sc);
  live.program = 0;
  // Pan, reverb and volume are sent only when they differ from the channel's live values, so live
  // must be kept in step with what the card was told.
  if (live.pan != pan) {
    live.pan = uint8_t(pan);
    AweController(pan, 10, sc);
  }
  if (live.reverb != reverb) {
    live.reverb = uint8_t(reverb);
    AweController(reverb, 91, sc);
  }
  if (live.volume != 127) {
    live.volume = 127;
    AweController(127, 7, sc);
  }
  AweNoteEvent(level, 60, sc);
  v.start_tick[voice] = pc::peek32(pc::kBiosTickCount);
  v.data[voice] = slot_as_data(slot);
  const instrument_table_t& t = instruments;
  const uint8_t i = awe_banks.instrument[slot & 63];
  uint32_t frames = t.length[i];
  if (t.channels[i] == 2) frames /= 2;
  if (t.bits[i] == 16) frames /= 2;
  // A BIOS tick is about 1/18.2 second. 88200 bytes of 16-bit stereo are 22050 frames, which give
  // 18 + 1 = 19 ticks; the extra one covers the rounding.
  v.duration[voice] = frames / 1211 + 1;
  // The slot is in the high byte and its generation in the low one: slot 3 in generation 5 gives
  // 0x305. The generation goes up with each note, so an old handle differs from that of the slot's
  // next note.
  return voice << 8 | v.generation[voice];
}

int32_t AweSampleVoicesReap() {
  if (sample_channel == 0xFF) return 1;
  pcm_voices_t& v = pcm_voices;
  int32_t playing = 0;
  for (int i = 0; i < kVoiceSlots; ++i) {
    const uint8_t* d = v.data[i];
    if (!d || d == kVoiceReserved || v.state[i] != 2) continue;
    // Half a day or more since the start counts as over too (the slot would never come back).
    const int32_t elapsed = ticks_elapsed(int32_t(v.start_tick[i]));
    // In state 2 the data pointer is a slot number below 64; a larger value is treated as a
    // finished note.
    if (uintptr_t(d) < 64 && elapsed < 786520 && uint32_t(elapsed) < v.duration[i]) {
      playing = 1;
      continue;
    }
    v.data[i] = nullptr;
    v.state[i] = 0;
  }
  return playing;
}

void AweSampleChannelRelease() {
  // The reaper also answers 1 when no channel is reserved, which keeps 0xFF from being used as an
  // index below.
  if (AweSampleVoicesReap()) return;
  AweController(0, 0, sample_channel);
  midi_channels[sample_channel].live.bank_select = 0;
  MidiChannelReleaseReserved(sample_channel);
  sample_channel = 0xFF;
}
