// The Sound Blaster family: the DSP (commands, DMA playback at the rate its registers give, the
// block-end IRQ and its acknowledges), the mixer of the Pro and the 16, and the FM chip of each model.
// Ports from the A jumper: +0..+3 the OPL3, +4/+5 the mixer, +6 reset, +8/+9 the FM chip's first
// bank, +Ah read data, +Ch command/status, +Eh read status and 8-bit acknowledge, +Fh the SB16's
// 16-bit acknowledge. The FM chip answers at 388h too, for the first card that takes it.
#include <algorithm>
#include <deque>
#include <memory>

#include "platform/bus.h"
#include "platform/irq.h"
#include "platform/opl.h"
#include "platform/pc.h"
#include "platform/snd_codec.h"
#include "platform/snd_emu8000.h"
#include "platform/snd_mpu401.h"
#include "platform/sound_dev.h"

namespace pc::sound {
namespace {

using u128 = unsigned __int128;

enum class MixerKind { None, Pro, Sb16 };
// The compatible cards on the same DSP: the ISP16's time constant gives frames a second also in
// stereo; the ESS has an extended mode (C6h) with its own registers (A0h..BFh, read by C0h); the
// SoundMan carries an MPU-401 at P.
enum class Variant { Sb, Isp16, Ess, SoundMan, Awe32 };
struct Model {
  const char* name;
  uint16_t version;   // major << 8 | minor
  bool opl3;
  MixerKind mixer;
  Variant variant = Variant::Sb;
};
constexpr Model kModels[] = {
    {"sb1", 0x105, false, MixerKind::None},  {"sb2", 0x201, false, MixerKind::None},
    {"sbpro", 0x301, false, MixerKind::Pro}, {"sbpro2", 0x302, true, MixerKind::Pro},
    {"sb16", 0x405, true, MixerKind::Sb16},  {"isp16", 0x302, true, MixerKind::Pro, Variant::Isp16},
    {"ess", 0x301, true, MixerKind::Pro, Variant::Ess}, {"soundman", 0x302, true, MixerKind::Pro, Variant::SoundMan},
    {"awe32", 0x40C, true, MixerKind::Sb16, Variant::Awe32},
};

// Q16 gains: the SB16's 5-bit levels in 2 dB steps, the Pro's 3-bit levels in 4 dB steps; 0 mutes.
constexpr int32_t kGain5[32] = {0,    66,   83,   104,  131,  165,  207,   261,   328,   414,   521,
                                655,  825,  1039, 1308, 1646, 2072, 2609,  3285,  4135,  5206,  6554,
                                8250, 10387, 13076, 16462, 20724, 26090, 32846, 41350, 52057, 65536};
constexpr int32_t kGain3[8] = {0, 4135, 6554, 10387, 16462, 26090, 41350, 65536};

// A write leaves the DSP busy this long; so does each unit it takes from DMA while it plays.
constexpr uint64_t kBusyClocks = 3;

// ---------------------------------------------------------------- mixer
class Mixer {
 public:
  explicit Mixer(MixerKind kind) : kind_(kind) { reset(); }
  MixerKind kind() const { return kind_; }

