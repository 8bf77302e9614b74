// Printing the newspaper: CreateImage of an article with a 1249-character body and a picture beside
// a plain loop printing the same words with the same font into a surface of the same size (target:
// at most 2x); NewsPaperSparteNode::Build of three full pages beside that plain loop over the same
// articles (target: at most 3x). Fixed-width fonts of 10, 6 and 4 pixels a character whose glyphs
// have a letter-like pattern; plain pages and filler in a pictures library of a scratch drive.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "engine/video/qzfnt.h"
#include "engine/video/qzimg.h"
#include "engine/video/qzpic.h"
#include "engine/video/qzscrn.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"
#include "game/media/zearticle.h"
#include "game/media/zepaper.h"
#include "platform/pc.h"

namespace {

void fixed_font(font& f, int w, int h) {
  std::ostringstream s;
  s << "height " << h << "\n";
  for (int c = 33; c < 127; ++c) {
    s << "char " << c << "\n";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) s << (x + 1 < w && (x + y + c) % 3 != 0 ? '#' : '.');
      s << "\n";
    }
  }
  s << "char 32\n" << std::string(size_t(w), '.') << "\n";
  uint8_t type = 0;
  std::string error;
  if (!font_parse_source(s.str(), f, type, error)) std::fprintf(stderr, "font: %s\n", error.c_str());
}

void picture_file(uint16_t w, uint16_t h, uint8_t c, const char* name) {
  screenbase s;
  s.generate(w, h, SCREEN_LINEAR);
  for (size_t i = 0; i < s.memory_size(); ++i) s.planes[0][i] = uint8_t(c + i % 7);
  palette pal;
  s.on();
  SCR_save_pic_file(0, 0, int16_t(w), int16_t(h), name, &pal, 0);
  s.off();
}

std::string word(int i) { return std::string(size_t(3 + i * 7 % 7), char('a' + i % 26)); }

// A body of words up to 1249 characters.
std::string body(int seed) {
  std::string b;
  for (int i = seed; b.size() + word(i).size() + 1 <= 1249; ++i) {
    if (!b.empty()) b += ' ';
    b += word(i);
  }
  return b;
}

// One machine with the fonts, the pictures library and a clock.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  pc::boot();
  pc::set_deterministic(true);
  vexil_lib.debug_mode = DEBUG_OFF;
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "bench_newspaper";
  std::filesystem::create_directories(root);
  pc::dos::set_root(root.string());
  pc::dos::chdir("C:\\");
  fixed_font(Font[1], 10, 14);
  fixed_font(Font[2], 6, 10);
  fixed_font(Font[3], 4, 8);
  // The library: three pictures one after another, a directory of three entries.
  std::vector<std::pair<int16_t, std::vector<uint8_t>>> entries;
  for (auto [id, c] : {std::pair<int16_t, uint8_t>{10, 1}, {11, 2}, {33, 3}}) {
    picture_file(320, 400, c, "C:\\P.QZP");
    std::FILE* f = std::fopen((root / "P.QZP").c_str(), "rb");
    std::vector<uint8_t> b;
    for (int ch; (ch = std::fgetc(f)) != EOF;) b.push_back(uint8_t(ch));
    std::fclose(f);
    entries.emplace_back(id, b);
  }
  std::vector<uint8_t> data, dir;
  for (auto& [id, b] : entries) {
    qzres_entry e;
    std::snprintf(e.name, sizeof e.name, "P%d.QZP", int(id));
    e.id = id;
    e.offset = int32_t(data.size());
    e.size = int32_t(b.size());
    uint8_t raw[qzres_entry::kSize];
    e.to_bytes(raw);
    dir.insert(dir.end(), raw, raw + sizeof raw);
    data.insert(data.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> lib = data;
  for (char c : std::string("QZR1.0")) lib.push_back(uint8_t(c));
  auto le16 = [&](uint16_t v) {
    lib.push_back(uint8_t(v));
    lib.push_back(uint8_t(v >> 8));
  };
  le16(0);
  le16(uint16_t(entries.size()));
  lib.insert(lib.end(), dir.begin(), dir.end());
  le16(uint16_t(data.size()));
  le16(uint16_t(data.size() >> 16));
  std::FILE* f = std::fopen((root / "PICS.QZR").c_str(), "wb");
  std::fwrite(lib.data(), 1, lib.size(), f);
  std::fclose(f);
  ResPics.open("C:\\PICS");
  std::vector<std::string> lines(543, "x");
  lines[256] = "Uhr";
  text_from_lines(GeneralTexts, lines);
  GameStatus = new GameStatusNode;
  GameStatus->Reset();
  NewsPaper = new NewsPaperNode;
}

// The plain loop: the article's words in the body font, left to right and line by line, into a
// cleared surface of the printed article's size.
void plain_print(const NewspaperArticleNode& a, uint16_t w, uint16_t h) {
  screenbase s;
  s.generate(w, h, SCREEN_LINEAR);
  std::memset(s.planes[0], 0, s.memory_size());
  s.on();
  const int lh = Font[3].height();
  int x = 3, y = 3;
  if (a.headline[0]) {
    Font[1].print_colour(3, y, 240, "%s", a.headline);
    y += Font[1].height();
  }
  std::string text(a.body);
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find_first_of(" ~", p);
    if (e == std::string::npos) e = text.size();
    const std::string wd = text.substr(p, e - p);
    const int ww = Font[3].text_width(wd.c_str());
    if (x + ww > w - 3) {
      x = 3;
      y += lh;
    }
    if (y + lh <= h) Font[3].print_colour(x, y, 240, "%s", wd.c_str());
    x += ww + 2;
    p = e + 1;
  }
  s.off();
}

