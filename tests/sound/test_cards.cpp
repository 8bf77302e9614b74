// The MPU-401, WSS, SoundScape, AudioTrix, RAP-10 and Pro Audio Spectrum drivers on the virtual
// cards: what each card's registers hold after start, mixer and stop, and the MIDI the UART sent.
#include <algorithm>

#include "engine/core/qzdpmi.h"
#include "platform/bus.h"
#include "sound/cards.h"
#include "sound/digital.h"
#include "sound/mixer.h"
#include "sound/sndcfg.h"
#include "sound/wss.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

// Checks the register and MIDI side of each driver against virtual cards, without real hardware.
// Tests that use plug first choose the cards and write the configuration, then call sound_init and
// read the card's ports directly, so they compare what the hardware holds and not only what the
// driver believes. A mixer change or a stop may follow, and the ports are read again. The lock
// count taken in plug is the shared yardstick: once sound is shut down, it has to be back at that
// value. Tests that loop over several cards shut down and clear sound_configured in each round.
class CardDriverTest : public SoundTest {
 protected:
  void plug(const char* cards, const std::string& cfg) {
    pc::sound::set_cards(cards);
    write_text("rqsound.cfg", cfg);
    // The InDOS flag is locked before the baseline is taken, so its lock is already part of the
    // number that stop compares with.
    indos_flag_lock();
    baseline = locked();
  }
  void stop() {
    sound_shutdown();
    sound_configured = 0;
    EXPECT_EQ(locked(), baseline);
  }
  std::vector<std::vector<uint8_t>> midi() const {
    std::vector<std::vector<uint8_t>> out;
    for (const pc::sound::MidiEvent& e : pc::sound::midi_tap()) out.push_back(e.bytes);
    return out;
  }
  // Selecting a register overwrites the whole index port, so a read through here also drops any
  // upper index bits set earlier, such as 40h.
  static uint8_t codec(uint16_t index_port, uint8_t reg) {
    pc::outp(index_port, reg);
    return pc::inp(uint16_t(index_port + 1));
  }
  static uint8_t gate(uint8_t reg) {
    pc::outp(0x334, reg);
    return pc::inp(0x335);
  }
  size_t baseline = 0;
};

constexpr const char* kWssCfg = "wave=wss\nmidi=wss\nio=530\nirq=7\ndma=1\n16bit\n";
constexpr const char* kScapeCfg = "wave=soundscape\nmidi=soundscape\nio=530\nirq=5\ndma=1\nmpuio=330\n16bit\n";