  void reset() {
    std::fill(std::begin(reg_), std::end(reg_), uint8_t(0));
    if (kind_ == MixerKind::Pro) {
      for (uint8_t r : {0x04, 0x22, 0x26, 0x28, 0x2E}) reg_[r] = 0xFF;   // levels at unity
    } else if (kind_ == MixerKind::Sb16) {
      for (int r = 0x30; r <= 0x39; ++r) reg_[r] = 0xF8;                // levels at unity
      for (int r = 0x44; r <= 0x47; ++r) reg_[r] = 0x80;                // tone flat
    }
  }
  void write(uint8_t index, uint8_t v) {
    if (kind_ == MixerKind::None) return;
    if (index == 0x00) {
      const uint8_t keep80 = reg_[0x80], keep81 = reg_[0x81];
      reset();
      reg_[0x80] = keep80, reg_[0x81] = keep81;
      return;
    }
    if (kind_ == MixerKind::Sb16) {
      // The Pro's registers reach the 5-bit pairs: nibble n is level 2n + 1.
      auto pair = [&](int r, uint8_t nib) {
        reg_[r] = uint8_t(((nib >> 4) << 1 | 1) << 3);
        reg_[r + 1] = uint8_t(((nib & 15) << 1 | 1) << 3);
      };
      switch (index) {
        case 0x04: pair(0x32, v); return;
        case 0x22: pair(0x30, v); return;
        case 0x26: pair(0x34, v); return;
        case 0x28: pair(0x36, v); return;
        case 0x2E: pair(0x38, v); return;
        case 0x82: return;   // read only
        default: break;
      }
    }
    reg_[index] = v;
  }
  uint8_t read(uint8_t index, uint8_t irq_status) const {
    if (kind_ == MixerKind::None) return 0xFF;
    if (kind_ == MixerKind::Sb16) {
      auto pair = [&](int r) { return uint8_t((reg_[r] >> 4) << 4 | reg_[r + 1] >> 4); };
      switch (index) {
        case 0x04: return pair(0x32);
        case 0x22: return pair(0x30);
        case 0x26: return pair(0x34);
        case 0x28: return pair(0x36);
        case 0x2E: return pair(0x38);
        case 0x82: return irq_status;
        default: break;
      }
    }
    return reg_[index];
  }
  void set(uint8_t index, uint8_t v) { reg_[index] = v; }
  // The Pro's stereo switch (0Eh bit 1).
  bool pro_stereo() const { return kind_ == MixerKind::Pro && (reg_[0x0E] & 0x02); }
  // The levels of the digital output (source 0) and the FM chip (source 1), left and right.
  void levels(int source, int32_t out[2]) const {
    if (kind_ == MixerKind::None) {
      out[0] = out[1] = kUnity;
    } else if (kind_ == MixerKind::Pro) {
      const uint8_t v = reg_[source == 0 ? 0x04 : 0x26], m = reg_[0x22];
      out[0] = scale(kGain3[v >> 5], kGain3[m >> 5]);
      out[1] = scale(kGain3[(v >> 1) & 7], kGain3[(m >> 1) & 7]);
    } else {
      const int r = source == 0 ? 0x32 : 0x34;
      out[0] = scale(kGain5[reg_[r] >> 3], kGain5[reg_[0x30] >> 3]);
      out[1] = scale(kGain5[reg_[r + 1] >> 3], kGain5[reg_[0x31] >> 3]);
    }
  }

 private:
  MixerKind kind_;
  uint8_t reg_[256];
};

// ---------------------------------------------------------------- DSP
class Dsp : public Source {
 public:
  Dsp(const Model& m, int card, int irq, int dma8, int dma16)
      : Source("dsp", card), version_(m.version), variant_(m.variant), irq_(irq == 2 ? 9 : irq), dma8_(dma8),
        dma16_(dma16) {}

  uint16_t version() const { return version_; }

  void write_reset(uint8_t v, uint64_t t) {
    catch_up(t);
    if (v & 1) {
      in_reset_ = true;
      return;
    }
    if (!in_reset_) return;
    in_reset_ = false;
    run_ = Run{};
    paused_ = false;
    highspeed_ = false;
    cmd_len_ = 0;
    out_.clear();
    out_.push_back(0xAA);
    if (version_ < 0x400) speaker_ = false;
    block_size_ = 0x7FF;
    extended_ = false;
    set_irq(false, false);
  }

  void write_command(uint8_t v, uint64_t t) {
    catch_up(t);
    busy_until_ = t + kBusyClocks;
    if (in_reset_ || highspeed_) return;   // high-speed mode takes no commands until reset
    cmd_[cmd_len_++] = v;
    if (cmd_len_ < 1 + args(cmd_[0])) return;
    cmd_len_ = 0;
    execute(t);
  }

  uint8_t read_write_status(uint64_t t) {
    catch_up(t);
    bool busy = t < busy_until_;
    if (run_.active && t >= kBusyClocks) busy = busy || units_due(t) != units_due(t - kBusyClocks);
    if (variant_ == Variant::Ess) return uint8_t((busy ? 0x80 : 0) | (run_.active ? 0x10 : 0));   // bit 4: DMA on
    return busy ? 0xFF : 0x7F;
  }
  uint8_t read_data(uint64_t t) {
    catch_up(t);
    if (out_.empty()) return last_out_;
    last_out_ = out_.front();
    out_.pop_front();
    return last_out_;
  }
  uint8_t read_status(uint64_t t) {   // +Eh: data available in bit 7; acknowledges the 8-bit IRQ
    catch_up(t);
    set_irq(false, irq16_);
    return out_.empty() ? 0x7F : 0xFF;
  }
  uint8_t ack16(uint64_t t) {
    catch_up(t);
    set_irq(irq8_, false);
    return 0xFF;
  }
  uint8_t irq_status() const { return uint8_t((irq8_ ? 1 : 0) | (irq16_ ? 2 : 0)); }

