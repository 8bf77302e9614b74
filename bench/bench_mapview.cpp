// The quarter pictures: one quarter of a dense synthetic city (lots of 4 x 3 cells with houses,
// streets between the blocks, overlay marks) rendered into both 648 x 408 pages, files not written,
// beside a reference that copies the same image rectangles opaque, row by row, into the same pages
// (target: at most 3 times). The map view: one frame at animation level 0 with 20 vehicles and 20
// pedestrians on a synthetic quarter of roads and pavements, beside a reference that copies the view
// out of the quarter's picture and blits the same sprites (target: at most 2 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "bench/bench_machine.h"
#include "engine/core/qzrandom.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzscrn.h"
#include "game/city/map5.h"
#include "game/city/mapview.h"
#include "game/frame/zeglobal.h"
#include "platform/pc.h"
#include "platform/present.h"

namespace {


images* tiles(int n, uint16_t w, uint16_t h, uint8_t base) {
  images* list = new images(int16_t(n));
  for (int i = 0; i < n; i++) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[size_t(y) * w + size_t(x)] = uint8_t(base + (x + y + i) % 16 + 1);
    list->get(int16_t(i))->set_data(px.data(), w, h, IMG_RAW);
  }
  return list;
}

struct quarter_bench {
  std::unique_ptr<map> m = std::make_unique<map>();
  screenbase p1, p2;

  quarter_bench() {
    static bench::library_machine booted("bench-map", false);
    m->set_group(0, tiles(11, 12, 12, 40));
    m->set_group(1, tiles(22, 12, 12, 10));
    m->set_group(4, tiles(4, 12, 12, 90));
    m->set_group(10, tiles(8, 24, 24, 70));
    const int ox = 51, oy = 31;
    int16_t id = 1;
    // Blocks of 2 x 2 lots (each 4 x 3 cells) with a street column and row between the blocks.
    for (int by = 0; by + 7 <= 30; by += 7)
      for (int bx = 0; bx + 9 <= 50; bx += 9) {
        for (int ly = 0; ly < 2; ly++)
          for (int lx = 0; lx < 2; lx++, id++) {
            const int x = ox + bx + lx * 4, y = oy + by + ly * 3;
            for (int yy = y; yy < y + 3; yy++)
              for (int xx = x; xx < x + 4; xx++) {
                ground_cell g;
                g.group = 0;
                g.image = xx == x && yy == y ? GROUND_HEADER : 0;
                g.w = xx == x && yy == y ? 4 : 0;
                g.h = xx == x && yy == y ? 3 : 0;
                g.id = id;
                m->set_ground(xx, yy, g);
              }
            house_cell h;
            h.group = 10;
            h.image = uint8_t(id % 8);
            h.w = 2;
            h.h = 2;
            h.id = id;
            m->set_house(x + 1, y + 1, h);
          }
        for (int y = oy + by; y < oy + by + 7; y++) m->set_street(ox + bx + 8, y, street_cell{STREET_ROAD, 9});
        for (int x = ox + bx; x < ox + bx + 9; x++) m->set_street(x, oy + by + 6, street_cell{STREET_ROAD, 8});
      }
    for (int i = 0; i < 40; i++) m->set_overlay(ox + (i * 7) % 50, oy + (i * 11) % 30, int16_t(i % 4));
    p1.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR);
    p2.generate(MAP_PAGE_W, MAP_PAGE_H, SCREEN_LINEAR);
  }
};

// An image's rectangle copied opaque, row by row, into the page at cell (x, y) of the quarter.
void copy_image(screenbase& page, const image* img, int px, int py) {
  if (!img || !img->data) return;
  for (int r = 0; r < img->height; r++) {
    const int y = py + r;
    if (y < 0 || y >= MAP_PAGE_H || px < 0 || px + img->width > MAP_PAGE_W) continue;
    std::memcpy(page.planes[0] + size_t(y) * MAP_PAGE_W + size_t(px), img->data + size_t(r) * img->width, img->width);
  }
}