TEST_F(CardDriverTest, TheMpuTakesUartModeAndSendsEveryMessageWhole) {
  plug("sb16 A220 I5 D1 H5; mpu401 P330", "wave=blaster\nmidi=mpu401\nblaster=A220 I5 D1 H5 T6\nmpuio=330\n");
  pc::sound::set_midi_tap(true);
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(sound_devices.midi_mpu, 1);
  const uint8_t note[] = {0x90, 60, 100};
  // The byte before F7h is the Roland checksum of the four bytes after 12h: 40h + 00h + 7Fh + 00h
  // = BFh, whose low seven bits are 3Fh, and 80h - 3Fh = 41h.
  const uint8_t sysex[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  EXPECT_EQ(MpuMidiEvent(note, 3), 1);
  EXPECT_EQ(MpuMidiEvent(sysex, int32_t(sizeof sysex)), 1);
  // The start may have sent MIDI of its own, so the test compares the last two messages instead of
  // expecting exactly two.
  const auto msgs = midi();
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(msgs[msgs.size() - 2], (std::vector<uint8_t>(note, note + 3)));
  EXPECT_EQ(msgs.back(), (std::vector<uint8_t>(sysex, sysex + sizeof sysex)));
  stop();
  // Shutdown's reset leaves UART mode: the interface acknowledges commands again.
  pc::outp(0x331, 0x3F);
  EXPECT_EQ(pc::inp(0x330), 0xFE);
}

TEST_F(CardDriverTest, AnMpuLeftInUartModeAnswersTheSecondReset) {
  pc::sound::set_cards("mpu401 P330");
  sound_config.mpu_port = 0x330;
  pc::outp(0x331, 0xFF);
  pc::outp(0x331, 0x3F);
  // The two reads take the acknowledge bytes of the reset and of the mode command. Left in place,
  // one could pass for the answer to the command tried next.
  pc::inp(0x330);
  pc::inp(0x330);
  EXPECT_EQ(MpuUartReset(0x3F), 0);   // UART mode knows no command
  EXPECT_EQ(MpuUartInit(), 1);
}

TEST_F(CardDriverTest, AnMpuThatNeverAnswersLeavesMidiOff) {
  plug("sb16 A220 I5 D1 H5", "wave=blaster\nmidi=mpu401\nblaster=A220 I5 D1 H5 T6\nmpuio=330\n");
  // The Sound Blaster for the wave side is plugged in and only the MIDI interface is missing, yet
  // the whole start reports 0.
  EXPECT_EQ(sound_init(nullptr), 0);
  EXPECT_EQ(sound_devices.midi_mpu, 0);
  EXPECT_EQ(MpuWrite(0x90), 0);
  sound_configured = 0;
}

// Each rate is paired with one on the other side of a limit: 6065 still gives 01h and 6066 gives
// 0Fh, 46050 gives 0Bh and 46051 gives 0Ch. The codes do not rise with the rate. Rates beyond
// either end, such as 5000 and 65535, take the outermost code.
TEST_F(CardDriverTest, WssRateCodesTakeTheFirstMidpointNotBelow) {
  const std::pair<uint32_t, uint8_t> cases[] = {{5000, 0x01}, {6065, 0x01}, {6066, 0x0F}, {11025, 0x03},
                                                {22050, 0x07}, {22051, 0x07}, {24736, 0x04}, {44100, 0x0B},
                                                {46050, 0x0B}, {46051, 0x0C}, {65535, 0x0C}};
  for (auto [rate, code] : cases) EXPECT_EQ(WssRateCode(rate), code) << rate;
}

TEST_F(CardDriverTest, TheWssStartProgramsFormatCountCardRegisterAndOutputs) {
  plug("wss W530 I7 D1", kWssCfg);
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(pc::inp(0x530), 0x08 | 0x02);    // IRQ 7, DMA 1
  // The rate code 07h plus 10h for stereo and 40h for 16-bit gives 57h. At 11025 Hz the code is
  // 03h, hence the 53h further down.
  EXPECT_EQ(codec(0x534, 8), 0x57);           // 22050 Hz, stereo, 16-bit
  EXPECT_EQ(codec(0x534, 9) & 1, 1);          // playing
  EXPECT_EQ(codec(0x534, 10) & 2, 2);         // interrupt on
  // The codec counts frames less one, and a 16-bit stereo frame is 4 bytes. A ring of 61440 bytes
  // would give 61439 >> 2 = 15359, with the low byte in register 15 and the high byte in 14.
  const uint32_t frames = (sound_hw_state.ring_length - 1) >> 2;
  EXPECT_EQ(codec(0x534, 15) | codec(0x534, 14) << 8, frames & 0xFFFF);
  EXPECT_EQ(codec(0x534, 6), 0);
  EXPECT_EQ(codec(0x534, 7), 0);
  EXPECT_EQ(wss_state.index_mask, 0);
  // A new rate changes the format; the same one leaves the codec alone.
  sound_hw_state.current_rate = 11025;
  WssSetRate();
  EXPECT_EQ(codec(0x534, 8), 0x53);
  // Puts 57h into the format register behind the driver's back, with index bit 40h set so that the
  // codec accepts a format change. If WssSetRate wrote the unchanged 11025 Hz again, the register
  // would read 53h.
  pc::outp(0x534, 0x48);
  pc::outp(0x535, 0x57);
  pc::outp(0x534, 0x00);
  WssSetRate();
  EXPECT_EQ(codec(0x534, 8), 0x57);
  stop();
  EXPECT_EQ(codec(0x534, 9) & 1, 0);
}

TEST_F(CardDriverTest, AnIrqOrDmaWithoutCodeLeavesTheCardRegisterUnwritten) {
  // The first configuration has an IRQ without a code and the second a DMA channel without one.
  // Either alone is enough to keep the register at 0.
  for (const char* cfg : {"wave=wss\nmidi=wss\nio=530\nirq=8\ndma=1\n", "wave=wss\nmidi=wss\nio=530\nirq=7\ndma=2\n"}) {
    SCOPED_TRACE(cfg);
    plug("wss W530 I7 D1", cfg);
    sound_init(nullptr);
    EXPECT_EQ(pc::inp(0x530), 0);
    sound_shutdown();
    sound_configured = 0;
  }
}

TEST_F(CardDriverTest, UnderWindowsTheVirtualDeviceGivesPortIrqAndDma) {
  pc::sound::WindowsFake fake;
  fake.on = true;
  fake.port = 0x604;
  fake.irq = 9;
  fake.dma = 0;
  pc::sound::set_windows(fake);
  // The configuration still says port 530h, IRQ 7 and DMA 1. The card sits at the fake's values,
  // so the start succeeds only if those replace the configured ones.
  plug("wss W604 I9 D0", kWssCfg);
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(sound_config.wss_port, 0x604);
  EXPECT_EQ(sound_config.sb_irq, 9);
  EXPECT_EQ(sound_config.sb_dma, 0);
  EXPECT_EQ(pc::inp(0x604), 0);   // the device configured the card
  // The codec's index port lies 4 above the card's base: 604h + 4 = 608h, just as 530h leads to
  // 534h.
  EXPECT_EQ(codec(0x608, 8), 0x57);
  pc::sound::WindowsStats s = pc::sound::windows_stats();
  EXPECT_EQ(s.calls[0], 1);
  EXPECT_EQ(s.calls[1], 1);
  EXPECT_EQ(s.calls[2], 2);
  stop();
  s = pc::sound::windows_stats();
  // The count after the stop equals the two of calls[2] seen after the start.
  EXPECT_EQ(s.calls[3], 2);
  pc::sound::set_windows({});
}

TEST_F(CardDriverTest, UnderPlainDosTheConfigurationStays) {
  uint16_t port = 0x530;
  uint8_t dma = 1, irq = 7;
  // Port, DMA and IRQ are passed by reference and could be overwritten. A result of 0 goes with
  // all three left as they were.
  EXPECT_EQ(WssCardConfigure(port, dma, irq), 0);
  EXPECT_EQ(port, 0x530);
  EXPECT_EQ(dma, 1);
  EXPECT_EQ(irq, 7);
}

TEST_F(CardDriverTest, TheSoundScapeGateArrayTakesItsIrqCodesAndIsRestored) {
  struct Case {
    int irq, old_irqs;
    uint8_t gate6;
  } cases[] = {{5, 0, 0x9B}, {7, 0, 0x9D}, {9, 0, 0x99}, {5, 1, 0x9D}, {7, 1, 0x9B}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.irq * 10 + k.old_irqs);
    const std::string cfg = "wave=soundscape\nmidi=soundscape\nio=530\nirq=" + std::to_string(k.irq) +
                            "\ndma=1\nmpuio=330\noldirqs=" + std::to_string(k.old_irqs) + "\n";
    plug(("soundscape P330 W534 I" + std::to_string(k.irq) + " D1").c_str(), cfg);
    sound_init(nullptr);
    EXPECT_EQ(gate(6), k.gate6);
    EXPECT_EQ(gate(3), 0x20);
    EXPECT_EQ(gate(4), 0xFF);   // MIDI input IRQ 2 has no code
    EXPECT_EQ(gate(5), 0x50);
    EXPECT_EQ(gate(9), 0x10);
    EXPECT_EQ(codec(0x534, 10) & 2, 2);
    sound_shutdown();
    sound_configured = 0;
    // Shutdown clears only bit 80h of this register and keeps the IRQ code, so 9Bh becomes 1Bh.
    EXPECT_EQ(gate(6), k.gate6 & 0x7F);
    EXPECT_EQ(gate(3), 0x90);
    EXPECT_EQ(codec(0x534, 10) & 2, 0);
  }
}

