// A machine with the port-level card stand-ins plugged in and rqsound.cfg in C:\.
#pragma once

#include <string>

#include "card_fakes.h"
#include "engine/core/qzdpmi.h"
#include "sound/digital.h"
#include "sound/fmsynth.h"
#include "sound/pcmvoice.h"
#include "sound/sbdsp.h"
#include "sound/sequencr.h"
#include "sound/sndcfg.h"
#include "sound_fixture.h"

namespace sound_test {

inline const char* kDefaultCfg = "wave=blaster\nmidi=blaster\nblaster=A220 I5 D1 H5 T6\n16bit\n";

class CardTest : public SoundTest {
 protected:
  FakeCards cards;
  size_t baseline = 0;
  bool ledger_clean() const { return pc::dpmi::locked_ranges().size() == baseline; }

  void SetUp() override {
    SoundTest::SetUp();
    cards.attach();
    // The DOS busy flag stays locked for the whole run once sound has started.
    indos_flag_lock();
    baseline = pc::dpmi::locked_ranges().size();
  }
  void TearDown() override {
    if (sound_configured) sound_shutdown();
    SoundTest::TearDown();
  }
  // sound_init with this configuration; 1 when configured.
  int32_t start(const std::string& cfg, uint8_t major = 4, uint8_t minor = 5) {
    cards.major = major;
    cards.minor = minor;
    write_text("rqsound.cfg", cfg);
    return sound_init(nullptr);
  }
  // The DMA channel of the ring plays up to `played` bytes.
  void play_to(uint32_t played) { cards.play_to(sound_config.sb_dma, sound_hw_state.ring_length, played); }
  uint8_t* ring() { return ring_bytes(); }
  int16_t ring16(uint32_t byte) {
    int16_t v;
    std::memcpy(&v, ring() + byte, 2);
    return v;
  }
};

}  // namespace sound_test
