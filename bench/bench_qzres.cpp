// Lookup by id in resource libraries of 500 to 30,000 entries (5,000 is the size that matters): the
// directory lookup alone beside a plain binary search over the same ids, and seek_id with its file open.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/qzfile.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

// A library of n entries of 16 bytes each, ids 1..n in shuffled directory order.
std::vector<int16_t> write_library(const fs::path& file, int n) {
  std::vector<int16_t> ids(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ids[size_t(i)] = int16_t(i + 1);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
  std::vector<uint8_t> b(size_t(n) * 16, 0x55);
  const uint32_t dir = uint32_t(b.size());
  const char magic[] = "QZR1.0";
  b.insert(b.end(), magic, magic + 6);
  uint8_t w[4];
  put_le16(w, 0);
  b.insert(b.end(), w, w + 2);
  put_le16(w, uint16_t(n));
  b.insert(b.end(), w, w + 2);
  for (int i = 0; i < n; ++i) {
    uint8_t e[48] = {};
    char name[24];
    std::snprintf(name, sizeof name, "E%05d.DAT", i);
    std::memcpy(e, name, std::strlen(name));
    put_le16(e + 14, uint16_t(ids[size_t(i)]));
    put_le32(e + 16, uint32_t(i * 16));
    put_le32(e + 20, 16);
    b.insert(b.end(), e, e + 48);
  }
  put_le32(w, dir);
  b.insert(b.end(), w, w + 4);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return ids;
}

struct Library {
  fs::path dir;
  qzres lib;
  std::vector<int16_t> ids;
  explicit Library(int n) {
    pc::boot();
    pc::set_console_sink([](std::string_view) {});
    vexil_lib.debug_mode = DEBUG_OFF;
    dir = fs::temp_directory_path() / ("bench-qzres-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    ids = write_library(dir / "BENCH.QZR", n);
    pc::dos::set_root(dir.string());
    pc::dos::chdir("C:\\");
    if (!lib.open("C:\\BENCH")) std::abort();
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
  }
  ~Library() {
    lib.close();
    fs::remove_all(dir);
  }
};

void BM_find_id(benchmark::State& state) {
  Library l(int(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.lib.find_id(l.ids[i]));
    if (++i == l.ids.size()) i = 0;
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_find_id)->Arg(500)->Arg(5000)->Arg(30000)->Complexity(benchmark::oLogN);

// The yardstick: a plain binary search over the sorted ids, with the same queries.
void BM_binary_search(benchmark::State& state) {
  Library l(int(state.range(0)));
  std::vector<int16_t> sorted = l.ids;
  std::sort(sorted.begin(), sorted.end());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), l.ids[i]));
    if (++i == l.ids.size()) i = 0;
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_binary_search)->Arg(500)->Arg(5000)->Arg(30000)->Complexity(benchmark::oLogN);

void BM_seek_id(benchmark::State& state) {
  Library l(int(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    std::FILE* f = l.lib.seek_id(l.ids[i]);
    benchmark::DoNotOptimize(f);
    std::fclose(f);
    if (++i == l.ids.size()) i = 0;
  }
}
BENCHMARK(BM_seek_id)->Arg(5000);

}  // namespace
