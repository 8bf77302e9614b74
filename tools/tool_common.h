// What the command-line tools share: the message and status of a failed run, the engine's console on
// standard error, and the engine library started in a scratch directory of its own.
// A tool that calls fail() defines tool_name() (in an unnamed namespace) with the name its messages
// start with. Everything here has internal linkage, so a tool built into another program keeps its
// own name.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

namespace {

const char* tool_name();

// "NAME: message" on standard error, then status 1.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fail(const char* format, ...) {
  char text[600];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s\n", tool_name(), text);
  std::exit(1);
}

// The engine's console lines go to standard error; standard output carries only the results.
inline void console_to_stderr() {
  pc::set_console_sink([](std::string_view t) {
    std::fwrite(t.data(), 1, t.size(), stderr);
    std::fflush(stderr);
  });
}

// The engine library started with drive C: a fresh scratch directory (the log header lands there),
// the debug log then off, and the directory removed again: nothing is left behind. Drive C: stays
// on the removed directory until the tool sets its own.
inline void start_library_in_scratch(int16_t exit_level) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path scratch =
      fs::temp_directory_path() / (std::string(tool_name()) + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(scratch, ec);
  pc::dos::set_root(scratch.string());
  pc::dos::chdir("C:\\");
  vexil_lib_init(exit_level, nullptr, nullptr);
  vexil_lib.debug_mode = DEBUG_OFF;
  fs::remove_all(scratch, ec);
}

}  // namespace
