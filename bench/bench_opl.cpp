// The virtual PC's FM chip rendering 10 s of a busy register log (nine voices changing notes every
// 25 ms, timers polled), with its timing, status and resampling to the 44.1 kHz mix, beside the
// Nuked core's OPL3_GenerateStream alone on the same log. The device should stay within 1.3x of the
// core; rt_factor is how many times faster than real time the device renders.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/opl.h"
#include "platform/pc.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

constexpr uint64_t kSeconds = 10;
constexpr uint64_t kClocks = kSeconds * pc::kPitHz;

struct Write {
  uint64_t t;
  uint16_t reg;
  uint8_t v;
};

// OPL3 mode, nine two-operator voices with sustained envelopes, notes changing in turn.
std::vector<Write> busy_log() {
  std::vector<Write> log;
  uint64_t t = 1000;
  auto w = [&](uint16_t reg, uint8_t v) {
    log.push_back({t, reg, v});
    t += 80;   // an index and a value write with the driver's status reads between
  };
  w(0x105, 0x01);
  w(0x01, 0x00);
  w(0xBD, 0xC0);
  static constexpr uint8_t kSlot[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  for (int ch = 0; ch < 9; ++ch) {
    const uint8_t s = kSlot[ch];
    w(uint16_t(0x20 + s), 0x21);
    w(uint16_t(0x23 + s), 0x21);
    w(uint16_t(0x40 + s), 0x18);
    w(uint16_t(0x43 + s), 0x00);
    w(uint16_t(0x60 + s), 0xF2);
    w(uint16_t(0x63 + s), 0xF3);
    w(uint16_t(0x80 + s), 0x35);
    w(uint16_t(0x83 + s), 0x36);
    w(uint16_t(0xE0 + s), uint8_t(ch % 4));
    w(uint16_t(0xC0 + ch), uint8_t(0x30 | (ch & 7) << 1));
  }
  int note = 0;
  for (uint64_t step = 0; t < kClocks - 40000; ++step) {
    const int ch = int(step % 9);
    const uint16_t fnum = uint16_t(345 + (note * 37) % 300);
    const uint8_t block = uint8_t(2 + note % 4);
    w(uint16_t(0xB0 + ch), uint8_t(block << 2 | fnum >> 8));   // key off
    w(uint16_t(0xA0 + ch), uint8_t(fnum));
    w(uint16_t(0xB0 + ch), uint8_t(0x20 | block << 2 | fnum >> 8));
    ++note;
    t = 1000 + (step + 1) * pc::ms_to_clocks(25);
  }
  return log;
}

const std::vector<Write>& the_log() {
  static const std::vector<Write> log = busy_log();
  return log;
}

void BM_OplCoreAlone(benchmark::State& state) {
  static opl3_chip chip;
  std::vector<int16_t> buf;
  for (auto _ : state) {
    std::memset(&chip, 0, sizeof chip);
    OPL3_Reset(&chip, 49716);
    uint64_t frames = 0;
    for (const Write& w : the_log()) {
      const uint64_t target = w.t / pc::sound::Opl::kFrameClocks;
      if (target > frames) {
        buf.resize(size_t(target - frames) * 2);
        OPL3_GenerateStream(&chip, buf.data(), uint32_t(target - frames));
        frames = target;
      }
      OPL3_WriteRegBuffered(&chip, w.reg, w.v);
    }
    const uint64_t end = kClocks / pc::sound::Opl::kFrameClocks;
    buf.resize(size_t(end - frames) * 2);
    OPL3_GenerateStream(&chip, buf.data(), uint32_t(end - frames));
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["rt_factor"] = benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OplCoreAlone)->Unit(benchmark::kMillisecond);

// The device as the machine runs it: register writes with status reads, the mix taking its frames
// every 10 ms.
void BM_OplDevice(benchmark::State& state) {
  std::vector<int32_t> acc(441 * 2 + 8);
  for (auto _ : state) {
    pc::sound::Opl opl(true, 99);
    uint64_t mixed = 0;
    uint64_t next_mix = 0;
    auto mix_to = [&](uint64_t t) {
      while (next_mix <= t) {
        opl.catch_up(next_mix);
        const uint64_t due = pc::sound::frames_due(next_mix);
        std::fill(acc.begin(), acc.end(), 0);
        opl.take(mixed, due - mixed, acc.data());
        mixed = due;
        next_mix = ((mixed + 440) * pc::kPitHz + pc::sound::kOutRate - 1) / pc::sound::kOutRate;
      }
    };
    for (const Write& w : the_log()) {
      mix_to(w.t);
      opl.write_address(w.reg >> 8, uint8_t(w.reg), w.t);
      benchmark::DoNotOptimize(opl.read_status(w.t + 10));
      opl.write_data(w.v, w.t + 40);
    }
    mix_to(kClocks);
    benchmark::DoNotOptimize(acc.data());
  }
  state.counters["rt_factor"] = benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OplDevice)->Unit(benchmark::kMillisecond);

}  // namespace