// A gate array whose index register reads back what was written: F5h keeps the card counted absent
// (the type check wants a low nibble of 5 and a high nibble other than Fh); 05h is gate array 0 and
// the start goes on to the host port.
TEST_F(CardDriverTest, ASoundScapeAnsweringF5hIsCountedAbsent) {
  // The port handlers capture nothing, so what they share with the test must be static. Statics
  // outlive a round, which is why the list is cleared for each answer.
  static std::vector<std::pair<uint16_t, uint8_t>> writes;
  static uint8_t answer = 0;
  for (uint8_t a : {uint8_t(0xF5), uint8_t(0x05)}) {
    SCOPED_TRACE(int(a));
    plug("mpu401 P330", kScapeCfg);
    writes.clear();
    answer = a;
    pc::bus::map_ports(0x332, 0x335, [](uint16_t p) -> uint8_t { return p == 0x334 ? answer : 0xFF; },
                       [](uint16_t p, uint8_t v) { writes.emplace_back(p, v); });
    const int32_t configured = sound_init(nullptr);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], (std::pair<uint16_t, uint8_t>{0x334, 0xF5}));
    const bool host = std::any_of(writes.begin(), writes.end(), [](auto w) { return w.first == 0x332; });
    EXPECT_EQ(host, a == 0x05);
    if (a == 0xF5) {
      EXPECT_EQ(configured, 0);
      // After F5h the driver gives up at once: the index write that probed the card stays the only
      // write to these ports.
      EXPECT_EQ(writes.size(), 1u);
    }
    if (configured) sound_shutdown();
    sound_configured = 0;
  }
}