// The same rectangles the four passes draw: the frame tiles twice (top row) or once, the houses twice,
// the streets, the overlay into both pages, and the strips.
void reference(quarter_bench& q) {
  const map& m = *q.m;
  std::memset(q.p1.planes[0], 0, size_t(MAP_PAGE_W) * MAP_PAGE_H);
  std::memset(q.p2.planes[0], 0, size_t(MAP_PAGE_W) * MAP_PAGE_H);
  const int ox = 51, oy = 31;
  for (int pass = 0; pass < 4; pass++)
    for (int y = oy; y < oy + 30; y++)
      for (int x = ox; x < ox + 50; x++) {
        const int px = (x - ox) * 12, py = (y - oy) * 12;
        const ground_cell g = m.ground(x, y);
        const house_cell h = m.house(x, y);
        if ((pass == 0 || pass == 2) && g.image == GROUND_HEADER && g.w)
          for (int r = 0; r < (pass == 0 ? 1 : g.h); r++)
            for (int c = 0; c < g.w; c++) copy_image(q.p1, m.group_image(g.group, c % 11), px + c * 12, py + r * 12);
        if ((pass == 0 || pass == 2) && h.image != MAP_NONE) copy_image(q.p1, m.group_image(h.group, h.image), px, py);
        if (pass == 0 && (g.image == GROUND_HEADER || h.image != MAP_NONE))
          for (int r = 0; r < 12; r++)
            std::memcpy(q.p2.planes[0] + size_t(py + r) * MAP_PAGE_W + size_t(px),
                        q.p1.planes[0] + size_t(py + r) * MAP_PAGE_W + size_t(px), size_t(std::max<int>(g.w, 2)) * 12);
        const street_cell s = m.street(x, y);
        if (pass == 1 && s.tile >= 0) copy_image(q.p1, m.group_image(s.kind, s.tile), px, py);
        const int16_t v = m.overlay(x, y);
        if (pass == 3 && v >= 0) {
          copy_image(q.p1, m.group_image(4, v), px, py);
          copy_image(q.p2, m.group_image(4, v), px, py);
        }
      }
}

void BM_RenderQuarter(benchmark::State& state) {
  quarter_bench q;
  for (auto _ : state) {
    map_render_quarter(*q.m, 1, 1, q.p1, q.p2, nullptr);
    benchmark::ClobberMemory();
  }
  // A house of the first lot must be in page 1.
  if (q.p1.planes[0][size_t(12 + 5) * MAP_PAGE_W + 12 + 5] == 0) state.SkipWithError("nothing rendered");
}
BENCHMARK(BM_RenderQuarter);

