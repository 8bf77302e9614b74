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

// --help (or -h): the usage goes to standard output and the tool ends with status 0.
inline bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// "NAME: message" on standard error, then status 2: a command line the tool cannot take.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void usage_fail(const char* format, ...) {
  char text[600];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s\n", tool_name(), text);
  std::exit(2);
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

// A resource id (a signed 16-bit number) from the command line; anything else is a usage error.
inline int16_t parse_id(const char* s) {
  long v = 0;
  if (!parse_number(s, -32768, 32767, v)) usage_fail("not a resource id: %s", s);
  return int16_t(v);
}

// A resource library is a file whose name ends in .QZR (the engine puts that extension on any
// other name and would look for another file).
inline void check_library_name(const char* path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext != ".QZR") fail("%s: not a resource library (a library's name ends in .QZR)", path);
}

// An output file goes only into a folder that exists: the tools create none.
inline void check_output_path(const std::filesystem::path& out) {
  std::error_code ec;
  const std::filesystem::path dir = out.parent_path();
  if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) fail("%s: no such folder", dir.string().c_str());
}

// An output folder of frames: made when it is missing (saying so on standard error), but only in a
// folder that exists.
inline void prepare_output_folder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  if (fs::exists(dir, ec)) fail("%s: not a folder", dir.string().c_str());
  check_output_path(dir);
  if (!fs::create_directory(dir, ec)) fail("%s: cannot be made", dir.string().c_str());
  std::fprintf(stderr, "%s: %s: folder made\n", tool_name(), dir.string().c_str());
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
  // The library's start-up line stays off the terminal; its later console text goes to standard error.
  pc::set_console_sink([](std::string_view) {});
  vexil_lib_init(exit_level, nullptr, nullptr);
  console_to_stderr();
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
