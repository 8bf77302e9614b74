// The day loop: the order of its calls, absences, the clock's choices, the month and year ends, the
// statements, the debt rule and bankruptcy.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeday.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"
#include "tests/game/game_fixture.h"

namespace {

using Trace = std::vector<std::string>;


// The calls of one human player's turn, in the order the loop makes them.
Trace player_day(int p) {
  const std::string s = " " + std::to_string(p);
  // Tests compare whole traces, so a call added to or moved in the loop must be changed here too.
  // The city, tax audit and police raid records carry no player number.
  return {"call FuhrparkNode::NextDay" + s,        "call ReportNode::NextDay" + s,
          "call PlayerLagerNode::NextDay" + s,     "call PlayerEmployeesNode::NextDay" + s,
          "call PlayerBossNode::NextDay" + s,      "call PlayerWaffenNode::NextDay" + s,
          "call PlayerActivitiesNode::NextDay" + s, "call CityNode::NextDayPlayer",
          "call EreignisNode::CheckLoss" + s,      "call EreignisNode::CheckTaxAudit",
          "call EreignisNode::CheckPoliceRaid",    "call PlayerNode::CheckProduct" + s};
}
// The month's close follows the day's calls when the turn's date is the last of the month.
// ClearMonthStats comes last because the statements read the counters it clears. The lone
// bankruptcy test inserts records by position, so a new entry here shifts its index.
Trace month_end(int p) {
  const std::string s = " " + std::to_string(p);
  return {"call PlayerNode::MonthEnd" + s,  "call PlayerEmployeesNode::PayWages" + s,
          "call PlayerLagerNode::EndOfMonth" + s, "call FuhrparkNode::PayCosts" + s,
          "call CityNode::NextMonthPlayer",  "call MonthEndStatements",
          "call UpdateAssetHistory",         "call PlayerNode::ClearMonthStats" + s};
}
// On 31 December this follows the month's close, and again the statement comes before the
// clearing.
Trace year_end(int p) {
  return {"call CityNode::NextYear", "call YearEndStatement", "call PlayerNode::ClearYearStats " + std::to_string(p)};
}
// Follows a human's turn in these traces even when that player is absent.
Trace turn_end() { return {"call LabourMarketNode::NextDay", "call GameStatusNode::NextPlayer"}; }
// The day change of a game with the given number of humans; extra follows the tv news purge.
Trace day_change(int humans, const Trace& extra = {}) {
  Trace t;
  // Computer players fill the slots after the humans: with one human slots 1 to 3, with four
  // humans none.
  for (int s = humans; s < 4; ++s) {
    t.push_back("call PlayerActivitiesNode::GenerateComputerActivities " + std::to_string(s));
    t.push_back("call PlayerActivitiesNode::NextDay " + std::to_string(s));
  }
  t.push_back("call EreignisNode::CheckPropertyAds");
  t.push_back("call GameStatusNode::NextDay");
  for (int p = 0; p < humans; ++p) t.push_back("call PlayerNode::CheckAbsentEnd " + std::to_string(p));
  for (const char* c : {"EreignisNode::CheckElection", "NewsPaperNode::NextDay", "EreignisNode::CheckStockSwing",
                        "StockMarketNode::NextDay", "FahrzeugmarktNode::NextDay", "CityNode::NextDayComputerPlayers",
                        "CityNode::NextDayPrivateOwners", "CityNode::ResolveBlockContests", "UpdateDiebesgutPrices",
                        "WaffenMarktNode::NextDay", "SpendenNode::NextDay", "EreignisNode::CheckDisaster",
                        "EreignisNode::CheckFestival"})
    t.push_back(std::string("call ") + c);
  // Runs for the fixed numbers 0 to 3, whatever the number of humans.
  for (int b = 0; b < 4; ++b) t.push_back("call BestechungNode::NextDay " + std::to_string(b));
  t.push_back("call EreignisNode::PurgeTvNews");
  // Calls that depend on the new date, such as those for a new month or year, come after the daily
  // ones.
  t.insert(t.end(), extra.begin(), extra.end());
  return t;
}
// The last records before NextDay returns; only the message at the end of a special start comes
// after them.
Trace ending() { return {"call map::regenerate_pics", "call FadeOut"}; }
// Takes the left side by value, so a chain of parts builds one expected trace without changing the
// parts.
Trace operator+(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records two views of the same run: trace holds the loop's calls, screen holds what was
// presented. Both are hooked up globally in SetUp and unhooked in TearDown, because the hooks
// point into this object and must not outlive it.
class DayTest : public game_test::GameTest {
 protected:
  Trace trace;
  RecordingPresenter screen;

  std::vector<std::string> shown() const { return screen.lines(); }
  std::vector<statement> statements() const {
    std::vector<statement> v;
    for (const PresentCall& c : screen.calls)
      if (c.kind == PK_STATEMENT) v.push_back(c.sheet);
    return v;
  }
  // The last message screen's pictures and texts.
  std::string last_message() const {
    // Searches from the newest call backwards, so an earlier message cannot hide the last one.
    // Without a message the result is empty.
    for (auto c = screen.calls.rbegin(); c != screen.calls.rend(); ++c)
      if (c->kind == PK_MESSAGE) return c->line() + " " + c->title + "|" + c->text;
    return "";
  }

  void SetUp() override {
    GameTest::SetUp();
    // With animations on, each NextDay would begin with the day film and its record. The
    // bankruptcy film is expected even with them off.
    Options->animations = 0;
    auto g = game_test::general_lines();
    // Each line gets its own wording, so a test can tell from the text which line was used. The %s
    // takes the month's name, the %u further down a number.
    g[438] = "Bilanz %s";
    g[441] = "Monat %s";
    g[442] = "Gewarnt";
    g[443] = "Gedeckt";
    g[444] = "Bankrott";
    g[448] = "Jahr %u";
    g[491] = "Konkurs";
    g[492] = "Abgewickelt";
    g[493] = "Pleite";
    g[494] = "Spiel aus";
    g[542] = "Monat um";
    g[543] = "Konkurrenz";
    game_test::set_text(GeneralTexts, 543, g);
    game_test::set_text(ReportTexts, 190, game_test::report_lines());
    set_day_trace([this](const std::string& r) { trace.push_back(r); });
    SetPresenter(&screen);
  }
  // The hooks go first, so nothing done while the game is taken down can reach trace or screen.
  void TearDown() override {
    set_day_trace(nullptr);
    SetPresenter(nullptr);
    GameTest::TearDown();
  }
  // Gives each test a fresh game on the wanted date, by default Tuesday 1.1.1935. Options a test
  // sets for the new game, such as SpecialStart, must be set before this call.
  void start(uint16_t humans, int16_t d = 1, int16_t m = 1, int16_t y = 1935) {
    new_game(humans);
    // The day loop's own bookings only: no staff and no vehicles that cost wages and upkeep.
    for (int p = 0; p < 4; ++p) {
      // Empty nodes take the place of the filled ones, since the loop still calls them; slots
      // without a node stay null.
      if (Employees[p]) {
        delete Employees[p];
        Employees[p] = new PlayerEmployeesNode;
      }
      if (Fleet[p]) {
        delete Fleet[p];
        Fleet[p] = new FuhrparkNode;
      }
    }
    GameStatus->date.Set(d, m, y);
    // Cleared last, so calls and screens from building the game do not show up in a test's
    // expectations.
    trace.clear();
    screen.Clear();
  }
  std::string date() const {
    const Date& d = GameStatus->date;
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
  }
  // Matches whole records only, so a player number at the end has to be part of the argument.
  int count(const std::string& record) const { return int(std::count(trace.begin(), trace.end(), record)); }
};

// ---------------------------------------------------------------- order of the calls

TEST_F(DayTest, OneHumanOrdinaryDay) {
  start(1, 14, 3, 1935);
  NextDay();
  // One comparison of the full list catches a missing, an extra and a swapped call alike.
  EXPECT_EQ(trace, Trace{"turn 0 14.3.1935"} + player_day(0) + turn_end() + day_change(1) + ending());
  EXPECT_EQ(date(), "15.3.1935");
  EXPECT_EQ(GameStatus->current, 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"picture 76", "regenerate", "fade"}));
  const std::string out = log();
  EXPECT_NE(out.find("NEXT-DAY PLAYER 0 ("), std::string::npos);
  EXPECT_NE(out.find("END NEXT-DAY"), std::string::npos);
}

