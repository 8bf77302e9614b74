// What many test programs share: a clean machine with a C: drive of its own, the exit turned into
// an exception that keeps the status, the console captured, the debug log and files read back, and
// little-endian bytes built by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzmode.h"
#include "platform/irq.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "platform/vga.h"

namespace zemo_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

#ifdef ZEMO_TEST_DATA
// A file of the test program's data folder.
inline std::string data_path(const char* name) { return std::string(ZEMO_TEST_DATA) + "/" + name; }
#endif

// A program run as a process: its exit status, standard output and standard error.
struct Result {
  int status;
  std::string out, err;
};

// Thrown by the exit hook in place of ending the program.
struct Exited {
  int status;
};

template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline void le16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void le32(Bytes& b, uint32_t v) {
  le16(b, uint16_t(v));
  le16(b, uint16_t(v >> 16));
}

// A resource library of these entries, in this order: the data blocks, "QZR1.0", base 0, the count,
// the directory (entry i named prefix + i + suffix, with its id), the directory's offset.
inline Bytes library_bytes(const std::vector<std::pair<int16_t, Bytes>>& entries, const std::string& prefix,
                           const std::string& suffix) {
  Bytes data, dir;
  for (size_t i = 0; i < entries.size(); i++) {
    qzres_entry e;
    const std::string name = prefix + std::to_string(i) + suffix;
    std::memcpy(e.name, name.c_str(), name.size() + 1);
    e.id = entries[i].first;
    e.offset = int32_t(data.size());
    e.size = int32_t(entries[i].second.size());
    uint8_t raw[qzres_entry::kSize];
    e.to_bytes(raw);
    dir.insert(dir.end(), raw, raw + sizeof raw);
    data = data + entries[i].second;
  }
  Bytes lib = data + Bytes{'Q', 'Z', 'R', '1', '.', '0'};
  le16(lib, 0);
  le16(lib, uint16_t(entries.size()));
  lib = lib + dir;
  le32(lib, uint32_t(data.size()));
  return lib;
}
// The same with ids from 1.
inline Bytes library_bytes(const std::vector<Bytes>& entries, const std::string& prefix, const std::string& suffix) {
  std::vector<std::pair<int16_t, Bytes>> with_ids;
  for (size_t i = 0; i < entries.size(); i++) with_ids.emplace_back(int16_t(i + 1), entries[i]);
  return library_bytes(with_ids, prefix, suffix);
}

// An unnamed stream holding the bytes, at its start.
inline std::FILE* stream_of(const Bytes& b) {
  std::FILE* f = std::tmpfile();
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::rewind(f);
  return f;
}
// All that the stream holds, from its start.
inline Bytes contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  Bytes b;
  for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
  return b;
}

// A new empty directory under the system's temporary one, named after the prefix and the running test.
inline fs::path fresh_dir(const std::string& prefix) {
  const fs::path p = fs::temp_directory_path() /
                     (prefix + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      "-" + std::to_string(std::random_device{}()));
  fs::create_directories(p);
  return p;
}

