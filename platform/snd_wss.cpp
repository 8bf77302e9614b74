// The cards built around the AD1848-type codec, each with an OPL3 at 388h.
// - "wss W530 I7 D1": the codec at W + 4, the card's configuration register at W + 0 (IRQ code in
//   bits 3..5, DMA code in bits 0..1: what the driver writes there overrides the I and D jumpers),
//   its identification at W + 3 (low 6 bits 4).
// - "audiotrix W530 P330": the same with an extended codec whose base the configuration port pair
//   390h/391h chooses (register 19h, bits 0..1: codec at 534h, 608h, E84h or F44h), and an MPU-401
//   at P.
// - "soundscape P330 W534": an MPU-401 at P, the gate array at P + 4/P + 5 (index F5h reads back
//   type 5 in the low nibble; register 6 gives the codec's IRQ and DMA), the host port at P + 2
//   (status: bit 1 ready to send, bit 0 a byte to receive) and P + 3 (data: 89h 04h and 88h 04h
//   level are answered with a byte), and an always-ready codec at W.
#include <deque>
#include <memory>

#include "platform/bus.h"
#include "platform/opl.h"
#include "platform/pc.h"
#include "platform/snd_codec.h"
#include "platform/snd_mpu401.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

enum class Kind { Wss, AudioTrix, SoundScape };

constexpr uint16_t kTrixCodec[4] = {0x534, 0x608, 0xE84, 0xF44};

class CodecCard : public Card {
 public:
  CodecCard(Kind kind, const CardSettings& s, int index)
      : kind_(kind),
        codec_(index, int(s.get('I', kind == Kind::SoundScape ? 9 : 7)), int(s.get('D', 1)),
               kind == Kind::SoundScape, kind == Kind::AudioTrix),
        opl_(true, index) {
    if (kind_ != Kind::Wss) {
      mpu_port_ = uint16_t(s.get('P', 0x330));
      mpu_ = std::make_unique<Mpu401>(mpu_port_, -1);
    }
    if (kind_ == Kind::SoundScape) {
      codec_.map(uint16_t(s.get('W', 0x534)));
      bus::map_ports(
          uint16_t(mpu_port_ + 2), uint16_t(mpu_port_ + 5), [this](uint16_t p) { return gate_in(uint16_t(p - mpu_port_)); },
          [this](uint16_t p, uint8_t v) { gate_out(uint16_t(p - mpu_port_), v); }, 2);
    } else {
      uint32_t w = s.get('W', 0x530);
      if (kind_ == Kind::AudioTrix) {
        for (uint8_t i = 0; i < 4; ++i)
          if (kTrixCodec[i] == w + 4) trix_[0x19] = i;
        bus::map_ports(
            0x390, 0x391, [this](uint16_t p) { return trix_in(p); }, [this](uint16_t p, uint8_t v) { trix_out(p, v); }, 2);
      }
      place(uint16_t(w));
    }
    if (take_fm_388()) fm_ = std::make_unique<OplPorts>(opl_, 0x388);
  }
  ~CodecCard() override {
    HwLock lk(hw_mutex());
    place(0);
    if (kind_ == Kind::SoundScape) bus::map_ports(uint16_t(mpu_port_ + 2), uint16_t(mpu_port_ + 5), nullptr, nullptr);
    if (kind_ == Kind::AudioTrix) bus::map_ports(0x390, 0x391, nullptr, nullptr);
    if (fm_) {
      fm_.reset();
      give_fm_388();
    }
  }

  uint64_t next_event() override {
    HwLock lk(hw_mutex());
    return codec_.next_event();
  }
  void at(uint64_t t) override {
    HwLock lk(hw_mutex());
    codec_.at(t);
  }
  void sync(uint64_t t) override { at(t); }

 private:
  // The configuration block at base (base + 4 the codec); 0 unmaps.
  void place(uint16_t base) {
    if (kind_ == Kind::SoundScape) return;
    if (base_) bus::map_ports(base_, uint16_t(base_ + 3), nullptr, nullptr);
    base_ = base;
    codec_.map(base ? uint16_t(base + 4) : 0);
    if (!base) return;
    bus::map_ports(
        base_, uint16_t(base_ + 3), [this](uint16_t p) { return in(uint16_t(p - base_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - base_), v); }, 2);
  }