TEST_F(DayTest, MonthAndYearEnds) {
  start(1, 31, 1, 1935);
  NextDay();
  // The month's close belongs to the turn on 31.1., while the quarter prices change only after the
  // date has moved to 1.2.
  EXPECT_EQ(trace, Trace{"turn 0 31.1.1935"} + player_day(0) + month_end(0) + turn_end() +
                       day_change(1, {"call CityNode::ChangeQuarterPrices"}) + ending());
  EXPECT_EQ(date(), "1.2.1935");

  // NextDay appends to the trace, so the January records must go before the second comparison. The
  // date then jumps straight to the year's last day.
  trace.clear();
  GameStatus->date.Set(31, 12, 1935);
  NextDay();
  EXPECT_EQ(trace, Trace{"turn 0 31.12.1935"} + player_day(0) + month_end(0) + year_end(0) + turn_end() +
                       day_change(1, {"call CityNode::ChangeQuarterPrices", "call CityNode::AgeLocations"}) +
                       ending());
  EXPECT_EQ(date(), "1.1.1936");
}

TEST_F(DayTest, AnimationsPlayTheDayFilm) {
  start(1);
  // Set after start, since SetUp turned it off. The film comes before even the turn record.
  Options->animations = 1;
  NextDay();
  EXPECT_EQ(trace.front(), "call PlayFilm 22");
  EXPECT_EQ(shown().front(), "film 22 TAGEND2 1");
  EXPECT_EQ(shown()[1], "picture 76");
}