  void set_levels(const int32_t l[2]) {
    catch_up(pc::now());
    level_[0] = l[0];
    level_[1] = l[1];
  }
  void set_pro_mixer(const Mixer* m) { pro_mixer_ = m; }

  uint64_t next_event() const {
    if (!run_.active) return UINT64_MAX;
    // The block's last unit: n + left units after t0.
    const u128 x = u128(run_.n + run_.left) * kPitHz * run_.den;
    return run_.t0 + uint64_t((x + run_.num - 1) / run_.num);
  }

  void catch_up(uint64_t t) override {
    const uint64_t due = frames_due(t);
    for (uint64_t k = next_frame(); k < due; ++k) {
      int32_t out[2] = {hist_[1][0], hist_[1][1]};
      if (run_.active) {
        // The frame's position in the run, in units: x / d.
        const u128 tk = u128(k) * kPitHz, t0 = u128(run_.t0) * kOutRate;
        if (tk >= t0) {
          const u128 x = (tk - t0) * run_.num;
          const u128 d = u128(kPitHz) * run_.den * kOutRate;
          const uint64_t units = uint64_t(x / d);
          while (run_.active && run_.n < units) fetch_unit();
          if (run_.active) {
            // Between the last two frames, by the fraction of a frame since the last one.
            const u128 fd = d * run_.channels;
            const uint64_t fnum = uint64_t((x % fd) >> 16), fden = uint64_t(fd >> 16);
            if (fden)
              for (int ch = 0; ch < 2; ++ch) out[ch] = lerp(hist_[0][ch], hist_[1][ch], fnum % fden, fden);
          }
        }
      }
      const bool audible = speaker_ || version_ >= 0x400;
      push_frame(audible ? scale(out[0], level_[0]) : 0, audible ? scale(out[1], level_[1]) : 0);
    }
    if (run_.active) {
      const uint64_t units = units_due(t);
      while (run_.active && run_.n < units) fetch_unit();
    }
  }

 private:
  struct Run {
    bool active = false;
    bool auto_init = false;
    bool sixteen = false;      // 16-bit samples (signed)
    bool is_signed = false;
    bool highspeed = false;
    bool ess = false;          // the ESS's extended-mode transfer
    int channels = 1;
    int dma = 1;
    uint64_t t0 = 0;           // the run's start; its unit n is taken at t0 + (n + 1) / rate
    uint64_t n = 0;            // units taken
    uint32_t num = 1, den = 1; // units a second: num / den
    uint32_t block = 1;        // units of a block
    uint32_t left = 1;         // units left in the current block
    bool have_left = false;    // stereo: the left sample of a frame came
    int32_t left_sample = 0;
  };

  // The argument bytes a command takes on this DSP (an unknown command takes none).
  int args(uint8_t c) const {
    if (extended_ && c >= 0xA0 && c <= 0xC0) return 1;
    switch (c) {
      case 0x10: case 0x40: case 0xE0: case 0xE4: return 1;
      case 0x14: return 2;
      case 0x48: return version_ >= 0x200 ? 2 : 0;
      case 0x41: case 0x42: return version_ >= 0x400 ? 2 : 0;
      default: return (c >= 0xB0 && c <= 0xCF && version_ >= 0x400) ? 3 : 0;
    }
  }

  uint64_t units_due(uint64_t t) const {
    if (t <= run_.t0) return 0;
    return uint64_t(u128(t - run_.t0) * run_.num / (u128(kPitHz) * run_.den));
  }

  void set_irq(bool i8, bool i16) {
    const bool was = irq8_ || irq16_;
    irq8_ = i8;
    irq16_ = i16;
    if (!was && (irq8_ || irq16_)) irq::raise(irq_);
  }

