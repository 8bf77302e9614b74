// zsave run as a process: a new game from small texts, its dump, check and rewrite.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Bytes;
using zemo_test::Result;

// SetUp() writes the text file T, make() creates a game from it, and dump() turns the tool's
// listing into a map of records. The tests take record offsets from that map to read or alter
// bytes in the saved file, so the positions follow the tool's own output.
class ZsaveTest : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    root = zemo_test::fresh_dir("gzsave");
    // Weekdays on lines 13-19, "Uhr" on 257, names on 500-512.
    std::ofstream t(root / "T", std::ios::binary);
    const char* days[7] = {"Donnerstag", "Freitag", "Samstag", "Sonntag", "Montag", "Dienstag", "Mittwoch"};
    for (int n = 1; n <= 512; ++n) {
      if (n >= 13 && n <= 19) t << days[n - 13];
      else if (n == 257) t << "Uhr";
      else if (n >= 500) t << "Name" << n;
      t << "\n";
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Result run(const std::string& args) { return zemo_test::run_in(root, "'" ZSAVE_PATH "' " + args); }
  // Mode, seed and names are fixed, so two calls differ in the output name alone. The extra
  // arguments are joined directly after "Tester" and need their own leading space.
  Result make(const std::string& out, const std::string& more = "") {
    return run("new " + out + " --texts T --humans 1 --mode 0 --seed 1 2 --names Tester" + more);
  }

  // The dump's lines: name -> (offset, length, fields).
  struct Block {
    long offset;
    size_t length;
    std::string fields;
  };
  // A listing line holds an offset after one marker character, a length, a name and the fields.
  // The fields keep their leading space, which the searches for " key=" rely on. A failed run is
  // recorded but does not stop the test here.
  std::map<std::string, Block> dump(const std::string& file) {
    const Result r = run("dump " + file);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, Block> blocks;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream l(line);
      std::string at, name;
      Block b;
      l >> at >> b.length >> name;
      b.offset = std::stol(at.substr(1));
      std::getline(l, b.fields);
      blocks[name] = b;
    }
    return blocks;
  }
};

TEST_F(ZsaveTest, NewGameFile) {
  ASSERT_EQ(make("A").status, 0);
  // Indexing a missing name adds an empty record, so an absent block shows up as a failed field
  // search, not as a crash.
  auto blocks = dump("A");
  const std::string header = blocks["header"].fields;
  EXPECT_EQ(header, " version=8 name=\"\"");
  const std::string clock = blocks["clock"].fields;
  for (const char* want : {" mode=0 ", " humans=1 ", " current=0 ", " hour=9 ", " date=1.1.1935 ",
                           " date_text=\"Dienstag, 1.1.1935\" ", " time_text=\"09:00 Uhr\""})
    EXPECT_NE(clock.find(want), std::string::npos) << want << " in" << clock;
  const std::string p0 = blocks["player[0]"].fields;
  for (const char* want : {"name=\"Tester\" ", " colour=0 ", " money=1500000 ", " black=500000 ",
                           " next_month_end=1.2.1935 ", " product=4 ", " money_history=1500000"})
    EXPECT_NE(p0.find(want), std::string::npos) << want << " in" << p0;
  // Income 750,000 to 799,150 with a tenth as profit.
  const auto field = [](const std::string& f, const std::string& key) {
    const size_t at = f.find(" " + key + "=");
    return at == std::string::npos ? -1L : std::stol(f.substr(at + key.size() + 2));
  };
  const long income = field(p0, "income"), profit = field(p0, "profit");
  EXPECT_GE(income, 750000);
  EXPECT_LE(income, 799150);
  EXPECT_EQ(profit, income / 10);
  int first_name = 0;
  for (int i = 1; i <= 3; ++i) {
    const std::string p = blocks["player[" + std::to_string(i) + "]"].fields;
    EXPECT_EQ(field(p, "colour"), i);
    EXPECT_EQ(field(p, "money"), 0);
    const size_t at = p.find("name=\"Name");
    // This has to stop the test before the digits are read, since the position is not usable when
    // the name is missing. The searched text is 10 characters long, so at + 10 is the first digit.
    ASSERT_NE(at, std::string::npos);
    const int n = std::stoi(p.substr(at + 10));
    if (i == 1) first_name = n;
    // The three names must be consecutive: if player 1 is Name503, players 2 and 3 are Name504 and
    // Name505.
    EXPECT_EQ(n, first_name + i - 1);
  }
  EXPECT_EQ(blocks["options"].fields,
            " animations=1 reserved=1 map_level=1 music=1 song=0 effects=1 effects_volume=14 speech=1 "
            "music_volume=9 menu_sounds=1");
  EXPECT_EQ(blocks["reports[0]"].fields, " count0=0 count1=0 count2=0 count3=0 count4=0");
  EXPECT_EQ(blocks["reports[0]"].length, 40u);
  // The options' 18 bytes as they stand in the file.
  const Bytes file = zemo_test::read_bytes(root / "A");
  // The 4 skips the guard in front of the record's data. Two single bytes come first, then eight
  // 16-bit values with the low byte first: effects_volume=14 is 0x0E, 0 at offset 10.
  const size_t o = size_t(blocks["options"].offset) + 4;
  EXPECT_EQ(Bytes(file.begin() + long(o), file.begin() + long(o + 18)),
            (Bytes{1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0x0E, 0, 1, 0, 9, 0, 1, 0}));
  // A record's length counts its guards too, so the end of the last record is the end of the file.
  EXPECT_EQ(size_t(blocks["donations"].offset) + blocks["donations"].length, file.size());
  // Same seed, same file; another seed, another file.
  ASSERT_EQ(make("B").status, 0);
  EXPECT_EQ(zemo_test::read_bytes(root / "B"), file);
  ASSERT_EQ(run("new C --texts T --humans 1 --mode 0 --seed 3 4 --names Tester").status, 0);
  EXPECT_NE(zemo_test::read_bytes(root / "C"), file);
}

