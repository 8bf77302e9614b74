// Animated menu items (frame changes on the ticks, the start delay and play-once, the background of
// colour 0, films off the screen, stop, assigning and restarting, items read from menu files, the
// failures), the gauge over box texts, menu arrays, and the click-sound list at its limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/ui/qzanim.h"
#include "engine/ui/qzflcsnd.h"
#include "engine/video/qzflcw.h"
#include "engine/video/qzscrn.h"
#include "tests/engine/ui/menu_fixture.h"
#include "tests/engine/video/film_fixture.h"

namespace {

using film_test::Bytes;

constexpr int kW = 16, kH = 10, kFrames = 4;
constexpr uint8_t kFace = MENU_FACE;

// Frame k of the test film: the writer's generated picture with a 4 x 3 hole of colour 0 that
// moves, so that frames differ and some of their pixels show the background.
Bytes film_picture(int k) {
  Bytes p = film_test::picture(kW, kH, k);
  for (int y = 2; y < 5; ++y)
    for (int x = 0; x < 4; ++x) p[size_t(y) * kW + size_t(2 + 3 * k + x)] = 0;
  return p;
}

// A CEL film of kFrames frames: a byte run first, then line and word deltas.
Bytes cel_film() {
  flcw_options o;
  o.width = kW;
  o.height = kH;
  o.cel = true;
  o.centre_x = kW / 2;
  o.centre_y = kH / 2;
  std::vector<flcw_frame> frames(kFrames);
  const int16_t chunks[kFrames] = {FLC_BRUN, FLC_LC, FLC_SS2, FLC_LC};
  for (int k = 0; k < kFrames; ++k) {
    frames[size_t(k)].pixels = film_picture(k);
    frames[size_t(k)].chunk = chunks[k];
  }
  frames[0].colours = film_test::colours(0);
  Bytes out;
  std::string error;
  EXPECT_TRUE(flc_encode(o, frames, out, error)) << error;
  return out;
}

class Anim : public menu_test::MenuTest {
 protected:
  qzres lib;

  void SetUp() override {
    MenuTest::SetUp();
    write_library("ANI.QZR", {{"SPIN.CEL", cel_film()}, {"OTHER.CEL", cel_film()}});
    ASSERT_EQ(lib.open("C:\\ANI"), 1);
    set_menu_aniresource(&lib);
  }
  void TearDown() override {
    set_menu_aniresource(nullptr);
    lib.close();
    if (main_resource.is_open()) main_resource.close();
    MenuTest::TearDown();
  }