NewspaperArticleNode& pictured_article() {
  static NewspaperArticleNode a;
  static bool made = false;
  if (!made) {
    made = true;
    std::snprintf(a.headline, sizeof a.headline, "Grosser Brand im Hafen");
    std::snprintf(a.body, sizeof a.body, "%s", body(0).c_str());
    std::vector<uint8_t> px(60 * 40, 5);
    a.picture.set_data(px.data(), 60, 40, IMG_RAW);
    a.image_id = -2;
    a.side = 1;
    a.frame = 2;
  }
  return a;
}

void BM_CreateImage(benchmark::State& state) {
  setup();
  NewspaperArticleNode& a = pictured_article();
  for (auto _ : state) {
    a.CreateImage();
    benchmark::DoNotOptimize(a.printed.get());
  }
  state.counters["width"] = a.printed->width;
  state.counters["height"] = a.printed->height;
}
BENCHMARK(BM_CreateImage);

void BM_PlainPrintArticle(benchmark::State& state) {
  setup();
  NewspaperArticleNode& a = pictured_article();
  a.CreateImage();
  const uint16_t w = a.printed->width, h = a.printed->height;
  for (auto _ : state) plain_print(a, w, h);
}
BENCHMARK(BM_PlainPrintArticle);

// Articles that fill three pages: double-column pieces of a few hundred characters.
NewsPaperSparteNode& full_section() {
  NewsPaperSparteNode& s = NewsPaper->sections[0];
  if (s.articles.empty()) {
    for (int i = 0; s.articles.size() < 50; ++i) {
      std::string text = "%1Meldung " + std::to_string(i) + "%3" + body(i).substr(0, size_t(150 + i * 37 % 300));
      NewsPaper->AddArticle(0, GameStatus->date, text.c_str(), -1, 1, uint8_t(i % 3 == 0 ? 3 : 2), -1, 1);
    }
  }
  return s;
}

void BM_BuildThreePages(benchmark::State& state) {
  setup();
  NewsPaperSparteNode& s = full_section();
  for (auto _ : state) {
    s.Build();
    benchmark::DoNotOptimize(s.pages[0].get());
  }
  int placed = 0;
  for (auto& a : s.articles) placed += a->placed;
  state.counters["pages"] = s.GetPageCount();
  state.counters["placed"] = placed;
  s.FreePages();
}
BENCHMARK(BM_BuildThreePages);

void BM_PlainPrintSection(benchmark::State& state) {
  setup();
  NewsPaperSparteNode& s = full_section();
  std::vector<std::pair<uint16_t, uint16_t>> sizes;
  for (auto& a : s.articles) {
    a->CreateImage();
    sizes.emplace_back(a->printed->width, a->printed->height);
    a->FreeImage();
  }
  for (auto _ : state)
    for (size_t i = 0; i < s.articles.size(); ++i) plain_print(*s.articles[i], sizes[i].first, sizes[i].second);
}
BENCHMARK(BM_PlainPrintSection);

}  // namespace