TEST_F(DayTest, SecondPlayerAbsentUntilThursday) {
  start(2);  // a Tuesday
  Player[1]->SetAbsentUntil(Date(3, 1, 1935));
  GameStatus->current = 0;
  NextDay();
  // Player 1 is away, so control does not come back after player 0's turn. The loop runs player
  // 1's turn by itself, changes the day and stops at player 0.
  EXPECT_EQ(trace, Trace{"turn 0 1.1.1935"} + player_day(0) + turn_end() + Trace{"turn 1 1.1.1935"} +
                       player_day(1) + turn_end() + day_change(2) + ending());
  EXPECT_EQ(GameStatus->current, 0);
  EXPECT_EQ(Player[1]->absent, 1);

  trace.clear();
  NextDay();  // 2.1.: the day change reaches Thursday and ends the absence
  EXPECT_EQ(count("turn 1 2.1.1935"), 1);
  EXPECT_EQ(date(), "3.1.1935");
  EXPECT_EQ(Player[1]->absent, 0);
  EXPECT_EQ(GameStatus->current, 0);

  trace.clear();
  NextDay();  // now the second player plays
  // Player 1 is present again, so the loop stops after player 0's turn. There is no day change
  // yet, because player 1 still has to play 3.1.
  EXPECT_EQ(trace, Trace{"turn 0 3.1.1935"} + player_day(0) + turn_end() + ending());
  EXPECT_EQ(GameStatus->current, 1);
}

