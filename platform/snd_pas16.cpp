// The Pro Audio Spectrum 16 ("pas16 I5 D5") with its resident driver. The card: the sample-rate
// timer (counter 0 of its 8254 at 1388h, 1,193,180 Hz / divisor samples a second) and the sample
// buffer counter (counter 1 at 1389h: DMA units to the interrupt), control word 138Bh, the
// cross-channel register F8Ah (bit 6 PCM on, bit 5 mono), the filter register B8Ah (bits 6 and 7
// run the timer and the counter), the interrupt status B89h (bit 3, cleared by writing it back) and
// mask B8Bh, system configuration 8389h (bit 2 16-bit samples); an OPL3 at 388h. The resident
// driver answers interrupt 2Fh BC00h-BC04h (presence 4D56h, version, its register state table in
// conventional memory, the mixer entry points, IRQ and DMA), records its mixer calls on 66h and
// what is written to its DOS device "MVPROAS".
#include <memory>
#include <string>
#include <vector>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/opl.h"
#include "platform/pc.h"
#include "platform/snd_pcm.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

constexpr uint32_t kTimerHz = 1193180;
constexpr uint16_t kTableBytes = 0x40;   // the register state table, then the two entry points

std::vector<PasMixerCall> g_mixer_calls;
std::string g_device_bytes;

class PasCard : public Card, public PcmSource {
 public:
  PasCard(const CardSettings& s, int index)
      : PcmSource("pcm", index), irq_(int(s.get('I', 5))), dma_(int(s.get('D', 5))), opl_(true, index) {
    const uint16_t ranges[4] = {0x0B88, 0x0F88, 0x1388, 0x8388};
    for (uint16_t r : ranges)
      bus::map_ports(
          r, uint16_t(r + 3), [this](uint16_t p) { return in(p); }, [this](uint16_t p, uint8_t v) { out(p, v); }, 2);
    if (take_fm_388()) fm_ = std::make_unique<OplPorts>(opl_, 0x388);
    bus::set_service_fn(0x2F, 0xBC, [this](Regs& r) { driver(r); });
    bus::set_real_service(0x66, [](RealModeRegs& r) {
      HwLock lk(hw_mutex());
      g_mixer_calls.push_back(PasMixerCall{uint16_t(r.esi), uint16_t(r.ebx), uint16_t(r.ecx), uint16_t(r.edx)});
    });
    g_mixer_calls.clear();
    g_device_bytes.clear();
    pc::dos::set_device("MVPROAS", [](std::string_view bytes) {
      HwLock lk(hw_mutex());
      g_device_bytes.append(bytes);
    });
  }
  ~PasCard() override {
    HwLock lk(hw_mutex());
    for (uint16_t r : {0x0B88, 0x0F88, 0x1388, 0x8388}) bus::map_ports(r, uint16_t(r + 3), nullptr, nullptr);
    bus::set_service_fn(0x2F, 0xBC, nullptr);
    bus::set_real_service(0x66, nullptr);
    pc::dos::set_device("MVPROAS", nullptr);
    if (fm_) {
      fm_.reset();
      give_fm_388();
    }
    if (table_selector_) pc::dpmi::free_dos(table_selector_);
  }

  uint64_t next_event() override {
    HwLock lk(hw_mutex());
    if (!pcm_running()) return UINT64_MAX;
    const uint32_t per_frame = units_per_frame() * (dma_ >= 4 || !sixteen() ? 1 : 2);
    return pcm_time_of((units_left_ + per_frame - 1) / per_frame);
  }
  void at(uint64_t t) override {
    HwLock lk(hw_mutex());
    catch_up(t);
  }
  void sync(uint64_t t) override { at(t); }

 private:
  bool sixteen() const { return config2_ & 0x04; }
  bool stereo() const { return !(cross_ & 0x20); }
  uint32_t units_per_frame() const { return stereo() ? 2 : 1; }   // samples; the counter counts DMA units
  uint32_t buffer_count() const { return counter_[1] ? counter_[1] : 0x10000; }

  void driver(Regs& r) {
    HwLock lk(hw_mutex());
    switch (r.ax()) {
      case 0xBC00:   // presence: BX ^ CX ^ DX = 4D56h ("MV")
        r.ebx = 0x4D56;
        r.ecx = 0;
        r.edx = 0;
        return;
      case 0xBC01:   // version
        r.ebx = 0x0300;
        return;
      case 0xBC02:   // DX:BX the register state table
      case 0xBC03:   // DX:BX the mixer's two far entry points
        if (!table_segment_ && !pc::dpmi::alloc_dos(kTableBytes / 16 + 1, table_segment_, table_selector_)) return;
        r.edx = table_segment_;
        r.ebx = r.ax() == 0xBC02 ? 0 : kTableBytes;
        return;
      case 0xBC04:   // CL the IRQ, BL the DMA channel
        r.ecx = uint32_t(irq_);
        r.ebx = uint32_t(dma_);
        return;
      default: return;
    }
  }

