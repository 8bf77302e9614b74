// libFuzzer target over the resource library's directory reader: the input is written as a library
// file and opened at exit level 0, so a damaged directory makes open() return 0. An accepted library
// has every entry looked up by id, by name and by chunk, and is then rebuilt with one entry killed:
// the rebuilt file must open again with the other entries' data unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "fuzz/fuzz_common.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

using fuzz::check;

bool iequal(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
    const char y = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

const fs::path& root() {
  static const fs::path dir = [] {
    pc::boot();
    // Made anew for each input and removed after it, so nothing stays behind when the fuzzer ends.
    fs::path d = fs::temp_directory_path() / ("fuzz-qzres-" + std::to_string(std::random_device{}()));
    pc::dos::set_root(d.string());
    pc::dos::chdir("C:\\");
    pc::set_console_sink([](std::string_view) {});
    vexil_lib.exit_level = 0;
    vexil_lib.debug_mode = DEBUG_OFF;
    std::snprintf(vexil_lib.log_name, sizeof vexil_lib.log_name, "C:\\");   // a directory: no log lines
    return d;
  }();
  return dir;
}

std::vector<uint8_t> read_entry(qzres& lib, int16_t id, int32_t size) {
  std::FILE* f = lib.seek_id(id);
  check(f != nullptr);
  std::vector<uint8_t> b(size_t(std::min<int32_t>(size, 1 << 16)));
  b.resize(std::fread(b.data(), 1, b.size(), f));
  std::fclose(f);
  return b;
}

}  // namespace

static int run_one(const uint8_t* data, size_t size) {
  const fs::path& dir = root();
  fs::create_directories(dir);
  {
    std::FILE* f = std::fopen((dir / "FUZZ.QZR").c_str(), "wb");
    check(f != nullptr);
    if (size) check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
  }
  qzres lib;
  if (!lib.open("C:\\FUZZ")) return 0;

  int killed = -1;
  for (int i = 0; i < lib.count(); ++i) {
    const qzres_entry e = lib.entry(i);
    const int first = lib.find_id(e.id);
    check(first >= 0 && first <= i && lib.entry(first).id == e.id);
    if (e.role != QZR_MEMBER) check(int32_t(read_entry(lib, e.id, e.size).size()) == std::min<int32_t>(e.size, 1 << 16));
    if (e.role != QZR_MEMBER && e.name[0] && std::strlen(e.name) <= 12) {
      check(lib.exists(e.name, nullptr) == 1);
      const int j = lib.find_name(e.name);
      check(lib.get_filesize(e.name) == lib.entry(j).size);
      std::FILE* f = lib.seek_file(e.name);
      check(f != nullptr);
      check(lib.eof(f, e.name) == (lib.entry(j).size == 0));
      std::fclose(f);
      if (killed < 0) killed = i;
    }
    // A member is found through the first head of its chunk name, when that is its own head.
    if (e.role == QZR_MEMBER && std::strlen(e.chunk) < 8) {
      int h = i;
      while (lib.entry(h).role == QZR_MEMBER) --h;
      const char* head = lib.entry(h).chunk;
      int first_head = -1;
      for (int k = 0; k < lib.count() && first_head < 0; ++k)
        if (lib.entry(k).role == QZR_HEAD && iequal(lib.entry(k).chunk, head)) first_head = k;
      bool first_member = true;
      for (int k = h + 1; k < i; ++k) first_member = first_member && !iequal(lib.entry(k).chunk, e.chunk);
      if (first_head == h && first_member && std::strlen(head) < 16) check(lib.chunk_id(head, e.chunk) == e.id);
    }
  }
  (void)lib.header_text();
  if (killed < 0) return 0;

  // Rebuild without one entry; everything else must read back the same.
  const std::string gone = lib.entry(killed).name;
  std::vector<std::pair<int16_t, std::vector<uint8_t>>> kept;
  for (int i = 0; i < lib.count(); ++i) {
    const qzres_entry& e = lib.entry(i);
    if (i != killed && e.role != QZR_MEMBER && lib.find_id(e.id) == i && e.id != lib.entry(killed).id)
      kept.emplace_back(e.id, read_entry(lib, e.id, e.size));
  }
  const int16_t count = lib.count();
  const int members = [&] {
    int m = 0;
    if (lib.entry(killed).role == QZR_HEAD)
      for (int k = killed + 1; k < count && lib.entry(k).role == QZR_MEMBER; ++k) ++m;
    return m;
  }();
  lib.kill(gone.c_str());
  check(lib.flush(0) == 1);
  check(lib.open("C:\\FUZZ") == 1);
  check(lib.count() == count - 1 - members);
  for (const auto& [id, bytes] : kept) check(read_entry(lib, id, lib.get_filesize(id)) == bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_one(data, size);
  std::error_code ec;
  fs::remove_all(root(), ec);
  return 0;
}