  // The rate of a run: the time constant gives units a second; the SB16's rate register frames.
  void rate_of(Run& r) const {
    if (r.ess) {   // register A1h: bit 7 the fast clock
      const uint8_t a1 = ess_[0x01];
      r.num = (a1 & 0x80 ? 795500u : 397700u) * uint32_t(r.channels);
      r.den = a1 & 0x80 ? 256u - a1 : 128u - (a1 & 0x7F);
    } else if (rate_hz_) {
      r.num = uint32_t(std::clamp<uint32_t>(rate_hz_, 5000, 45000) * r.channels);
      r.den = 1;
    } else {
      r.num = 1000000 * (variant_ == Variant::Isp16 ? uint32_t(r.channels) : 1u);
      r.den = 256u - time_constant_;
    }
  }

  void start(uint64_t t, Run r, uint32_t units) {
    r.active = true;
    r.t0 = t;
    r.n = 0;
    r.block = std::max<uint32_t>(units, 1);
    r.left = r.block;
    rate_of(r);
    run_ = r;
    tap_rate(uint32_t(run_.num), uint32_t(run_.den * run_.channels));
  }

  // Legacy 8-bit playback: mono, or stereo on the Pro when its mixer says so.
  void start_legacy(uint64_t t, bool auto_init, bool highspeed, uint32_t units) {
    Run r;
    r.auto_init = auto_init;
    r.highspeed = highspeed;
    r.channels = pro_mixer_ && pro_mixer_->pro_stereo() ? 2 : 1;
    r.dma = dma8_;
    start(t, r, units);
    if (highspeed) highspeed_ = true;
  }

  // The ESS's registers: B8h bit 0 runs the transfer of A4h/A5h + 1 bytes (an interrupt each) at
  // the rate of A1h, in the format of B7h (bit 2 16-bit, bit 3 stereo, bit 5 signed).
  void ess_write(uint8_t reg, uint8_t v, uint64_t t) {
    ess_[reg - 0xA0] = v;
    if (reg == 0xA1 && run_.active && run_.ess) rerate(t);
    if (reg != 0xB8) return;
    if (!(v & 1)) {
      if (run_.ess) run_.active = false;
      return;
    }
    if (run_.active) return;
    const uint8_t b7 = ess_[0x17];
    Run r;
    r.ess = true;
    r.auto_init = v & 0x04;
    r.sixteen = b7 & 0x04;
    r.channels = (b7 & 0x08) ? 2 : 1;
    r.is_signed = b7 & 0x20;
    r.dma = dma8_;
    const uint32_t bytes = uint32_t(ess_[0x04] | ess_[0x05] << 8) + 1u;
    start(t, r, bytes / (r.sixteen ? 2 : 1));
  }

  void execute(uint64_t t) {
    const uint8_t c = cmd_[0];
    const uint16_t arg16 = uint16_t(cmd_[1] | cmd_[2] << 8);
    if (extended_ && c >= 0xA0 && c <= 0xBF) {
      ess_write(c, cmd_[1], t);
      return;
    }
    if (extended_ && c == 0xC0) {
      out_.push_back(cmd_[1] >= 0xA0 && cmd_[1] <= 0xBF ? ess_[cmd_[1] - 0xA0] : 0);
      return;
    }
    if (variant_ == Variant::Ess && c == 0xC6) {
      extended_ = true;
      return;
    }
    switch (c) {
      case 0x14: start_legacy(t, false, false, arg16 + 1u); return;
      case 0x1C:
        if (version_ >= 0x200) start_legacy(t, true, false, block_size_ + 1u);
        return;
      case 0x90:
      case 0x91:
        if (version_ >= 0x201) start_legacy(t, c == 0x90, true, block_size_ + 1u);
        return;
      case 0x40:
        time_constant_ = cmd_[1];
        rate_hz_ = 0;
        rerate(t);
        return;
      case 0x41:
        if (version_ < 0x400) return;
        rate_hz_ = uint16_t(cmd_[1] << 8 | cmd_[2]);
        rerate(t);
        return;
      case 0x48:
        if (version_ >= 0x200) block_size_ = arg16;
        return;
      case 0xD0:
      case 0xD5:
        if (run_.active && (version_ < 0x400 || run_.sixteen == (c == 0xD5))) {
          run_.active = false;
          paused_ = true;
        }
        return;
      case 0xD4:
      case 0xD6:
        if (paused_ && (version_ < 0x400 || run_.sixteen == (c == 0xD6))) {
          paused_ = false;
          run_.active = true;
          run_.t0 = t;
          run_.n = 0;
        }
        return;
      case 0xD9:
      case 0xDA:
        if (version_ >= 0x200) run_.auto_init = false;
        return;
      case 0xD1: speaker_ = true; return;
      case 0xD3: speaker_ = false; return;
      case 0xD8: out_.push_back(speaker_ ? 0xFF : 0x00); return;
      case 0xE0: out_.push_back(uint8_t(~cmd_[1])); return;
      case 0xE1:
        out_.push_back(uint8_t(version_ >> 8));
        out_.push_back(uint8_t(version_));
        return;
      case 0xE4: test_ = cmd_[1]; return;
      case 0xE8: out_.push_back(test_); return;
      case 0xF2: set_irq(true, irq16_); return;
      case 0xF3:
        if (version_ >= 0x400) set_irq(irq8_, true);
        return;
      default: break;
    }
    if (c >= 0xB0 && c <= 0xCF && version_ >= 0x400 && !(c & 0x08)) {   // SB16 playback
      Run r;
      r.sixteen = c < 0xC0;
      r.auto_init = c & 0x04;
      r.channels = (cmd_[1] & 0x20) ? 2 : 1;
      r.is_signed = cmd_[1] & 0x10;
      r.dma = r.sixteen ? dma16_ : dma8_;
      start(t, r, uint32_t(cmd_[2] | cmd_[3] << 8) + 1u);
      paused_ = false;
    }
    // Anything else (input, ADPCM, the Pro's input modes A0h/A8h) is taken and ignored.
  }

