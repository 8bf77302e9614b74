// A machine without a sound card, a fresh C: drive and the fatal path caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "engine/core/qztimer.h"
#include "platform/pc.h"
#include "sound/acmus.h"

namespace sound_test {

namespace fs = std::filesystem;

struct Exited {
  int status;
};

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
inline void put_id(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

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

class SoundTest : public ::testing::Test {
 protected:
  fs::path root;
  std::string console;

  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    root = fs::temp_directory_path() /
           ("sound-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::random_device{}()));
    fs::create_directories(root / "SOUND");
    pc::dos::set_root(root.string());
    pc::dos::chdir("C:\\");
    pc::dpmi::reset();
    pc::reset_exit_handlers();
    pc::set_exit_hook([](int status) { throw Exited{status}; });
    pc::set_console_sink([this](std::string_view t) { console += t; });
    vexil_lib_reset();
    error_state = error_state_t{};
    sound_configured = 0;
  }
  void TearDown() override {
    sound_configured = 0;
    timer_remove();
    pc::set_exit_hook(nullptr);
    pc::set_console_sink(nullptr);
    pc::reset_exit_handlers();
    vexil_lib_reset();
    fs::remove_all(root);
  }

  void write_file(const std::string& rel, const std::vector<uint8_t>& bytes) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream f(root / rel, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void write_text(const std::string& rel, const std::string& text) {
    write_file(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // The debug log before vexil_lib_init: "OUT" in the current directory.
  std::string log() const {
    std::ifstream f(root / "OUT", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  static size_t locked() { return pc::dpmi::locked_ranges().size(); }
  // Runs f, which must end the program; its exit status.
  static int exit_status(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exited& e) {
      return e.status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
};

}  // namespace sound_test
