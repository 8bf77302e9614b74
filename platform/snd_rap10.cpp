// The RAP-10 ("rap10 P330 D5 H6"): an MPU-401 interface at P whose Roland system-exclusive messages
// (F0 41 10 56 12, three address bytes, data, checksum, F7) the card reads itself; a message with a
// bad checksum is ignored. The wave channel message (address 02 00 0B mono, 03 00 01 stereo; data
// byte 0: 1 start, 0 stop; byte 3 the rate code: 0 11025, 1 22050, 2 44100 Hz) plays the planar
// ring: the left (or only) plane from the channel of D, the right from H, both 16-bit DMA channels.
// P + 5 takes the transfer mode (bits 0..1: 2 mono, 3 stereo; bits 2..3: 16-bit samples), P + 6 the
// control word, P + 2/P + 3 the line volume; the status word at P + 8 never shows busy.
#include <memory>
#include <vector>

#include "platform/bus.h"
#include "platform/pc.h"
#include "platform/snd_mpu401.h"
#include "platform/snd_pcm.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

class Rap10Card : public Card, public PcmSource {
 public:
  Rap10Card(const CardSettings& s, int index)
      : PcmSource("wave", index),
        port_(uint16_t(s.get('P', 0x330))),
        dma_{int(s.get('D', 5)), int(s.get('H', 6))},
        mpu_(port_, -1) {
    mpu_.set_data_hook([this](uint8_t b) { message_byte(b); });
    bus::map_ports(
        uint16_t(port_ + 2), uint16_t(port_ + 9), [this](uint16_t p) { return in(uint16_t(p - port_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - port_), v); }, 2);
  }
  ~Rap10Card() override {
    HwLock lk(hw_mutex());
    bus::map_ports(uint16_t(port_ + 2), uint16_t(port_ + 9), nullptr, nullptr);
  }

  void at(uint64_t t) override {
    HwLock lk(hw_mutex());
    catch_up(t);
  }
  void sync(uint64_t t) override { at(t); }

 private:
  uint8_t in(uint16_t off) {
    HwLock lk(hw_mutex());
    switch (off) {
      case 5: return mode_;
      case 6: return uint8_t(control_);
      case 7: return uint8_t(control_ >> 8);
      case 8: case 9: return 0x00;   // never busy
      default: return 0xFF;
    }
  }
  void out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    at(pc::now());
    switch (off) {
      case 2: if (line_select_ == 8) line_volume_ = v; return;
      case 3: line_select_ = v; return;
      case 5: mode_ = v; return;
      case 6: control_ = uint16_t((control_ & 0xFF00) | v); return;
      case 7: control_ = uint16_t((control_ & 0x00FF) | v << 8); return;
      default: return;
    }
  }

  void message_byte(uint8_t b) {
    if (b == 0xF0) {
      msg_.assign(1, b);
      return;
    }
    if (msg_.empty()) return;
    msg_.push_back(b);
    if (b == 0xF7) {
      decode();
      msg_.clear();
    } else if (msg_.size() > 32) {
      msg_.clear();
    }
  }

  void decode() {
    // F0 41 10 56 12 a a a d.. sum F7
    if (msg_.size() < 11 || msg_[1] != 0x41 || msg_[2] != 0x10 || msg_[3] != 0x56 || msg_[4] != 0x12) return;
    unsigned sum = 0;
    for (size_t i = 5; i + 2 < msg_.size(); ++i) sum += msg_[i];
    if ((128 - sum % 128) % 128 != msg_[msg_.size() - 2]) return;
    const uint32_t addr = uint32_t(msg_[5]) << 16 | uint32_t(msg_[6]) << 8 | msg_[7];
    const std::vector<uint8_t> data(msg_.begin() + 8, msg_.end() - 2);
    if (addr == 0x020000 && !data.empty()) {
      const int32_t level = int32_t(int64_t(kUnity) * data[0] / 127);
      set_levels(level, level);
      return;
    }
    if ((addr == 0x02000B || addr == 0x030001) && data.size() >= 4) wave(addr == 0x030001, data[0] == 1, data[3]);
  }

  void wave(bool stereo, bool on, uint8_t rate_code) {
    const uint64_t t = pc::now();
    catch_up(t);
    if (!on) {
      pcm_stop();
      return;
    }
    stereo_ = stereo;
    static constexpr uint32_t kRates[3] = {11025, 22050, 44100};
    pcm_start(t, kRates[rate_code < 3 ? rate_code : 1], 1);
    have_[0] = have_[1] = false;
  }

  // One sample of plane p: 16-bit words, or 8-bit samples two to a word.
  bool plane_sample(int p, bool sixteen, int32_t& out) {
    if (sixteen) {
      uint8_t b[2];
      if (dma::read(dma_[p], b, 1) < 1) return false;
      out = int16_t(uint16_t(b[0] | b[1] << 8));
      return true;
    }
    if (!have_[p]) {
      if (dma::read(dma_[p], pair_[p], 1) < 1) return false;
      have_[p] = true;
      out = (int32_t(pair_[p][0]) - 128) * 256;
      return true;
    }
    have_[p] = false;
    out = (int32_t(pair_[p][1]) - 128) * 256;
    return true;
  }

  bool pcm_take(int32_t& left, int32_t& right) override {
    const bool sixteen = stereo_ && (mode_ & 0x0C) == 0x0C;   // mono is always 8-bit
    int32_t l, r;
    if (!plane_sample(0, sixteen, l)) return false;
    if (stereo_) {
      if (!plane_sample(1, sixteen, r)) return false;
    } else {
      r = l;
    }
    left = l;
    right = r;
    return true;
  }

  uint16_t port_;
  int dma_[2];
  Mpu401 mpu_;
  std::vector<uint8_t> msg_;
  uint8_t mode_ = 0, line_select_ = 0, line_volume_ = 0;
  uint16_t control_ = 0;
  bool stereo_ = false;
  bool have_[2] = {false, false};   // the second 8-bit sample of a word waits
  uint8_t pair_[2][2] = {{0, 0}, {0, 0}};
};

std::unique_ptr<Card> plug(const CardSettings& s, int index) {
  const uint32_t p = s.get('P', 0x330);
  if (p < 0x200 || p > 0x3F0 || (p & 0x0F)) bus::fatal("ZEMO_CARDS: %s: port P%X is not 200..3F0", s.model.c_str(), p);
  for (char j : {'D', 'H'}) {
    const uint32_t d = s.get(j, j == 'D' ? 5 : 6);
    if (d < 5 || d > 7) bus::fatal("ZEMO_CARDS: %s: DMA %c%u is not 5, 6 or 7", s.model.c_str(), j, d);
  }
  HwLock lk(hw_mutex());
  return std::make_unique<Rap10Card>(s, index);
}

const CardModel g_rap10{"rap10", &plug};

}  // namespace
}  // namespace pc::sound
