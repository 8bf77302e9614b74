// The saved game's body of a one-human game written and read on a memory stream, beside one fwrite
// and one fread of the same bytes (target: at most four times as long); OutFormatGeld beside
// snprintf("%ld") (target: at most three times).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesave.h"
#include "game/frame/zeutils.h"
#include "platform/pc.h"

namespace {

// A one-human game in memory and its body's bytes.
const std::vector<uint8_t>& game() {
  // The bytes are cached, so the game is set up on the first call only; later calls do not bring
  // back a game that RemoveGame has taken away.
  static std::vector<uint8_t> body;
  if (!body.empty()) return body;
  pc::boot();
  pc::set_deterministic(true);
  std::vector<std::string> lines(520, "x");
  lines[67] = "DM";
  lines[256] = "Uhr";
  text_from_lines(GeneralTexts, lines);
  Options = new OptionsNode;
  Options->SetDefaults();
  // Fixed seeds, with the deterministic machine set above, let repeated runs start from the same
  // state.
  random_state = {1, 2};
  const new_game_hook hook;
  NewGameBegin(hook);
  NewGamePlayers(hook);
  // Player[0] is filled in after NewGamePlayers and before NewGameFinish; keep these calls in this
  // order.
  Player[0]->SetName("Tester");
  Player[0]->colour = 0;
  NewGameFinish(hook);
  std::FILE* f = std::tmpfile();
  SaveGameBody(f);
  // The temporary file began empty, so the position after the save is the body's length.
  body.resize(size_t(std::ftell(f)));
  std::rewind(f);
  if (std::fread(body.data(), 1, body.size(), f) != body.size()) std::abort();
  std::fclose(f);
  return body;
}

void BM_BodyWrite(benchmark::State& state) {
  // fmemopen cannot grow the buffer it is given; the 64 spare bytes keep the body clear of its
  // end.
  std::vector<uint8_t> out(game().size() + 64);
  for (auto _ : state) {
    std::FILE* f = fmemopen(out.data(), out.size(), "wb");
    benchmark::DoNotOptimize(SaveGameBody(f));
    // Closing flushes what the stream still buffers into out, so it belongs inside the timed loop.
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game().size()));
}

void BM_BodyRead(benchmark::State& state) {
  std::vector<uint8_t> in = game();
  // The first game() call leaves its game in memory. Removing it lets the first load start as the
  // later ones do, after a RemoveGame.
  RemoveGame();
  // Timed by hand around the reader alone: the removal of the game read is not part of it.
  for (auto _ : state) {
    std::FILE* f = fmemopen(in.data(), in.size(), "rb");
    saved_seeds seeds;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LoadGameBody(f, seeds));
    const auto end = std::chrono::steady_clock::now();
    std::fclose(f);
    RemoveGame();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_PlainWrite(benchmark::State& state) {
  const std::vector<uint8_t>& body = game();
  std::vector<uint8_t> out(body.size() + 64);
  for (auto _ : state) {
    std::FILE* f = fmemopen(out.data(), out.size(), "wb");
    benchmark::DoNotOptimize(std::fwrite(body.data(), 1, body.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<uint8_t> in = game();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::FILE* f = fmemopen(in.data(), in.size(), "rb");
    // The clock covers the fread alone, the same span as around LoadGameBody, so the two times
    // compare directly.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(std::fread(out.data(), 1, out.size(), f));
    const auto end = std::chrono::steady_clock::now();
    std::fclose(f);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_OutFormatGeld(benchmark::State& state) {
  // Called for its setup, not its bytes: a filtered run may reach this benchmark without any of
  // the others.
  game();
  char b[64];
  int32_t v = -123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(OutFormatGeld(b, v));
    // The step varies sign and digit count: after 15590 steps the value has passed zero and stands
    // at 421.
    v += 7919;
  }
}

void BM_SnprintfLd(benchmark::State& state) {
  char b[64];
  long v = -123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(b, sizeof b, "%ld", v));
    v += 7919;
  }
}

}  // namespace

// Benchmarks run in the order registered here. BM_BodyWrite needs the game still in memory, so it
// has to stay ahead of BM_BodyRead, which removes it.
BENCHMARK(BM_BodyWrite);
BENCHMARK(BM_PlainWrite);
BENCHMARK(BM_BodyRead)->UseManualTime();
BENCHMARK(BM_PlainRead)->UseManualTime();
BENCHMARK(BM_OutFormatGeld);
BENCHMARK(BM_SnprintfLd);
