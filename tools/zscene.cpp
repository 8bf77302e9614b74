// zscene: runs an animation scene built from fixtures made in code: a world twice the screen's
// width with a panel at the bottom, two figures walking to and fro on scripts (one passing behind
// the foreground's lamp posts), and a live text.
//   zscene --scene DEMO --png-dir DIR [--frames N]   headless: N scene frames (default 70) with a
//                                                    built-in mouse tour (or the ZEMO_INPUT script);
//                                                    every distinct frame shown goes to DIR as PNG
//   zscene --scene DEMO [--frames N]                 in a window: edge scrolling by the mouse until
//                                                    the right button, Escape or N frames
// Errors go to standard error, status 1; a usage error has status 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "tools/ztool.h"
#include "aniscr/aniobj.h"
#include "aniscr/aniscr.h"
#include "aniscr/rtime.h"
#include "engine/core/qzstdfnc.h"
#include "engine/ui/qzmouse.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzgfx.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzmode.h"
#include "engine/video/qzscrn.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/tool_common.h"

namespace fs = std::filesystem;

namespace {

const char* tool_name() { return "zscene"; }

const char* const kUsage =
    "usage: zscene --scene DEMO --png-dir DIR [--frames N]   N scene frames (70) as PNG files, headless\n"
    "       zscene --scene DEMO [--frames N]                 the scene in a window\n"
    "       zscene --help\n"
    "In the window the mouse at an edge scrolls the scene; a right click, Escape, N frames or the\n"
    "window's close button end it. ZEMO_HEADLESS=1 runs without a window.\n";

int usage_error() {
  std::fputs(kUsage, stderr);
  return 2;
}

// ---------------------------------------------------------------- the fixtures

constexpr uint16_t kWorldW = 640, kWorldH = 216;
constexpr int16_t kMarginX = 40, kMarginY = 20, kPanel = 40;

// Colours of the demo palette.
enum : uint8_t {
  C_BLACK = 0, C_WHITE = 1, C_PANEL = 2, C_PANEL_EDGE = 3, C_YELLOW = 4,
  C_SKY = 16,            // 16 shades up to 31
  C_HOUSE = 32,          // 8 house colours
  C_LIT = 40, C_UNLIT = 41,
  C_STREET = 48, C_LINE = 49, C_WALK = 50, C_KERB = 51,
  C_POST = 56, C_LAMP = 57,
  C_SKIN = 64, C_RED = 65, C_BLUE = 66, C_TROUSERS = 67, C_HAIR = 68, C_SHOES = 69,
};

void set_colour(palette& p, int i, int r, int g, int b) {
  p.colours[3 * i] = uint8_t(r);
  p.colours[3 * i + 1] = uint8_t(g);
  p.colours[3 * i + 2] = uint8_t(b);
}

void demo_palette(palette& p) {
  set_colour(p, C_WHITE, 63, 63, 63);
  set_colour(p, C_PANEL, 8, 8, 16);
  set_colour(p, C_PANEL_EDGE, 40, 40, 48);
  set_colour(p, C_YELLOW, 63, 56, 16);
  for (int i = 0; i < 16; ++i) set_colour(p, C_SKY + i, 10 + 2 * i, 20 + 2 * i, 45 + i);
  for (int i = 0; i < 8; ++i) set_colour(p, C_HOUSE + i, 18 + 3 * i, 16 + 2 * i, 14 + (i * 5) % 12);
  set_colour(p, C_LIT, 63, 55, 20);
  set_colour(p, C_UNLIT, 12, 12, 20);
  set_colour(p, C_STREET, 20, 20, 24);
  set_colour(p, C_LINE, 55, 55, 50);
  set_colour(p, C_WALK, 34, 32, 30);
  set_colour(p, C_KERB, 44, 42, 40);
  set_colour(p, C_POST, 16, 18, 20);
  set_colour(p, C_LAMP, 63, 63, 40);
  set_colour(p, C_SKIN, 56, 42, 32);
  set_colour(p, C_RED, 50, 10, 10);
  set_colour(p, C_BLUE, 10, 20, 50);
  set_colour(p, C_TROUSERS, 14, 14, 20);
  set_colour(p, C_HAIR, 20, 12, 6);
  set_colour(p, C_SHOES, 6, 6, 6);
}

// Lamp posts on the pavement, into a world-sized block of pixels.
void draw_posts(uint8_t* px) {
  for (int post : {90, 250, 410, 570}) {
    for (int y = 64; y < 136; ++y)
      for (int x = post; x < post + 3; ++x) px[size_t(y) * kWorldW + size_t(x)] = C_POST;
    for (int y = 60; y < 64; ++y)
      for (int x = post - 3; x < post + 6; ++x) px[size_t(y) * kWorldW + size_t(x)] = C_LAMP;
  }
}

// The background: sky, a row of houses with windows, the pavement with its lamp posts and the street.
void draw_world(screenbase& s) {
  s.generate(kWorldW, kWorldH, SCREEN_LINEAR);
  uint8_t* px = s.planes[0];
  auto at = [&](int x, int y) -> uint8_t& { return px[size_t(y) * kWorldW + size_t(x)]; };
  for (int y = 0; y < kWorldH; ++y)
    for (int x = 0; x < kWorldW; ++x) at(x, y) = uint8_t(C_SKY + y * 16 / 120 % 16);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int x0 = 0, i = 0; x0 < kWorldW; ++i) {
    const int w = 40 + int(next(41)), h = 40 + int(next(61)), top = 120 - h;
    const uint8_t colour = uint8_t(C_HOUSE + i % 8);
    for (int y = top; y < 120; ++y)
      for (int x = x0; x < x0 + w && x < kWorldW; ++x) at(x, y) = colour;
    for (int wy = top + 6; wy + 8 < 116; wy += 14)
      for (int wx = x0 + 5; wx + 6 < x0 + w - 3 && wx + 6 < kWorldW; wx += 11) {
        const uint8_t c = next(3) ? C_LIT : C_UNLIT;
        for (int y = wy; y < wy + 8; ++y)
          for (int x = wx; x < wx + 6; ++x) at(x, y) = c;
      }
    x0 += w + 2 + int(next(6));
  }
  for (int y = 120; y < kWorldH; ++y)
    for (int x = 0; x < kWorldW; ++x) {
      uint8_t c = y < 136 ? C_WALK : y < 138 ? C_KERB : C_STREET;
      if ((y == 176 || y == 177) && x % 24 < 12) c = C_LINE;
      at(x, y) = c;
    }
  draw_posts(px);
}