  // A new rate while playing: the run goes on from now at that rate.
  void rerate(uint64_t t) {
    if (!run_.active) return;
    const uint32_t units = run_.left;
    Run r = run_;
    r.t0 = t;
    r.n = 0;
    rate_of(r);
    run_ = r;
    run_.left = units;
    tap_rate(uint32_t(run_.num), uint32_t(run_.den * run_.channels));
  }

  void frame(int32_t l, int32_t r) {
    hist_[0][0] = hist_[1][0];
    hist_[0][1] = hist_[1][1];
    hist_[1][0] = l;
    hist_[1][1] = r;
    if (tapping()) tap_frame(int16_t(l), int16_t(r));
  }

  // The unit whose time has come: taken from DMA (nothing when the channel gives none), played,
  // counted; the block's last one raises the IRQ.
  void fetch_unit() {
    ++run_.n;
    uint8_t b[2] = {0, 0};
    const int width = run_.sixteen ? 2 : 1;
    uint32_t got;
    if (run_.dma >= 4 || width == 1) {
      got = dma::read(run_.dma, b, 1) * (run_.dma >= 4 ? 2 : 1);
    } else {
      got = dma::read(run_.dma, b, 2);   // 16-bit samples through a byte channel
    }
    if (got < uint32_t(width)) return;
    int32_t s;
    if (run_.sixteen) {
      const uint16_t raw = uint16_t(b[0] | b[1] << 8);
      s = run_.is_signed ? int16_t(raw) : int32_t(raw) - 32768;
    } else {
      s = run_.is_signed ? int32_t(int8_t(b[0])) * 256 : (int32_t(b[0]) - 128) * 256;
    }
    if (run_.channels == 1) {
      frame(s, s);
    } else if (!run_.have_left) {
      run_.have_left = true;
      run_.left_sample = s;
    } else {
      run_.have_left = false;
      frame(run_.left_sample, s);
    }
    if (--run_.left) return;
    if (run_.sixteen && !run_.ess)
      set_irq(irq8_, true);
    else
      set_irq(true, irq16_);
    if (run_.auto_init) {
      run_.left = run_.block;
      return;
    }
    run_.active = false;
    if (run_.highspeed) highspeed_ = false;
  }