  void put(const std::string& name, const Bytes& b) {
    std::ofstream(root / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // A library of named entries with ids from 1.
  void write_library(const std::string& file, const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes data, dir;
    for (size_t i = 0; i < entries.size(); ++i) {
      qzres_entry e;
      std::memcpy(e.name, entries[i].first.c_str(), entries[i].first.size() + 1);
      e.id = int16_t(i + 1);
      e.offset = int32_t(data.size());
      e.size = int32_t(entries[i].second.size());
      uint8_t raw[qzres_entry::kSize];
      e.to_bytes(raw);
      dir.insert(dir.end(), raw, raw + sizeof raw);
      data.insert(data.end(), entries[i].second.begin(), entries[i].second.end());
    }
    Bytes all = data;
    for (char c : std::string("QZR1.0")) all.push_back(uint8_t(c));
    film_test::le16(all, 0);
    film_test::le16(all, uint16_t(entries.size()));
    all.insert(all.end(), dir.begin(), dir.end());
    film_test::le32(all, uint32_t(data.size()));
    put(file, all);
  }

  // A shown menu at (40, 30) of 100 x 60 with one animation item (id 5) at (10, 8), the film at
  // (dx, dy) inside it.
  animitem& make_anim_menu(menu& m, int16_t dx = 2, int16_t dy = 3, int16_t delay = 0, int16_t once = 0) {
    make_menu_at(m, 40, 30, 100, 60);
    m.add_animation(1);
    auto* a = dynamic_cast<animitem*>(m.animations.back());
    EXPECT_NE(a, nullptr);
    a->assign(nullptr, 10, 8, 24, 16, MITEM_PLAIN, dx, dy);
    a->id = 5;
    std::strcpy(a->film, "SPIN");
    a->start_delay = delay;
    a->play_once = once;
    return *a;
  }
  // The film's rectangle on the frame buffer.
  static int film_x(const menu& m, const animitem& a) { return draw_state.origin_x + m.x + a.x + a.dx; }
  static int film_y(const menu& m, const animitem& a) { return draw_state.origin_y + m.y + a.y + a.dy; }
  static Bytes shown_film(const menu& m, const animitem& a) {
    Bytes v;
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) v.push_back(plane_pixel(film_x(m, a) + c, film_y(m, a) + r));
    return v;
  }
  // Frame k as it shows over the menu's face: colour 0 shows `zero`.
  static Bytes expected(int k, uint8_t zero) {
    Bytes p = film_picture(k);
    for (uint8_t& c : p)
      if (c == 0) c = zero;
    return p;
  }
};

// ---------------------------------------------------------------- animation items

struct TickCase {
  const char* name;
  int16_t delay, once;
  std::vector<std::pair<int, int>> changes;  // tick, frame shown from that tick on
};

TEST_F(Anim, FramesChangeOnTheTicksWithTheStartDelayAndPlayOnce) {
  const TickCase cases[] = {
      {"loop", 0, 0, {{7, 1}, {14, 2}, {21, 3}, {28, 0}, {35, 1}, {42, 2}, {49, 3}, {56, 0}, {63, 1}, {70, 2}}},
      {"once", 0, 1, {{7, 1}, {14, 2}, {21, 3}, {28, 0}}},
      // Ten ticks of delay before the first frame change and again after each pass.
      {"delay", 10, 0, {{17, 1}, {24, 2}, {31, 3}, {38, 0}, {55, 1}, {62, 2}, {69, 3}}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    menu m;
    animitem& a = make_anim_menu(m, 2, 3, c.delay, c.once);
    m.show(1);
    ASSERT_EQ(a.cel.frame_count(), kFrames);
    EXPECT_EQ(shown_film(m, a), expected(0, 0));
    int frame = 0;
    size_t next = 0;
    for (int tick = 1; tick <= 70; ++tick) {
      m.animate();
      if (next < c.changes.size() && c.changes[next].first == tick) frame = c.changes[next++].second;
      ASSERT_EQ(a.current_frame, frame) << "tick " << tick;
      ASSERT_EQ(shown_film(m, a), expected(frame, 0)) << "tick " << tick;
    }
    EXPECT_EQ(a.finished, 1);
    m.hide();
  }
}

TEST_F(Anim, ColourZeroShowsTheScreenUnderTheFilmWithAnAnimationBackground) {
  screenbase bg;
  ASSERT_EQ(bg.generate(320, 200, SCREEN_LINEAR), 1);
  for (screenbase* b : {static_cast<screenbase*>(nullptr), &bg}) {
    SCOPED_TRACE(b ? "background" : "none");
    set_menu_anibackground(b);
    menu m;
    animitem& a = make_anim_menu(m);
    m.show(1);
    // Under the film lies the menu's face.
    const uint8_t zero = b ? kFace : 0;
    EXPECT_EQ(shown_film(m, a), expected(0, zero));
    for (int k = 1; k < kFrames; ++k) {
      for (int t = 0; t < ANIM_TICKS_PER_FRAME; ++t) m.animate();
      EXPECT_EQ(shown_film(m, a), expected(k, zero)) << "frame " << k;
    }
    m.hide();
  }
  set_menu_anibackground(nullptr);
}

TEST_F(Anim, AFilmPastTheScreenEdgeIsNeitherDrawnNorSavedButKeepsCounting) {
  paint_pattern();
  const Bytes before = frame_buffer();
  menu m;
  // The menu reaches to x 301; the film starts at 311 and would end past 320.
  make_menu_at(m, 200, 30, 100, 60);
  m.add_animation(1);
  auto& a = dynamic_cast<animitem&>(*m.animations.back());
  a.assign(nullptr, 90, 8, 6, 6, MITEM_PLAIN, 20, 0);
  std::strcpy(a.film, "SPIN");
  m.show(1);
  EXPECT_EQ(a.inside, 0);
  EXPECT_EQ(a.saved.mode, IMG_EMPTY);
  for (int r = 0; r < kH; ++r)
    for (int c = film_x(m, a); c < 320; ++c) ASSERT_EQ(plane_pixel(c, film_y(m, a) + r), pattern(c, film_y(m, a) + r));
  for (int t = 0; t < 2 * ANIM_TICKS_PER_FRAME; ++t) m.animate();
  EXPECT_EQ(a.current_frame, 2);
  for (int r = 0; r < kH; ++r)
    for (int c = film_x(m, a); c < 320; ++c) ASSERT_EQ(plane_pixel(c, film_y(m, a) + r), pattern(c, film_y(m, a) + r));
  m.hide();
  EXPECT_EQ(frame_buffer(), before);
}

TEST_F(Anim, StopPutsTheScreenBackAndFreesTheFilmWhenAsked) {
  for (uint8_t free_on_stop : {0, 1}) {
    SCOPED_TRACE(int(free_on_stop));
    paint_pattern();
    const Bytes before = frame_buffer();
    animitem a;
    a.assign(nullptr, 30, 20, 20, 12, MITEM_PLAIN, 1, 1);
    a.style = nullptr;  // no frame and no fill: stop leaves only what the saved screen restores
    a.free_on_stop = free_on_stop;
    std::strcpy(a.film, "SPIN");
    a.draw(0, 0, 320, 200);
    EXPECT_EQ(a.inside, 1);
    EXPECT_NE(frame_buffer(), before);
    for (int t = 0; t < ANIM_TICKS_PER_FRAME; ++t) a.tick(0, 0);
    a.stop(0, 0);
    EXPECT_EQ(frame_buffer(), before);
    EXPECT_EQ(a.saved.mode, IMG_EMPTY);
    EXPECT_EQ(a.cel.frame_count(), free_on_stop ? 0 : kFrames);
  }
}

TEST_F(Anim, AnInactiveItemDrawsAndTicksNothing) {
  paint_pattern();
  animitem a;
  a.assign(nullptr, 30, 20, 20, 12, MITEM_PLAIN, 1, 1);
  std::strcpy(a.film, "SPIN");
  a.active = 0;
  const Bytes before = frame_buffer();
  a.draw(0, 0, 320, 200);
  for (int t = 0; t < ANIM_TICKS_PER_FRAME; ++t) a.tick(0, 0);
  EXPECT_EQ(frame_buffer(), before);
  EXPECT_EQ(a.cel.frame_count(), 0);
  EXPECT_EQ(a.tick_counter, 0);
}

TEST_F(Anim, AssignAnimationSwapsTheFilmOfAShownMenuAndRestartReplaysAPlayOnceFilm) {
  menu m;
  animitem& a = make_anim_menu(m, 2, 3, 0, 1);
  m.show(1);
  for (int t = 0; t < kFrames * ANIM_TICKS_PER_FRAME; ++t) m.animate();
  ASSERT_EQ(a.finished, 1);
  m.animate();
  EXPECT_EQ(a.tick_counter, 0);  // finished: the ticks stop

  m.restart_animation(5);
  EXPECT_EQ(a.finished, 0);
  for (int t = 0; t < ANIM_TICKS_PER_FRAME; ++t) m.animate();
  EXPECT_EQ(shown_film(m, a), expected(1, 0));

  // The other film, moved by one pixel: drawn at once from its first frame.
  m.assign_animation(5, 3, 3, "OTHER");
  EXPECT_STREQ(a.film, "OTHER");
  EXPECT_EQ(a.current_frame, 0);
  EXPECT_EQ(a.cel.frame_count(), kFrames);
  EXPECT_EQ(shown_film(m, a), expected(0, 0));
  m.free_animations();
  EXPECT_EQ(a.cel.frame_count(), 0);
  m.hide();
}

TEST_F(Anim, AnimationItemsReadFromAMenuFileLoadTheirFilm) {
  menu m;
  animitem& a = make_anim_menu(m, 4, 2, 3, 1);
  a.ticks_per_frame = 5;
  m.set_name("ANIMENU");
  std::FILE* f = pc::dos::fopen("C:\\A.QZM", "w+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(m.write(f), 1);
  std::rewind(f);
  menu back;
  ASSERT_EQ(back.read(f), 1);
  std::fclose(f);
  ASSERT_EQ(back.animation_count(), 1);
  auto* b = dynamic_cast<animitem*>(back.animations[0]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->cel.frame_count(), kFrames);
  EXPECT_EQ(b->cel.width(), kW);
  EXPECT_STREQ(b->film, "SPIN");
  EXPECT_EQ(b->dx, 4);
  EXPECT_EQ(b->ticks_per_frame, 5);
  EXPECT_EQ(b->start_delay, 3);
  EXPECT_EQ(b->play_once, 1);
}

TEST_F(Anim, FailuresAndMisuseEndTheProgramWithTheirMessages) {
  menu m;
  animitem& a = make_anim_menu(m);
  m.add_boxtext(1);
  m.boxtexts.back()->id = 6;
  const struct {
    const char* name;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"long name", [&] { a.set_cel(0, 0, "ABCDEFGHI"); }, "ERROR: aniname too long"},
      {"assign", [&] { m.assign_animation(6, 0, 0, "SPIN"); }, "Trying to assign animation to a non ani item (6)"},
      {"restart", [&] { m.restart_animation(6); }, "Trying to reset a non animation (6)"},
      {"bar", [&] { m.draw_bar(5, 3, 0, 1, 2); }, "Boxes only allowed in textitems (5)"},
      {"no library",
       [&] {
         set_menu_aniresource(nullptr);
         a.load();
       },
       "( 8:" + std::string(error_class_text(ERR_RESOURCE)) + ")\r\nAnimation resource for menues not defined"},
      {"no entry", [&] { a.set_cel(0, 0, "NONE"); }, "( 8:" + std::string(error_class_text(ERR_RESOURCE)) + ")"},
      {"array",
       [] {
         char** t = nullptr;
         generate_menu_array(&t, nullptr, nullptr, 1, -1);
       },
       "generate_menu_array failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_menu_aniresource(&lib);
    const std::string text = fatal_of(c.call);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // Below the severe exit level a film that cannot be had is a 0.
  vexil_lib.exit_level = 0;
  std::strcpy(a.film, "NONE");
  EXPECT_EQ(a.load(), 0);
  set_menu_aniresource(nullptr);
  EXPECT_EQ(a.load(), 0);
  std::strcpy(a.film, "SPIN");
  set_menu_aniresource(&lib);
  EXPECT_EQ(a.load(), 1);
}

// ---------------------------------------------------------------- the gauge

class Gauge : public menu_test::MenuTest {
 protected:
  static constexpr int16_t kItemW = 60, kItemH = 8;
  static constexpr uint8_t kBar = 77, kJunk = 3;
  menu m;
  boxtextmitem* item = nullptr;

  void SetUp() override {
    MenuTest::SetUp();
    make_menu_at(m, 20, 20, 100, 40);
    item = &add_button(m, 1, 10, 10, kItemW, kItemH, "GAUGE", MITEM_PASSIVE);
    m.show(1);
  }
  int left() const { return draw_state.origin_x + m.x + item->x; }
  int top() const { return draw_state.origin_y + m.y + item->y; }
  // Each column of the inner rectangle: 'C' the bar's colour, 'R' restored (the colour given),
  // '?' anything else or mixed.
  std::string columns(uint8_t restored) const {
    std::string s;
    for (int c = 0; c < kItemW; ++c) {
      char k = 'C';
      for (int r = 0; r < kItemH; ++r) {
        const uint8_t p = plane_pixel(left() + c, top() + r);
        const char here = p == kBar ? 'C' : p == restored ? 'R' : '?';
        if (r == 0)
          k = here;
        else if (here != k)
          k = '?';
      }
      s += k;
    }
    return s;
  }
  void junk() { gfx_fill_rect(left(), top(), kItemW, kItemH, kJunk); }
};

TEST_F(Gauge, TheBarFillsThePartsColumnsAndRestoresTheRest) {
  const struct {
    float from, to, total;
    int lead, bar;  // restored, then filled; the rest restored
  } cases[] = {
      {0, 50, 100, 0, 30},
      {25, 75, 100, 15, 30},
      {0, 100, 100, 0, 60},
      {10, 10, 100, 6, 0},
      {0, 50, 0, 60, 0},
      {0, 50, -0.0f, 60, 0},
      {1, 2, 7, 8, 8},  // 8.57 truncated, twice
      // Parts beyond the item are cut to its columns.
      {150, 200, 100, 60, 0},
      {-50, 50, 100, 0, 60},
      {0, 500, 100, 0, 60},
      {0, NAN, 100, 0, 0},
  };
  const Bytes outside_before = frame_buffer();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.to) + " " + std::to_string(c.total));
    junk();
    m.draw_bar(1, kBar, c.from, c.to, c.total);
    const std::string want = std::string(size_t(c.lead), 'R') + std::string(size_t(c.bar), 'C') +
                             std::string(size_t(kItemW - c.lead - c.bar), 'R');
    EXPECT_EQ(columns(kFace), want);
  }
  // Nothing outside the inner rectangle changed.
  const Bytes after = frame_buffer();
  for (size_t i = 0; i < after.size(); ++i) {
    const int x = int(i % draw_state.virtual_width), y = int(i / draw_state.virtual_width);
    if (x >= left() && x < left() + kItemW && y >= top() && y < top() + kItemH) continue;
    ASSERT_EQ(after[i], outside_before[i]) << x << "," << y;
  }
}

TEST_F(Gauge, TheRestIsTheItemsBackgroundAndAHiddenMenuDrawsNothing) {
  // A pressed item restores in the shadow colour.
  item->state = 1;
  junk();
  m.draw_bar(1, kBar, 0, 1, 2);
  EXPECT_EQ(columns(MENU_SHADOW), std::string(30, 'C') + std::string(30, 'R'));
  item->state = 0;

  // A background surface gives the restored columns its own pixels.
  screenbase sb;
  ASSERT_EQ(sb.generate(320, 200, SCREEN_LINEAR), 1);
  for (int i = 0; i < 320 * 200; ++i) sb.planes[0][i] = uint8_t(100 + (i % 320) % 50);
  item->background = &sb;
  junk();
  m.draw_bar(1, kBar, 1, 2, 4);
  for (int c = 0; c < kItemW; ++c) {
    const uint8_t want =
        c >= 15 && c < 30
            ? kBar
            : sb.planes[0][size_t(top() - draw_state.origin_y) * 320 + size_t(left() - draw_state.origin_x + c)];
    ASSERT_EQ(plane_pixel(left() + c, top() + 3), want) << c;
  }
  item->background = nullptr;

  // Inactive, or the menu hidden: nothing drawn.
  junk();
  item->active = 0;
  m.draw_bar(1, kBar, 0, 1, 1);
  item->active = 1;
  m.hide();
  m.draw_bar(1, kBar, 0, 1, 1);
  EXPECT_EQ(columns(kFace), std::string(kItemW, '?'));
}

// ---------------------------------------------------------------- menu arrays

TEST(MenuArray, OneBlockOfPointersCellsAndByteTables) {
  const struct { bool first, second; } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.second));
    char** table = nullptr;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    uint8_t* bytes2 = reinterpret_cast<uint8_t*>(1);
    ASSERT_EQ(generate_menu_array(&table, c.first ? &bytes : nullptr, c.second ? &bytes2 : nullptr, 3, 20), 3);
    ASSERT_NE(table, nullptr);
    uint8_t* base = reinterpret_cast<uint8_t*>(table);
    uint8_t* cells = base + 3 * sizeof(char*);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(table[i]), cells + 20 * i);
    uint8_t* end = cells + 60;
    if (c.first) {
      EXPECT_EQ(bytes, end);
      end += 3;
    }
    if (c.second) {
      EXPECT_EQ(bytes2, end);
      end += 3;
    }
    // Every byte of the block can be written (the sanitizer watches its end).
    std::memset(cells, 0x5A, size_t(end - cells));
    for (int i = 0; i < 3; ++i) std::snprintf(table[i], 20, "entry %d", i);
    EXPECT_STREQ(table[2], "entry 2");
    free_menu_array(table);
  }
}

