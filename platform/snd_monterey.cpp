// The monterey card ("monterey W290"): a DSP behind a host interface of ports at W and a 32 KB window
// of shared memory in two banks. Its firmware is never run; the DSP's side of the protocol is
// modelled: a boot reset (status 12h), 512 boot words through the data port, the ready sign (byte 0
// of the window cleared) once the host has copied the 7184-byte image, the queues in bank 0 (buffer
// descriptors played at 22050 Hz, a message for each finished buffer with the card's interrupt, the
// MIDI-out queue drained at once on command 9Ah) and the volumes of the control block. The window's
// segment and the IRQ come from what the driver writes to ports 8 and 9. The selected bank lies in
// the PC's own memory at the window (the driver's ring and mixer reach it by pointer); the other bank,
// and the window's bytes while unmapped, are kept by the card. The DSP looks at the shared memory at
// its own pace: every 32 frames while it plays, and 1 ms after the last boot word for the image.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/snd_pcm.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

constexpr uint16_t kSegments[8] = {0, 0xB000, 0xC800, 0xD000, 0xD400, 0xD800, 0xE000, 0xE800};
constexpr int kIrqs[8] = {-1, 5, 7, 9, 10, 11, 12, 15};
constexpr uint32_t kBank = 0x8000;
constexpr uint32_t kImageBytes = 7184;
constexpr uint32_t kBootWords = 512;
constexpr uint32_t kRate = 22050;
constexpr uint32_t kLook = 32;   // frames between the DSP's updates of the control block
// Bank 0: queue headers (data start as a DSP address, last index, head, tail) and the control block.
constexpr uint32_t kPlayQueue = 0x7F00, kMidiOutQueue = 0x7F10, kMessageQueue = 0x7F20, kControl = 0x7F40;

enum class Dsp { Off, BootWait, Booted, Running };

class MontereyCard : public Card, public PcmSource {
 public:
  MontereyCard(uint16_t base, int index)
      : PcmSource("pcm", index), base_(base), card_{std::vector<uint8_t>(kBank), std::vector<uint8_t>(kBank)} {
    bus::map_ports(
        base_, uint16_t(base_ + 14), [this](uint16_t p) { return in(uint16_t(p - base_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - base_), v); }, 2);
  }
  ~MontereyCard() override {
    HwLock lk(hw_mutex());
    bus::map_ports(base_, uint16_t(base_ + 14), nullptr, nullptr);
    map_window(0);
  }

  uint64_t next_event() override {
    HwLock lk(hw_mutex());
    uint64_t next = ready_at_;
    if (pcm_running()) {
      const uint32_t frame = bytes_per_frame();
      const uint32_t frames = left_ ? (left_ + frame - 1) / frame : 1;
      next = std::min(next, pcm_time_of(std::min<uint32_t>(frames, kLook)));
    }
    return next;
  }
  void at(uint64_t t) override {
    HwLock lk(hw_mutex());
    catch_up(t);
    if (t >= ready_at_) {
      ready_at_ = UINT64_MAX;
      if (dsp_ == Dsp::Booted) {
        bank(0)[0] = 0;
        dsp_ = Dsp::Running;
      }
    }
  }
  void sync(uint64_t t) override { at(t); }

 private:
  // A bank's bytes: the window in the PC's memory for the selected one.
  uint8_t* bank(int b) { return window_ && b == bank_ ? pc::low(window_, kBank) : card_[b].data(); }
  const uint8_t* bank0() const {
    return window_ && bank_ == 0 ? pc::low(window_, kBank) : card_[0].data();
  }
  uint16_t word(uint32_t off) const { return uint16_t(bank0()[off] | bank0()[off + 1] << 8); }
  void set_word(uint32_t off, uint16_t v) {
    bank(0)[off] = uint8_t(v);
    bank(0)[off + 1] = uint8_t(v >> 8);
  }
  static uint32_t window_of(uint16_t dsp_address) { return uint32_t(dsp_address - 0x4000) * 2; }
  // A queue's slot `index` and its next index.
  uint32_t slot(uint32_t header, uint16_t index) const { return window_of(word(header)) + index * 2u; }
  uint16_t next(uint32_t header, uint16_t index, uint16_t step) const {
    const uint16_t n = uint16_t(index + step);
    return n > word(header + 2) ? 0 : n;
  }

