// The sound side of the machine: ZEMO_CARDS, port costs, the WAV output, the window's ring, and the
// test fakes (Virtual DMA Services, an OS/2 box's DOS version).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "platform/sound_dev.h"
#include "sound_fixture.h"

namespace {

using namespace sound_test;

class SoundMachine : public SoundHw {};

TEST_F(SoundMachine, CardTextsGiveModelsAndJumpers) {
  struct Case {
    const char* text;
    std::vector<std::string> models;
    // Jumpers of the first card alone. Those of a second card, such as the sb1 below, are parsed
    // but not compared.
    std::map<char, uint32_t> first;
  };
  // Model names come out in lower case and jumper letters in upper case, whatever the text used,
  // and the blanks and empty parts between semicolons are skipped. The base depends on the letter:
  // M0C80 is read as hexadecimal C80h, while K512 is decimal 512.
  const Case cases[] = {
      {"sb16 A220 I5 D1 H5", {"sb16"}, {{'A', 0x220}, {'I', 5}, {'D', 1}, {'H', 5}}},
      {"  SBPro2  a240 i7 d3 ; sb1 A260 I2 D0", {"sbpro2", "sb1"}, {{'A', 0x240}, {'I', 7}, {'D', 3}}},
      {"sb2", {"sb2"}, {}},
      {"none", {}, {}},
      {"", {}, {}},
      {"sb16 A220;;", {"sb16"}, {{'A', 0x220}}},
      {"wss W530 P330 E620 M0C80 K512 I7", {"wss"}, {{'W', 0x530}, {'P', 0x330}, {'E', 0x620}, {'M', 0xC80}, {'K', 512}, {'I', 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<pc::sound::CardSettings> out;
    std::string error;
    ASSERT_TRUE(pc::sound::parse_cards(c.text, out, error)) << error;
    // This has to stop the test on a mismatch, because the loop below indexes c.models by the size
    // of out.
    ASSERT_EQ(out.size(), c.models.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].model, c.models[i]);
    if (!out.empty()) {
      EXPECT_EQ(out[0].jumpers, c.first);
    }
  }
  // One text for each way to fail: an unknown model, a digit that is not hexadecimal, a letter
  // without a value, a value without a letter, and "none" next to a card. Each must also leave an
  // error text.
  for (const char* bad : {"sb32 A220", "sb16 A22G", "sb16 I", "sb16 5", "none sb16"}) {
    SCOPED_TRACE(bad);
    std::vector<pc::sound::CardSettings> out;
    std::string error;
    EXPECT_FALSE(pc::sound::parse_cards(bad, out, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(SoundMachine, TwoCardsAnswerAtTheirOwnPortsAndTheFirstTakes388h) {
  // The order matters: the SB 2.0 is named first, so it is the one expected to answer at 388h.
  cards("sb2 A240 I7 D1; sb16 A220 I5 D3 H6");
  EXPECT_EQ(pc::sound::card_count(), 2);
  ASSERT_TRUE(dsp_reset(0x240));
  ASSERT_TRUE(dsp_reset(0x220));
  // DSP command E1h asks for the version. The major number comes back first, and 4 marks an SB16.
  dsp_write(0xE1, 0x220);
  EXPECT_EQ(dsp_read(0x220), 4);
  // Bits 1 and 2 of the status port tell the chips apart: they read as ones on an OPL2 and as
  // zeros on an OPL3.
  EXPECT_EQ(pc::inp(0x388) & 0x06, 0x06);   // the SB 2.0's OPL2
  EXPECT_EQ(pc::inp(0x38A), 0xFF);
  EXPECT_EQ(pc::inp(0x220) & 0x06, 0x00);   // the SB16's OPL3 at its own port
}

TEST_F(SoundMachine, SoundPortsTakeTwoClocksAndTheDmaControllerOne) {
  struct Case {
    uint16_t port;
    uint64_t clocks;
  };
  for (const Case& c : {Case{0x22C, 2}, Case{0x22E, 2}, Case{0x388, 2}, Case{0x225, 2}, Case{0x0C, 1}, Case{0xC4, 1}}) {
    SCOPED_TRACE(c.port);
    // The cost is the advance of the virtual clock over a single read, so nothing else may run
    // between the two calls of now().
    const uint64_t t = pc::now();
    pc::inp(c.port);
    EXPECT_EQ(pc::now() - t, c.clocks);
  }
}

// A run of the same input writes the same bytes: the mix follows the virtual clock only. Both runs
// start at the same phase of the output frames (they repeat every 596591 clocks).
TEST_F(SoundMachine, TheWavFileHoldsTheMixAndIsTheSameForTheSameInput) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zemo_wav_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto record = [&](const std::string& name) {
    cards("sb2 A220 I5 D1");
    // Moves to the next multiple of 596591, always at least one clock ahead: from 600000 it runs
    // to 1193182. At 1193182 clocks a second that period is half a second, exactly 22050 frames at
    // 44100 Hz, so both recordings round their frame times alike.
    pc::run_until((pc::now() / 596591 + 1) * 596591);
    const std::string path = (dir / name).string();
    pc::sound::open_wav(path);
    // The tap goes on right after the file opens, with no clocks run in between, so that both
    // start with the same frame.
    pc::sound::set_mix_tap(true);
    // The sine swings 100 either side of 128, so the samples stay within 28 to 228 and fit an
    // unsigned byte.
    fill(0x20000, 4096, [](uint32_t i) { return 128 + int(100 * std::sin(i * 0.3)); });
    dsp_reset();
    dsp_write(0xD1);
    dma_program(1, 0x20000, 4096, true);
    dsp_write(0x40);
    // A time constant of 211 means 1000000 / (256 - 211), about 22222 samples a second.
    dsp_write(211);
    dsp_write(0x1C);
    run_for(pc::kPitHz / 5);
    pc::sound::close_wav();
    std::vector<int16_t> mix = pc::sound::mix_tap();
    pc::sound::set_mix_tap(false);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return std::make_pair(bytes, mix);
  };
  const auto [a, mix] = record("a.wav");
  const auto [b, mix_b] = record("b.wav");
  EXPECT_EQ(a, b);
  // The header fields below are read by fixed position in the first 44 bytes, so a shorter file
  // has to end the test here.
  ASSERT_GT(a.size(), 44u);
  auto u32 = [&](size_t at) { return uint32_t(a[at] | a[at + 1] << 8 | a[at + 2] << 16 | a[at + 3] << 24); };
  auto u16 = [&](size_t at) { return uint16_t(a[at] | a[at + 1] << 8); };
  EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1);
  EXPECT_EQ(u16(22), 2);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u16(34), 16);
  // The data size leaves out the whole 44-byte header, while the RIFF size leaves out only its own
  // first 8 bytes.
  EXPECT_EQ(u32(40), a.size() - 44);
  EXPECT_EQ(u32(4), a.size() - 8);
  // 0.2 s of frames, and they are the mix.
  EXPECT_NEAR(double(u32(40) / 4), 8820, 2);
  // The tap holds 16-bit samples of both channels, hence two bytes for each element.
  ASSERT_EQ(mix.size() * 2, a.size() - 44);
  for (size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(int16_t(u16(44 + 2 * i)), mix[i]) << i;
  std::filesystem::remove_all(dir);
}

TEST_F(SoundMachine, TheRingGivesTheMixAndCountsWhatWasMissing) {
  // Frames due before this point are mixed now, so that the ring and the tap do not start with
  // older ones.
  pc::sound::mix_now();
  pc::sound::ring_attach(true);
  pc::sound::set_mix_tap(true);
  run_for(pc::kPitHz / 100);
  pc::sound::mix_now();
  const std::vector<int16_t> mix = pc::sound::mix_tap();
  pc::sound::set_mix_tap(false);
  const size_t n = mix.size() / 2;
  // 10 ms at 44100 Hz is 441 frames.
  ASSERT_GT(n, 400u);
  // Filled with ones, so that a zero at the end proves ring_pull wrote silence there and did not
  // just leave the buffer alone.
  std::vector<int16_t> out((n + 100) * 2, 1);
  // The counter keeps running, so only its growth over the pull is compared.
  const uint64_t under = pc::sound::underruns();
  EXPECT_EQ(pc::sound::ring_pull(out.data(), n + 100), n);
  EXPECT_EQ(pc::sound::underruns() - under, 100u);
  EXPECT_TRUE(std::equal(mix.begin(), mix.end(), out.begin()));
  EXPECT_EQ(out.back(), 0);   // the missing part is silence
  pc::sound::ring_attach(false);
}

// In realtime the interrupt thread runs the mix and fills the ring while the program does nothing.
TEST_F(SoundMachine, InRealtimeTheInterruptThreadFillsTheRing) {
  pc::sound::ring_attach(true);
  std::vector<int16_t> out(2 * 16384);
  // Empties the ring, so that the count taken later holds only frames added by the interrupt
  // thread.
  pc::sound::ring_pull(out.data(), pc::sound::ring_frames());
  pc::set_deterministic(false);
  // This is real time: 150 ms are about 6615 frames. The bounds below are wide because the host
  // may schedule the thread late.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const size_t n = pc::sound::ring_frames();
  pc::set_deterministic(true);
  pc::sound::ring_attach(false);
  EXPECT_GT(n, 2205u);    // more than 50 ms of frames
  EXPECT_LT(n, 16384u);   // and the ring did not overflow
}

// ---------------------------------------------------------------- test fakes
TEST_F(SoundMachine, VirtualDmaServicesLockAsScriptedAndCountTranslation) {
  EXPECT_EQ(pc::peek8(0x47B) & 0x20, 0);
  pc::sound::set_vds(true);
  EXPECT_EQ(pc::peek8(0x47B) & 0x20, 0x20);
  // The descriptor at 5000h: 8 KB at 1234:0010.
  auto lock = [](pc::RealModeRegs& r) {
    // The descriptor holds the size at 0, the offset at 4, the segment at 8 and the physical
    // address at 0Ch. It is rebuilt for each call because a lock writes its results back into it.
    // ES:DI is 0500:0000, which is linear 5000h.
    pc::poke32(0x5000, 0x2000);
    pc::poke32(0x5004, 0x10);
    pc::poke16(0x5008, 0x1234);
    pc::poke32(0x500C, 0);
    r = pc::RealModeRegs{};
    r.eax = 0x8103;
    r.es = 0x0500;
    r.edi = 0;
    EXPECT_TRUE(pc::dpmi::simulate_real_int(0x4B, r));
  };
  pc::RealModeRegs r;
  lock(r);
  EXPECT_FALSE(r.carry());
  // Segment 1234h times 16 plus 10h gives 12350h: without a script the physical address equals the
  // linear one.
  EXPECT_EQ(pc::peek32(0x500C), 0x12350u);
  // Each entry serves one lock, in order: first a failure that reports 1000h bytes as the size,
  // then a success at physical address 1000000h.
  pc::sound::vds_script({{true, 0x1000, 0}, {false, 0, 0x1000000}});
  lock(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(pc::peek32(0x5000), 0x1000u);
  lock(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(pc::peek32(0x500C), 0x1000000u);
  // Translation on channel 5 is disabled twice (810Bh) and enabled once (810Ch), which leaves a
  // count of 1.
  for (uint32_t ax : {0x810Bu, 0x810Bu, 0x810Cu}) {
    r = pc::RealModeRegs{};
    r.eax = ax;
    r.ebx = 5;
    pc::dpmi::simulate_real_int(0x4B, r);
  }
  // The failed lock counts as well.
  EXPECT_EQ(pc::sound::vds_stats().locks, 3);
  EXPECT_EQ(pc::sound::vds_stats().translation_disabled[5], 1);
  pc::sound::set_vds(false);
  EXPECT_EQ(pc::peek8(0x47B) & 0x20, 0);
  r = pc::RealModeRegs{};
  r.eax = 0x8103;
  pc::dpmi::simulate_real_int(0x4B, r);
  EXPECT_TRUE(r.carry());
}

TEST_F(SoundMachine, DosReportsItsVersionAndAnOs2BoxAnswers20) {
  pc::Regs r;
  r.eax = 0x3000;
  pc::int86(0x21, r);
  EXPECT_EQ(r.al(), 6);
  EXPECT_EQ(r.ah(), 22);
  pc::dos::set_version(20, 30);
  r.eax = 0x3000;
  pc::int86(0x21, r);
  EXPECT_EQ(r.al(), 20);
  EXPECT_EQ(r.ah(), 30);
  // The version is state outside this test, so the 6.22 found at the start is put back.
  pc::dos::set_version(6, 22);
}

}  // namespace