  uint8_t in(uint16_t off) {
    HwLock lk(hw_mutex());
    if (off == 0) return uint8_t(config_ & 0x3F);
    if (off == 3) return 0x04;
    return 0xFF;
  }
  void out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    if (off != 0) return;
    config_ = v;
    static constexpr int kIrq[8] = {-1, 7, 9, 10, 11, -1, -1, -1};
    static constexpr int kDma[4] = {-1, 0, 1, 3};
    codec_.at(pc::now());
    if (kIrq[(v >> 3) & 7] >= 0) codec_.set_irq(kIrq[(v >> 3) & 7]);
    if (kDma[v & 3] >= 0) codec_.set_dma(kDma[v & 3]);
  }

  // AudioTrix configuration: index at 390h, data at 391h.
  uint8_t trix_in(uint16_t p) {
    HwLock lk(hw_mutex());
    return p == 0x390 ? trix_index_ : trix_[trix_index_ & 0x1F];
  }
  void trix_out(uint16_t p, uint8_t v) {
    HwLock lk(hw_mutex());
    if (p == 0x390) {
      trix_index_ = v;
      return;
    }
    trix_[trix_index_ & 0x1F] = v;
    if ((trix_index_ & 0x1F) == 0x19) place(uint16_t(kTrixCodec[v & 3] - 4));
  }

  // SoundScape: host port and gate array.
  uint8_t gate_in(uint16_t off) {
    HwLock lk(hw_mutex());
    switch (off) {
      case 2: return uint8_t(0x02 | (host_out_.empty() ? 0 : 0x01));
      case 3: {
        if (host_out_.empty()) return 0xFF;
        const uint8_t v = host_out_.front();
        host_out_.pop_front();
        return v;
      }
      case 4: return uint8_t(0x10 | 0x05);   // type 1
      default: return gate_[gate_index_ & 15];
    }
  }
  void gate_out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    switch (off) {
      case 2: host_out_.clear(); host_in_.clear(); return;
      case 3:
        host_in_.push_back(v);
        if (host_in_.size() == 2 && host_in_[0] == 0x89 && host_in_[1] == 0x04) {
          host_out_.push_back(0x01);
          host_in_.clear();
        } else if (host_in_.size() == 3 && host_in_[0] == 0x88 && host_in_[1] == 0x04) {
          synth_level_ = host_in_[2];
          host_out_.push_back(0x00);
          host_in_.clear();
        } else if (host_in_.size() >= 3 || (host_in_[0] != 0x88 && host_in_[0] != 0x89)) {
          host_in_.clear();
        }
        return;
      case 4: gate_index_ = v; return;
      default: {
        gate_[gate_index_ & 15] = v;
        if ((gate_index_ & 15) == 6) {   // wave IRQ code in bits 1..2, DMA in bits 4..5
          static constexpr int kIrq[4] = {9, 5, 7, -1};
          codec_.at(pc::now());
          if (kIrq[(v >> 1) & 3] >= 0) codec_.set_irq(kIrq[(v >> 1) & 3]);
          codec_.set_dma((v >> 4) & 3);
        }
        return;
      }
    }
  }

  Kind kind_;
  uint16_t base_ = 0;
  Codec codec_;
  Opl opl_;
  std::unique_ptr<OplPorts> fm_;
  std::unique_ptr<Mpu401> mpu_;
  uint16_t mpu_port_ = 0;
  uint8_t config_ = 0;
  uint8_t trix_index_ = 0, trix_[32] = {};
  uint8_t gate_index_ = 0, gate_[16] = {};
  std::deque<uint8_t> host_in_, host_out_;
  uint8_t synth_level_ = 127;
};

// The IRQs the card's configuration can select: the codec card's register, or the gate array's.
void check_irq_dma(const CardSettings& s, bool gate) {
  const uint32_t i = s.get('I', gate ? 9 : 7);
  const bool ok = gate ? (i == 5 || i == 7 || i == 9) : (i == 7 || i == 9 || i == 10 || i == 11);
  if (!ok) bus::fatal("ZEMO_CARDS: %s: IRQ I%u is not %s", s.model.c_str(), i, gate ? "5, 7 or 9" : "7, 9, 10 or 11");
  const uint32_t d = s.get('D', 1);
  if (d > 3 || d == 2) bus::fatal("ZEMO_CARDS: %s: DMA D%u is not 0, 1 or 3", s.model.c_str(), d);
}
void check_mpu(const CardSettings& s) {
  const uint32_t p = s.get('P', 0x330);
  if (p < 0x200 || p > 0x3F0 || (p & 0x0F)) bus::fatal("ZEMO_CARDS: %s: port P%X is not 200..3F0", s.model.c_str(), p);
}

std::unique_ptr<Card> plug_wss(const CardSettings& s, int index) {
  const uint32_t w = s.get('W', 0x530);
  if (w != 0x530 && w != 0x604 && w != 0xE80 && w != 0xF40)
    bus::fatal("ZEMO_CARDS: %s: port W%X is not 530, 604, E80 or F40", s.model.c_str(), w);
  check_irq_dma(s, false);
  const bool trix = s.model == "audiotrix";
  if (trix) check_mpu(s);
  HwLock lk(hw_mutex());
  return std::make_unique<CodecCard>(trix ? Kind::AudioTrix : Kind::Wss, s, index);
}

std::unique_ptr<Card> plug_soundscape(const CardSettings& s, int index) {
  check_mpu(s);
  const uint32_t w = s.get('W', 0x534);
  if (w < 0x200 || w > 0xFFC || (w & 3)) bus::fatal("ZEMO_CARDS: %s: port W%X is not a codec port", s.model.c_str(), w);
  check_irq_dma(s, true);
  HwLock lk(hw_mutex());
  return std::make_unique<CodecCard>(Kind::SoundScape, s, index);
}

const CardModel g_wss{"wss", &plug_wss};
const CardModel g_audiotrix{"audiotrix", &plug_wss};
const CardModel g_soundscape{"soundscape", &plug_soundscape};

}  // namespace
}  // namespace pc::sound