  // Moves the window: the card takes its bank's bytes back and the PC's memory gets its own again.
  void map_window(uint8_t code) {
    if (window_) {
      uint8_t* w = pc::low(window_, kBank);
      std::copy(w, w + kBank, card_[bank_].begin());
      std::copy(saved_.begin(), saved_.end(), w);
    }
    window_ = code >= 1 && code <= 7 ? uint32_t(kSegments[code]) * 16 : 0;
    if (!window_) return;
    uint8_t* w = pc::low(window_, kBank);
    saved_.assign(w, w + kBank);
    std::copy(card_[bank_].begin(), card_[bank_].end(), w);
  }

  void select_bank(uint8_t b) {
    if (b == bank_) return;
    if (window_) {
      uint8_t* w = pc::low(window_, kBank);
      std::copy(w, w + kBank, card_[bank_].begin());
      std::copy(card_[b].begin(), card_[b].end(), w);
    }
    bank_ = b;
  }

  uint8_t in(uint16_t off) {
    HwLock lk(hw_mutex());
    at(pc::now());
    switch (off) {
      case 0: return control_;
      case 1: return dsp_ == Dsp::Off ? 0x80 : dsp_ == Dsp::BootWait ? 0x12 : 0x00;
      case 2: return 0x02;   // ready to take data
      case 5: case 6: return data_[off - 5];
      case 7: return data_[2];   // also the interrupt's acknowledge
      case 8: return segment_code_;
      case 12: return bank_;
      case 13: case 14: return extra_[off - 13];
      default: return 0xFF;
    }
  }

