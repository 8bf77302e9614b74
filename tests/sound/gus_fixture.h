// A machine with a virtual UltraSound at 240h (IRQ 5, DMA 1), its directory C:\ULTRASND with a
// patch list and patches of our own, and the helpers to hear it and to read its chip back.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/qzdpmi.h"
#include "platform/irq.h"
#include "sound/gus.h"
#include "sound/guspatw.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {

inline constexpr uint16_t kGusBase = 0x240;
inline const char* kGusCfg =
    "wave=gravis\nmidi=gravis\nultrasnd=240,1,1,5,5\nultradir=C:\\ULTRASND\nultramid=-C\n";

// Our sine: 58 samples a cycle at 25725 Hz, 16-bit, looped, with a sustained envelope.
inline GusPatchWaveSpec gus_sine_wave() {
  GusPatchWaveSpec w;
  w.rate = 25725;
  w.root = 25725000 / 58;
  w.modes = 0x01 | 0x04 | 0x20 | 0x40;
  for (int i = 0; i < 58 * 4; ++i) {
    const int16_t v = int16_t(std::lround(20000 * std::sin(2 * M_PI * i / 58.0)));
    w.data.push_back(uint8_t(v));
    w.data.push_back(uint8_t(v >> 8));
  }
  w.loop_start = 0;
  w.loop_end = uint32_t(w.data.size());
  return w;
}

class GusTest : public SoundTest {
 protected:
  size_t baseline = 0;

  void SetUp() override {
    SoundTest::SetUp();
    pc::sound::set_cards("gus A240 K1024");
    indos_flag_lock();
    baseline = pc::dpmi::locked_ranges().size();
    write_patch("ULTRASND/MIDI/SINE.PAT", {gus_sine_wave()});
    write_text("ULTRASND/MIDI/ULTRAMID.INI", "# program, class 0..3, name\n0, 0, 0, 0, 0, sine\n");
  }
  void TearDown() override {
    if (sound_configured) sound_shutdown();
    SoundTest::TearDown();
  }
  void write_patch(const std::string& rel, const std::vector<GusPatchWaveSpec>& waves) {
    write_file(rel, GusPatchBytes(waves, "test"));
  }
  int32_t start(const std::string& cfg = kGusCfg) {
    write_text("rqsound.cfg", cfg);
    return sound_init(nullptr);
  }
  void run(double seconds) {
    const uint32_t t0 = sound_time();
    while (sound_time() - t0 < uint32_t(seconds * 100)) pc::poll();
    pc::sound::mix_now();
  }
  // Registers of a voice, read back as the driver reads them.
  static uint16_t reg16(int voice, uint8_t reg) {
    gus_select(voice);
    return gus_read16(uint8_t(reg | 0x80));
  }
  static uint8_t reg8(int voice, uint8_t reg) {
    gus_select(voice);
    return gus_read8(uint8_t(reg | 0x80));
  }
};

}  // namespace sound_test