TEST_F(DayTest, FourHumansEachTurnReturns) {
  start(4);
  // The first three turns only hand over to the next human on the same date; the fourth brings the
  // day change and goes back to player 0.
  for (int p = 0; p < 3; ++p) {
    trace.clear();
    NextDay();
    EXPECT_EQ(trace, Trace{"turn " + std::to_string(p) + " 1.1.1935"} + player_day(p) + turn_end() + ending());
    EXPECT_EQ(GameStatus->current, p + 1);
  }
  trace.clear();
  NextDay();
  EXPECT_EQ(trace, Trace{"turn 3 1.1.1935"} + player_day(3) + turn_end() + day_change(4) + ending());
  EXPECT_EQ(GameStatus->current, 0);
}

TEST_F(DayTest, SpecialStartEndsInFebruary) {
  SpecialStart = 1;
  start(1, 30, 1, 1935);
  NextDay();
  // The date is now 31.1., still inside the special start's month, so the game goes on.
  EXPECT_EQ(GameStatus->game_over, 0);
  EXPECT_EQ(count("call MessageScreen"), 0);
  NextDay();
  EXPECT_EQ(date(), "1.2.1935");
  EXPECT_EQ(GameStatus->game_over, 1);
  // The closing message is shown after the fade, as the very last call.
  EXPECT_EQ(Trace(trace.end() - 3, trace.end()), (Trace{"call map::regenerate_pics", "call FadeOut", "call MessageScreen"}));
  EXPECT_EQ(last_message(), "message 68 69 Monat um|Konkurrenz");
}

TEST_F(DayTest, LoneBankruptcyEndsTheGame) {
  start(1, 28, 2, 1935);
  // State 1 means already warned, so a negative balance at this month end leads to state 2,
  // bankrupt. 28.2.1935 is a month end because 1935 is no leap year.
  Player[0]->debt = 1;
  Player[0]->SetGeld(-10000000);
  // An absence this long would keep the loop running until 1936, so the test also shows that the
  // end of the game stops it.
  Player[0]->SetAbsentUntil(Date(1, 1, 1936));
  NextDay();
  EXPECT_EQ(Player[0]->debt, 2);
  EXPECT_EQ(GameStatus->game_over, 1);
  // The flag is set in the month end; the day change then ends every absence, so the loop stops.
  Trace bankrupt = month_end(0);
  // Index 7 is the place before ClearMonthStats: film and message come after the asset history
  // update and before the counters are cleared.
  bankrupt.insert(bankrupt.begin() + 7, {"call PlayFilm 10", "call MessageScreen"});
  EXPECT_EQ(trace, Trace{"turn 0 28.2.1935"} + player_day(0) + bankrupt + turn_end() +
                       day_change(1, {"call CityNode::ChangeQuarterPrices", "call PlayerNode::ClearAbsent 0",
                                      "call PlayerNode::ClearAbsent 1", "call PlayerNode::ClearAbsent 2",
                                      "call PlayerNode::ClearAbsent 3"}) +
                       ending());
  EXPECT_EQ(Player[0]->absent, 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"picture 76", "menu 40", "menu 32", "film 10 looser 1",
                                               "message 68 69", "fade", "picture 76", "regenerate", "fade"}));
  EXPECT_EQ(last_message(), "message 68 69 Pleite|Spiel aus");
}

// ---------------------------------------------------------------- absences and the clock's choices

TEST_F(DayTest, AbsenceEndsOnOrAfterItsDate) {
  // An absence is looked at only during a day change, so at least one happens even if the date has
  // passed. Until 10.1. it takes 10 - 3 = 7 changes.
  struct Case {
    Date until;
    int day_changes;
    const char* back_on;
  };
  // From Thursday 3.1.1935.
  const Case cases[] = {
      {Date(4, 1, 1935), 1, "4.1.1935"},    // tomorrow
      {Date(3, 1, 1935), 1, "4.1.1935"},    // today: ends at the next day change
      {Date(2, 1, 1935), 1, "4.1.1935"},    // yesterday: never reached exactly, ends all the same
      {Date(10, 1, 1935), 7, "10.1.1935"},  // the next week's start
  };
  for (const Case& c : cases) {
    start(1, 3, 1, 1935);
    Player[0]->SetAbsentUntil(c.until);
    NextDay();
    SCOPED_TRACE(c.back_on);
    EXPECT_EQ(count("call GameStatusNode::NextDay"), c.day_changes);
    EXPECT_EQ(date(), c.back_on);
    EXPECT_EQ(Player[0]->absent, 0);
    RemoveGame();
  }
}

