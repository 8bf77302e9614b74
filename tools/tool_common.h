// What the command-line tools share: the message and status of a failed run, the engine's console on
// standard error, the engine library started in a scratch directory of its own, fonts from sources.
// A tool that calls fail() defines tool_name() (in an unnamed namespace) with the name its messages
// start with. Everything here has internal linkage, so a tool built into another program keeps its
// own name.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/core/qzstdfnc.h"
#include "engine/video/qzfnt.h"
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

// A resource id (a signed 16-bit number) from the command line; anything else fails.
inline int16_t parse_id(const char* s) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || end == s || *end || v < -32768 || v > 32767) fail("not a resource id: %s", s);
  return int16_t(v);
}

// A whole decimal number within [lo, hi] (an optional sign, nothing after the digits).
inline bool parse_number(const char* s, long lo, long hi, long& out) {
  if (!s || !*s || std::isspace(static_cast<unsigned char>(*s))) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || end == s || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// An output file goes only into a folder that exists: the tools create none.
inline void check_output_path(const std::filesystem::path& out) {
  std::error_code ec;
  const std::filesystem::path dir = out.parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) fail("%s: no such folder", dir.string().c_str());
}

// An output folder must exist already.
inline void check_output_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) fail("%s: no such folder", dir.string().c_str());
}

// The engine's console lines go to standard error; standard output carries only the results.
inline void console_to_stderr() {
  pc::set_console_sink([](std::string_view t) {
    std::fwrite(t.data(), 1, t.size(), stderr);
    std::fflush(stderr);
  });
}

// The engine library started with drive C: a fresh scratch directory (the log header lands there),
// the debug log then off and its name a directory, so that even the lines of a fatal error are
// dropped instead of landing in the tool's working files; the directory is removed again. Drive C:
// stays on the removed directory until the tool sets its own.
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
  std::snprintf(vexil_lib.log_name, sizeof vexil_lib.log_name, "C:\\");
  fs::remove_all(scratch, ec);
}

// A font from a readable glyph source (fontmake's format).
inline void load_font_source(font& f, const std::filesystem::path& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) fail("%s: cannot be read", source.string().c_str());
  std::stringstream s;
  s << in.rdbuf();
  uint8_t type = 0;
  std::string error;
  if (!font_parse_source(s.str(), f, type, error)) fail("%s: %s", source.string().c_str(), error.c_str());
}

}  // namespace
