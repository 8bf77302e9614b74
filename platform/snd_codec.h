// Inside the virtual PC: an AD1848-type codec's playback side. Four ports from its index port:
// +0 index (bit 7 reads 1 while the codec is not ready, bit 6 the mode-change enable), +1 indexed
// data, +2 status (bit 0 the interrupt; any write clears it), +3 direct data (unused). The data
// format (register 8) changes only in mode-change state; leaving it with autocalibration on
// (register 9 bit 3) calibrates briefly, register 11 bit 5 (and bit 5 of register 9's data) reading
// 1 meanwhile. With playback on (register 9 bit 0) it takes frames from its DMA channel at the rate
// of register 8 and counts them down from registers 14/15; past zero the interrupt is raised
// (when register 10 bit 1 enables it) and the count reloads. An extended codec has registers 16..31
// behind register 12 bit 6.
#pragma once

#include <cstdint>

#include "platform/snd_pcm.h"

namespace pc::sound {

class Codec : public PcmSource {
 public:
  // always_ready: the index port never reads "not ready" (a codec behind a gate array). extended:
  // register 12 bit 6 opens registers 16..31 (kept, not sounding).
  Codec(int card, int irq, int dma, bool always_ready = false, bool extended = false);
  ~Codec() override;

  // Maps the four ports at `index_port` (0: none); a new place unmaps the old one.
  void map(uint16_t index_port);
  void set_irq(int irq) { irq_ = irq == 2 ? 9 : irq; }
  void set_dma(int dma) { dma_ = dma; }
  int irq() const { return irq_; }
  int dma() const { return dma_; }

  uint8_t read(int off);
  void write(int off, uint8_t v);
  // Test access.
  uint8_t reg(int i) const { return reg_[i & 31]; }

  uint64_t next_event() const;
  void at(uint64_t t) { catch_up(t); }

  // The rate of a format code (register 8 bits 0..3): num / den frames a second.
  static void rate_of(uint8_t format, uint32_t& num, uint32_t& den);

 private:
  bool pcm_take(int32_t& left, int32_t& right) override;
  void update_levels();
  void playback(bool on, uint64_t t);

  int irq_, dma_;
  bool always_ready_, extended_;
  uint16_t port_ = 0;
  uint8_t index_ = 0x40;   // mode change on after reset
  uint8_t reg_[32];
  uint8_t status_int_ = 0;
  uint32_t count_ = 0;     // frames left before the interrupt, less 1
  uint64_t not_ready_until_ = 0;
  uint64_t calibrating_until_ = 0;
};

}  // namespace pc::sound
