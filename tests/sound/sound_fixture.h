// A machine without a sound card, a fresh C: drive and the fatal path caught.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "platform/sound_hw.h"
#include "sound/acmus.h"
#include "tests/support/zemo_test.h"

namespace sound_test {

namespace fs = std::filesystem;

using zemo_test::Exited;

// The parts of a WAV file; the defaults make an 8-bit mono 22050 Hz PCM file.
struct WavSpec {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 8;
  uint16_t block_align = 1;
  std::vector<uint8_t> data = std::vector<uint8_t>(300, 0x90);
  uint32_t fmt_size = 16;               // bytes past 16 are written as zeros
  bool list_before_data = false;        // an odd-sized chunk to skip before "data"
  bool with_data_chunk = true;
  int64_t data_size = -1;               // the stored size; -1: the data's own
};

inline void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, uint16_t(v));
  put16(b, uint16_t(v >> 16));
}
inline void put_id(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// Frequency by rising zero crossings and RMS of the left channel between two times (seconds).
struct Heard {
  double hz, rms;
};
inline Heard hear(const std::vector<int16_t>& mix, double from, double to) {
  const size_t a = size_t(from * 44100), b = std::min(size_t(to * 44100), mix.size() / 2);
  int crossings = 0;
  size_t first = 0, last = 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) {
    const int16_t s = mix[2 * i];
    sum += double(s) * s;
    if (i > a && mix[2 * (i - 1)] < 0 && s >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  }
  const double hz = crossings > 1 ? (crossings - 1) * 44100.0 / double(last - first) : 0;
  return {hz, b > a ? std::sqrt(sum / double(b - a)) / 32768.0 : 0};
}

inline std::vector<uint8_t> wav_bytes(const WavSpec& s) {
  std::vector<uint8_t> b;
  put_id(b, "RIFF");
  put32(b, 0);
  put_id(b, "WAVE");
  put_id(b, "fmt ");
  put32(b, s.fmt_size);
  put16(b, s.format);
  put16(b, s.channels);
  put32(b, s.rate);
  put32(b, s.rate * s.block_align);
  put16(b, s.block_align);
  put16(b, s.bits);
  for (uint32_t i = 16; i < s.fmt_size; ++i) b.push_back(0);
  if (s.list_before_data) {
    put_id(b, "LIST");
    put32(b, 5);
    b.insert(b.end(), {'I', 'N', 'F', 'O', 'x'});
  }
  if (s.with_data_chunk) {
    put_id(b, "data");
    put32(b, s.data_size >= 0 ? uint32_t(s.data_size) : uint32_t(s.data.size()));
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  const uint32_t riff = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = uint8_t(riff >> (8 * i));
  return b;
}

class SoundTest : public zemo_test::MachineTest {
 protected:
  SoundTest() : MachineTest("sound") {}

  void SetUp() override {
    MachineTest::SetUp();
    // No card unless a test plugs one in.
    pc::sound::set_cards("none");
    fs::create_directories(root / "SOUND");
    pc::dpmi::reset();
    sound_configured = 0;
  }
  void TearDown() override {
    sound_configured = 0;
    timer_remove();
    MachineTest::TearDown();
  }

  void write_file(const std::string& rel, const std::vector<uint8_t>& bytes) {
    fs::create_directories((root / rel).parent_path());
    zemo_test::write_bytes(root / rel, bytes);
  }
  void write_text(const std::string& rel, const std::string& text) {
    write_file(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
  static size_t locked() { return pc::dpmi::locked_ranges().size(); }
  static int exit_status(const std::function<void()>& f) { return zemo_test::exit_status(f); }
};

// A 16-bit mono sine of hz at 22050 Hz, half of full scale, as a WAV file.
inline std::vector<uint8_t> tone_wav(int seconds, int hz) {
  WavSpec spec;
  spec.bits = 16;
  spec.block_align = 2;
  spec.data.clear();
  for (int i = 0; i < 22050 * seconds; ++i) {
    const int16_t v = int16_t(std::lround(16384 * std::sin(2 * M_PI * hz * i / 22050.0)));
    spec.data.push_back(uint8_t(v));
    spec.data.push_back(uint8_t(v >> 8));
  }
  return wav_bytes(spec);
}

}  // namespace sound_test
