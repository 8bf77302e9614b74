// zday run as a process on the demo data: the day counts, the turn-end choices, the debt rule over
// months, the end of the special start, saving and loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/zemo_test.h"

#if defined(ZDAY_PATH) && defined(ZEMO_GAME_DIR)

namespace fs = std::filesystem;

namespace {

using zemo_test::Result;

class ZdayTest : public ::testing::Test {
 protected:
  fs::path root;

  // A game tree of its own: a copy of the demo data's, with an empty save folder.
  void SetUp() override {
    root = zemo_test::fresh_dir("gzday");
    fs::copy(ZEMO_GAME_DIR, root / "game", fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Result run(const std::string& args) { return zemo_test::run_in(root, "'" ZDAY_PATH "' --data game " + args); }
  static std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  static bool has(const std::vector<std::string>& v, const std::string& line) {
    return std::find(v.begin(), v.end(), line) != v.end();
  }
};

TEST_F(ZdayTest, AYearOfTwoPlayersTraced) {
  const Result r = run("--humans 2 --days 365 --trace");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> v = lines(r.out);
  auto n = [&v](const std::string& l) { return std::count(v.begin(), v.end(), l); };
  EXPECT_EQ(n("call MonthEndStatements"), 24);
  EXPECT_EQ(n("call YearEndStatement"), 2);
  EXPECT_EQ(n("call CityNode::ChangeQuarterPrices"), 12);
  EXPECT_EQ(n("call CityNode::AgeLocations"), 1);
  EXPECT_EQ(n("call GameStatusNode::NextDay"), 365);
  // The first turn of each player, then the day change.
  ASSERT_GT(v.size(), 60u);
  EXPECT_EQ(v[0], "turn 0 1.1.1935");
  EXPECT_EQ(v[1], "call FuhrparkNode::NextDay 0");
  EXPECT_EQ(v[12], "call PlayerNode::CheckProduct 0");
  EXPECT_EQ(v[13], "call LabourMarketNode::NextDay");
  EXPECT_EQ(v[14], "call GameStatusNode::NextPlayer");
  EXPECT_EQ(v[15], "call map::regenerate_pics");
  EXPECT_EQ(v[16], "call FadeOut");
  EXPECT_EQ(v[17], "turn 1 1.1.1935");
  EXPECT_EQ(v[18], "call FuhrparkNode::NextDay 1");
  EXPECT_EQ(v[31], "call GameStatusNode::NextPlayer");
  EXPECT_EQ(v[32], "call PlayerActivitiesNode::GenerateComputerActivities 2");
  EXPECT_EQ(v[36], "call EreignisNode::CheckPropertyAds");
  EXPECT_EQ(v[37], "call GameStatusNode::NextDay");
  EXPECT_EQ(v[38], "call PlayerNode::CheckAbsentEnd 0");
  EXPECT_EQ(v[39], "call PlayerNode::CheckAbsentEnd 1");
  EXPECT_TRUE(has(v, "date 1.1.1936"));
  EXPECT_TRUE(has(v, "daychanges 365"));
  EXPECT_FALSE(has(v, "game over 1.1.1936"));
}

TEST_F(ZdayTest, Runs) {
  struct Case {
    const char* args;
    std::vector<std::string> expected;
    const char* absent;  // a line that must not appear
  };
  const Case cases[] = {
      {"--humans 2 --days 1826 --choice week",
       {"date 4.1.1940", "daychanges 1829", "decisions 0 262", "decisions 1 262"}, "game over 4.1.1940"},
      {"--special --days 40", {"date 1.2.1935", "game over 1.2.1935"}, nullptr},
      {"--seed 2 --money -10000000 --days 90", {"game over 1.3.1935", "daychanges 59"}, nullptr},
      {"--seed 2 --humans 2 --money -10000000 --days 90", {"date 1.4.1935", "daychanges 90"}, "game over 1.4.1935"},
      {"--humans 2 --choice day,week --days 30", {"decisions 0 30", "decisions 1 5"}, nullptr},
      {"--days 0", {"date 1.1.1935", "daychanges 0", "decisions 0 0"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> v = lines(r.out);
    for (const std::string& e : c.expected) EXPECT_TRUE(has(v, e)) << e << "\n" << r.out;
    if (c.absent) {
      EXPECT_FALSE(has(v, c.absent));
    }
  }
  // Debt 2 for every player of the runs with no money (at seed 2 no computer raid on a headquarters
  // ends the lone player's game before the month's end).
  const Result lone = run("--seed 2 --money -10000000 --days 90");
  EXPECT_NE(lone.out.find("player 0 money -"), std::string::npos);
  EXPECT_NE(lone.out.find("debt 2 absent 0"), std::string::npos);
  const Result two = run("--seed 2 --humans 2 --money -10000000 --days 90");
  const std::vector<std::string> v = lines(two.out);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& l) { return l.find(" debt 2 ") != l.npos; }), 2);
}

TEST_F(ZdayTest, SaveAndLoadGoOnWhereTheGameStood) {
  const Result a = run("--humans 2 --days 10 --save 3");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(fs::exists(root / "game" / "SAVE" / "SAVEGAME.  3"));
  const Result b = run("--load 3 --days 5");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(b.out.find("date 16.1.1935\n"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("decisions 1 5\n"), std::string::npos) << b.out;
  // Ten days and five more equal fifteen at once, random draws included.
  const Result c = run("--humans 2 --days 15");
  // The player lines (the event counts after them are this run's).
  const auto players = [](const std::string& out) {
    const size_t from = out.find("player 0");
    return out.substr(from, out.find("articles 0") - from);
  };
  EXPECT_EQ(players(b.out), players(c.out));
}

// The state line of human slot 0 as a map of its fields.
std::map<std::string, std::string> state_fields(const std::string& out) {
  std::map<std::string, std::string> f;
  const size_t at = out.rfind("state ");
  if (at == std::string::npos) return f;
  std::istringstream in(out.substr(at + 6));
  for (std::string w; in >> w;) {
    const size_t eq = w.find('=');
    if (eq != std::string::npos) f[w.substr(0, eq)] = w.substr(eq + 1);
  }
  return f;
}

TEST_F(ZdayTest, SettingsShowInTheStateLine) {
  const Result r = run("--set money=123 --set black=-5 --set hour=20.5 --set informant=0 --set willing=1 "
                       "--set digits=4 --set code=0917 --state");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1, 6), "state ") << "the state line comes last";
  std::map<std::string, std::string> f = state_fields(r.out);
  const std::pair<const char*, const char*> expected[] = {
      {"money", "123"}, {"black", "-5"}, {"hour", "20.50"}, {"informant", "0"}, {"willing", "1"},
      {"digits", "4"},  {"boss", "1"},   {"declared", "0"}, {"threshold", "100"}, {"bribery", "0/0/0/0"}};
  for (const auto& [k, v] : expected) EXPECT_EQ(f[k], v) << k;
  const char* const fields[] = {"employees", "training", "busy", "guards", "vehicles", "shares", "goods",
                                "weapons", "warehouses", "product", "popularity", "reports", "locations",
                                "protected", "activities"};
  for (const char* k : fields) EXPECT_TRUE(f.count(k)) << k;
  EXPECT_EQ(f.size(), 25u);
}

// Every office department opens at the decision point; one not built yet shows its box, which the
// passive player closes, and leaves the figures as they were.
TEST_F(ZdayTest, DepartmentsOpenAtTheDecisionPoint) {
  const Result plain = run("--state");
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* name : {"BOSS", "SEKR", "PRIVAT", "SCHUTZ", "PERSON", "PLAN", "BEST", "SPENDEN", "IMMOB",
                           "B_RSE", "LAGER", "WAFFE", "TARN", "WASCH", "AUTO", "AUSBILD"}) {
    SCOPED_TRACE(name);
    const Result r = run(std::string("--dept ") + name + " --state");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(state_fields(r.out), state_fields(plain.out));
  }
  // At 21.0 hours the visit ends the turn before the department opens; just before it does not.
  const Result late = run("--set hour=21 --dept PERSON --state");
  ASSERT_EQ(late.status, 0) << late.err;
  EXPECT_NE(late.out.find("date 2.1.1935\ndaychanges 1\n"), std::string::npos) << late.out;
  EXPECT_EQ(state_fields(late.out)["hour"], "9.00");
  const Result early = run("--set hour=20.99 --dept PERSON --state");
  EXPECT_NE(early.out.find("date 1.1.1935\ndaychanges 0\n"), std::string::npos) << early.out;
}