TEST(MenuArray, NoEntriesOrNoTableSetsEveryGivenPointerToNone) {
  for (int32_t n : {0, -4, 5}) {
    char** table = reinterpret_cast<char**>(8);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(8);
    uint8_t* bytes2 = reinterpret_cast<uint8_t*>(8);
    if (n > 0) {
      EXPECT_EQ(generate_menu_array(nullptr, &bytes, &bytes2, n, 10), n);
    } else {
      EXPECT_EQ(generate_menu_array(&table, &bytes, &bytes2, n, 10), n);
      EXPECT_EQ(table, nullptr);
    }
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(bytes2, nullptr);
  }
}

// ---------------------------------------------------------------- the click-sound list

TEST_F(Anim, IconsListHoldsUpTo255NamesOf12CharactersAndRefusesMore) {
  auto list_text = [](int count, int names, const std::string& name) {
    std::string s = std::to_string(count) + "\r\n";
    for (int i = 0; i < names; ++i) s += name + "\r\n";
    return Bytes(s.begin(), s.end());
  };
  const std::string twelve = "KLICK123.WAV";
  write_library("MAIN.QZR", {{"ICONS.SRF", list_text(255, 255, twelve)},
                             {"LONG.SRF", list_text(2, 2, twelve + "X")},
                             {"MANY.SRF", list_text(256, 256, "A")}});
  ASSERT_EQ(main_resource.open("C:\\MAIN"), 1);
  soundfiles list;
  ASSERT_EQ(list.load(1), 1);
  EXPECT_EQ(list.count(), SOUNDFILES_MAX);
  EXPECT_STREQ(list.name(254), twelve.c_str());

  // A damaged list loads as nothing, and the load ends the program naming the entry (below the
  // severe exit level, so that the entry's stream is closed first).
  vexil_lib.exit_level = 0;
  for (int16_t id : {2, 3}) {
    SCOPED_TRACE(id);
    const std::string text = fatal_of([&] { list.load(id); });
    EXPECT_EQ(text, "\r\nERROR ( 8:" + std::string(error_class_text(ERR_RESOURCE)) + ")\r\nsoundfiles::load (" +
                        std::to_string(id) + ")\r\n");
    EXPECT_EQ(list.count(), 0);
  }
}

}  // namespace