TEST_F(CardDriverTest, MixerRegistersPerCard) {
  struct Case {
    const char* cards;
    const char* cfg;
    int source, volume;
    uint16_t index_port;
    uint8_t reg, value;
  } cases[] = {
      {"wss W530 I7 D1", kWssCfg, MIXER_WAVE, 127, 0x534, 6, 0},
      {"wss W530 I7 D1", kWssCfg, MIXER_WAVE, 0, 0x534, 7, 63},
      {"wss W530 I7 D1", kWssCfg, MIXER_LINE, 0, 0x534, 2, 31},
      {"wss W530 I7 D1", kWssCfg, MIXER_LINE, 127, 0x534, 3, 0},
      {"audiotrix W530 P330 I7 D1", "wave=audiotrix\nmidi=audiotrix\nio=530\nirq=7\ndma=1\nmpuio=330\n", MIXER_WAVE, 0,
       0x534, 7, 63},
      {"audiotrix W530 P330 I7 D1", "wave=audiotrix\nmidi=audiotrix\nio=530\nirq=7\ndma=1\nmpuio=330\n", MIXER_FM, 27,
       0x534, 19, 25},
      {"audiotrix W530 P330 I7 D1", "wave=audiotrix\nmidi=audiotrix\nio=530\nirq=7\ndma=1\nmpuio=330\n", MIXER_LINE, 0,
       0x534, 2, 31},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.cards) + " source " + std::to_string(k.source) + " volume " + std::to_string(k.volume));
    plug(k.cards, k.cfg);
    ASSERT_EQ(sound_init(nullptr), 1);
    MixerSetVolume(k.source, k.volume);
    EXPECT_EQ(mixer_volume[k.source], k.volume);
    // Only the low six bits are compared, because the top two carry no level.
    EXPECT_EQ(codec(k.index_port, k.reg) & 0x3F, k.value);
    sound_shutdown();
    sound_configured = 0;
  }
}

TEST_F(CardDriverTest, TheSoundScapeSynthesiserLevelGoesThroughTheHostPort) {
  plug("soundscape P330 W534 I5 D1", kScapeCfg);
  ASSERT_EQ(sound_init(nullptr), 1);
  // The host port answers each level message with a byte: a second one finds it ready again.
  EXPECT_EQ(SoundScapeMidiVolume(90), 0);
  // This level goes through the mixer and not straight to the driver, so it shows that both routes
  // leave the port ready for the next message.
  MixerSetVolume(MIXER_FM, 20);
  EXPECT_EQ(pc::inp(0x332) & 0x01, 0);
  EXPECT_EQ(SoundScapeMidiVolume(127), 0);
  stop();
}

TEST_F(CardDriverTest, ProAudioSpectrumLevelsGoToItsResidentDriver) {
  plug("pas16 A388 I5 D1", "wave=pas16\nmidi=pas16\nirq=5\ndma=1\n");
  ASSERT_EQ(sound_init(nullptr), 1);
  // The start may already have sent levels, so only the calls made after this point are compared.
  const size_t before = pc::sound::pas_mixer_calls().size();
  MixerSetVolume(MIXER_MASTER, 120);
  MixerSetVolume(MIXER_WAVE, 50);
  MixerSetVolume(MIXER_LINE, 100);
  const auto calls = pc::sound::pas_mixer_calls();
  ASSERT_EQ(calls.size(), before + 6);
  // Each volume makes two calls, one for each side. Master 120 arrives as 100, the upper limit,
  // while 50 and 100 pass unchanged. Master uses si = 1 with its target in cx; wave and line use
  // si = 0 with the target in dx.
  const pc::sound::PasMixerCall want[] = {{1, 100, 4, 0}, {1, 100, 5, 0}, {0, 50, 0xFF, 6},
                                          {0, 50, 0, 13},  {0, 100, 0xFF, 2}, {0, 100, 0, 9}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const pc::sound::PasMixerCall& c = calls[before + i];
    EXPECT_EQ(c.si, want[i].si);
    EXPECT_EQ(c.bx, want[i].bx);
    EXPECT_EQ(c.cx, want[i].cx);
    EXPECT_EQ(c.dx, want[i].dx);
  }
  stop();
}