TEST_F(DayTest, ClockChoices) {
  start(1, 3, 1, 1935);  // Thursday
  // Cancelling returns false and must leave no call and no screen behind.
  EXPECT_FALSE(EndTurn(turn_end::cancel));
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(EndTurn(turn_end::day));
  EXPECT_EQ(date(), "4.1.1935");
  EXPECT_TRUE(EndTurn(turn_end::week));  // Friday: the week starts on Thursday
  EXPECT_EQ(date(), "10.1.1935");
  // One change for the day, then six from Friday 4.1. to Thursday 10.1., makes seven.
  EXPECT_EQ(count("call GameStatusNode::NextDay"), 7);
  EXPECT_EQ(Player[0]->absent, 0);
}

// ---------------------------------------------------------------- statements

TEST_F(DayTest, DebtRuleTable) {
  // States are 0 for clear, 1 for warned and 2 for bankrupt. A negative balance moves 0 to 1 and 1
  // to 2, a positive one takes 1 back to 0, and exactly zero changes nothing. State 2 is final,
  // even with money in hand.
  struct Case {
    int32_t money;
    int16_t state, after;
    const char* item;  // null: item 1016 not touched
    const char* report;
  };
  const Case cases[] = {
      {-1, 0, 1, "Gewarnt", "Konto leer "}, {-1, 1, 2, "Bankrott", nullptr}, {-1, 2, 2, nullptr, nullptr},
      {0, 0, 0, nullptr, nullptr},          {0, 1, 1, nullptr, nullptr},     {0, 2, 2, nullptr, nullptr},
      {1, 0, 0, "", nullptr},               {1, 1, 0, "Gedeckt", "Konto gedeckt "}, {1, 2, 2, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.money) + " " + std::to_string(c.state));
    start(1, 31, 3, 1935);
    Player[0]->SetGeld(c.money);
    Player[0]->debt = c.state;
    // The old count is also the index of the next entry, which is how the new report is found
    // below.
    const uint16_t before = Reports[0]->Count(2);
    // Calling these two directly leaves out the month's bookings, so the rule sees exactly the
    // money in the table.
    UpdateAssetHistory();
    const statement s = FillAssetStatement();
    EXPECT_EQ(Player[0]->debt, c.after);
    const statement_item* it = s.find(1016);
    if (c.item) {
      ASSERT_NE(it, nullptr);
      EXPECT_EQ(it->text, c.item);
    } else {
      EXPECT_EQ(it, nullptr);
    }
    if (c.report) {
      ASSERT_EQ(Reports[0]->Count(2), before + 1);
      const ReportEntryNode& e = Reports[0]->Entry(2, uint16_t(before));
      EXPECT_EQ(std::string(e.text), std::string(c.report) + OutFormatGeld1(c.money));
      EXPECT_TRUE(e.date.IsEqual(Date(31, 3, 1935)));
    } else {
      EXPECT_EQ(Reports[0]->Count(2), before);
    }
    RemoveGame();
  }
}

