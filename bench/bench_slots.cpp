// The slot files of the saved games: the slot list over twenty valid slots beside plain fopen and
// fread of the same bytes (target: at most two times as long); SaveGame of a one-human game beside one
// fwrite of its bytes and a rename, LoadGame beside one fread (targets: at most three times each;
// LoadSlot is the load within LoadGame, which also fades the screen out in 16 retraces).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzanim.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesave.h"
#include "bench/bench_game.h"
#include "platform/pc.h"
#include "bench/bench_game.h"

namespace {

namespace fs = std::filesystem;

// A fresh C: drive for the program's run, removed at its end.
struct drive {
  fs::path root = fs::temp_directory_path() / ("zemo_bench_slots_" + std::to_string(::getpid()));
  drive() { fs::create_directories(root / "SAVE"); }
  ~drive() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const fs::path& root_dir() {
  static drive d;
  return d.root;
}

std::string host_slot(int s) {
  char n[20];
  std::snprintf(n, sizeof n, "SAVEGAME.%3d", s);
  return (root_dir() / "SAVE" / n).string();
}

// A one-human game in memory, saved into all twenty slots; the bytes of one slot file.
const std::vector<uint8_t>& game() {
  static std::vector<uint8_t> bytes;
  if (!bytes.empty()) return bytes;
  pc::boot();
  pc::set_deterministic(true);
  pc::dos::set_root(root_dir().string());
  vexil_lib.debug_mode = DEBUG_OFF;
  std::snprintf(HARDDISKPATH, sizeof HARDDISKPATH, "C:\\SAVE\\");
  std::vector<std::string> lines(543, "x");
  lines[3] = "- frei -";
  lines[67] = "DM";
  lines[256] = "Uhr";
  text_from_lines(GeneralTexts, lines);
  std::vector<std::string> reports(220, "x %s");
  text_from_lines(ReportTexts, reports);
  bench::economy_texts();
  Options = new OptionsNode;
  Options->SetDefaults();
  Options->music = 0;
  random_state = {1, 2};
  const new_game_hook hook;
  NewGameBegin(hook);
  NewGamePlayers(hook);
  Player[0]->SetName("Tester");
  Player[0]->colour = 0;
  NewGameFinish(hook);
  std::snprintf(SaveHeader.name, sizeof SaveHeader.name, "Bank");
  for (uint16_t s = 0; s < kSaveSlots; ++s)
    if (!SaveGame(s)) std::abort();
  std::FILE* f = std::fopen(host_slot(0).c_str(), "rb");
  bytes.resize(size_t(fs::file_size(host_slot(0))));
  if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return bytes;
}

void BM_BuildSlotList(benchmark::State& state) {
  game();
  char** entries = nullptr;
  generate_menu_array(&entries, nullptr, nullptr, kSaveSlots, 100);
  for (auto _ : state) {
    BuildSlotList(entries);
    benchmark::DoNotOptimize(entries[19][0]);
  }
  free_menu_array(entries);
  if (!SlotValid[19]) state.SkipWithError("slot 19 not valid");
}

void BM_PlainSlotRead(benchmark::State& state) {
  game();
  // What the list needs of each file: the header and the clock's block.
  uint8_t buf[160];
  for (auto _ : state) {
    for (int s = 0; s < kSaveSlots; ++s) {
      std::FILE* f = std::fopen(host_slot(s).c_str(), "rb");
      benchmark::DoNotOptimize(std::fread(buf, 1, sizeof buf, f));
      std::fclose(f);
    }
  }
}

void BM_SaveGame(benchmark::State& state) {
  game();
  for (auto _ : state) benchmark::DoNotOptimize(SaveGame(5));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game().size()));
}

void BM_PlainWriteRename(benchmark::State& state) {
  const std::vector<uint8_t>& b = game();
  const std::string tmp = (root_dir() / "SAVE" / "PLAIN.TMP").string(), target = host_slot(6);
  for (auto _ : state) {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    benchmark::DoNotOptimize(std::fwrite(b.data(), 1, b.size(), f));
    std::fclose(f);
    std::rename(tmp.c_str(), target.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

// Each load timed alone, the removal of the game before it not.
void timed_loads(benchmark::State& state, bool (*load)(uint16_t)) {
  game();
  for (auto _ : state) {
    RemoveGame();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(load(7));
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (!GameInMemory) state.SkipWithError("load failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game().size()));
}

void BM_LoadGame(benchmark::State& state) { timed_loads(state, LoadGame); }
// The load without the screen around it (the bar's menu and the closing fade of 16 retraces).
void BM_LoadSlot(benchmark::State& state) { timed_loads(state, LoadSlot); }

void BM_PlainRead(benchmark::State& state) {
  std::vector<uint8_t> out(game().size());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(host_slot(8).c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

}  // namespace

BENCHMARK(BM_BuildSlotList);
BENCHMARK(BM_PlainSlotRead);
BENCHMARK(BM_SaveGame);
BENCHMARK(BM_PlainWriteRename);
BENCHMARK(BM_LoadGame)->UseManualTime();
BENCHMARK(BM_LoadSlot)->UseManualTime();
BENCHMARK(BM_PlainRead)->UseManualTime();