// The foreground: the lamp posts again, drawn over the figures that walk behind them; colour 0
// shows what lies behind.
void draw_foreground(screenbase& s) {
  s.generate(kWorldW, kWorldH, SCREEN_LINEAR);
  std::memset(s.planes[0], 0, size_t(kWorldW) * kWorldH);
  draw_posts(s.planes[0]);
}

// A figure of 10 x 20 pixels: step 0 or 1 of its walk, facing right or left.
void draw_figure(uint8_t* px, uint8_t shirt, int step, bool left) {
  constexpr int w = 10, h = 20;
  std::memset(px, 0, size_t(w) * h);
  auto fill = [&](int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) px[size_t(y) * w + size_t(left ? w - 1 - x : x)] = c;
  };
  fill(3, 0, 6, 1, C_HAIR);
  fill(3, 2, 6, 5, C_SKIN);
  fill(7, 4, 7, 4, C_SKIN);   // the nose shows the way it faces
  fill(2, 6, 7, 12, shirt);
  fill(step ? 1 : 8, 7, step ? 1 : 8, 11, shirt);
  fill(step ? 1 : 8, 12, step ? 1 : 8, 12, C_SKIN);
  if (step) {
    fill(2, 13, 3, 18, C_TROUSERS);
    fill(6, 13, 7, 18, C_TROUSERS);
    fill(1, 19, 3, 19, C_SHOES);
    fill(6, 19, 8, 19, C_SHOES);
  } else {
    fill(3, 13, 6, 18, C_TROUSERS);
    fill(3, 19, 7, 19, C_SHOES);
  }
}