  void out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    const uint64_t t = pc::now();
    at(t);
    switch (off) {
      case 0: control_ = v; return;
      case 1: command(t, v); return;
      case 5: case 6: data_[off - 5] = v; return;
      case 7:
        data_[2] = v;
        if (dsp_ == Dsp::BootWait && ++boot_words_ == kBootWords) {
          dsp_ = Dsp::Booted;
          ready_at_ = pc::now() + kPitHz / 1000;
        }
        return;
      case 8:
        segment_code_ = v;
        map_window(v);
        return;
      case 9:
        if (control_ & 0x02) irq_ = v <= 7 ? kIrqs[v] : -1;
        return;
      case 10:
        if (boot_strobe_ && !v) {
          dsp_ = Dsp::BootWait;
          boot_words_ = 0;
        }
        boot_strobe_ = v;
        return;
      case 11:
        if (v) reset();
        return;
      case 12: select_bank(v & 1); return;
      case 13: case 14: extra_[off - 13] = v; return;
      default: return;
    }
  }

  void reset() {
    pcm_stop();
    dsp_ = Dsp::Off;
    ready_at_ = UINT64_MAX;
    left_ = 0;
    irq_ = -1;
  }

  void command(uint64_t t, uint8_t v) {
    if (dsp_ != Dsp::Running) return;
    switch (v) {
      case 0x92:
        // The first queued buffer is taken at once, and its length shown.
        left_ = 0;
        if (load_descriptor()) set_word(kControl, uint16_t(left_));
        pcm_start(t, kRate, 1);
        return;
      case 0x93: pcm_stop(); return;
      case 0x9A: drain_midi(t); return;
      default: return;   // 9Ch: the line and compact-disc levels, which this card does not mix
    }
  }

  void drain_midi(uint64_t t) {
    uint16_t head = word(kMidiOutQueue + 4);
    const uint16_t tail = word(kMidiOutQueue + 6);
    for (int guard = 0; head != tail && guard < 0x10000; ++guard) {
      const uint16_t w = word(slot(kMidiOutQueue, head));
      if (!(w & 0xFF00)) midi_out(uint8_t(w), t);   // control words carry a high byte
      head = next(kMidiOutQueue, head, 1);
    }
    set_word(kMidiOutQueue + 4, head);
  }

  uint32_t bytes_per_frame() const { return (bits_ == 16 ? 2u : 1u) * (channels_ == 1 ? 1u : 2u); }

  bool load_descriptor() {
    const uint16_t head = word(kPlayQueue + 4);
    if (head == word(kPlayQueue + 6)) return false;
    const uint32_t d = slot(kPlayQueue, head);
    pos_ = window_of(word(d)) % kBank;
    left_ = word(d + 2);
    bits_ = word(d + 6);
    channels_ = word(d + 8);
    finished_ = word(d + 12);
    return left_ != 0;
  }

  void finish_buffer() {
    set_word(kPlayQueue + 4, next(kPlayQueue, word(kPlayQueue + 4), 8));
    const uint16_t tail = word(kMessageQueue + 6);
    const uint16_t after = next(kMessageQueue, tail, 1);
    if (after != word(kMessageQueue + 4)) {
      set_word(slot(kMessageQueue, tail), finished_);
      set_word(kMessageQueue + 6, after);
    }
    if ((control_ & 0x01) && irq_ >= 0) irq::raise(irq_);
  }

  bool pcm_take(int32_t& left, int32_t& right) override {
    if (!left_ && !load_descriptor()) return false;
    int32_t s[2];
    for (uint32_t c = 0; c < (channels_ == 1 ? 1u : 2u); ++c) {
      if (bits_ == 16) {
        s[c] = int16_t(word(pos_ % kBank));
        pos_ += 2;
      } else {
        s[c] = (int32_t(bank0()[pos_ % kBank]) - 128) * 256;
        pos_ += 1;
      }
    }
    if (channels_ == 1) s[1] = s[0];
    const uint32_t frame = bytes_per_frame();
    left_ = left_ > frame ? left_ - frame : 0;
    set_word(kControl, uint16_t(left_));
    left = scale(s[0], volume(4));
    right = scale(s[1], volume(6));
    if (!left_) finish_buffer();
    return true;
  }

  // The control block's playback volume words: 7FFFh is full level.
  int32_t volume(uint32_t off) const { return int32_t(int64_t(word(kControl + off)) * kUnity / 0x7FFF); }

  uint16_t base_;
  std::vector<uint8_t> card_[2];   // the banks as the card holds them
  std::vector<uint8_t> saved_;     // the PC's own bytes under the window
  uint32_t window_ = 0;
  uint8_t bank_ = 0, control_ = 0, segment_code_ = 0, boot_strobe_ = 0;
  uint8_t data_[3] = {}, extra_[2] = {};
  int irq_ = -1;
  Dsp dsp_ = Dsp::Off;
  uint32_t boot_words_ = 0;
  uint64_t ready_at_ = UINT64_MAX;
  // The buffer playing: its window offset, bytes left, format and the number its message carries.
  uint32_t pos_ = 0, left_ = 0;
  uint16_t bits_ = 8, channels_ = 2, finished_ = 0;
};

std::unique_ptr<Card> plug(const CardSettings& s, int index) {
  const uint32_t w = s.get('W', 0x290);
  if (w < 0x200 || w > 0x3F0 || (w & 0x0F)) bus::fatal("ZEMO_CARDS: %s: port W%X is not 200..3F0", s.model.c_str(), w);
  HwLock lk(hw_mutex());
  return std::make_unique<MontereyCard>(uint16_t(w), index);
}

const CardModel g_monterey{"monterey", &plug};

}  // namespace
}  // namespace pc::sound
