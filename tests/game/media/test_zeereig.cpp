// The events' amounts, rates and the governor's choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/city/zecity.h"
#include "game/crime/zeboss.h"
#include "game/economy/zebestec.h"
#include "game/economy/zelager.h"
#include "game/media/zerepo.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"
#include "game/media/zepaper.h"
#include "tests/game/game_fixture.h"

namespace {

TEST(EventAmounts, LossOnTheWholeProduct) {
  struct Case {
    int32_t balance, percent, loss;
  } cases[] = {
      {1000, 20, 200},   {1000, 49, 490},   {999, 33, 329},        {0, 49, 0},
      {-5000, 49, 0},    {1, 20, 0},        {INT32_MAX, 49, 1052266987},   // 64-bit product
      {100000000, 30, 30000000},
  };
  for (const Case& c : cases) EXPECT_EQ(EventLoss(c.balance, c.percent), c.loss) << c.balance << " " << c.percent;
}

TEST(EventAmounts, RatesAndFines) {
  struct Rate {
    uint16_t mode;
    int32_t raid, book, black;   // of 1000
  } rates[] = {{0, 200, 50, 100}, {1, 400, 100, 200}, {2, 600, 150, 300}, {3, 800, 200, 400}};
  for (const Rate& r : rates) {
    const EventRates e = EventRatesFor(r.mode);
    EXPECT_EQ(EventFine(1000, e.raid), r.raid) << r.mode;
    EXPECT_EQ(EventFine(1000, e.audit_book), r.book) << r.mode;
    EXPECT_EQ(EventFine(1000, e.audit_black), r.black) << r.mode;
  }
  // Cut toward zero; a balance at or below 0 gives no fine; large values stay within 32 bits.
  EXPECT_EQ(EventFine(19, 0.05f), 0);
  EXPECT_EQ(EventFine(39, 0.05f), 1);
  EXPECT_EQ(EventFine(0, 0.4f), 0);
  EXPECT_EQ(EventFine(-1000, 0.4f), 0);
  EXPECT_EQ(EventFine(int64_t(INT32_MAX) * 4, 0.8f), INT32_MAX);
  EXPECT_EQ(EventFine(int64_t(INT32_MAX) * 2, 0.4f), 1717986943);   // the rate as an f32: 0.400000006
}

TEST(EventAmounts, ElectionWinner) {
  struct Case {
    float scores[4];
    int16_t winner;
  } cases[] = {
      {{0, 0, 0, 0}, -1},
      {{1000000.0f, 0, 0, 0}, -1},                   // the threshold itself is not enough
      {{1000001.0f, 0, 0, 0}, 0},
      {{2e6f, 3e6f, 3e6f, 1e6f}, 1},                 // ties go to the lower slot
      {{-2e8f, -3e8f, -1e9f, 5e6f}, 3},
      {{-2e8f, -3e8f, -1e9f, -2e8f}, -1},            // nothing above the start value
  };
  for (const Case& c : cases) EXPECT_EQ(ElectionWinner(c.scores), c.winner) << c.scores[0] << " " << c.scores[1];
}

}  // namespace