TEST_F(DayTest, IncomeStatementLines) {
  start(1, 30, 4, 1935);
  // Distinct powers of two, so a wrong counter or sign gives another amount.
  for (int n = 0; n < MC_COUNT; ++n) Player[0]->month[n] = n <= 30 ? 1u << n : 7;
  const statement s = FillIncomeStatement();
  EXPECT_EQ(s.menu, 40);
  // The amount held by counter n, in 64 bits so that sums and negations in the table cannot
  // overflow.
  auto B = [](int n) { return int64_t(1) << n; };
  struct Line {
    int16_t id;
    int64_t v;
    bool coloured;
  };
  // Each row gives an item, its formula over the counters and whether it is coloured. Item 915 is
  // 1024 + 4096 + 8192 + 16384 - 32768 + 65536 = 62464; item 954 is 2 - 256 = -254 and so takes
  // the negative colour.
  const Line lines[] = {
      {522, B(10), false},
      {567, B(12), false},
      {568, B(13), false},
      {974, B(14) - B(15), false},
      {976, B(16), false},
      {915, B(10) + B(12) + B(13) + B(14) - B(15) + B(16), true},
      {953, B(0), false},
      {954, B(1) - B(8), true},
      {937, B(2) - B(3), false},
      {972, -B(4), false},
      {955, -(B(5) + B(6)), false},
      {956, -B(7), false},
      {957, -B(9), false},
      {960, B(0) + B(1) + B(2) - B(3) - B(4) - B(5) - B(6) - B(7) - B(8) - B(9), true},
      {533, B(17) + B(21) - B(19), false},
      {961, -B(18), false},
      {962, -B(20), false},
      {965, B(17) - B(18) - B(19) - B(20) + B(21), true},
      {966, -B(22), false},
      {967, -B(23), false},
      {970, -(B(22) + B(23)), true},
      {503, B(24), false},
      {505, -(B(27) + B(28)), false},
      {982, -(B(25) + B(26)), false},
      {973, B(29) - B(30), false},
  };
  // The 25 rows above and the heading, item 310.
  ASSERT_EQ(s.items.size(), 26u);
  EXPECT_EQ(s.items[0].id, 310);
  EXPECT_EQ(s.items[0].text, "Bilanz Monat4");
  for (const Line& l : lines) {
    SCOPED_TRACE(l.id);
    const statement_item* it = s.find(l.id);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->amount, l.v);
    EXPECT_EQ(it->text, OutFormatGeld1(int32_t(l.v)));
    // Coloured lines use 244 below zero and 253 otherwise; -1 marks a line without a colour of its
    // own.
    EXPECT_EQ(it->colour, l.coloured ? (l.v < 0 ? 244 : 253) : -1);
  }
}

TEST_F(DayTest, StatementAmountsSaturate) {
  start(1);
  // The counters are unsigned 32-bit values, but an item is shown as a signed one. Two full
  // counters add up to over 8 thousand million and must stop at INT32_MAX; cast without a limit, a
  // single one would turn into -1 and take the wrong colour.
  Player[0]->month[10] = 0xFFFFFFFFu;
  Player[0]->month[12] = 0xFFFFFFFFu;
  Player[0]->month[8] = 0xFFFFFFFFu;
  const statement s = FillIncomeStatement();
  EXPECT_EQ(s.find(915)->amount, INT32_MAX);
  EXPECT_EQ(s.find(915)->colour, 253);
  EXPECT_EQ(s.find(954)->amount, INT32_MIN);
  EXPECT_EQ(s.find(954)->colour, 244);
  EXPECT_EQ(s.find(522)->amount, INT32_MAX);
}