TEST_F(ZsaveTest, RewriteGivesTheFileBack) {
  ASSERT_EQ(run("new A --texts T --humans 3 --mode 2 --seed 5 6 --names Ann,Bob,Cy").status, 0);
  Result r = run("rewrite A R");
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes a = zemo_test::read_bytes(root / "A");
  EXPECT_EQ(zemo_test::read_bytes(root / "R"), a);
  auto blocks = dump("A");
  EXPECT_NE(blocks["player[2]"].fields.find("name=\"Cy\" colour=2 "), std::string::npos);
  // With three humans there are fleets 0 to 2 and no fourth. count() is used because indexing
  // would add the record.
  EXPECT_EQ(blocks.count("fleet[2]"), 1u);
  EXPECT_EQ(blocks.count("fleet[3]"), 0u);
  // Money -500 in player 0: shown signed, and written back unchanged.
  Bytes m = a;
  const size_t money = size_t(blocks["player[0]"].offset) + 4 + 44;
  const uint32_t v = uint32_t(-500);
  // The unsigned value is stored low byte first: -500 is 0xFFFFFE0C, written as 0C FE FF FF.
  for (int i = 0; i < 4; ++i) m[money + size_t(i)] = uint8_t(v >> (8 * i));
  zemo_test::write_bytes(root / "M", m);
  EXPECT_NE(dump("M")["player[0]"].fields.find(" money=-500 "), std::string::npos);
  ASSERT_EQ(run("rewrite M M2").status, 0);
  EXPECT_EQ(zemo_test::read_bytes(root / "M2"), m);
}

TEST_F(ZsaveTest, CheckRefusesCutsAndDamage) {
  ASSERT_EQ(make("A").status, 0);
  EXPECT_EQ(run("check A").status, 0);
  const Bytes a = zemo_test::read_bytes(root / "A");
  const auto blocks = dump("A");
  for (const auto& [name, b] : blocks) {
    // The first cut leaves the record out entirely, the second lacks its last byte. For the header
    // the first cut is an empty file.
    for (long cut : {b.offset, b.offset + long(b.length) - 1}) {
      zemo_test::write_bytes(root / "CUT", Bytes(a.begin(), a.begin() + cut));
      const Result r = run("check CUT");
      EXPECT_EQ(r.status, 1) << name << " cut at " << cut;
      // Searching backwards from position 0 tests that the message starts with this text.
      EXPECT_EQ(r.err.rfind("refused at @", 0), 0u) << r.err;
    }
  }
  // Damaged fields, each at its offset in the record.
  auto at = [&](const char* name, size_t off) { return size_t(blocks.at(name).offset) + 4 + off; };
  struct Case {
    size_t offset;
    Bytes v;
    const char* reason;
  } cases[] = {
      {0, {7, 0}, "refused at @0: header.version"},
      {at("clock", 0), {4}, "clock.mode"},
      {at("clock", 12), {0}, "clock.humans"},
      {at("clock", 14), {1}, "clock.current"},
      {at("clock", 20), {32}, "clock.date"},
      {at("clock", 26), {2}, "clock.game_over"},
      {at("player[1]", 40), {9}, "player[1].colour"},
      {at("player[0]", 42), {3}, "player[0].debt"},
      {at("player[0]", 84), {5}, "player[0].product"},
      {at("player[0]", 92), {3}, "player[0].absent"},
      {at("newspaper.section[1]", 0), {51}, "newspaper.section[1].count"},
      {at("options", 2), {4}, "options.map_level"},
      {at("options", 6), {5}, "options.song"},
      {at("options", 14), {15}, "options.music_volume"},
      {at("rating", 160), {9}, "rating.governor"},
      {at("events", 12), {6}, "events.tv_count"},
      {at("clock", 0) - 1, {0xAB}, "clock: guard missing"},
      {at("city", 16904), {0xAB}, "city: guard missing"},
      {at("fleet[0]", 0) - 4, {0}, "fleet[0]: guard missing"},
  };
  for (const Case& c : cases) {
    // A new copy for each case leaves one damage per file. The bytes are overwritten in place, so
    // the length stays right and the refusal must come from the value.
    Bytes bad = a;
    std::copy(c.v.begin(), c.v.end(), bad.begin() + long(c.offset));
    zemo_test::write_bytes(root / "BAD", bad);
    const Result r = run("check BAD");
    EXPECT_EQ(r.status, 1) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  Bytes longer = a;
  // All records are still complete here; a single extra byte is enough for a refusal.
  longer.push_back(0);
  zemo_test::write_bytes(root / "LONG", longer);
  EXPECT_NE(run("check LONG").err.find("bytes after the last record"), std::string::npos);
}

}  // namespace