namespace events_test {

// A new game of one or two humans with the events' texts, a recording presenter and a plain
// template of every Kennung the events write.
class EventTest : public game_test::GameTest {
 protected:
  EventTest() : GameTest("gevents") {}
  RecordingPresenter shown;
  void SetUp() override {
    GameTest::SetUp();
    Options->animations = 1;
    SetPresenter(&shown);
    EventCounters() = EventCounts{};
  }
  void TearDown() override {
    SetPresenter(nullptr);
    zenews_ExitGlobalData();
    GameTest::TearDown();
  }
  void start(uint16_t humans = 1) {
    new_game(humans);
    shown.Clear();
  }
  // The articles of a section as "D.M.Y text" lines.
  static std::vector<std::string> articles(int section) {
    std::vector<std::string> v;
    for (const auto& a : NewsPaper->sections[section].articles)
      v.push_back(std::to_string(a->date.day).append(".").append(std::to_string(a->date.month)).append(" ").append(a->headline));
    return v;
  }
  uint32_t count(PresentKind k) const { return shown.counts[k]; }
};

TEST_F(EventTest, LossTakesFromBothAccountsWhileTheBossLives) {
  start();
  PlayerNode& p = *Player[0];
  p.SetGeld(1000000);
  p.SetSchwarzgeld(500000);
  Events->CheckLoss(0, true);
  const int64_t lost = int64_t(1500000) - p.GetGeld() - p.GetSchwarzgeld();
  EXPECT_GE(p.GetGeld(), 510000);   // 20 to 49 percent of each account
  EXPECT_LE(p.GetGeld(), 800000);
  EXPECT_GE(p.GetSchwarzgeld(), 255000);
  EXPECT_LE(p.GetSchwarzgeld(), 400000);
  EXPECT_EQ(p.month[MC_EVENT_LOSSES], uint32_t(lost));
  EXPECT_EQ(count(PK_FILM), 1u);
  EXPECT_EQ(shown.calls.front().text, "UBOOT");
  EXPECT_EQ(articles(0), std::vector<std::string>{"1.1 Meldung 44"});   // dated today
  const Date due = Events->loss[0];

  // Nothing to take: no message, the date still moves on.
  p.SetGeld(0);
  p.SetSchwarzgeld(-300);
  shown.Clear();
  Events->CheckLoss(0, true);
  EXPECT_EQ(p.GetSchwarzgeld(), -300);
  EXPECT_EQ(count(PK_MESSAGE), 0u);
  EXPECT_TRUE(Events->loss[0].IsLater(due));

  // A dead boss never strikes on his own; a computer slot is no target.
  Boss[0]->boss_alive = 0;
  p.SetGeld(1000000);
  GameStatus->date = Events->loss[0];
  Events->CheckLoss(0, false);
  EXPECT_EQ(p.GetGeld(), 1000000);
  expect_fatal([] { Events->CheckLoss(1, false); }, "Illegal player specified");
}

TEST_F(EventTest, TaxAuditAndRaidAmounts) {
  start();
  PlayerNode& p = *Player[0];
  struct Case {
    uint16_t mode;
    int32_t money, black, book_fine, black_fine;
  } audits[] = {{0, 1000000, 500000, 50000, 50000}, {3, 1000000, 500000, 200000, 200000}, {1, 19, 9, 1, 1}};
  for (const Case& c : audits) {
    GameStatus->mode = c.mode;
    p.SetGeld(c.money);
    p.SetSchwarzgeld(c.black);
    Events->CheckTaxAudit(true);
    EXPECT_EQ(p.GetGeld(), c.money - c.book_fine) << c.mode;
    EXPECT_EQ(p.GetSchwarzgeld(), c.black - c.black_fine) << c.mode;
  }
  EXPECT_EQ(articles(0).back(), "2.1 Meldung 39");   // dated tomorrow
  // Money but no black money: no audit unless forced, whatever the chance.
  p.SetSchwarzgeld(0);
  for (int day = 0; day < 200; ++day) Events->CheckTaxAudit(false);
  EXPECT_EQ(EventCounters().audit, 3u + 0u);

  // A raid with nothing to take stays due; forced, the fine is the rate's share of the black money.
  GameStatus->mode = 2;
  const Date due = Events->raid[0];
  GameStatus->date = due;
  Events->CheckPoliceRaid(false, 0);
  EXPECT_TRUE(Events->raid[0].IsEqual(due));
  p.SetSchwarzgeld(100000);
  shown.Clear();
  Events->CheckPoliceRaid(true, 2);
  EXPECT_EQ(p.GetSchwarzgeld(), 40000);
  EXPECT_TRUE(Events->raid[0].IsLater(due));
  ASSERT_GE(shown.calls.size(), 2u);
  EXPECT_EQ(shown.calls[0].picture, 13);   // the forced variant's film
  EXPECT_EQ(shown.calls[1].title, GeneralTexts.get(482));
  EXPECT_EQ(shown.calls[1].text, std::string("Ereignis484 ").append(OutFormatGeld1(60000)));
}

TEST_F(EventTest, DatedEventsFireOnTheirDays) {
  start(2);
  // The share swing waits for the day after its date, then moves 90 to 179 days on.
  GameStatus->date = Events->stock_swing;
  Events->CheckStockSwing(false);
  EXPECT_EQ(EventCounters().swing, 0u);
  GameStatus->date.AddDays(1);
  const Date fired = GameStatus->date;
  Events->CheckStockSwing(false);
  EXPECT_EQ(EventCounters().swing, 1u);
  const uint16_t next = fired.DaysUntil(Events->stock_swing);
  EXPECT_GE(next, 90);
  EXPECT_LT(next, 180);
  // The festival on its date, 45 to 89 days on from there.
  const Date festival = Events->festival;
  GameStatus->date = festival;
  Events->CheckFestival(false);
  EXPECT_EQ(EventCounters().festival, 1u);
  EXPECT_GE(festival.DaysUntil(Events->festival), 45);
  EXPECT_LT(festival.DaysUntil(Events->festival), 90);
  // Nobody's score passes a million: no governor, the election a year later.
  GameStatus->date = Events->election;
  Rating->governor = 2;
  Events->CheckElection(false);
  EXPECT_EQ(Rating->governor, -1);
  EXPECT_EQ(Events->election.year, 1936);
  EXPECT_EQ(Events->election.month, 2);
  // Advertisements: only after more than 30 days, then about three days in ten, in section 1.
  int ads = 0;
  for (int day = 0; day < 300; ++day) {
    GameStatus->date.AddDays(1);
    const uint32_t before = EventCounters().ads;
    Events->CheckPropertyAds();
    if (EventCounters().ads != before) {
      ++ads;
      EXPECT_TRUE(Events->last_ads_article.IsEqual(GameStatus->date));
    }
  }
  EXPECT_GE(ads, 5);
  EXPECT_LE(ads, 10);
  EXPECT_EQ(articles(1).size(), size_t(ads));
  // A disaster without a city to strike still writes its article and moves on.
  Events->CheckDisaster(true);
  EXPECT_EQ(articles(0).back().substr(articles(0).back().find(' ') + 1, 11), "Katastrophe");
}

TEST_F(EventTest, ElectionOfAGovernorAndTheDisaster) {
  start();
  // A human with a popularity of 100 and five million in houses beats the computer's scores.
  Location house;
  house.id = 500;
  house.category = 2;
  house.house_type = 2;
  house.lot_size = 10;
  house.house_size = 8;
  house.owner = 0;
  house.value = 5000000;
  City->Add(house);
  house.id = 501;
  house.value = 3000000;
  City->Add(house);
  Rating->popularity[0] = 100.0f;
  shown.answer = 2;   // "retire as governor"
  Events->CheckElection(true);
  EXPECT_EQ(Rating->governor, 0);
  EXPECT_EQ(GameStatus->game_over, 1);
  ASSERT_EQ(count(PK_QUESTION), 1u);
  EXPECT_EQ(articles(0).back(), "2.1 Meldung 45");
  bool screen85 = false;
  for (const PresentCall& c : shown.calls) screen85 |= c.kind == PK_SCREEN && c.picture == 85 && c.title == "H0";
  EXPECT_TRUE(screen85);

  // The disaster destroys both houses (nothing else of its categories stands): one report with
  // the count and the value lost, one message with the total.
  ReportNode& r = *Reports[0];
  const uint16_t reports = r.Count(0);
  shown.Clear();
  Events->CheckDisaster(true);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(City->location(City->FindLocationNr(int16_t(500 + i))).house_type, 1);
  const int64_t lost = 8000000 - 2 * int64_t(City->location(City->FindLocationNr(500)).value);
  ASSERT_EQ(r.Count(0), reports + 1);
  EXPECT_EQ(std::string(r.Entry(0, reports).text), std::string("2 Orte ").append(OutFormatGeld1(int32_t(lost))));
  ASSERT_GE(shown.calls.size(), 1u);
  EXPECT_EQ(shown.calls[0].text, std::string("Ereignis479 ").append(OutFormatGeld1(int32_t(lost))));
}

TEST_F(EventTest, AuditChances) {
  start();
  PlayerNode& p = *Player[0];
  p.SetGeld(1000000);
  p.SetSchwarzgeld(1000000);
  // On the first of a month only a laundering of at least a fifth of the month's income is audited.
  GameStatus->date.Set(1, 2, 1935);
  p.income = 500000;
  p.laundering = 99999;
  for (int i = 0; i < 50; ++i) Events->CheckTaxAudit(false);
  EXPECT_EQ(EventCounters().audit, 0u);
  p.laundering = 100000;
  Events->CheckTaxAudit(false);
  EXPECT_EQ(EventCounters().audit, 1u);
  // Other days: about two in a hundred; bribery level 99 leaves one in a hundred of those.
  GameStatus->date.Set(2, 2, 1935);
  EventCounters() = EventCounts{};
  for (int i = 0; i < 5000; ++i) {
    p.SetGeld(1000000);
    p.SetSchwarzgeld(1000000);
    Events->CheckTaxAudit(false);
  }
  EXPECT_GT(EventCounters().audit, 60u);
  EXPECT_LT(EventCounters().audit, 150u);
  Bribery[2]->level[0] = 99;
  EventCounters() = EventCounts{};
  for (int i = 0; i < 20000; ++i) Events->CheckTaxAudit(false);
  EXPECT_LT(EventCounters().audit, 12u);
}

// The gang's picture for the article about a player's properties.
image gang_sign;
const image* sign_of(uint16_t) { return &gang_sign; }

TEST_F(EventTest, PropertyArticleAtMostEveryFifteenDays) {
  start();
  const uint8_t pixels[4] = {1, 2, 3, 4};
  ASSERT_EQ(gang_sign.set_data(pixels, 2, 2, 2), 1);
  SetGangImageSource(sign_of);
  int written = 0;
  Date last;
  for (int day = 0; day < 300; ++day) {
    GameStatus->date.AddDays(1);
    const size_t before = NewsPaper->sections[0].articles.size();
    Events->PlayerPropertyArticle(0, 0, 0);
    if (NewsPaper->sections[0].articles.size() == before) continue;
    if (written++) {
      EXPECT_GE(last.DaysUntil(GameStatus->date), 15);
    }
    CopyDate(last, GameStatus->date);
    const NewspaperArticleNode& a = *NewsPaper->sections[0].articles.back();
    EXPECT_EQ(a.image_id, -2);
    EXPECT_EQ(a.frame, 2);
    EXPECT_STREQ(a.headline, "Meldung 3");
    EXPECT_TRUE(Events->last_player_article.IsEqual(GameStatus->date));
  }
  SetGangImageSource(nullptr);
  // About one day in 17.5 (15 days, then four chances in ten).
  EXPECT_GE(written, 12);
  EXPECT_LE(written, 20);
}

// The saved bytes of a record between its two guards.
template <class R>
std::vector<uint8_t> guarded_bytes(R& r) {
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(r.SaveGameState(f));
  std::vector<uint8_t> b(size_t(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
  std::fclose(f);
  return b;
}

uint16_t at16(const std::vector<uint8_t>& b, size_t o) { return uint16_t(b[o + 4] | b[o + 5] << 8); }

TEST_F(EventTest, RecordLayouts) {
  start();
  EreignisNode& e = *Events;
  e.last_player_article.Set(2, 3, 1936);
  e.last_ads_article.Set(4, 5, 1937);
  e.tv_count = 2;
  e.tv_kind[1] = 9;
  e.tv_date[4].Set(6, 7, 1938);
  e.tv_value[4] = -2;
  e.tv_flag[4] = 1;
  e.tv_seen[3] = 1;
  e.disaster.Set(8, 9, 1939);
  e.loss[3].Set(10, 11, 1940);
  e.festival.Set(12, 12, 1941);
  e.stock_swing.Set(13, 1, 1942);
  e.election.Set(1, 2, 1943);
  e.raid[3].Set(14, 2, 1944);
  const std::vector<uint8_t> b = guarded_bytes(e);
  ASSERT_EQ(b.size(), 4u + 142u + 4u);
  const struct {
    size_t offset;
    uint16_t value;
  } fields[] = {{0, 2},    {2, 3},     {4, 1936},  {6, 4},     {10, 1937}, {12, 2},     {50 + 8, 0xFFFE},
                {44, 6},   {48, 1938}, {70, 8},    {74, 1939}, {76 + 18, 10}, {100, 12}, {106, 13},
                {110, 1942}, {112, 1}, {114, 2},   {118 + 18, 14}, {140, 1944}};
  for (const auto& f : fields) EXPECT_EQ(at16(b, f.offset), f.value) << f.offset;
  EXPECT_EQ(b[4 + 15], 9);    // the second kind
  EXPECT_EQ(b[4 + 64], 1);    // the fifth flag
  EXPECT_EQ(b[4 + 68], 1);    // slot 3 has seen the news
  EXPECT_EQ(b[4 + 19], 0);    // padding
  EXPECT_EQ(b[4 + 69], 0);

  RatingTable& r = *Rating;
  r.popularity[2] = -50.0f;
  r.governor = 3;
  const std::vector<uint8_t> rb = guarded_bytes(r);
  ASSERT_EQ(rb.size(), 4u + 164u + 4u);
  float p2 = 0;
  std::memcpy(&p2, &rb[4 + 128 + 8], 4);
  EXPECT_EQ(p2, -50.0f);
  EXPECT_EQ(at16(rb, 160), 3);
  EXPECT_EQ(at16(rb, 162), 0);
}

TEST_F(EventTest, RaidEmptiesEveryWarehouse) {
  start();
  zelager_InitGlobalData();   // the goods and their prices
  PlayerLagerNode& w = *Warehouses[0];
  w.AddLager(1, 10000);
  w.AddLager(2, 10000);
  ASSERT_GE(w.DistributeGoods(0, 30, 100), 0);
  ASSERT_GE(w.DistributeGoods(1, 40, 100), 0);
  const uint32_t value = w.GetValue();
  ASSERT_GT(value, 0u);
  Player[0]->SetSchwarzgeld(0);
  GameStatus->mode = 1;
  GameStatus->date = Events->raid[0];
  Events->CheckPoliceRaid(false, 0);
  // Only the rate's share is reported as seized; every warehouse is emptied all the same.
  const int32_t seized = EventFine(value, EventRatesFor(1).raid);
  EXPECT_EQ(w.GetValue(), 0u);
  EXPECT_EQ(w.GetAmount(0) + w.GetAmount(1), 0u);
  EXPECT_EQ(w.GetCount(), 2u);
  ASSERT_EQ(count(PK_MESSAGE), 1u);
  for (const PresentCall& c : shown.calls)
    if (c.kind == PK_MESSAGE) {
      EXPECT_EQ(c.text, std::string("Ereignis485 ").append(OutFormatGeld1(seized)));
    }
  EXPECT_EQ(std::string(Reports[0]->Entry(2, uint16_t(Reports[0]->Count(2) - 1)).text),
            std::string("Razzia ").append(OutFormatGeld1(seized)));
}

}  // namespace events_test