// The office by a scripted mouse: each hotspot clicked at its centre leads to its department and
// plays its cue; the boxes of the departments not open yet are closed with the right button. The
// upper floors are clicked with the view at the top, the lower ones after the view has been
// scrolled down by the lower screen edge; the view stays there from visit to visit.
class ZdayOfficeTest : public ZdayTest {
 protected:
  std::string script;
  long t = 3000;
  void at(long dt, const std::string& event) {
    script += "at " + std::to_string(t) + " " + event + "\n";
    t += dt;
  }
  void visit(int x, int y) {
    at(2000, "click left " + std::to_string(x) + " " + std::to_string(y));
    at(2000, "click right 160 100");
  }
  // The office's records of the trace, one a line.
  std::string office(const std::string& args) {
    std::ofstream(root / "office.txt") << script;
    const Result r = zemo_test::run_in(root, "ZEMO_INPUT=office.txt '" ZDAY_PATH "' --data game --office --trace " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string v;
    for (const std::string& l : lines(r.out))
      if (l.rfind("office ", 0) == 0 || l.rfind("cue ", 0) == 0 || l.rfind("visit ", 0) == 0 ||
          l.rfind("refused ", 0) == 0 || l.rfind("daychanges ", 0) == 0)
        v += l + "\n";
    return v;
  }
};

TEST_F(ZdayOfficeTest, EveryHotspotReachesItsDepartmentWithItsCue) {
  struct Spot {
    const char* cue;
    int x, y;   // screen position of the centre
    bool visits;
  };
  const Spot upper[] = {{"BOSS", 138, 43, true},    {"SEKR", 84, 85, true},   {"PRIVAT", 122, 86, true},
                        {"SCHUTZ", 170, 86, true},  {"PERSON", 66, 126, true}, {"PLAN", 106, 126, true},
                        {"BEST", 130, 126, true},   {"SPENDEN", 74, 166, true}, {"IMMOB", 122, 166, true},
                        {"B_RSE", 170, 166, true}};
  const Spot lower[] = {{"LAGER", 66, 86, true},   {"WAFFE", 106, 86, true},   {"TARN", 74, 125, true},
                        {"WASCH", 170, 125, true}, {"AUTO", 285, 127, true},   {"AUSBILD", 122, 158, true},
                        {"GELD", 184, 181, false}};
  std::string expected;
  auto expect = [&expected](const Spot& s) {
    expected += std::string("office ") + s.cue + "\ncue " + s.cue + "\n";
    if (s.visits) expected += std::string("visit ") + s.cue + "\n";
  };
  for (const Spot& s : upper) {
    visit(s.x, s.y);
    expect(s);
  }
  at(850, "mouse 160 199");
  at(1000, "mouse 160 100");
  for (const Spot& s : lower) {
    visit(s.x, s.y);
    expect(s);
  }
  // The object between the weapons and the front company leads nowhere and plays nothing.
  at(2000, "click left 130 86");
  expected += "office inert\noffice leave\ndaychanges 0\n";
  EXPECT_EQ(office(""), expected);
}

TEST_F(ZdayOfficeTest, AHeldClickCountsOnceAndTheClockEndsTheDay) {
  // Pressed over nothing and held onto a hotspot: no choice until the button is released.
  at(100, "mouse 20 150");
  at(300, "press left");
  at(600, "mouse 66 126");
  at(300, "release left");
  visit(66, 126);
  // The clock's box cancelled with the right button keeps the day; its first button ends it.
  at(2000, "click left 215 30");
  at(2000, "click right 160 100");
  at(2000, "click left 215 30");
  at(4000, "click left 95 107");
  EXPECT_EQ(office(""), "office PERSON\ncue PERSON\nvisit PERSON\noffice clock\noffice clock\noffice leave\n"
                        "daychanges 1\n");
}

TEST_F(ZdayOfficeTest, TheSpecialStartRefusesThreeHotspots) {
  for (const auto& [x, y] : {std::pair{138, 43}, std::pair{84, 85}, std::pair{170, 86}}) {
    at(1500, "click left " + std::to_string(x) + " " + std::to_string(y));
    at(1500, "click right 160 100");
  }
  visit(66, 126);
  EXPECT_EQ(office("--special"),
            "office BOSS\ncue BOSS\nrefused BOSS\noffice SEKR\ncue SEKR\nrefused SEKR\noffice SCHUTZ\ncue SCHUTZ\n"
            "refused SCHUTZ\noffice PERSON\ncue PERSON\nvisit PERSON\noffice leave\ndaychanges 0\n");
}

TEST_F(ZdayTest, BadCommandLines) {
  EXPECT_EQ(run("--dept GELD").status, 2);
  EXPECT_EQ(run("--dept person").status, 2);
  EXPECT_EQ(run("--set cash=1").status, 2);
  EXPECT_EQ(run("--set money").status, 2);
  EXPECT_EQ(run("--set hour=24").status, 2);
  EXPECT_EQ(run("--set code=123").status, 2);
  EXPECT_EQ(run("--choice month").status, 2);
  EXPECT_EQ(run("--humans 5").status, 2);
  EXPECT_EQ(run("--frobnicate").status, 2);
  EXPECT_EQ(run("--load 7").status, 1);
  EXPECT_EQ(zemo_test::run_in(root, "'" ZDAY_PATH "' --data nowhere").status, 1);
}

// The value after a line's prefix ("events election 5 disaster 8" and "disaster" give 8); -1 without it.
long field(const std::string& out, const std::string& prefix, const std::string& name) {
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(prefix, 0) != 0) continue;
    std::istringstream words(l.substr(prefix.size()));
    for (std::string w; words >> w;) {
      long v = -1;
      if (w == name && words >> v) return v;
    }
  }
  return -1;
}

