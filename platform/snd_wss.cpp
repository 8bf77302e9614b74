// The Windows Sound System card ("wss W530 I7 D1"): the codec at W + 4, the card's configuration
// register at W + 0 (IRQ code in bits 3..5, DMA code in bits 0..1: what the driver writes there
// overrides the I and D jumpers), its identification at W + 3 (low 6 bits 4), and an OPL3 at 388h.
#include <memory>

#include "platform/bus.h"
#include "platform/opl.h"
#include "platform/pc.h"
#include "platform/snd_codec.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

class WssCard : public Card {
 public:
  WssCard(const CardSettings& s, int index)
      : base_(uint16_t(s.get('W', 0x530))),
        codec_(index, int(s.get('I', 7)), int(s.get('D', 1))),
        opl_(true, index) {
    codec_.map(uint16_t(base_ + 4));
    bus::map_ports(
        base_, uint16_t(base_ + 3), [this](uint16_t p) { return in(uint16_t(p - base_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - base_), v); }, 2);
    if (take_fm_388()) fm_ = std::make_unique<OplPorts>(opl_, 0x388);
  }
  ~WssCard() override {
    HwLock lk(hw_mutex());
    bus::map_ports(base_, uint16_t(base_ + 3), nullptr, nullptr);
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

  uint16_t base_;
  Codec codec_;
  Opl opl_;
  std::unique_ptr<OplPorts> fm_;
  uint8_t config_ = 0;
};

std::unique_ptr<Card> plug(const CardSettings& s, int index) {
  const uint32_t w = s.get('W', 0x530);
  if (w != 0x530 && w != 0x604 && w != 0xE80 && w != 0xF40)
    bus::fatal("ZEMO_CARDS: %s: port W%X is not 530, 604, E80 or F40", s.model.c_str(), w);
  const uint32_t i = s.get('I', 7);
  if (i != 7 && i != 9 && i != 10 && i != 11) bus::fatal("ZEMO_CARDS: %s: IRQ I%u is not 7, 9, 10 or 11", s.model.c_str(), i);
  const uint32_t d = s.get('D', 1);
  if (d > 3 || d == 2) bus::fatal("ZEMO_CARDS: %s: DMA D%u is not 0, 1 or 3", s.model.c_str(), d);
  HwLock lk(hw_mutex());
  return std::make_unique<WssCard>(s, index);
}

const CardModel g_wss{"wss", &plug};

}  // namespace
}  // namespace pc::sound