inline void write_bytes(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
inline Bytes read_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
inline std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The expected picture in the PNG file; with ZEMO_UPDATE_GOLDEN=1 got is written there first.
inline pc::video::Frame golden(const fs::path& file, const pc::video::Frame& got) {
  const std::string path = file.string();
  const char* update = std::getenv("ZEMO_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(pc::video::write_png(path, got));
  }
  pc::video::Frame want;
  EXPECT_TRUE(pc::video::read_png(path, want)) << path << " (ZEMO_UPDATE_GOLDEN=1 writes it)";
  return want;
}

// Runs the shell command in dir with an empty standard input.
inline Result run_in(const fs::path& dir, const std::string& command) {
  const fs::path out = dir / "stdout", err = dir / "stderr", rc = dir / "rc";
  const std::string cmd = "cd '" + dir.string() + "' && " + command + " >'" + out.string() + "' 2>'" + err.string() +
                          "' </dev/null; echo $? >'" + rc.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return {std::atoi(read_text(rc).c_str()), read_text(out), read_text(err)};
}

// The exit status when f ends the program, -1 when it returns.
inline int status_if_exits(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exited& e) {
    return e.status;
  }
  return -1;
}
// Runs f, which must end the program; its exit status (-1 and a failure when it returns).
inline int exit_status(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exited& e) {
    return e.status;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

// Runs the virtual clock until n more IRQ 0s have been delivered.
inline void run_irq0(uint64_t n) {
  const uint64_t target = pc::irq::delivered(0) + n;
  while (pc::irq::delivered(0) < target) {
    const uint64_t edge = pc::irq::pit_next_edge();
    if (edge == UINT64_MAX)
      pc::advance(64);
    else
      pc::run_until(std::max(edge, pc::now() + 1));
  }
}

// A booted deterministic machine whose C: drive is a fresh directory `root` (the current directory
// C:\), the exit caught as Exited, the console text in `console`, the library and error state as at
// start. Fixtures that need more call SetUp/TearDown of this class around their own steps.
class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(std::string prefix) : prefix_(std::move(prefix)) {}

  fs::path root;
  std::string console;

  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    root = fresh_dir(prefix_);
    pc::dos::set_root(root.string());
    pc::dos::chdir("C:\\");
    pc::reset_exit_handlers();
    pc::set_exit_hook([](int status) { throw Exited{status}; });
    pc::set_console_sink([this](std::string_view t) { console += t; });
    vexil_lib_reset();
    error_state = error_state_t{};
  }
  void TearDown() override {
    pc::set_exit_hook(nullptr);
    pc::set_console_sink(nullptr);
    pc::reset_exit_handlers();
    vexil_lib_reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The debug log before vexil_lib_init: "OUT" in the current directory.
  std::string log() const { return read_text(root / "OUT"); }

  // Runs f, which must end the program with status 1.
  void expect_exit(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exited& e) {
      EXPECT_EQ(e.status, 1);
      return;
    }
    ADD_FAILURE() << "the program did not end";
  }
  // f must end with fatal_error(message): the deferred text and the log line.
  void expect_fatal(const std::function<void()>& f, const std::string& message) {
    fs::remove(root / "OUT");
    expect_exit(f);
    const std::string text = "\r\nERROR: " + message + "\r\n(File: ";
    EXPECT_EQ(std::string(error_state.deferred).rfind(text, 0), 0u) << error_state.deferred;
    EXPECT_NE(log().find(") " + text), std::string::npos) << log();
  }
  // f must end with coded_error(cls, message): the deferred text and the log line.
  void expect_coded(const std::function<void()>& f, int16_t cls, const std::string& message) {
    fs::remove(root / "OUT");
    expect_exit(f);
    char head[64];
    std::snprintf(head, sizeof head, "\r\nERROR (%2d:%s)\r\n", cls, error_class_text(cls));
    EXPECT_EQ(std::string(error_state.deferred), head + message + "\r\n");
    EXPECT_NE(log().find(") " + message + "\r\n"), std::string::npos) << log();
  }

 private:
  std::string prefix_;
};

// MachineTest with the display for tests: no window, no frame files, the default VESA card, the video
// mode state as at start (and again afterwards, the compression buffer freed).
class DisplayTest : public MachineTest {
 protected:
  explicit DisplayTest(std::string prefix) : MachineTest(std::move(prefix)) {}

  void SetUp() override {
    MachineTest::SetUp();
    pc::display::set_window_wanted(false);
    pc::display::set_frames_dir("");
    pc::vga::set_vesa_config({});
    video_mode_reset();
  }
  void TearDown() override {
    MachineTest::TearDown();
    video_mode_reset();
    CMP_free_buffer();
  }
};

}  // namespace zemo_test
