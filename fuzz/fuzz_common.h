// Start-up and checks the fuzz targets share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "engine/core/qzerror.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

namespace fuzz {

// Thrown by the exit hook: a fatal error ends the input, not the fuzzer.
struct fatal_exit {};

// A broken invariant: a crash the fuzzer reports.
inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Called where a fatal error ended the input. Below the severe exit level a damaged file must make a
// loader return failure, so only the listed messages (fatal at every level) may end it; any other is
// a crash the fuzzer reports. At the severe level damage is fatal by design.
inline void allow_fatal(std::initializer_list<const char*> allowed) {
  if (vexil_lib.exit_level == SEVERE_EXIT_LEVEL) return;
  for (const char* text : allowed)
    if (std::strstr(error_state.deferred, text)) return;
  std::fprintf(stderr, "unexpected fatal error: %s\n", error_state.deferred);
  __builtin_trap();
}

// The input as an open temporary file, at its start.
inline std::FILE* stream_of(const uint8_t* data, size_t size) {
  std::FILE* f = std::tmpfile();
  if (!f) __builtin_trap();
  if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::rewind(f);
  return f;
}

// The machine booted deterministic, its console silent, every exit thrown back as fatal_exit.
inline void start_machine() {
  pc::boot();
  pc::set_deterministic(true);
  pc::set_console_sink([](std::string_view) {});
  pc::set_exit_hook([](int) { throw fatal_exit{}; });
}

// Drive C: a directory of the given name in the host's temporary directory (kept for later runs).
inline void drive_in_temp(const char* name) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(root);
  pc::dos::set_root(root.string());
  pc::dos::chdir("C:\\");
}

}  // namespace fuzz
