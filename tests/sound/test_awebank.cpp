// The AWE32's sample memory on the virtual EMU8000: the slot partition, the upload filter and where
// a stream's words land, and the header check of SoundFont banks made by a small writer here.
#include "engine/core/qzdpmi.h"
#include "sound/awe32.h"
#include "sound/awebank.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// A SoundFont bank: INFO with ifil and irom, sdta with snam and smpl, and a pdta list.
struct BankSpec {
  uint16_t major = 1, minor = 0;
  const char* rom = "ZEMO";
  const char* form = "sfbk";
  uint32_t sample_words = 100;
  uint32_t pdta_bytes = 64;
  int32_t riff_adjust = 0;   // added to the stored RIFF size
};
void chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& data) {
  put_id(b, id);
  put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}
std::vector<uint8_t> bank_bytes(const BankSpec& s) {
  std::vector<uint8_t> info, sdta, pdta, out;
  put_id(info, "INFO");
  std::vector<uint8_t> ifil;
  put16(ifil, s.major);
  put16(ifil, s.minor);
  chunk(info, "ifil", ifil);
  if (s.rom) chunk(info, "irom", std::vector<uint8_t>(s.rom, s.rom + 4));
  chunk(info, "INAM", {'t', 'e', 's', 't', 0, 0});
  put_id(sdta, "sdta");
  chunk(sdta, "snam", std::vector<uint8_t>(20, 'n'));
  std::vector<uint8_t> smpl;
  for (uint32_t i = 0; i < s.sample_words; ++i) put16(smpl, uint16_t(i * 300));
  chunk(sdta, "smpl", smpl);
  put_id(pdta, "pdta");
  pdta.resize(s.pdta_bytes, 0);
  put_id(out, "RIFF");
  put32(out, 0);
  put_id(out, s.form);
  chunk(out, "LIST", info);
  chunk(out, "LIST", sdta);
  chunk(out, "LIST", pdta);
  const uint32_t riff = uint32_t(int32_t(out.size() - 8) + s.riff_adjust);
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(riff >> (8 * i));
  if (out.size() < kAweHeadBytes) out.resize(kAweHeadBytes, 0);
  return out;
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
      {"no room for the presets", BankSpec{1, 0, "ZEMO", "sfbk", 100, 64, -100}, 0, 2},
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
      EXPECT_EQ(r.preset_size, k.spec.pdta_bytes - 4);
    }
  }
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

// The preset data of a bank: a ROM sample and one in the bank's memory, one instrument on the
// second, one preset of program 5 on it; the terminal records close each list.
std::vector<uint8_t> pdta_bytes(const char* extra = nullptr, bool with_shdr = true) {
  std::vector<uint8_t> p;
  auto record = [](std::vector<uint8_t>& b, std::initializer_list<uint16_t> words, size_t name) {
    b.insert(b.end(), name, 'x');
    for (uint16_t w : words) put16(b, w);
  };
  std::vector<uint8_t> phdr, pbag, pgen, inst, ibag, igen, shdr;
  record(phdr, {5, 2, 0, 0, 0, 0, 0, 0, 0}, 20);   // program, bank, zone; library, genre, morphology
  record(phdr, {0, 0, 1, 0, 0, 0, 0, 0, 0}, 20);
  record(pbag, {0, 0}, 0);
  record(pbag, {2, 0}, 0);
  record(pgen, {21, 725}, 0);
  record(pgen, {41, 0}, 0);
  record(inst, {0}, 20);
  record(inst, {1}, 20);
  record(ibag, {0, 0}, 0);
  record(ibag, {4, 0}, 0);
  record(igen, {48, 100}, 0);
  record(igen, {55, 6000}, 0);   // a 44.1 kHz sample
  record(igen, {54, 1}, 0);      // looped
  record(igen, {53, 1}, 0);
  for (uint32_t a : {0x1000u, 0x1100u, 0x1010u, 0x10F0u, 0u, 200u, 20u, 180u, 0u, 0u, 0u, 0u}) put32(shdr, a);
  chunk(p, "phdr", phdr);
  chunk(p, "pbag", pbag);
  chunk(p, "pmod", {});
  chunk(p, "pgen", pgen);
  chunk(p, "inst", inst);
  chunk(p, "ibag", ibag);
  chunk(p, "imod", {});
  chunk(p, "igen", igen);
  if (with_shdr) chunk(p, "shdr", shdr);
  if (extra) chunk(p, extra, {0, 0, 0, 0});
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
  EXPECT_EQ(c.count[AWE_PRESET_GENS], 2u);
  EXPECT_EQ(c.count[AWE_INSTRUMENTS], 2u);
  EXPECT_EQ(c.count[AWE_INSTRUMENT_GENS], 4u);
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
    EXPECT_FALSE(awe_state.slots[0]);
  }
}

}  // namespace
}  // namespace sound_test
