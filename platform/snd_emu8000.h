// Inside the virtual PC: the awe32's wavetable synthesiser at E (data ports E, E + 400h, E + 800h, each
// with a second word at +2; the register pointer at E + 802h). It is silent (its sound ROM and built-in
// bank are the card maker's data): registers are kept, voices decoded for the tests, the sample counter
// runs at 44.1 kHz and the sample memory (K KB of DRAM from word 200000h, mirrored above its size, and
// a ROM that holds only an identification of our own) is reached through the memory streams.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound_hw.h"

namespace pc::sound {

class Emu8000 {
 public:
  Emu8000(uint16_t base, uint32_t dram_kb);
  ~Emu8000();
  Emu8000(const Emu8000&) = delete;
  Emu8000& operator=(const Emu8000&) = delete;

  AweVoice voice(int v) const;
  const std::vector<AweNote>& notes() const { return notes_; }
  uint16_t dram(uint32_t word_address) const;
  uint16_t cell(uint16_t id) const { return cells_[index(id)]; }

 private:
  static constexpr int kCells = 6 * 8 * 32;   // port and half, register, voice
  static int index(uint16_t id) {
    const int port = (id >> 10) & 3, half = (id >> 9) & 1;
    return ((port * 2 + half) * 8 + ((id >> 12) & 7)) * 32 + (id & 31);
  }
  uint16_t id_of(int port, int half) const {
    return uint16_t(((ptr_ >> 5) & 7) << 12 | port << 10 | half << 9 | (ptr_ & 31));
  }
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t v);
  uint16_t read_word(int port, int half);
  void write_word(int port, int half, uint16_t w);

  uint32_t dword(uint16_t id) const { return uint32_t(cell(id)) | uint32_t(cell(uint16_t(id | 0x200))) << 16; }
  uint32_t current_address(int v) const;
  void anchor(int v);
  bool channels(uint8_t mode) const;   // some voice is a memory channel of that kind (06h write, 04h read)
  uint16_t mem_read(uint32_t a) const;
  void mem_write(uint32_t a, uint16_t w);

  uint16_t base_;
  std::vector<uint16_t> dram_;
  uint16_t cells_[kCells] = {};
  uint16_t ptr_ = 0;
  uint8_t low_[3][2] = {};    // a word's low byte, written before its high byte
  uint8_t high_[3][2] = {};   // a word's high byte, read after its low byte
  // The memory streams, left and right: the next address and, for reads, the word the chip fetched.
  uint32_t write_addr_[2] = {}, read_addr_[2] = {};
  uint16_t read_latch_[2] = {};
  struct Motion {
    uint32_t addr = 0;     // the current address at `time`
    uint64_t time = 0;
    bool sounding = false;  // the volume envelope runs (or releases)
    bool released = false;
  } motion_[32];
  std::vector<AweNote> notes_;
};

}  // namespace pc::sound
