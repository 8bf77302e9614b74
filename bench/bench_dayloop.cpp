// An ordinary day change of four organisations of the demo game after a warm-up year (one human
// player, three computer slots, animations off, the date set back to 2 January before each one) beside a save and a load of the same game in
// memory (target: the day at most as long); a memcpy of the saved bytes as a second reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "game/frame/zeday.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/economy/zebestec.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zesave.h"
#include "game/media/zenews.h"
#include "platform/pc.h"

#ifndef ZEMO_GAME_DIR
#define ZEMO_GAME_DIR "game"
#endif

namespace {

// A one-human game of the demo data in memory (three computer organisations), played passively
// through a warm-up year.
void game() {
  static bool made = false;
  if (made) return;
  made = true;
  pc::boot();
  pc::set_deterministic(true);
  vexil_lib.debug_mode = DEBUG_OFF;
  pc::dos::set_root(ZEMO_GAME_DIR);
  pc::dos::chdir("C:\\");
  if (main_resource.open("C:\\RES\\ZEMOMAIN.QZR") != 1) {
    std::fprintf(stderr, "bench_dayloop: no demo game tree in %s\n", ZEMO_GAME_DIR);
    std::exit(1);
  }
  GeneralTexts.load(2);
  ReportTexts.load(401);
  zenews_InitGlobalData();
  zelager_InitGlobalData();
  zefahrze_InitGlobalData();
  zebestec_InitGlobalData();
  zewaffen_InitGlobalData();
  zespende_InitGlobalData();
  Options = new OptionsNode;
  Options->SetDefaults();
  Options->animations = 0;
  Options->music = 0;
  random_state = {1, 2};
  const new_game_hook hook;
  NewGameBegin(hook);
  NewGamePlayers(hook);
  Player[0]->SetName("Tester");
  Player[0]->colour = 0;
  NewGameFinish(hook);
  for (int day = 0; day < 365; ++day) EndTurn(turn_end::day);
}

std::vector<uint8_t> saved() {
  std::FILE* f = std::tmpfile();
  SaveGameBody(f);
  std::vector<uint8_t> body(size_t(std::ftell(f)));
  std::rewind(f);
  if (std::fread(body.data(), 1, body.size(), f) != body.size()) std::abort();
  std::fclose(f);
  return body;
}

void BM_DayChange(benchmark::State& state) {
  game();
  for (auto _ : state) {
    GameStatus->date.Set(2, 1, 1936);
    NextDay();
  }
  state.counters["days/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The save and the load timed together; the removal of the game before the load is not.
void BM_SaveAndLoad(benchmark::State& state) {
  game();
  std::vector<uint8_t> buffer(saved().size() + 64);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* w = fmemopen(buffer.data(), buffer.size(), "wb");
    benchmark::DoNotOptimize(SaveGameBody(w));
    std::fclose(w);
    const auto t1 = std::chrono::steady_clock::now();
    RemoveGame();
    const auto t2 = std::chrono::steady_clock::now();
    std::FILE* r = fmemopen(buffer.data(), buffer.size(), "rb");
    saved_seeds seeds;
    benchmark::DoNotOptimize(LoadGameBody(r, seeds));
    std::fclose(r);
    RestoreSeeds(seeds);
    const auto t3 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
  }
}

void BM_Memcpy(benchmark::State& state) {
  game();
  const std::vector<uint8_t> body = saved();
  std::vector<uint8_t> out(body.size());
  for (auto _ : state) {
    std::memcpy(out.data(), body.data(), body.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

}  // namespace

BENCHMARK(BM_DayChange);
BENCHMARK(BM_SaveAndLoad)->UseManualTime();
BENCHMARK(BM_Memcpy);
