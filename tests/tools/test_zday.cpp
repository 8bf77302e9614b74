// zday run as a process on the demo data: the day counts, the turn-end choices, the debt rule over
// months, the end of the special start, saving and loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
      {"--money -10000000 --days 90", {"game over 1.3.1935", "daychanges 59"}, nullptr},
      {"--humans 2 --money -10000000 --days 90", {"date 1.4.1935", "daychanges 90"}, "game over 1.4.1935"},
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
  // Debt 2 for every player of the runs with no money.
  const Result lone = run("--money -10000000 --days 90");
  EXPECT_NE(lone.out.find("player 0 money -"), std::string::npos);
  EXPECT_NE(lone.out.find("debt 2 absent 0"), std::string::npos);
  const Result two = run("--humans 2 --money -10000000 --days 90");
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
  const auto players = [](const std::string& out) { return out.substr(out.find("player 0")); };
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

}  // namespace

#endif