// A figure's set: images 0, 1 facing right and 2, 3 facing left; sequence 0 walks right, 1 left,
// 2 and 3 stand facing right and left.
void make_walker(anires& r, uint8_t shirt) {
  r.clear();
  r.imgs = new images(4);
  r.borrowed = 0;
  uint8_t px[10 * 20];
  for (int i = 0; i < 4; ++i) {
    draw_figure(px, shirt, i % 2, i >= 2);
    r.imgs->get(int16_t(i))->set_data(px, 10, 20, IMG_RAW);
  }
  struct step_t {
    int16_t dx, index;
  };
  const std::vector<std::vector<step_t>> seqs = {
      {{4, 0}, {4, 1}, {4, 0}, {4, 1}}, {{-4, 2}, {-4, 3}, {-4, 2}, {-4, 3}}, {{0, 0}}, {{0, 2}}};
  r.count = uint16_t(seqs.size());
  r.sequences = new asq*[seqs.size()];
  for (size_t i = 0; i < seqs.size(); ++i) {
    asq* s = new asq;
    s->count = int16_t(seqs[i].size());
    s->steps = new asq_step[seqs[i].size()];
    for (size_t k = 0; k < seqs[i].size(); ++k)
      s->steps[k] = asq_step{seqs[i][k].dx, 0, seqs[i][k].index, r.imgs->get(seqs[i][k].index)};
    r.sequences[i] = s;
  }
}

// Capitals, digits, blank, '-' and ':' of the tools' 8-pixel font (tools/data/font8.txt): the width
// and the eight rows, the leftmost pixel in the highest bit.
struct glyph_rows {
  char code;
  uint8_t width;
  uint8_t rows[8];
};
constexpr glyph_rows kGlyphs[] = {
    {' ', 3, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'-', 4, {0x00, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00}},
    {'0', 5, {0x00, 0x0C, 0x12, 0x16, 0x1A, 0x12, 0x0C, 0x00}},
    {'1', 4, {0x00, 0x04, 0x0C, 0x04, 0x04, 0x04, 0x0E, 0x00}},
    {'2', 5, {0x00, 0x0C, 0x12, 0x04, 0x08, 0x10, 0x1E, 0x00}},
    {'3', 5, {0x00, 0x1C, 0x02, 0x0C, 0x02, 0x02, 0x1C, 0x00}},
    {'4', 5, {0x00, 0x04, 0x0C, 0x14, 0x1E, 0x04, 0x04, 0x00}},
    {'5', 5, {0x00, 0x1E, 0x10, 0x1C, 0x02, 0x02, 0x1C, 0x00}},
    {'6', 5, {0x00, 0x0C, 0x10, 0x1C, 0x12, 0x12, 0x0C, 0x00}},
    {'7', 5, {0x00, 0x1E, 0x02, 0x04, 0x08, 0x08, 0x08, 0x00}},
    {'8', 5, {0x00, 0x0C, 0x12, 0x0C, 0x12, 0x12, 0x0C, 0x00}},
    {'9', 5, {0x00, 0x0C, 0x12, 0x12, 0x0E, 0x02, 0x0C, 0x00}},
    {':', 2, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00}},
    {'A', 5, {0x00, 0x0C, 0x12, 0x12, 0x1E, 0x12, 0x12, 0x00}},
    {'B', 5, {0x00, 0x1C, 0x12, 0x1C, 0x12, 0x12, 0x1C, 0x00}},
    {'C', 5, {0x00, 0x0C, 0x12, 0x10, 0x10, 0x12, 0x0C, 0x00}},
    {'D', 5, {0x00, 0x1C, 0x12, 0x12, 0x12, 0x12, 0x1C, 0x00}},
    {'E', 5, {0x00, 0x1E, 0x10, 0x1C, 0x10, 0x10, 0x1E, 0x00}},
    {'F', 5, {0x00, 0x1E, 0x10, 0x1C, 0x10, 0x10, 0x10, 0x00}},
    {'G', 5, {0x00, 0x0C, 0x12, 0x10, 0x16, 0x12, 0x0E, 0x00}},
    {'H', 5, {0x00, 0x12, 0x12, 0x1E, 0x12, 0x12, 0x12, 0x00}},
    {'I', 4, {0x00, 0x0E, 0x04, 0x04, 0x04, 0x04, 0x0E, 0x00}},
    {'J', 5, {0x00, 0x06, 0x02, 0x02, 0x02, 0x12, 0x0C, 0x00}},
    {'K', 5, {0x00, 0x12, 0x14, 0x18, 0x14, 0x12, 0x12, 0x00}},
    {'L', 5, {0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1E, 0x00}},
    {'M', 6, {0x00, 0x22, 0x36, 0x2A, 0x22, 0x22, 0x22, 0x00}},
    {'N', 5, {0x00, 0x12, 0x1A, 0x16, 0x12, 0x12, 0x12, 0x00}},
    {'O', 5, {0x00, 0x0C, 0x12, 0x12, 0x12, 0x12, 0x0C, 0x00}},
    {'P', 5, {0x00, 0x1C, 0x12, 0x12, 0x1C, 0x10, 0x10, 0x00}},
    {'Q', 5, {0x00, 0x0C, 0x12, 0x12, 0x12, 0x14, 0x0A, 0x00}},
    {'R', 5, {0x00, 0x1C, 0x12, 0x12, 0x1C, 0x14, 0x12, 0x00}},
    {'S', 5, {0x00, 0x0E, 0x10, 0x0C, 0x02, 0x02, 0x1C, 0x00}},
    {'T', 6, {0x00, 0x3E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00}},
    {'U', 5, {0x00, 0x12, 0x12, 0x12, 0x12, 0x12, 0x0C, 0x00}},
    {'V', 6, {0x00, 0x22, 0x22, 0x22, 0x14, 0x14, 0x08, 0x00}},
    {'W', 6, {0x00, 0x22, 0x22, 0x22, 0x2A, 0x36, 0x22, 0x00}},
    {'X', 6, {0x00, 0x22, 0x14, 0x08, 0x08, 0x14, 0x22, 0x00}},
    {'Y', 6, {0x00, 0x22, 0x22, 0x14, 0x08, 0x08, 0x08, 0x00}},
    {'Z', 5, {0x00, 0x1E, 0x02, 0x04, 0x08, 0x10, 0x1E, 0x00}},
};

