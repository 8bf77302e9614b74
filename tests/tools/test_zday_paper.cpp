// zday --articles and --paper on the demo data: articles of every size added today, the printed
// pages as PNG files that netpbm reads, the placements on the page grid without overlap and the
// fillers covering every other cell exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/zemo_test.h"

#if defined(ZDAY_PATH) && defined(ZEMO_GAME_DIR)

namespace fs = std::filesystem;

namespace {

using zemo_test::Result;

// A rectangle in page pixels. Right and bottom edges are exclusive, since the checks compare
// against x + w and y + h. Filler lines carry no key, so theirs stays at the zero of the
// initialiser.
struct Box {
  int s, p, x, y, w, h, key;
};

// The tool runs in a scratch directory that holds a copy of the game data. articles() writes the
// input there, run() starts the tool there, and both the list and the page folder are given as
// relative names.
class ZdayPaperTest : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    root = zemo_test::fresh_dir("gzpaper");
    fs::copy(ZEMO_GAME_DIR, root / "game", fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Result run(const std::string& args) { return zemo_test::run_in(root, "'" ZDAY_PATH "' --data game " + args); }
  // Each call replaces the list, and the stream closes on return, so the next run() reads a
  // complete file.
  void articles(const std::vector<std::string>& lines) {
    std::ofstream f(root / "articles.txt", std::ios::binary);
    f << "# section frame side image key|text\n";
    for (const std::string& l : lines) f << l << "\n";
  }
};

TEST_F(ZdayPaperTest, PagesOnTheGridWithFillers) {
  std::vector<std::string> a;
  const char* shorts[] = {"%1Mord im Hafen%2Leiche am Kai%3Ein Mann wurde tot aufgefunden.",
                          "%1Feuer%3Ein Lagerhaus brannte nieder.", "%1Kurse fallen",
                          "%1Razzia%2Drei Festnahmen%3Die Polizei durchsuchte einen Spielsalon."};
  // These 47 and the five single articles below make 52 for section 0, two more than the 50 the
  // tool must report.
  for (int i = 0; i < 47; ++i) {
    std::ostringstream l;
    l << "0 " << i % 4 << " 0 -1 -1|" << shorts[i % 4];
    a.push_back(l.str());
  }
  a.push_back(std::string("0 3 0 -1 -1|%1").append(70, 'H').append("%3Zu lang."));
  std::string letters;
  for (int i = 0; i < 60; ++i) {
    if (i) letters += ' ';
    letters += char('a' + i % 26);
  }
  a.push_back("0 2 0 -1 -1|%1Eine sehr breite Schlagzeile ueber alles%3" + letters);
  std::string body;
  while (body.size() < 1249) body += "Wort ";
  // The loop stops at 1250 characters, 250 times five; cutting one drops the last space, so the
  // text ends in a word.
  body.resize(1249);
  a.push_back("0 2 0 -1 -1|%1Lang%3" + body);
  a.push_back("0 0 0 -1 -1|%1Einundfuenfzig");
  a.push_back("0 0 0 -1 -1|%1Zweiundfuenfzig");
  for (int k = 0; k < 3; ++k) a.push_back(std::string("1 2 1 -1 ").append(std::to_string(20 + k)).append("|%1Zu verkaufen%3Ein Haus."));
  articles(a);
  const Result r = run("--days 0 --articles articles.txt --paper paper");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::vector<Box> placed, fillers;
  bool fifty = false;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string kind;
    w >> kind;
    Box b{};
    if (kind == "article") {
      w >> b.s >> b.p >> b.x >> b.y >> b.w >> b.h >> b.key;
      placed.push_back(b);
    } else if (kind == "filler") {
      w >> b.s >> b.p >> b.x >> b.y >> b.w >> b.h;
      fillers.push_back(b);
    }
    fifty = fifty || l == "articles 0 50";
  }
  EXPECT_TRUE(fifty) << r.out;
  EXPECT_GE(placed.size(), 10u);
  for (const Box& b : placed) {
    const int top = b.p == 0 ? 40 : 20;
    EXPECT_EQ((b.x - 2) % 79, 0) << b.x;
    EXPECT_EQ((b.y - top - 2) % 10, 0) << b.y;
    EXPECT_TRUE(b.w == 79 || b.w == 158 || b.w == 237 || b.w == 316) << b.w;
    EXPECT_EQ(b.h % 10, 0) << b.h;
    EXPECT_LE(b.x + b.w, 320);
    // A bottom edge is top + 2 plus a multiple of ten, so this limit really allows 372 at most.
    // The row starting at 372 is thus left to fillers.
    EXPECT_LE(b.y + b.h, 377);
    for (const Box& o : placed) {
      // Skipping by address keeps two articles on the same rectangle an overlap. Shared edges
      // pass, as the comparisons are strict.
      if (&o == &b || o.s != b.s || o.p != b.p) continue;
      EXPECT_FALSE(b.x < o.x + o.w && o.x < b.x + b.w && b.y < o.y + o.h && o.y < b.y + b.h)
          << b.x << "," << b.y << " and " << o.x << "," << o.y;
    }
  }
  // Every cell of every page: covered by exactly one placement or filler.
  int pages = 0;
  for (int s = 0; s < 3; ++s)
    for (int p = 0; p < 3; ++p) {
      const fs::path png = root / "paper" / (std::to_string(s) + "-" + std::to_string(p) + ".png");
      // A page need not exist; the minimum count and the check for 1-0.png below keep the loop
      // from passing on no pages.
      if (!fs::exists(png)) continue;
      ++pages;
      const Result pnm = zemo_test::run_in(root, "pngtopnm '" + png.string() + "'");
      EXPECT_EQ(pnm.out.substr(0, 11), "P6\n320 400\n") << png << pnm.err;
      const int top = p == 0 ? 40 : 20;
      for (int row = 0; row < (380 - top) / 10; ++row)
        for (int c = 0; c < 4; ++c) {
          // The probe lies inside the cell: on page 0, column 1, row 0 spans x 81 to 159 and y 42
          // to 51, and the probe is (119, 46). A gap counts 0, a double cover 2 or more.
          const int x = 79 * c + 40, y = top + 10 * row + 6;
          int n = 0;
          for (const auto* list : {&placed, &fillers}) {
            for (const Box& b : *list) n += b.s == s && b.p == p && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
          }
          EXPECT_EQ(n, 1) << s << "-" << p << " cell " << c << "," << row;
        }
    }
  EXPECT_GE(pages, 2);
  EXPECT_TRUE(fs::exists(root / "paper" / "1-0.png"));
  // A bad line is refused.
  articles({"3 0 0 -1 -1|%1Falsche Sparte"});
  EXPECT_EQ(run("--days 0 --articles articles.txt").status, 1);
  articles({"0 0 0 0 -1|%1Bild 0"});
  EXPECT_EQ(run("--days 0 --articles articles.txt").status, 1);
}

}  // namespace

#endif