  uint8_t in(uint16_t p) {
    HwLock lk(hw_mutex());
    at(pc::now());
    switch (p) {
      case 0x0B89: return status_;
      case 0x0B8A: return filter_;
      case 0x0B8B: return mask_;
      case 0x0F8A: return cross_;
      case 0x8389: return config2_;
      default: return 0xFF;
    }
  }

  void out(uint16_t p, uint8_t v) {
    HwLock lk(hw_mutex());
    const uint64_t t = pc::now();
    at(t);
    switch (p) {
      case 0x0B89: status_ &= uint8_t(~v); return;   // written back: acknowledged
      case 0x0B8A: filter_ = v; update(t); return;
      case 0x0B8B: mask_ = v; return;
      case 0x0F8A: cross_ = v; update(t); return;
      case 0x8389: config2_ = v; return;
      case 0x138B:
        control_ = v;
        low_next_[(v >> 6) & 1] = true;
        return;
      case 0x1388:
      case 0x1389: {
        const int c = p - 0x1388;
        if (low_next_[c]) counter_[c] = (counter_[c] & 0xFF00) | v;
        else counter_[c] = uint16_t((counter_[c] & 0x00FF) | v << 8);
        low_next_[c] = !low_next_[c];
        if (low_next_[c] && c == 0 && pcm_running()) rerate(t);
        return;
      }
      default: return;
    }
  }

  void rerate(uint64_t t) {
    const uint32_t div = counter_[0] ? counter_[0] : 0x10000;
    pcm_rerate(t, kTimerHz, div * units_per_frame());
  }

  void update(uint64_t t) {
    const bool on = (cross_ & 0x40) && (filter_ & 0xC0) == 0xC0;
    if (on == pcm_running()) return;
    if (!on) {
      pcm_stop();
      return;
    }
    units_left_ = buffer_count();
    rerate(t);
  }

  uint32_t take_unit(uint8_t* b) {
    const uint32_t width = sixteen() ? 2 : 1;
    uint32_t got = dma_ >= 4 ? dma::read(dma_, b, 1) * 2 : dma::read(dma_, b, width);
    const uint32_t units = dma_ >= 4 ? 1 : width;
    // The buffer counter counts the DMA units taken.
    for (uint32_t i = 0; i < units; ++i)
      if (--units_left_ == 0) {
        units_left_ = buffer_count();
        if (!(status_ & 0x08)) {
          status_ |= 0x08;
          if (mask_ & 0x08) irq::raise(irq_ == 2 ? 9 : irq_);
        }
      }
    return got;
  }

  bool pcm_take(int32_t& left, int32_t& right) override {
    int32_t s[2] = {0, 0};
    bool ok = true;
    for (uint32_t c = 0; c < units_per_frame(); ++c) {
      uint8_t b[2] = {0, 0};
      const uint32_t got = take_unit(b);
      if (got < (sixteen() ? 2u : 1u)) ok = false;
      s[c] = sixteen() ? int16_t(uint16_t(b[0] | b[1] << 8)) : (int32_t(b[0]) - 128) * 256;
    }
    if (!ok) return false;
    left = s[0];
    right = stereo() ? s[1] : s[0];
    return true;
  }

  int irq_, dma_;
  Opl opl_;
  std::unique_ptr<OplPorts> fm_;
  uint8_t status_ = 0, filter_ = 0, mask_ = 0, cross_ = 0, config2_ = 0, control_ = 0;
  uint16_t counter_[2] = {0, 0};
  bool low_next_[2] = {true, true};
  uint32_t units_left_ = 0;
  uint16_t table_segment_ = 0, table_selector_ = 0;
};

std::unique_ptr<Card> plug(const CardSettings& s, int index) {
  const uint32_t i = s.get('I', 5);
  if (i < 2 || i > 15) bus::fatal("ZEMO_CARDS: %s: IRQ I%u is not 2..15", s.model.c_str(), i);
  const uint32_t d = s.get('D', 5);
  if (d > 7 || d == 2 || d == 4) bus::fatal("ZEMO_CARDS: %s: DMA D%u is not 0, 1, 3, 5, 6 or 7", s.model.c_str(), d);
  HwLock lk(hw_mutex());
  return std::make_unique<PasCard>(s, index);
}

const CardModel g_pas16{"pas16", &plug};

}  // namespace

std::vector<PasMixerCall> pas_mixer_calls() {
  HwLock lk(hw_mutex());
  return g_mixer_calls;
}

std::string pas_device_bytes() {
  HwLock lk(hw_mutex());
  return g_device_bytes;
}

}  // namespace pc::sound
