// Inside the virtual PC: an OPL2 or OPL3 FM chip. The sound comes from the Nuked OPL3 core; the
// status register, the two timers and the OPL2's limits are modelled here, since the core has no
// read side. The chip makes a frame every 24 PIT clocks (its 14.318 MHz / 288, about 49716 Hz).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound_dev.h"

namespace pc::sound {

class Opl : public Source {
 public:
  static constexpr uint64_t kFrameClocks = 24;
  Opl(bool opl3, int card);
  ~Opl() override;

  // Port access: the address and data ports of bank 0 (base) and bank 1 (base + 2, OPL3 only).
  void write_address(int bank, uint8_t v, uint64_t t);
  void write_data(uint8_t v, uint64_t t);
  uint8_t read_status(uint64_t t);
  // One register write at time t: 0..FFh bank 0, 100h..1FFh bank 1.
  void write(uint16_t reg, uint8_t v, uint64_t t);
  // Output levels from the card's mixer (Q16, left and right).
  void set_levels(int32_t left, int32_t right);
  bool opl3() const { return opl3_; }

  void catch_up(uint64_t t) override;

 private:
  struct Chip;
  void timers_update(uint64_t t);
  void chip_write(uint16_t reg, uint8_t v);

  bool opl3_;
  std::unique_ptr<Chip> chip_;
  uint16_t latch_ = 0;                 // the register the next data byte goes to
  bool written_ = false;               // a register reached the core since power-on
  uint64_t frames_ = 0;                // native frames made; frame n stands at clock 24 (n + 1)
  int16_t prev_[2] = {0, 0}, cur_[2] = {0, 0};   // frames frames_ - 2 and frames_ - 1
  std::vector<int16_t> batch_;
  int32_t level_[2] = {kUnity, kUnity};
  // The OPL2's waveform select: register 01h bit 5 enables E0h..F5h.
  bool wse_ = false;
  uint8_t wave_[0x16] = {};
  // Timers: 1 counts 80 us steps, 2 320 us steps, from their preset to 256.
  struct Timer {
    uint8_t preset = 0;
    bool running = false, masked = false;
    uint64_t start = 0;
    uint32_t step_us;
  };
  Timer timer_[2] = {{0, false, false, 0, 80}, {0, false, false, 0, 320}};
  uint8_t flags_ = 0;                  // status bits 6 (timer 1) and 5 (timer 2)
  uint64_t timers_seen_ = 0;           // overflows up to this time are in flags_
};

// The chip's ports at `first` (first..first + 1, and + 2/+ 3 for an OPL3), as a card maps them.
// Unmapped when dropped.
class OplPorts {
 public:
  OplPorts(Opl& opl, uint16_t first);
  ~OplPorts();
  OplPorts(const OplPorts&) = delete;
  OplPorts& operator=(const OplPorts&) = delete;

 private:
  uint16_t first_, last_;
};

// 388h belongs to the first card that takes it: true when this call took it.
bool take_fm_388();
void give_fm_388();

}  // namespace pc::sound