void BM_RenderQuarterReferenceCopy(benchmark::State& state) {
  quarter_bench q;
  for (auto _ : state) {
    reference(q);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderQuarterReferenceCopy);

// ---------------------------------------------------------------- the map view's frame

// A traffic set: sequences of `steps` steps per cell (12 moves, pedestrians a standing fifth in
// place of the turns), bound to nothing: the kinds bring their images.
anires* traffic_set(int steps, bool pedestrians) {
  auto* a = new anires;
  const int n = pedestrians ? 5 : 12;
  a->count = uint16_t(n);
  a->sequences = new asq*[size_t(n)];
  const int dx[5] = {0, -1, 1, 0, 0}, dy[5] = {0, 0, 0, -1, 1};
  static const int kTurnTo[8] = {4, 3, 4, 3, 1, 2, 1, 2};
  for (int k = 0; k < n; k++) {
    asq* q = new asq;
    const bool stand = pedestrians && k == 4;
    const int to = k < 4 ? k + 1 : kTurnTo[k - 4];
    q->count = int16_t(steps);
    q->steps = new asq_step[size_t(steps)];
    for (int i = 0; i < steps; i++) {
      q->steps[i].index = int16_t(stand ? 8 + i % 2 : (to - 1) * 2 + i % 2);
      q->steps[i].dx = int16_t(stand ? 0 : dx[to] * (12 / steps));
      q->steps[i].dy = int16_t(stand ? 0 : dy[to] * (12 / steps));
    }
    a->sequences[k] = q;
  }
  return a;
}

struct view_bench {
  std::unique_ptr<map> m = std::make_unique<map>();
  std::unique_ptr<anires> vehicles{traffic_set(3, false)}, pedestrians{traffic_set(6, true)};
  view_bench() {
    static bench::library_machine booted("bench-mapview", true, "MAP");
    m->set_group(0, tiles(11, 12, 12, 40));
    m->set_group(1, tiles(22, 12, 12, 10));
    m->set_group(10, tiles(8, 24, 24, 70));
    // Quarter (1, 1): roads every ten cells both ways with crossings, pavements on both sides, and
    // lots with houses between them.
    const int ox = 51, oy = 31;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 50; x++) {
        const bool road_x = x % 10 == 5, road_y = y % 10 == 4;
        int tile = -1;
        if (road_x && road_y) tile = 10;
        else if (road_x) tile = 8;
        else if (road_y) tile = 9;
        else if (y % 10 == 3) tile = 0;
        else if (y % 10 == 5) tile = 1;
        else if (x % 10 == 4) tile = 2;
        else if (x % 10 == 6) tile = 3;
        if (tile >= 0) m->set_street(ox + x, oy + y, street_cell{STREET_ROAD, int8_t(tile)});
      }
    m->build_blocks();
    MapView.use_assets(vehicles.get(), pedestrians.get(), [](int16_t id) {
      // Eight images a vehicle kind (two a heading), ten a pedestrian kind (two standing).
      const bool walker = id >= MAPRES_PEDESTRIAN_KIND0;
      return tiles(walker ? 10 : 8, walker ? 4 : 10, walker ? 8 : 6, uint8_t(walker ? 160 : 80 + id % 40));
    });
    const int16_t level0[8] = {20, 8, 20, 8, 10, 10, 10, 10};
    MapView.set_animation_limits(level0);
    random_seed(3, 7);
    ani_system_objects = &Scene;
    MapView.build(*m, 1, 1, 0, MAPVIEW_LOCATIONS, 0, 1, 0);
  }
  ~view_bench() { MapView.free_view(); }
};

void BM_MapViewFrame(benchmark::State& state) {
  view_bench v;
  if (MapView.vehicles().size() < 20 || MapView.pedestrians().size() < 20) state.SkipWithError("traffic missing");
  for (auto _ : state) {
    MapView.frame();
    benchmark::ClobberMemory();
  }
  state.counters["vehicles"] = double(MapView.vehicles().size());
  state.counters["pedestrians"] = double(MapView.pedestrians().size());
}
BENCHMARK(BM_MapViewFrame);

// The view copied out of the quarter's picture into the page being built, as the scene's rebuild
// copies it, then each traffic sprite's image blitted there.
void BM_MapViewFrameReferenceCopy(benchmark::State& state) {
  view_bench v;
  std::vector<aniobject*> sprites;
  for (const map_vehicle& x : MapView.vehicles()) sprites.push_back(Scene.get_object(x.object));
  for (const map_pedestrian& x : MapView.pedestrians()) sprites.push_back(Scene.get_object(x.object));
  for (auto _ : state) {
    const ani_page pg = Scene.built_page();
    Scene.background->put_rect(pg.origin_x, pg.origin_y, int16_t(Scene.page_width), int16_t(Scene.page_height), 0, pg.top);
    for (aniobject* o : sprites) {
      if (!o || !o->imgs || !o->imgs->count()) continue;
      image* img = o->imgs->get(0);
      const int px = int(o->x) - pg.origin_x, py = int(o->y) - pg.origin_y + pg.top;
      if (px >= 0 && py >= img->height && px + img->width <= Scene.page_width && py < pg.top + Scene.page_height)
        img->put_bottom(int16_t(px), int16_t(py));
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MapViewFrameReferenceCopy);

}  // namespace
