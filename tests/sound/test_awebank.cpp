// The AWE32's sample memory on the virtual EMU8000: the slot partition, the upload filter and where
// a stream's words land, and the header check of SoundFont banks made by a small writer here.
#include "engine/core/qzdpmi.h"
#include "sound/awe32.h"
#include "sound/awebank.h"
#include "sound/instlist.h"
#include "sound/sfbankw.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// A SoundFont bank: INFO with ifil and irom, sdta with one sample of rising words, and a pdta list.
struct BankSpec {
  uint16_t major = 1, minor = 0;
  const char* rom = "ZEMO";
  const char* form = "sfbk";
  uint32_t sample_words = 100;   // smpl's words, the writer's silent tail included
  int32_t riff_adjust = 0;       // added to the stored RIFF size
};
std::vector<uint8_t> bank_bytes(const BankSpec& b) {
  SoundFontSpec s;
  s.major = b.major;
  s.minor = b.minor;
  s.rom = b.rom ? b.rom : "";
  s.form = b.form;
  s.riff_adjust = b.riff_adjust;
  SoundFontSample x;
  x.name = "rising";
  for (uint32_t i = 0; i + 46 < b.sample_words; ++i) x.data.push_back(int16_t(i * 300));
  s.samples.push_back(x);
  return SoundFontBytes(s);
}

class AweBankTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    pc::sound::set_cards("awe32 A220 I5 D1 H5 E620 K512");
    write_text("rqsound.cfg", "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n");
    indos_flag_lock();
    ASSERT_EQ(sound_init(nullptr), 1);
    ASSERT_EQ(sound_config.awe_count, 1);
  }
  void TearDown() override {
    sound_shutdown();
    SoundTest::TearDown();
  }
  void partition(std::vector<uint32_t> sizes) {
    awe_bank_request_t r;
    r.slot_count = uint16_t(sizes.size());
    r.slot_sizes = sizes.data();
    ASSERT_EQ(AweBankSizesDefine(r), 0);
  }
};

TEST_F(AweBankTest, SlotsPartitionTheMemoryInLoadOrder) {
  awe_bank_request_t r;
  AweDramBytes(r);
  EXPECT_EQ(r.dram_bytes, 0x80000u);
  partition({100000, 200000});
  EXPECT_EQ(awe_slot_start[0], 0x200000u);
  EXPECT_EQ(awe_slot_start[1], 0x200000u + 50000);
  EXPECT_EQ(awe_slot_start[2], 0x200000u + 150000);
  EXPECT_EQ(awe_slot_start[64], 0x200000u + 150000);
  const std::vector<uint32_t> too_much = {0x40000, 0x40000, 2};
  r.slot_count = 3;
  r.slot_sizes = too_much.data();
  EXPECT_EQ(AweBankSizesDefine(r), 2);
  EXPECT_EQ(awe_slot_start[2], 0x200000u + 150000);   // unchanged
  const std::vector<uint32_t> many(65, 2);
  r.slot_count = 65;
  r.slot_sizes = many.data();
  EXPECT_EQ(AweBankSizesDefine(r), 1);
}

TEST_F(AweBankTest, AStreamsFirstWordLandsFiftyWordsBehindTheSlotStart) {
  const uint32_t slot = 0x200000 + 0x1000;
  const int16_t samples[4] = {1000, 1000, 1000, 1000};
  AweDramWrite(4, 0, slot, 16, samples);
  AweDramWrite(10, 4, slot, 0, nullptr);
  for (uint32_t k = 0; k < 50; ++k) EXPECT_EQ(pc::sound::awe_memory(slot + k), 0) << k;
  const uint16_t want[] = {1250, 1000, 1000, 1250, 0, 0};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(pc::sound::awe_memory(slot + 50 + k), want[k]) << k;
  // 8-bit samples are signed after the shift: 80h is silence, FFh a high value.
  const uint8_t bytes[3] = {0x80, 0xFF, 0x80};
  AweDramWrite(3, 0, slot, 8, bytes);
  AweDramWrite(0, 3, slot, 0, nullptr);
  EXPECT_EQ(pc::sound::awe_memory(slot + 50), 0);
  EXPECT_EQ(pc::sound::awe_memory(slot + 51), 0x7FFF);   // 6 x 7F00h is past the limit
  for (int i = 0; i < kAweVoices; ++i) EXPECT_EQ(awe_state.voices[i].state, 0xFFFF);
}