  uint16_t version_;
  Variant variant_;
  bool extended_ = false;
  uint8_t ess_[0x20] = {};   // registers A0h..BFh
  int irq_, dma8_, dma16_;
  const Mixer* pro_mixer_ = nullptr;
  bool in_reset_ = false;
  bool highspeed_ = false;
  bool speaker_ = false;
  bool paused_ = false;
  uint8_t cmd_[4] = {};
  int cmd_len_ = 0;
  std::deque<uint8_t> out_;
  uint8_t last_out_ = 0xFF;
  uint64_t busy_until_ = 0;
  uint8_t time_constant_ = 0;
  uint16_t rate_hz_ = 0;
  uint16_t block_size_ = 0x7FF;
  uint8_t test_ = 0;
  bool irq8_ = false, irq16_ = false;
  Run run_;
  int32_t hist_[2][2] = {{0, 0}, {0, 0}};   // the frames before the last, and the last
  int32_t level_[2] = {kUnity, kUnity};
};

// ---------------------------------------------------------------- the card
class SbCard : public Card {
 public:
  SbCard(const Model& m, const CardSettings& s, int index)
      : base_(uint16_t(s.get('A', 0x220))),
        mixer_(m.mixer),
        dsp_(m, index, int(s.get('I', 5)), int(s.get('D', 1)), int(s.get('H', s.get('D', 1)))),
        opl_(m.opl3, index) {
    if (m.mixer == MixerKind::Pro) dsp_.set_pro_mixer(&mixer_);
    if (m.mixer == MixerKind::Sb16) {
      static constexpr uint8_t kIrqBits[16] = {0, 0, 1, 0, 0, 2, 0, 4, 0, 1, 8, 0, 0, 0, 0, 0};
      mixer_.set(0x80, kIrqBits[s.get('I', 5) & 15]);
      mixer_.set(0x81, uint8_t(1u << s.get('D', 1) | 1u << s.get('H', s.get('D', 1))));
    }
    levels_changed();
    if (m.variant == Variant::SoundMan) mpu_ = std::make_unique<Mpu401>(uint16_t(s.get('P', 0x330)), -1);
    if (m.variant == Variant::Awe32)
      emu_ = std::make_unique<Emu8000>(uint16_t(s.get('E', s.get('A', 0x220) + 0x400)), s.get('K', 512));
    if (m.variant == Variant::Isp16 && s.has('W')) {
      codec_base_ = uint16_t(s.get('W', 0x530));
      codec_ = std::make_unique<Codec>(index, int(s.get('I', 5)), int(s.get('D', 1)));
      codec_->map(uint16_t(codec_base_ + 4));
      bus::map_ports(
          codec_base_, uint16_t(codec_base_ + 3), [](uint16_t p) { return uint8_t((p & 3) == 3 ? 0x04 : 0xFF); },
          [](uint16_t, uint8_t) {}, 2);
    }
    bus::map_ports(
        base_, uint16_t(base_ + 0x0F), [this](uint16_t p) { return in(uint16_t(p - base_)); },
        [this](uint16_t p, uint8_t v) { out(uint16_t(p - base_), v); }, 2);
    if (take_fm_388()) {
      owns_388_ = true;
      const uint16_t last = m.opl3 ? 0x38B : 0x389;
      bus::map_ports(
          0x388, last, [this](uint16_t p) { return fm_in(uint16_t(p - 0x388)); },
          [this](uint16_t p, uint8_t v) { fm_out(uint16_t(p - 0x388), v); }, 2);
    }
  }
  ~SbCard() override {
    HwLock lk(hw_mutex());
    bus::map_ports(base_, uint16_t(base_ + 0x0F), nullptr, nullptr);
    if (codec_base_) bus::map_ports(codec_base_, uint16_t(codec_base_ + 3), nullptr, nullptr);
    if (owns_388_) {
      bus::map_ports(0x388, 0x38B, nullptr, nullptr);
      give_fm_388();
    }
  }

  uint64_t next_event() override {
    HwLock lk(hw_mutex());
    return std::min(dsp_.next_event(), codec_ ? codec_->next_event() : UINT64_MAX);
  }
  void at(uint64_t t) override {
    HwLock lk(hw_mutex());
    dsp_.catch_up(t);
    if (codec_) codec_->at(t);
  }
  void sync(uint64_t t) override { at(t); }

 private:
  uint8_t fm_in(uint16_t off) {
    HwLock lk(hw_mutex());
    return (off & 1) ? 0xFF : opl_.read_status(pc::now());
  }
  void fm_out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    if (off & 1)
      opl_.write_data(v, pc::now());
    else
      opl_.write_address(off >> 1, v, pc::now());
  }