TEST_F(DayTest, MonthAndYearAssetStatements) {
  start(1, 31, 5, 1935);
  PlayerNode& pl = *Player[0];
  // The current value becomes the previous one at the update, and the difference is the month's
  // change: -2000 - 3000 = -5000 for money, 1000 - 900 = 100 for black money.
  pl.assets[AH_MONEY][AH_CURRENT] = 3000;
  pl.assets[AH_BLACK_MONEY][AH_CURRENT] = 900;
  pl.SetGeld(-2000);
  pl.SetSchwarzgeld(1000);
  UpdateAssetHistory();
  EXPECT_EQ(pl.assets[AH_MONEY][AH_PREVIOUS], 3000u);
  // Twelve monthly changes follow the first two slots, so May is at 2 + 4. They are stored
  // unsigned, and the cast brings back the sign.
  EXPECT_EQ(int32_t(pl.assets[AH_MONEY][2 + 4]), -5000);
  EXPECT_EQ(pl.assets[AH_BLACK_MONEY][2 + 4], 100u);
  const statement m = FillAssetStatement();
  EXPECT_EQ(m.find(343)->text, "Monat Monat5");
  EXPECT_EQ(m.find(1002)->amount, -2000);
  EXPECT_EQ(m.find(1003)->amount, 1000);
  // Money and black money together: -2000 + 1000.
  EXPECT_EQ(m.find(1012)->amount, -1000);
  EXPECT_EQ(m.find(1007)->amount, -5000);
  EXPECT_EQ(m.find(1007)->colour, 244);
  EXPECT_EQ(m.find(1004)->amount, 100);
  EXPECT_EQ(m.find(1004)->colour, 253);
  // The total is the sum of every history's change (the economy's holdings included).
  int64_t changes = 0;
  for (const int k : {AH_REAL_ESTATE, AH_SHARES, AH_WEAPONS, AH_GOODS, AH_VEHICLES, AH_MONEY, AH_BLACK_MONEY})
    changes += int32_t(pl.assets[k][2 + 4]);
  EXPECT_EQ(m.find(1013)->amount, changes);
  EXPECT_EQ(m.find(989)->colour, 253);

  // The year: the sums of the twelve changes of each history, in the statement's order.
  GameStatus->date.Set(31, 12, 1935);
  const int kinds[7] = {AH_REAL_ESTATE, AH_SHARES, AH_WEAPONS, AH_GOODS, AH_VEHICLES, AH_MONEY, AH_BLACK_MONEY};
  const int16_t items[7] = {989, 990, 1005, 1006, 348, 1007, 1004};
  // Each history gets its own run of values, so a mixed-up kind gives another sum. The first one
  // holds 10 to 21, which is 120 + 66 = 186.
  for (int i = 0; i < 7; ++i)
    for (int mo = 0; mo < 12; ++mo) pl.assets[kinds[i]][2 + mo] = uint32_t((i + 1) * 10 + mo);
  // Replaces the 23 of April. The shares then add up to 240 + 66 - 23 - 1000 = -717, which gives
  // the one negative line.
  pl.assets[AH_SHARES][2 + 3] = uint32_t(-1000);
  const statement y = FillYearAssetStatement();
  EXPECT_EQ(y.find(343)->text, "Jahr 1934");
  // Item 1016 carries the outcome of the debt rule, which belongs to the month's statement and not
  // to the year's.
  EXPECT_EQ(y.find(1016), nullptr);
  int64_t total = 0;
  for (int i = 0; i < 7; ++i) {
    int64_t sum = (i + 1) * 120 + 66;
    if (kinds[i] == AH_SHARES) sum += -1000 - 23;
    EXPECT_EQ(y.find(items[i])->amount, sum) << items[i];
    total += sum;
  }
  EXPECT_EQ(y.find(990)->colour, 244);
  EXPECT_EQ(y.find(1013)->amount, total);
}