void make_font(font& f) {
  for (const glyph_rows& g : kGlyphs) {
    uint8_t plane[8] = {};   // width x 8 bits, rows not padded
    int bit = 0;
    for (uint8_t row : g.rows)
      for (int x = g.width - 1; x >= 0; --x, ++bit)
        if (row >> x & 1) plane[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    f.set_glyph(uint8_t(g.code), g.width, 8, 1, plane);
  }
}

// ---------------------------------------------------------------- running

struct options {
  std::string png_dir;
  long frames = -1;
};

// The run's idle wait: a poll point headless, a short sleep on the host clock in a window.
void idle() {
  if (pc::deterministic())
    pc::poll();
  else
    pc::run_until(pc::now() + 200);
}

// The mouse along the right edge, down, along the left edge, and back to the middle.
void play_tour() {
  const uint64_t t0 = pc::clocks_to_ms(pc::now());
  std::vector<pc::input::Event> script;
  for (auto [ms, x, y] : {std::tuple{300, 316, 80}, std::tuple{2500, 160, 80}, std::tuple{3000, 160, 199},
                          std::tuple{3700, 160, 80}, std::tuple{4100, 3, 80}, std::tuple{6200, 160, 80}}) {
    pc::input::Event e;
    e.ms = t0 + uint64_t(ms);
    e.kind = pc::input::Event::Kind::Mouse;
    e.x = x;
    e.y = y;
    script.push_back(e);
  }
  pc::input::play(std::move(script));
}

int run_demo(const options& opt) {
  const bool headless_frames = !opt.png_dir.empty();
  const long frames = opt.frames >= 0 ? opt.frames : headless_frames ? 70 : -1;
  if (headless_frames) prepare_output_folder(opt.png_dir);

  // The library's debug log goes to a directory of its own.
  const fs::path scratch = fs::temp_directory_path() / ("zscene-" + std::to_string(std::random_device{}()));
  std::error_code ec;
  fs::create_directories(scratch, ec);
  pc::dos::set_root(scratch.string());
  pc::dos::chdir("C:\\");
  pc::set_console_sink([](std::string_view) {});
  vexil_lib_init(1, nullptr, nullptr);
  pc::set_console_sink(nullptr);
  graphics_init(0, 0);
  if (!pc::deterministic() && !pc::window::is_open()) {
    std::fputs("zscene: no window available\n", stderr);
    return 1;
  }
  mouse_init();
  lock_int_mem();
  int_prep();
  int_on();

  screenbase world, front;
  draw_world(world);
  draw_foreground(front);
  anires red, blue;
  make_walker(red, C_RED);
  make_walker(blue, C_BLUE);
  font f;
  make_font(f);
  char counter[32] = "BILD 0";

  aniscr scene;
  ani_system_objects = &scene;
  scene.create(&world, &front, kWorldW, kWorldH, kMarginX, kMarginY, 0, 0, kPanel);
  demo_palette(scene.pal);
  // Objects are created halted: stepping the script starts the walks, as the game's screens do.
  scene.step_script(scene.add_anires_object(red, "S020134 A D600134 M000 O002 W008 D020134 M001 O003 W008 L", 1, 0));
  scene.step_script(scene.add_anires_object(blue, "S600170 A D030170 M001 O003 W015 D600170 M000 O002 W015 L", 0, 0));
  scene.add_text(counter, &f, 6, 4, C_WHITE, 120, FONT_ALIGN_LEFT);
  scene.on_at(0, 16);

  // The panel: video lines 0 .. 39, shown below the scrolled window by the split screen.
  gfx_fill_rect(0, 0, scene.page_width, kPanel, C_PANEL);
  draw_rectangle(0, 0, 320, kPanel, C_PANEL_EDGE);
  f.print_colour(8, 8, C_YELLOW, "%s", "ZEMO-CITY: SZENE DEMO");
  f.print_colour(8, 22, C_WHITE, "%s", headless_frames ? "MAUS-RUNDFAHRT" : "MAUS AN DEN RAND - RECHTS: ENDE");

  if (pc::deterministic() && pc::input::finished()) play_tour();
  long done = 0;
  bool first = true;
  for (;;) {
    if (!scroll_control.retrace_passed.load()) {
      idle();
      continue;
    }
    const int32_t buttons = poll_mouse();
    if (!headless_frames && ((buttons > 0 && (buttons & 2)) || poll_key() == 27)) {
      scene.finish_scroll();
      break;
    }
    scene.edge_scroll();
    scroll_control.retrace_passed.store(0);
    if (scroll_control.frame_due.load()) {
      scroll_control.frame_due.store(0);
      scene.sort_by_y(0, int16_t(scene.count));
      scene.update();
      scene.draw_overlays();
      scene.flip_page();
      ++done;
      std::snprintf(counter, sizeof counter, "BILD %ld", done);
      // The first frame shown is the first one built.
      if (first && headless_frames) pc::display::set_frames_dir(opt.png_dir);
      first = false;
      if (frames >= 0 && done >= frames) break;
    }
    scene.frame_hook();
  }
  // The last frame built is shown at the next retrace.
  while (headless_frames && !scroll_control.retrace_passed.load()) idle();

  const uint64_t written = pc::display::frames_written();
  pc::display::set_frames_dir("");
  scene.kill();
  ani_system_objects = nullptr;
  int_kill();
  unlock_int_mem();
  restore_text_mode();
  fs::remove_all(scratch, ec);
  if (headless_frames)
    std::printf("zscene: %ld scene frames, %llu distinct frames in %s\n", done, static_cast<unsigned long long>(written),
                opt.png_dir.c_str());
  return 0;
}

}  // namespace

ZTOOL_ENTRY(zscene) {
  options opt;
  std::string scene_name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--scene" && i + 1 < argc) {
      scene_name = argv[++i];
    } else if (a == "--png-dir" && i + 1 < argc) {
      opt.png_dir = argv[++i];
    } else if (a == "--frames" && i + 1 < argc) {
      if (!parse_number(argv[++i], 1, 1000000, opt.frames)) {
        std::fprintf(stderr, "zscene: not a frame count: %s\n", argv[i]);
        return usage_error();
      }
    } else {
      return usage_error();
    }
  }
  if (scene_name != "DEMO") return usage_error();
  pc::boot();
  if (!opt.png_dir.empty()) {
    pc::set_deterministic(true);
    pc::display::set_window_wanted(false);
  } else if (!pc::deterministic()) {
    pc::display::set_window_wanted(true);
  }
  return run_demo(opt);
}