TEST(AweFilter, OutputsLimitAtBothEnds) {
  awe_filter_t f;
  EXPECT_EQ(f.push(32767), 0);
  EXPECT_EQ(f.push(-32768), 0);
  EXPECT_EQ(f.push(32767), 32767);
  EXPECT_EQ(f.push(0), -32768);
}

TEST_F(AweBankTest, HeaderChecksOfSoundFontBanks) {
  partition({0x40000});
  struct Case {
    const char* name;
    BankSpec spec;
    uint16_t slot;
    int32_t code;
  } cases[] = {
      {"a 1.0 bank for our ROM", BankSpec{}, 0, 0},
      {"without irom", BankSpec{1, 0, nullptr}, 0, 0},
      {"a 2.1 bank", BankSpec{2, 1}, 0, 2},
      {"another sound ROM", BankSpec{1, 0, "1MGM"}, 0, 4},
      {"not a bank", BankSpec{1, 0, "ZEMO", "WAVE"}, 0, 2},
      {"slot 64", BankSpec{}, 64, 4},
      {"samples larger than the slot", BankSpec{1, 0, "ZEMO", "sfbk", 0x20000}, 0, 3},
      {"no room for the presets", BankSpec{1, 0, "ZEMO", "sfbk", 100, -400}, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> file = bank_bytes(k.spec);
    awe_bank_request_t r;
    r.slot = k.slot;
    r.head = file.data();
    EXPECT_EQ(AweSoundFontLoad(r), k.code);
    if (k.code == 0) {
      EXPECT_EQ(r.words, k.spec.sample_words);
      EXPECT_EQ(r.blocks, 1);
      // The smpl data and the pdta list as the file lays them out.
      EXPECT_EQ(file[r.sample_offset + 2], uint8_t(300));
      EXPECT_EQ(std::string(file.begin() + r.preset_offset - 4, file.begin() + r.preset_offset), "pdta");
      SoundFontSpec one;
      one.samples.resize(1);
      EXPECT_EQ(r.preset_size, SoundFontPresetData(one).size());
    }
  }
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

// The preset data of a bank: a ROM sample and one in the bank's memory, one instrument on the
// second, one preset of program 5 on it; the terminal records close each list.
SoundFontSpec preset_spec() {
  SoundFontSpec s;
  s.samples.resize(2);
  SoundFontSample& rom = s.samples[0];
  rom.rom = true;
  rom.start = 0x1000;
  rom.end = 0x1100;
  rom.loop_start = 0x1010;
  rom.loop_end = 0x10F0;
  SoundFontSample& own = s.samples[1];
  own.data.assign(201, 1000);
  own.loop_from = 20;
  own.loop_to = 180;
  s.instruments = {{"inst", {{{{48, 100}, {55, 6000}, {54, 1}, {53, 1}}}}}};   // a looped 44.1 kHz sample
  s.presets = {{"five", 5, 2, {{{{21, 725}, {41, 0}}}}}};
  return s;
}
std::vector<uint8_t> pdta_bytes(const char* extra = nullptr, bool with_shdr = true) {
  std::vector<uint8_t> p = SoundFontPresetData(preset_spec());
  if (!with_shdr) p.resize(p.size() - 8 - 3 * 16);   // shdr is the last list
  if (extra) {
    put_id(p, extra);
    put32(p, 4);
    put32(p, 0);
  }
  return p;
}

uint32_t at32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

TEST_F(AweBankTest, CompileBuildsTheListsInPlaceAndRelocatesTheBanksSamples) {
  partition({0x1000, 0x2000});
  std::vector<uint8_t> data = pdta_bytes();
  awe_bank_request_t r;
  r.slot = 1;
  r.presets = data.data();
  r.preset_size = uint32_t(data.size());
  ASSERT_EQ(AweBankCompile(r), 0);
  awe_compiled_t c;
  ASSERT_TRUE(AweCompiled(1, c));
  EXPECT_EQ(c.count[AWE_PRESETS], 2u);
  EXPECT_EQ(c.count[AWE_PRESET_ZONES], 2u);
  EXPECT_EQ(c.count[AWE_PRESET_GENS], 3u);
  EXPECT_EQ(c.count[AWE_INSTRUMENTS], 2u);
  EXPECT_EQ(c.count[AWE_INSTRUMENT_GENS], 5u);
  EXPECT_EQ(c.count[AWE_SAMPLES], 3u);
  const uint8_t* preset = c.base + c.at[AWE_PRESETS];
  EXPECT_EQ(preset[0], 5);
  EXPECT_EQ(preset[1], 2 + 1);   // file bank + slot
  EXPECT_EQ(preset[5], 255);     // the terminal entry
  EXPECT_EQ(preset[6] | preset[7] << 8, 1);
  const uint8_t* gen = c.base + c.at[AWE_PRESET_GENS];
  EXPECT_EQ(gen[0], 21);
  EXPECT_EQ(gen[1] | gen[2] << 8, 0x8000 - 1000);
  const uint8_t* sample = c.base + c.at[AWE_SAMPLES];
  EXPECT_EQ(at32(sample), 0x1000u);   // in the sound ROM
  EXPECT_EQ(at32(sample + 16), awe_slot_start[1] + 50);
  EXPECT_EQ(at32(sample + 16 + 12), awe_slot_start[1] + 50 + 180);
  EXPECT_EQ(r.preset_used, c.at[AWE_SAMPLES] + 3 * 16 + 28);
  EXPECT_EQ(AweBankRelease(1), 0);
  EXPECT_FALSE(AweCompiled(1, c));
  EXPECT_EQ(AweBankRelease(64), 1);
}

TEST_F(AweBankTest, ANoteOnTheBanksPresetStartsItsVoiceFromTheSample) {
  partition({0x10000});
  std::vector<uint8_t> data = pdta_bytes();
  awe_bank_request_t r;
  r.presets = data.data();
  r.preset_size = uint32_t(data.size());
  ASSERT_EQ(AweBankCompile(r), 0);
  EXPECT_EQ(AweProgramChange(5, 0), 1);   // bank 0 has no program 5
  AweController(2, 0, 0);
  ASSERT_EQ(AweProgramChange(5, 0), 0);
  const uint32_t sample = awe_slot_start[0] + 50;
  for (auto [key, pitch] : {std::pair{60, 0xE000}, {72, 0xF000}, {48, 0xD000}, {66, 0xE800}}) {
    SCOPED_TRACE(key);
    const size_t before = pc::sound::awe_notes().size();
    ASSERT_EQ(AweNoteEvent(100, key, 0), 0);
    const auto notes = pc::sound::awe_notes();
    ASSERT_EQ(notes.size(), before + 1);
    const pc::sound::AweVoice& v = notes.back().state;
    EXPECT_EQ(v.pitch, pitch);
    EXPECT_EQ(v.loop_start, sample + 20);
    EXPECT_EQ(v.loop_end, sample + 180 + 1);
    EXPECT_EQ(v.pan, 127);
    EXPECT_EQ(v.reverb, 36 + 28);
    EXPECT_EQ(awe_state.voices[notes.back().voice].state, key);
    AweNoteEvent(0, key, 0);
    EXPECT_FALSE(pc::sound::awe_voice(notes.back().voice).sounding);
  }
  // A released slot leaves the channel without layers.
  AweBankRelease(0);
  EXPECT_EQ(AweNoteOn(0, 60, 100), 1);
}

TEST_F(AweBankTest, CompileRefusesUnknownMissingOrCutLists) {
  partition({0x1000});
  for (auto [extra, shdr, cut] : {std::tuple{"junk", true, 0}, {nullptr, false, 0}, {nullptr, true, 1}}) {
    SCOPED_TRACE(std::to_string(shdr) + std::to_string(cut));
    std::vector<uint8_t> data = pdta_bytes(extra, shdr);
    awe_bank_request_t r;
    r.presets = data.data();
    r.preset_size = uint32_t(data.size() - size_t(cut));   // a cut last list runs past the data
    EXPECT_EQ(AweBankCompile(r), 1);
    EXPECT_EQ(awe_state.slots[0], AweRomBank());
  }
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

// A bank of one looped sample of 5000 words (two upload blocks) on program 7 of bank 0.
SoundFontSpec loadable_spec() {
  SoundFontSpec s;
  SoundFontSample x;
  x.name = "ramp";
  x.loop_from = 100;
  x.loop_to = 4900;
  for (int i = 0; i < 5000; ++i) x.data.push_back(int16_t((i * 37) % 20000 - 10000));
  s.samples = {x};
  s.instruments = {{"ramp", {{{{54, 1}, {55, 6000}, {53, 0}}}}}};   // looped, at 44.1 kHz
  s.presets = {{"seven", 7, 0, {{{{41, 0}}}}}};
  return s;
}

class AweLoadTest : public AweBankTest {
 protected:
  int32_t load(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_file(name, bytes);
    awe_bank_request_t r;
    return SoundFontBankLoad(("C:\\" + name).c_str(), r);
  }
};

TEST_F(AweLoadTest, ABankFileGoesIntoTheNextSlotAndPlays) {
  ASSERT_EQ(awe_banks.count, 1);   // slot 0 is the sound ROM's
  const size_t locks = locked();
  const SoundFontSpec spec = loadable_spec();
  ASSERT_EQ(load("RAMP.SF", SoundFontBytes(spec)), 1);
  EXPECT_EQ(awe_banks.count, 2);
  EXPECT_EQ(awe_banks.size[1], 2u * 8192 + 160);
  EXPECT_EQ(awe_memory_used(), 2u * 8192 + 160);
  EXPECT_EQ(locked(), locks + 1);   // the preset buffer
  EXPECT_STREQ(instruments.list_text, "");
  // Slot 1 takes the bank's final size; the rest of the memory is free again.
  EXPECT_EQ(awe_slot_start[1], 0x200000u);
  EXPECT_EQ(awe_slot_start[2], 0x200000u + (2 * 8192 + 160) / 2);
  // Every word of both blocks went through the filter into place, two behind.
  awe_filter_t f;
  const uint32_t base = awe_slot_start[1] + 48;
  for (uint32_t k = 0; k < 5046; ++k) {
    const int16_t in = k < 5000 ? spec.samples[0].data[k] : 0;
    const uint16_t want = uint16_t(f.push(in));
    ASSERT_EQ(pc::sound::awe_memory(base + k), want) << k;
  }
  // The file's bank 0 is bank 1 in slot 1: program 7 there plays its sample.
  AweController(1, 0, 0);
  ASSERT_EQ(AweProgramChange(7, 0), 0);
  EXPECT_EQ(awe_state.channels[0].slot, 1);
  ASSERT_EQ(AweNoteEvent(100, 60, 0), 0);
  const pc::sound::AweVoice v = pc::sound::awe_notes().back().state;
  EXPECT_EQ(v.loop_start, awe_slot_start[1] + 50 + 100);
  EXPECT_EQ(v.loop_end, awe_slot_start[1] + 50 + 4900 + 1);
  // A new list gives back the buffers and starts again with the ROM's slot.
  AweBankListReset();
  EXPECT_EQ(awe_banks.count, 1);
  EXPECT_EQ(locked(), locks);
  EXPECT_FALSE(awe_state.slots[1]);
  EXPECT_EQ(awe_banks.loaded, 0);
}

TEST_F(AweLoadTest, AFailedLoadLeavesItsTextAndThePartitionAsBefore) {
  const size_t locks = locked();
  SoundFontSpec two = loadable_spec();
  two.major = 2;
  two.minor = 1;
  const std::vector<uint8_t> sf2 = SoundFontBytes(two);
  std::vector<uint8_t> cut = SoundFontBytes(loadable_spec());
  cut.resize(cut.size() - 10);   // the preset data runs past the file's end
  std::vector<uint8_t> junk = SoundFontBytes(loadable_spec());
  const char phdr[] = "phdr";
  std::memcpy(&*std::search(junk.begin(), junk.end(), phdr, phdr + 4), "phdx", 4);   // a list the compile does not know
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"SHORT.SF", std::vector<uint8_t>(8191, 0)},
      {"SF2.SF", sf2},
      {"CUT.SF", cut},
      {"JUNK.SF", junk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(load(k.name, k.bytes), 0);
    EXPECT_EQ(std::string(instruments.list_text), std::string("Error loading 'C:\\") + k.name + "'");
    EXPECT_EQ(awe_banks.count, 1);
    EXPECT_EQ(awe_slot_start[1], 0x200000u);
    EXPECT_EQ(awe_slot_start[64], 0x200000u);
    EXPECT_EQ(locked(), locks);
    EXPECT_FALSE(awe_state.slots[1]);
  }
  awe_bank_request_t r;
  EXPECT_EQ(SoundFontBankLoad("C:\\NONE.SF", r), 0);
  EXPECT_STREQ(instruments.list_text, "Error loading 'C:\\NONE.SF'");
  // Once a bank is in, the result says so even when the next one fails.
  ASSERT_EQ(load("RAMP.SF", SoundFontBytes(loadable_spec())), 1);
  EXPECT_EQ(load("SF2.SF", sf2), 1);
  EXPECT_EQ(awe_banks.count, 2);
  EXPECT_EQ(awe_slot_start[2], 0x200000u + (2 * 8192 + 160) / 2);
  // A 65th bank is refused before its file is opened.
  instruments.list_text[0] = '\0';
  awe_banks.count = 64;
  EXPECT_EQ(SoundFontBankLoad("C:\\NONE.SF", r), 0);
  EXPECT_STREQ(instruments.list_text, "");
  awe_banks.count = 2;
}

// A song's instrument list names its banks with "b"; the next list gives them back.
TEST_F(AweLoadTest, AnInstrumentListLoadsItsBanksAndTheNextReleasesThem) {
  const size_t locks = locked();
  write_file("SOUND/RAMP.SF", SoundFontBytes(loadable_spec()));
  write_text("SOUND/SONG.TXT", "b RAMP.SF\nb1 MISSING.SF\n");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(InstrumentListRead("C:\\SOUND\\SONG.TXT", "C:\\SOUND\\x.x"), 1);
    EXPECT_EQ(awe_banks.count, 2);
    EXPECT_EQ(awe_banks.loaded, 1);
    EXPECT_STREQ(instruments.list_text, "Error loading 'C:\\SOUND\\MISSING.SF'");
    EXPECT_EQ(locked(), locks + 1);
  }
  EXPECT_EQ(InstrumentListRead(nullptr, nullptr), 1);
  EXPECT_EQ(awe_banks.count, 1);
  EXPECT_EQ(locked(), locks);
}

// A user wave at each rate: its preset pitches key 60 to play the sample at its own rate.
TEST_F(AweLoadTest, UserWavesGetAPresetAtFourRatesOnly) {
  partition({0, 0x10000, 0x10000});
  std::vector<int16_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t(i * 10);
  struct Case {
    uint32_t rate;
    int pitch;   // 0: no preset
  } cases[] = {{44100, 0xE000}, {22050, 0xD000}, {11025, 0xC000}, {8000, 0xB000 + 645 * 4096 / 1200},
               {32000, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rate);
    uint8_t buffer[kAweWaveHeader];
    awe_wave_request_t w;
    w.slot = 2;
    w.data = data.data();
    w.presets = buffer;
    w.samples = uint32_t(data.size());
    w.rate = k.rate;
    w.loop = 1;
    ASSERT_EQ(AweWaveCheck(w), 0);
    EXPECT_EQ(w.header_size, kAweWaveHeader);
    ASSERT_EQ(AweWaveUpload(w), 0);
    EXPECT_EQ(AweWaveUpload(w), 1);
    EXPECT_EQ(AweWavePreset(w), 0);
    AweController(2, 0, 3);
    if (!k.pitch) {
      EXPECT_FALSE(awe_state.slots[2]);
      continue;
    }
    ASSERT_EQ(AweProgramChange(0, 3), 0);
    ASSERT_EQ(AweNoteEvent(100, 60, 3), 0);
    const int voice = pc::sound::awe_notes().back().voice;
    const pc::sound::AweVoice v = pc::sound::awe_notes().back().state;
    EXPECT_EQ(v.pitch, k.pitch);
    const uint32_t start = awe_slot_start[2] + 50;
    EXPECT_EQ(v.loop_start, start);
    EXPECT_EQ(v.loop_end, start + 2999 - 3 + 1);
    // Its voice stops by bank and program.
    AweSampleVoiceStop(60, 2, 1, 3);
    EXPECT_TRUE(pc::sound::awe_voice(voice).sounding);
    AweSampleVoiceStop(60, 2, 0, 3);
    EXPECT_FALSE(pc::sound::awe_voice(voice).sounding);
  }
  // The words behind the wave are silent; the 16-bit data went through the filter.
  awe_filter_t f;
  for (uint32_t k = 0; k < 3012; ++k) {
    const uint16_t want = uint16_t(f.push(k < 3000 ? data[k] : 0));
    ASSERT_EQ(pc::sound::awe_memory(awe_slot_start[2] + 48 + k), want) << k;
  }
}

TEST_F(AweLoadTest, WaveChecksAndLoopPointsAndChunksLikeTheWhole) {
  partition({0, 0x4000, 0x4000});
  struct Case {
    uint16_t tag, channels, slot;
    uint32_t samples;
    int32_t code;
  } cases[] = {{255, 1, 1, 100, 1}, {256, 2, 1, 100, 2}, {257, 1, 64, 100, 4}, {256, 1, 1, 0x2000 - 59, 3},
               {256, 1, 1, 0x2000 - 60, 0}};
  for (const Case& k : cases) {
    awe_wave_request_t w;
    w.tag = k.tag;
    w.channels = k.channels;
    w.slot = k.slot;
    w.samples = k.samples;
    EXPECT_EQ(AweWaveCheck(w), k.code) << k.tag << " " << k.channels << " " << k.slot << " " << k.samples;
  }
  // 8-bit data: blocks of 8192 samples; chunks write what the whole upload writes.
  std::vector<uint8_t> bytes(9000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  partition({0, 0x8000, 0x8000});
  awe_wave_request_t whole, parts;
  for (auto* w : {&whole, &parts}) {
    w->data = bytes.data();
    w->samples = uint32_t(bytes.size());
    w->bits = 8;
    w->rate = 22050;
  }
  whole.slot = 1;
  parts.slot = 2;
  ASSERT_EQ(AweWaveCheck(whole), 0);
  ASSERT_EQ(AweWaveCheck(parts), 0);
  EXPECT_EQ(whole.blocks, 2);
  ASSERT_EQ(AweWaveUpload(whole), 0);
  EXPECT_EQ(AweWaveUploadChunk(parts), 0);
  EXPECT_EQ(parts.uploaded, 8192u);
  EXPECT_EQ(AweWaveUploadChunk(parts), 1);
  EXPECT_EQ(AweWaveUploadChunk(parts), 1);
  for (uint32_t k = 0; k < 9000 + 60; ++k)
    ASSERT_EQ(pc::sound::awe_memory(awe_slot_start[1] + k), pc::sound::awe_memory(awe_slot_start[2] + k)) << k;
  // Tag 257 loops between its own points and takes its attenuation.
  uint8_t buffer[kAweWaveHeader];
  const uint32_t points[2] = {1000, 8000};
  awe_wave_request_t w = whole;
  w.tag = 257;
  w.loop = 1;
  w.loop_points = points;
  w.attenuation = 100;
  w.presets = buffer;
  ASSERT_EQ(AweWavePreset(w), 0);
  awe_compiled_t c;
  ASSERT_TRUE(AweCompiled(1, c));
  EXPECT_EQ(c.count[AWE_PRESETS], 2u);
  EXPECT_EQ(c.count[AWE_INSTRUMENT_GENS], 7u);
  EXPECT_EQ(c.count[AWE_SAMPLES], 1u);
  EXPECT_EQ(c.base, buffer);
  EXPECT_EQ(c.base[c.at[AWE_INSTRUMENT_GENS] + 1], 100);
  AweController(1, 0, 4);
  ASSERT_EQ(AweProgramChange(0, 4), 0);
  ASSERT_EQ(AweNoteEvent(90, 60, 4), 0);
  const pc::sound::AweVoice v = pc::sound::awe_notes().back().state;
  EXPECT_EQ(v.loop_start, awe_slot_start[1] + 50 + 1000);
  EXPECT_EQ(v.loop_end, awe_slot_start[1] + 50 + 8000 + 1);
}

// The sound ROM's bank stands in slot 0: bank 0's programs and a drum kit, all in the ROM.
TEST_F(AweLoadTest, TheRomBankHoldsEveryProgramAndADrumKitInTheRom) {
  awe_compiled_t c;
  ASSERT_TRUE(AweCompiled(0, c));
  EXPECT_EQ(c.count[AWE_PRESETS], 129u + 1);
  EXPECT_EQ(c.count[AWE_SAMPLES], 152u + 1);
  for (uint32_t i = 0; i < 152; ++i) {
    const uint8_t* s = c.base + c.at[AWE_SAMPLES] + 16 * i;
    ASSERT_LT(uint32_t(s[0] | s[1] << 8 | s[2] << 16 | s[3] << 24), 0x200000u) << i;
  }
  for (int program : {0, 64, 127}) EXPECT_EQ(AweProgramChange(program, 0), 0) << program;
  EXPECT_EQ(AweProgramChange(40, 9), 0);
  EXPECT_EQ(awe_state.channels[9].preset, 128);
  EXPECT_EQ(AweNoteEvent(100, 36, 9), 0);
  EXPECT_EQ(AweNoteEvent(100, 80, 9), 1);   // no drum there
  ASSERT_EQ(AweNoteEvent(100, 69, 0), 0);
  EXPECT_LT(pc::sound::awe_notes().back().state.current & 0xFFFFFF, 0x200000u);
}

// Data entry on an NRPN rewrites the matching register of every sounding voice of the channel.
TEST_F(AweLoadTest, NrpnDataReachesSoundingVoicesLive) {
  const SoundFontSpec spec = loadable_spec();
  ASSERT_EQ(load("RAMP.SF", SoundFontBytes(spec)), 1);
  AweController(1, 0, 2);
  ASSERT_EQ(AweProgramChange(7, 2), 0);
  ASSERT_EQ(AweNoteEvent(100, 60, 2), 0);
  const int v = pc::sound::awe_notes().back().voice;
  const uint16_t pitch = awe_state.voices[v].pitch;
  struct Case {
    int nrpn, msb, lsb;
    uint16_t id;
    uint16_t mask;   // the bits the parameter owns
    uint16_t want;
  } cases[] = {
      {16, 80, 0, 0x0800, 0xFFFF, uint16_t(pitch + 2048 * 4096 / 1200)},   // pitch, cents
      {21, 64, 10, 0x1800, 0xFF00, uint16_t(20 << 8)},                    // filter cutoff, 2v
      {1, 64, 3, 0x4800, 0x00FF, 6},                                       // generator 22, 2v
      {17, 127, 127, 0x3800, 0xFF00, 127 << 8},                            // vibrato, at most 127
      {24, 63, 127, 0x2800, 0x00FF, 0xFE},                                 // -1 x 2 as its byte
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nrpn);
    const uint16_t before = pc::sound::awe_register(uint16_t(k.id + v));
    AweController(127, 99, 2);
    AweController(k.nrpn, 98, 2);
    AweController(k.msb, 6, 2);
    AweController(k.lsb, 38, 2);
    const uint16_t now = pc::sound::awe_register(uint16_t(k.id + v));
    EXPECT_EQ(now & k.mask, k.want);
    EXPECT_EQ(now & ~k.mask & 0xFFFF, before & ~k.mask & 0xFFFF);
  }
  // A parameter without a live register leaves the voice alone; another channel's voice too.
  const uint16_t attack = pc::sound::awe_register(uint16_t(0x7600 + v));
  AweController(127, 99, 2);
  AweController(10, 98, 2);
  AweController(0, 6, 2);
  EXPECT_EQ(pc::sound::awe_register(uint16_t(0x7600 + v)), attack);
  AweController(127, 99, 5);
  AweController(16, 98, 5);
  AweController(0, 6, 5);
  EXPECT_EQ(pc::sound::awe_register(uint16_t(0x0800 + v)), uint16_t(pitch + 2048 * 4096 / 1200));
}

}  // namespace
}  // namespace sound_test