  uint8_t in(uint16_t off) {
    HwLock lk(hw_mutex());
    const uint64_t t = pc::now();
    switch (off) {
      case 0x0: case 0x1: case 0x2: case 0x3:
        return opl_.opl3() ? fm_in(off) : 0xFF;
      case 0x4: return mixer_.kind() == MixerKind::None ? 0xFF : mixer_index_;
      case 0x5: dsp_.catch_up(t); return mixer_.read(mixer_index_, dsp_.irq_status());
      case 0x8: case 0x9: return fm_in(uint16_t(off - 8));
      case 0xA: return dsp_.read_data(t);
      case 0xC: return dsp_.read_write_status(t);
      case 0xE: return dsp_.read_status(t);
      case 0xF: return dsp_.version() >= 0x400 ? dsp_.ack16(t) : 0xFF;
      default: return 0xFF;
    }
  }

  void out(uint16_t off, uint8_t v) {
    HwLock lk(hw_mutex());
    const uint64_t t = pc::now();
    switch (off) {
      case 0x0: case 0x1: case 0x2: case 0x3:
        if (opl_.opl3()) fm_out(off, v);
        return;
      case 0x4: mixer_index_ = v; return;
      case 0x5:
        dsp_.catch_up(t);
        mixer_.write(mixer_index_, v);
        levels_changed();
        return;
      case 0x6: dsp_.write_reset(v, t); return;
      case 0x8: case 0x9: fm_out(uint16_t(off - 8), v); return;
      case 0xC: dsp_.write_command(v, t); return;
      default: return;
    }
  }

  void levels_changed() {
    int32_t l[2];
    mixer_.levels(0, l);
    dsp_.set_levels(l);
    mixer_.levels(1, l);
    opl_.set_levels(l[0], l[1]);
  }

  uint16_t base_;
  Mixer mixer_;
  Dsp dsp_;
  Opl opl_;
  uint8_t mixer_index_ = 0;
  bool owns_388_ = false;
  std::unique_ptr<Mpu401> mpu_;   // the SoundMan's
  std::unique_ptr<Emu8000> emu_;  // the awe32's synthesiser
  std::unique_ptr<Codec> codec_;  // the ISP16's, at W + 4 when W is given
  uint16_t codec_base_ = 0;
};

const Model* model_named(const std::string& name) {
  for (const Model& m : kModels)
    if (name == m.name) return &m;
  return nullptr;
}

void check_jumpers(const CardSettings& s, bool sb16) {
  const uint32_t a = s.get('A', 0x220);
  if (a < 0x210 || a > 0x280 || (a & 0x0F)) bus::fatal("ZEMO_CARDS: %s: port A%X is not 210..280", s.model.c_str(), a);
  const uint32_t i = s.get('I', 5);
  if (i < 2 || i > 15) bus::fatal("ZEMO_CARDS: %s: IRQ I%u is not 2..15", s.model.c_str(), i);
  const uint32_t d = s.get('D', 1);
  if (d > 3 || d == 2) bus::fatal("ZEMO_CARDS: %s: DMA D%u is not 0, 1 or 3", s.model.c_str(), d);
  if (sb16 && s.has('H')) {
    const uint32_t h = s.get('H', 5);
    if (h > 7 || h == 2 || h == 4) bus::fatal("ZEMO_CARDS: %s: DMA H%u is not 0, 1, 3, 5, 6 or 7", s.model.c_str(), h);
  }
}

std::unique_ptr<Card> plug(const CardSettings& s, int index) {
  const Model* m = model_named(s.model);
  check_jumpers(s, m->version >= 0x400);
  if (m->variant == Variant::Awe32) {
    const uint32_t e = s.get('E', s.get('A', 0x220) + 0x400);
    if (e < 0x620 || e > 0x680 || (e & 0x1F)) bus::fatal("ZEMO_CARDS: %s: port E%X is not 620..680", s.model.c_str(), e);
    const uint32_t k = s.get('K', 512);
    if (k > 28672 || k % 256)
      bus::fatal("ZEMO_CARDS: %s: memory K%u is not a multiple of 256 up to 28672", s.model.c_str(), k);
  }
  HwLock lk(hw_mutex());
  return std::make_unique<SbCard>(*m, s, index);
}

const CardModel g_sb1{"sb1", &plug};
const CardModel g_sb2{"sb2", &plug};
const CardModel g_sbpro{"sbpro", &plug};
const CardModel g_sbpro2{"sbpro2", &plug};
const CardModel g_sb16{"sb16", &plug};
const CardModel g_isp16{"isp16", &plug};
const CardModel g_ess{"ess", &plug};
const CardModel g_soundman{"soundman", &plug};
const CardModel g_awe32{"awe32", &plug};

}  // namespace

}  // namespace pc::sound