std::string last_line(const std::string& out) {
  const size_t end = out.find_last_not_of('\n');
  const size_t begin = out.rfind('\n', end);
  return out.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

TEST_F(ZdayTest, ArticlesFromAFile) {
  std::string lines = "# section frame side image key|text\n1 2 1 -1 7|%1Villa zu verkaufen\n";
  for (int i = 0; i < 52; ++i) lines.append("0 1 0 -1 -1|%1Meldung ").append(std::to_string(i)).append("%2Unterzeile%3Text\n");
  std::ofstream(root / "arts.txt") << lines;
  const Result r = run("--days 0 --articles arts.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("articles 0 50\narticles 1 1\narticles 2 0\n"), std::string::npos) << r.out;   // the 51st drops
  for (const char* bad : {"3 1 0 -1 -1|x", "0 1 0 0 -1|x", "0 1 0 -1 -1 x"}) {
    std::ofstream(root / "bad.txt") << bad << "\n";
    EXPECT_EQ(run("--days 0 --articles bad.txt").status, 1) << bad;
  }
}

TEST_F(ZdayTest, FiveYearsOfEvents) {
  const Result r = run("--humans 2 --days 1826");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("date 1.1.1940\n"), std::string::npos) << r.out;
  struct Band {
    const char* name;
    long lo, hi;
  };
  // Elections every 1 February; the others from their drawn intervals.
  for (const Band& b : {Band{"election", 5, 5}, Band{"festival", 20, 40}, Band{"swing", 10, 20}, Band{"ads", 35, 59},
                        Band{"disaster", 5, 20}}) {
    const long n = field(r.out, "events", b.name);
    EXPECT_GE(n, b.lo) << b.name << "\n" << r.out;
    EXPECT_LE(n, b.hi) << b.name << "\n" << r.out;
  }
  // Every event forced each day: reports and articles come, the TV queue keeps at most five.
  const Result f = run("--humans 2 --force all --days 60 --record");
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(field(f.out, "events", "election"), 60);
  EXPECT_EQ(field(f.out, "events", "festival"), 60);
  EXPECT_EQ(field(f.out, "events", "audit"), 120);
  const size_t tv = f.out.find("\ntv ");
  ASSERT_NE(tv, std::string::npos);
  EXPECT_LE(std::atol(f.out.c_str() + tv + 4), 5);
  EXPECT_GT(field(f.out, "record message", "article"), 120);
  EXPECT_GT(field(f.out, "reports", "0"), 60);   // audits and raids reported day by day
  EXPECT_GT(field(f.out, "reports", "1"), 60);
  EXPECT_EQ(run("--force flood").status, 2);
}

TEST_F(ZdayTest, TwentyYearsCheckedHashedAndReloaded) {
  const std::string soak = "--humans 1 --seed 1 --days 7305 --check --keep-going --stats --save 1 --hash";
  const Result a = run(soak);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("date 1.1.1955\n"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("daychanges 7305\n"), std::string::npos);
  EXPECT_NE(a.out.find("invariants checked 7305 failures 0\n"), std::string::npos) << a.err;
  EXPECT_NE(a.out.find("\ncounts elections=20 "), std::string::npos);
  // The passive lone player goes bankrupt early; the run goes on and names that first day.
  const size_t over = a.out.find("\ngame over ");
  ASSERT_NE(over, std::string::npos) << a.out;
  EXPECT_LT(std::atoi(a.out.c_str() + a.out.find('.', a.out.find('.', over) + 1) + 1), 1955);
  const long year2 = field(a.out, "heap", "year2"), end = field(a.out, "heap", "end");
  EXPECT_LE(end * 10, year2 * 11) << "heap grows";
  const std::string hash = last_line(a.out);
  ASSERT_EQ(hash.rfind("save sha256 ", 0), 0u) << a.out;
  EXPECT_EQ(hash.size(), 12u + 64u);

  // The same run gives the same game; another seed another; a reload halfway changes nothing; a
  // loaded game saved again is the same file.
  EXPECT_EQ(last_line(run(soak).out), hash);
  EXPECT_NE(last_line(run("--humans 1 --seed 2 --days 7305 --keep-going --save 3 --hash").out), hash);
  const Result r = run("--humans 1 --seed 1 --days 7305 --keep-going --reload-at 3652 --save 4 --hash");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(last_line(r.out), hash);
  EXPECT_EQ(last_line(run("--load 1 --days 0 --save 2 --hash").out), hash);
  EXPECT_EQ(run("--days 1 --hash").status, 2);
}

}  // namespace

#endif
