// One street-fight frame with 15 against 15 fighters (the computer's thinking, the movement steps,
// the shot checks, the depth pass and the scene's page rebuild) beside the page rebuild alone on the
// same scene and figures (target: at most 1.5 times).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "aniscr/aniobj.h"
#include "aniscr/anispr.h"
#include "aniscr/aniscr.h"
#include "bench/bench_machine.h"
#include "engine/core/qzrandom.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "game/crime/test4.h"
#include "platform/pc.h"
#include "platform/present.h"

namespace {


constexpr int kFighters = 15;

// An image list of n w x h images with a figure-like pattern (colour 0 around it).
images* figure_list(int n, uint16_t w, uint16_t h, uint8_t base) {
  images* list = new images(int16_t(n));
  for (int i = 0; i < n; i++) {
    std::vector<uint8_t> px(size_t(w) * h, 0);
    for (int y = 0; y < h; y++)
      for (int x = w / 4; x < w - w / 4; x++) px[size_t(y) * w + size_t(x)] = uint8_t(base + (x + y + i) % 8);
    list->get(int16_t(i))->set_data(px.data(), w, h, IMG_RAW);
  }
  return list;
}

// An animation of `sequences` sequences of two steps over the list's two images.
std::unique_ptr<anires> animation(uint16_t w, uint16_t h, int sequences, uint8_t base) {
  auto r = std::make_unique<anires>();
  r->imgs = figure_list(2, w, h, base);
  r->count = uint16_t(sequences);
  r->sequences = new asq*[size_t(sequences)];
  for (int s = 0; s < sequences; s++) {
    asq* q = new asq;
    q->count = 2;
    q->steps = new asq_step[2];
    for (int k = 0; k < 2; k++) q->steps[k] = asq_step{0, 0, int16_t(k), r->imgs->get(int16_t(k))};
    r->sequences[s] = q;
  }
  return r;
}

// The scene on two world-sized pictures, four rooms, 15 against 15 figures.
struct fight_bench {
  screenbase back, front;
  std::unique_ptr<rooms> set;
  std::vector<std::unique_ptr<anires>> anims;
  std::unique_ptr<StreetFight> fight;
  aniscr scene;
  int64_t resets = 0;

  fight_bench() {
    // The library's log goes to a folder of its own, removed at the end of the program.
    static bench::library_machine booted("bench-fight", true);
    back.generate(640, 400, SCREEN_LINEAR);
    front.generate(640, 400, SCREEN_LINEAR);
    for (int y = 0; y < 400; y++)
      for (int x = 0; x < 640; x++) {
        back.planes[0][size_t(y) * 640 + size_t(x)] = uint8_t(16 + (x / 16 + y / 16) % 32);
        front.planes[0][size_t(y) * 640 + size_t(x)] = y > 360 && x % 64 < 20 ? 90 : 0;
      }
    reset();
  }
  ~fight_bench() {
    fight.reset();
    set.reset();
    scene.kill();
  }
  void reset() {
    fight.reset();
    set.reset();
    // A new scene: the old one's objects and clickable areas go with it.
    scene.kill();
    anims.clear();
    scene.create(&back, &front, 640, 400, 40, 40, 0, 0, 60);
    scene.on();
    random_seed(5, 9);
    set = std::make_unique<rooms>(&scene);
    set->room_count = 4;
    const int16_t r[4][4] = {{0, 60, 320, 230}, {320, 60, 640, 230}, {0, 230, 320, 400}, {320, 230, 640, 400}};
    for (int i = 0; i < 4; i++) {
      set->x0[i] = r[i][0];
      set->y0[i] = r[i][1];
      set->x1[i] = r[i][2];
      set->y1[i] = r[i][3];
      set->front[i] = int16_t(r[i][3] - 20);
    }
    fight = std::make_unique<StreetFight>(&scene, set.get(), [this](int16_t id) {
      if (id == 371)
        anims.push_back(animation(4, 4, 1, 200));
      else if (id == 1036)
        anims.push_back(animation(40, 40, 1, 210));
      else
        anims.push_back(animation(50, 60, ASPR_SEQUENCES, id < 700 ? 32 : 64));
      return anims.back().get();
    });
    std::vector<StreetFighter> a(kFighters), b(kFighters);
    for (int i = 0; i < kFighters; i++) {
      a[size_t(i)] = {uint8_t(i % 3), 2, 0};
      b[size_t(i)] = {uint8_t(i % 3), 2, 0};
    }
    fight->add_fighters(a.data(), kFighters, b.data(), kFighters);
  }
  // A fight that has lost fighters or ended is built anew (outside the timing).
  void keep_full(benchmark::State& state) {
    if (fight->alive_a == kFighters && fight->alive_b == kFighters && !fight->stop) return;
    state.PauseTiming();
    reset();
    resets++;
    state.ResumeTiming();
  }
};

void BM_FightFrame(benchmark::State& state) {
  fight_bench f;
  street_input in;
  for (auto _ : state) {
    f.keep_full(state);
    f.scene.update();
    f.scene.flip_page();
    f.set->update_depth();
    f.set->remove_dead();
    f.fight->frame(in);
    benchmark::ClobberMemory();
  }
  state.counters["rebuilt"] = benchmark::Counter(double(f.resets) / double(state.iterations()));
}
BENCHMARK(BM_FightFrame);

void BM_SceneRebuildOnly(benchmark::State& state) {
  fight_bench f;
  for (auto _ : state) {
    f.scene.update();
    f.scene.flip_page();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SceneRebuildOnly);

}  // namespace