TEST_F(DayTest, SharedBankruptcyWindsUpAgainEachMonth) {
  start(2, 31, 1, 1935);
  Player[1]->debt = 1;
  Player[1]->SetGeld(-500000);
  Player[1]->SetSchwarzgeld(1234);
  const Trace wind_up = {"call PlayerSchutztruppenNode::DeleteAllLocations 1", "call PortfolioNode::Clear 1",
                         "call PlayerLagerNode::ClearAllLager 1", "call Location::ResetOwner 1"};
  // Two calls are needed: the first plays player 0, the second plays player 1 and closes that
  // player's month.
  NextDay();
  NextDay();
  EXPECT_EQ(Player[1]->debt, 2);
  EXPECT_EQ(GameStatus->game_over, 0);
  // Looks for the four calls as one unbroken run, so nothing may come between them.
  auto at = std::search(trace.begin(), trace.end(), wind_up.begin(), wind_up.end());
  ASSERT_NE(at, trace.end());
  EXPECT_EQ(*(at - 1), "call MessageScreen");
  EXPECT_EQ(count("call PlayerSchutztruppenNode::DeleteAllLocations 0"), 0);
  EXPECT_EQ(last_message(), "message 82 83 Konkurs|Abgewickelt");
  // Money and black money stay.
  EXPECT_GT(Player[1]->GetGeld(), -500000);
  EXPECT_LT(Player[1]->GetGeld(), 0);
  EXPECT_EQ(Player[1]->GetSchwarzgeld(), 1234);

  trace.clear();
  // The player is already at state 2, yet the next month end must wind up once more.
  GameStatus->date.Set(28, 2, 1935);
  NextDay();
  NextDay();
  EXPECT_NE(std::search(trace.begin(), trace.end(), wind_up.begin(), wind_up.end()), trace.end());
  EXPECT_EQ(Player[0]->debt, 0);
}

}  // namespace

namespace {

TEST_F(DayTest, DebtRuleSeesTheMonthsBookings) {
  // The profit and the laundered amount are booked before the statement: -3 becomes +2.
  start(1, 31, 1, 1935);
  PlayerNode& pl = *Player[0];
  pl.SetGeld(-3);
  pl.SetSchwarzgeld(10);
  pl.profit = 0;
  pl.laundering = 5;
  // If the debt rule ran before the bookings, it would see -3 at state 1 and declare bankruptcy.
  // Seeing -3 + 5 = 2, it clears the warning.
  pl.debt = 1;
  NextDay();
  EXPECT_EQ(pl.GetGeld(), 2);
  EXPECT_EQ(pl.debt, 0);
  const std::vector<statement> st = statements();
  // The income statement is shown first and the asset statement second.
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[1].find(1016)->text, "Gedeckt");
  EXPECT_EQ(st[1].find(1002)->amount, 2);
  // The statement saw the counters before they were cleared.
  EXPECT_EQ(st[0].find(503)->amount, 0);
  EXPECT_EQ(pl.month[MC_FRONT_PROFIT], 0u);
}

TEST_F(DayTest, AYearOfAPassivePlayer) {
  start(1);
  trace.clear();
  int turns = 0;
  while (date() != "1.1.1936") {
    ASSERT_TRUE(EndTurn(turn_end::day));
    // Ends the test if the clock never meets the awaited date, instead of looping for ever.
    ASSERT_LT(++turns, 400);
  }
  EXPECT_EQ(turns, 365);
  EXPECT_EQ(count("call MonthEndStatements"), 12);
  EXPECT_EQ(count("call YearEndStatement"), 1);
  EXPECT_EQ(count("call CityNode::ChangeQuarterPrices"), 12);
  EXPECT_EQ(count("call CityNode::AgeLocations"), 1);
  // Two statements at each of twelve month ends and one for the year: 12 * 2 + 1 = 25.
  EXPECT_EQ(screen.counts[PK_STATEMENT], 25u);
  EXPECT_EQ(Player[0]->debt, 0);
  EXPECT_EQ(GameStatus->game_over, 0);
  // The year's statement: the money's change of the year is the twelve months' profits.
  const statement year = statements().back();
  EXPECT_EQ(year.find(343)->text, "Jahr 1934");
  // 1500000 is the money at the start, so the year's change must equal the final balance less that
  // sum.
  EXPECT_EQ(int64_t(year.find(1007)->amount), int64_t(year.find(1002)->amount) - 1500000);
  // The histories are cleared at the year end, so January's change is the whole value.
  for (int k = 0; k < AH_COUNT; ++k) EXPECT_EQ(Player[0]->assets[k][AH_CURRENT], 0u);
}

}  // namespace
