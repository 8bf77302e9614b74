// The MPU-401 interface and the card that is nothing else ("mpu401 P330", optionally I for the
// interrupt it raises when it has a byte for the host).
#include "platform/snd_mpu401.h"

#include <memory>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/sound_dev.h"

namespace pc::sound {

Mpu401::Mpu401(uint16_t base, int irq) : base_(base), irq_(irq == 2 ? 9 : irq) {
  bus::map_ports(
      base_, uint16_t(base_ + 1), [this](uint16_t p) { return in(p); },
      [this](uint16_t p, uint8_t v) { out(p, v); }, 2);
}

Mpu401::~Mpu401() {
  HwLock lk(hw_mutex());
  bus::map_ports(base_, uint16_t(base_ + 1), nullptr, nullptr);
}

void Mpu401::answer(uint8_t v) {
  in_.push_back(v);
  if (irq_ >= 0) irq::raise(irq_);
}

uint8_t Mpu401::in(uint16_t port) {
  HwLock lk(hw_mutex());
  if (port == base_ + 1) return uint8_t(0x3F | (in_.empty() ? 0x80 : 0));   // always ready to take
  if (!in_.empty()) {
    last_ = in_.front();
    in_.pop_front();
  }
  return last_;
}

void Mpu401::out(uint16_t port, uint8_t v) {
  HwLock lk(hw_mutex());
  if (port == base_) {
    if (uart_) midi_out(v, pc::now());
    if (hook_) hook_(v);
    return;
  }
  if (v == 0xFF) {
    in_.clear();
    if (uart_) {
      uart_ = false;   // back to the command mode, unacknowledged
      return;
    }
    answer(0xFE);
    return;
  }
  if (uart_) return;   // UART mode knows no other command
  if (v == 0x3F) uart_ = true;
  answer(0xFE);        // the command mode acknowledges every command
}

namespace {

class MpuCard : public Card {
 public:
  MpuCard(uint16_t base, int irq) : mpu_(base, irq) {}

 private:
  Mpu401 mpu_;
};

std::unique_ptr<Card> plug(const CardSettings& s, int /*index*/) {
  const uint32_t p = s.get('P', 0x330);
  if (p < 0x200 || p > 0x3F0 || (p & 0x0F)) bus::fatal("ZEMO_CARDS: %s: port P%X is not 200..3F0", s.model.c_str(), p);
  int irq = -1;
  if (s.has('I')) {
    irq = int(s.get('I', 9));
    if (irq < 2 || irq > 15) bus::fatal("ZEMO_CARDS: %s: IRQ I%d is not 2..15", s.model.c_str(), irq);
  }
  HwLock lk(hw_mutex());
  return std::make_unique<MpuCard>(uint16_t(p), irq);
}

const CardModel g_mpu401{"mpu401", &plug};

}  // namespace
}  // namespace pc::sound