TEST_F(CardDriverTest, RolandChecksumsByHand) {
  const std::pair<std::vector<uint8_t>, uint8_t> cases[] = {
      {{0x40, 0x00, 0x7F, 0x00}, 0x41}, {{0x02, 0x00, 0x00, 0x40}, 0x3E}, {{}, 0x00}, {{0x7F, 0x01}, 0x00}};
  for (const auto& [bytes, sum] : cases) EXPECT_EQ(RolandChecksum(bytes.data(), int32_t(bytes.size())), sum);
}

TEST_F(CardDriverTest, Rap10ControlWordsAndSizeCodes) {
  plug("rap10 P330 D5 H6", "wave=rap10\nmidi=rap10\nmpuio=330\ndma=5\ndma1=6\n16bit\n");
  ASSERT_EQ(sound_init(nullptr), 1);
  EXPECT_EQ(rap10_state.control, 0x2840);
  EXPECT_EQ(pc::inpw(0x336), 0x2840);
  EXPECT_EQ(rap10_state.size_code, 5);
  // Size code 5 sits in bits 4 to 6: 80h + 50h + 0Fh = DFh.
  EXPECT_EQ(pc::inp(0x335), 0x80 | 5 << 4 | 0x0F);
  DigitalStop();
  // The stop adds bit 20h to the control word, 2840h to 2860h, and leaves the DMA selection as it
  // was.
  EXPECT_EQ(pc::inpw(0x336), 0x2860);
  EXPECT_EQ(pc::inp(0x335), 0);
  struct Case {
    uint8_t dma, dma16;
    uint32_t ring;
    uint16_t control;
    uint8_t code;
    uint32_t length;
  } cases[] = {
      {5, 6, 32768, 0x2840, 4, 16384}, {5, 7, 32768, 0x3840, 4, 16384}, {5, 0, 32768, 0x1840, 5, 32768},
      {6, 7, 40000, 0x5840, 4, 16384}, {6, 0, 1024, 0x4840, 0, 1024},    {7, 0, 65536, 0x6840, 6, 65536},
  };
  const uint32_t size = sound_ring.size;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.control);
    sound_config.sb_dma = k.dma;
    sound_config.sb_dma16 = k.dma16;
    // Set again in each round, because a start without a second channel clears it.
    sound_config.out_16bit = 1;
    sound_ring.size = k.ring;
    ASSERT_EQ(Rap10Start(), 1);
    EXPECT_EQ(rap10_state.control, k.control);
    EXPECT_EQ(rap10_state.size_code, k.code);
    EXPECT_EQ(sound_hw_state.ring_length, k.length);
    EXPECT_EQ(sound_config.out_16bit, k.dma16 ? 1 : 0);   // mono is always 8-bit
    Rap10Stop();
  }
  // Too small a ring, or two planes below 1024 bytes each.
  for (auto [dma16, ring] : {std::pair{uint8_t(0), 1000u}, {uint8_t(6), 1024u}}) {
    sound_config.sb_dma = 5;
    sound_config.sb_dma16 = dma16;
    sound_ring.size = ring;
    EXPECT_EQ(Rap10Start(), 0);
    // A refused start must hold no locks, or the final comparison with the baseline would fail.
    EXPECT_EQ(sound_hw_state.ranges_locked, 0u);
  }
  // The real size goes back before the shutdown, which has to release the ring as it was allocated
  // and not with a size from the table.
  sound_ring.size = size;
  sound_config.sb_dma16 = 6;
  DigitalShutdown();
  sound_configured = 0;
  EXPECT_EQ(locked(), baseline);
}

}  // namespace
}  // namespace sound_test
