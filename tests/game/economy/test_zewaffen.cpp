// The weapon market and the weapon orders.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/economy/zelager.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using economy_test::Bytes;

// Builds one database line: name, singular, plural, base price, demand, delivery factor and room
// per unit. The price follows from the index, so weapon 3 costs 4000.
std::string weapon(int w, int demand, int factor = 3, int room = 2) {
  return "Waffe " + std::to_string(w) + "\x15 Stueck - Stuecke - " + std::to_string(1000 * (w + 1)) + " - " +
         std::to_string(demand) + " - " + std::to_string(factor) + " - " + std::to_string(room);
}

// Sets up the goods table, the weapon texts and the market, and for each of two human players an
// order book and a warehouse of 10000. The market's own tables stay unread until a test calls
// InitNewGame, which lets a test swap the database first.
class WeaponTest : public economy_test::EconomyTest {
 protected:
  WeaponTest() : EconomyTest("gweapon") {}
  void SetUp() override {
    EconomyTest::SetUp();
    std::vector<std::string> goods;
    // The stolen goods are only filler here: all weigh 1.0 and belong to no house type.
    for (int k = 0; k < kStolenKinds; ++k) goods.push_back("G\x15 a b 10 1.0 0");
    SetEconomyText(448, goods);
    zelager_InitGlobalData();
    std::vector<std::string> db;
    // Only weapons 0 to 3 are in demand, so the tests can tell whether a tender picks one that
    // nobody asks for.
    for (int w = 0; w < kWeapons; ++w) db.push_back(weapon(w, w < 4 ? 60 : 0));
    SetEconomyText(492, db);
    SetEconomyText(493, {"K1", "K2", "K3", "K4", "K5", "K6"});
    SetEconomyText(12, {"Rot", "Blau", "Gruen", "Gelb"});
    // The usual general lines are kept and only those the weapon code prints are replaced with
    // short texts that the tests can compare in full.
    std::map<int, std::string> g = game_test::general_lines();
    g[321] = "%s gewinnt mit %s, Lieferung %s";
    g[330] = "Verlust: %s, %s";
    g[331] = "Gewinn: %s, %s";
    g[334] = "Zuschlag";
    g[335] = "Lieferung";
    g[336] = "Auftrag";
    g[337] = "Kein Platz: %s %s";
    g[338] = "%s %s in %d Lagern";
    g[459] = "Platz";
    g[460] = "Brauche %s, frei %s";
    g[461] = "Auftrag verfehlt";
    game_test::set_text(GeneralTexts, 520, g);
    GameStatus->humans = 2;
    WeaponMarket = new WaffenMarktNode;
    for (int i = 0; i < 2; ++i) {
      WeaponOrders[i] = new PlayerWaffenNode;
      Warehouses[i] = new PlayerLagerNode;
      Warehouses[i]->AddLager(1, 10000);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      delete WeaponOrders[i];
      WeaponOrders[i] = nullptr;
      delete Warehouses[i];
      Warehouses[i] = nullptr;
    }
    delete WeaponMarket;
    WeaponMarket = nullptr;
    EconomyTest::TearDown();
  }
  WaffenMarktNode& m() { return *WeaponMarket; }
  // An open tender for 10 of weapon 1 at the given bids.
  void open_tender(uint32_t bid0, uint32_t bid1, uint8_t placed0 = 1, uint8_t placed1 = 1) {
    m().tender_open = 1;
    m().tender.deadline = GameStatus->date;
    m().tender.delivery_date.Set(20, 1, 1935);
    m().tender.count = 1;
    // -1 marks an unused slot; only the first of the slots is filled below.
    for (int16_t& w : m().tender.weapon) w = -1;
    m().tender.weapon[0] = 1;
    m().tender.amount[0] = 10;
    m().tender.bid[0] = bid0;
    m().tender.bid[1] = bid1;
    m().bid_placed[0] = placed0;
    m().bid_placed[1] = placed1;
  }
};

TEST_F(WeaponTest, SetUpAndTheDailyStep) {
  m().InitNewGame();
  EXPECT_STREQ(m().name[3], "Waffe 3");
  EXPECT_EQ(m().base_price[3], 4000u);
  const Diebesgut& g = DiebesgutTable[kFirstWeaponKind + 3];
  // InitNewGame also copies each weapon into the goods table at kFirstWeaponKind plus its index,
  // so warehouses can treat weapons like other goods. Today's price stays 0.
  EXPECT_STREQ(g.name, "Waffe 3");
  EXPECT_STREQ(g.plural, "Stuecke");
  EXPECT_EQ(g.basePrice, 4000u);
  EXPECT_FLOAT_EQ(g.weight, 2.0f);
  EXPECT_EQ(g.todayPrice, 0u);
  // Stock, prices and tenders are drawn at random, so the limits are checked on each of 200 days
  // rather than exact values.
  for (int day = 0; day < 200; ++day) {
    m().NextDay();
    for (int d = 0; d < kDealers; ++d)
      for (int w = 0; w < kWeapons; ++w) {
        // A demand of 60 allows at most 15 in stock, and a weapon without demand must be sold out.
        ASSERT_LE(m().dealer_stock[d][w], uint32_t(m().demand[w] / 4)) << "sold out above a quarter";
        // Prices stay within 30 percent of the base price, with 1 to spare for rounding: 2799 to
        // 5201 for weapon 3.
        ASSERT_GE(m().dealer_price[d][w], uint32_t(m().base_price[w] * 0.7) - 1);
        ASSERT_LE(m().dealer_price[d][w], uint32_t(m().base_price[w] * 1.3) + 1);
        ASSERT_GE(m().delivery_factor[d][w], m().base_delivery_factor[w] / 2);
      }
    if (m().tender_open) {
      ASSERT_GE(m().tender.count, 1);
      ASSERT_LE(m().tender.count, 4);
      for (int i = 0; i < m().tender.count; ++i) ASSERT_LT(m().tender.weapon[i], 4) << "only weapons in demand";
      // Both humans decline, which closes the tender on the next day and makes way for a new one.
      // Otherwise far fewer tenders would be seen in 200 days.
      m().declined[0] = m().declined[1] = 1;
    }
  }
  // The days grow more slowly than the first argument: eight times as much takes three times as
  // long.
  EXPECT_EQ(DeliveryDays(16, 3), 12);
  EXPECT_EQ(DeliveryDays(2, 3), 4);

  // One line short of the 11 weapons: the message names no line. A full list with a bad line, here
  // a room of 0, is reported with its index counted from 0.
  std::vector<std::string> ten(10, weapon(0, 50));
  SetEconomyText(492, ten);
  expect_fatal([this] { m().InitNewGame(); }, "Error reading Weapon-DB");
  std::vector<std::string> bad(11, weapon(0, 50));
  bad[6] = weapon(6, 50, 3, 0);
  SetEconomyText(492, bad);
  expect_fatal([this] { m().InitNewGame(); }, "Error reading Weapon-DB (6)");
}

TEST_F(WeaponTest, TendersWithOneWeaponInDemand) {
  std::vector<std::string> db;
  for (int w = 0; w < kWeapons; ++w) db.push_back(weapon(w, w == 5 ? 100 : 0));
  SetEconomyText(492, db);
  m().InitNewGame();
  for (int i = 0; i < 50; ++i) {
    m().DrawTender(GameStatus->date);
    ASSERT_EQ(m().tender.count, 1) << "never more slots than weapons in demand";
    ASSERT_EQ(m().tender.weapon[0], 5);
    ASSERT_EQ(m().tender.weapon[1], -1);
    // The deadline lies 1 to 7 days ahead, and the delivery a further 10 to 39 days after the
    // deadline, not after today.
    const uint16_t days = GameStatus->date.DaysUntil(m().tender.deadline);
    ASSERT_GE(days, 1);
    ASSERT_LE(days, 7);
    const uint16_t later = m().tender.deadline.DaysUntil(m().tender.delivery_date);
    ASSERT_GE(later, 10);
    ASSERT_LE(later, 39);
  }
}

TEST_F(WeaponTest, Awards) {
  m().InitNewGame();
  // Equal lowest bids: the lower slot wins.
  open_tender(5000, 5000);
  m().NextDay();
  EXPECT_EQ(m().tender_open, 0);
  EXPECT_EQ(WeaponOrders[0]->contract, 1);
  EXPECT_EQ(WeaponOrders[1]->contract, 0);
  // The winner gets a copy of the whole tender, and its price stays in the bid of its own slot.
  EXPECT_EQ(WeaponOrders[0]->contract_data.bid[0], 5000u);
  ASSERT_EQ(presenter.counts[PK_MESSAGE], 1u);
  EXPECT_EQ(presenter.calls.back().title, "Zuschlag");
  EXPECT_EQ(presenter.calls.back().text,
            std::string("Rot gewinnt mit ") + OutFormatGeld1(5000) + ", Lieferung " + OutFormatDatum1(Date(20, 1, 1935)));
  // The first award is cleared, so the second can only be explained by the lower bid: 6999 beats
  // 7000 although it sits in the higher slot.
  WeaponOrders[0]->contract = 0;
  open_tender(7000, 6999);
  m().NextDay();
  EXPECT_EQ(WeaponOrders[1]->contract, 1);

  // Before the deadline nothing; all declined closes at once, some declined goes on.
  presenter.Clear();
  open_tender(1, 1);
  m().tender.deadline.Set(9, 1, 1935);
  m().declined[0] = 1;
  m().NextDay();
  EXPECT_EQ(m().tender_open, 1);
  m().declined[1] = 1;
  // Both humans have now declined, so the tender closes eight days early, and the bids of 1 win
  // nothing.
  m().NextDay();
  EXPECT_EQ(m().tender_open, 0);
  EXPECT_EQ(presenter.counts[PK_MESSAGE], 0u);
  // No entries, or only bids of 4,000,000,000: closed without an award.
  for (uint32_t bid : {0u, kNoBid}) {
    open_tender(bid, bid, bid ? 1 : 0, bid ? 1 : 0);
    // With leftover flags the tender would close because all declined, and the case of a deadline
    // without a valid bid would not be tried.
    m().declined[0] = m().declined[1] = 0;
    WeaponOrders[0]->contract = WeaponOrders[1]->contract = 0;
    m().NextDay();
    EXPECT_EQ(m().tender_open, 0);
    EXPECT_EQ(WeaponOrders[0]->contract + WeaponOrders[1]->contract, 0);
  }
  EXPECT_EQ(presenter.counts[PK_MESSAGE], 0u);
}

TEST_F(WeaponTest, Deliveries) {
  m().InitNewGame();
  PlayerWaffenNode& o = *WeaponOrders[0];
  // Orders are indexed by dealer, then weapon: 30 of weapon 2 from dealer 1.
  o.order_amount[1][2] = 30;
  o.order_price[1][2] = 2500;
  o.order_date[1][2] = GameStatus->date;
  o.order_hour[1][2] = 15.5f;
  o.DeliverWeapons();
  EXPECT_EQ(o.order_amount[1][2], 30) << "not at 9.0";
  GameStatus->hour = 15.5f;
  o.DeliverWeapons();
  EXPECT_EQ(o.order_amount[1][2], 0);
  EXPECT_EQ(Warehouses[0]->GetAmount(kFirstWeaponKind + 2), 30u);
  // The order price becomes the purchase value of the goods, which later decides between the
  // profit and the loss text of a contract.
  EXPECT_EQ(Warehouses[0]->GetAverageValue(kFirstWeaponKind + 2), 2500u);
  EXPECT_EQ(presenter.calls.back().text, std::string(OutFormatAnzahl1(30, "Stueck", "Stuecke")) + " Waffe 2 in 1 Lagern");
  // No room: the order is lost.
  o.order_amount[0][0] = 6000;
  // A date before today is due as well, so an order whose hour was missed does not stay open for
  // good.
  o.order_date[0][0].Set(31, 12, 1934);
  o.DeliverWeapons();
  EXPECT_EQ(o.order_amount[0][0], 0);
  EXPECT_EQ(presenter.calls.back().text, std::string("Kein Platz: ") + OutFormatAnzahl1(6000, "Stueck", "Stuecke") + " Waffe 0");
}

TEST_F(WeaponTest, ContractsAndTheRoomWarning) {
  m().InitNewGame();
  PlayerWaffenNode& o = *WeaponOrders[0];
  const uint16_t kind = kFirstWeaponKind + 1;   // base price 2000
  // The contract is due today, so the next NextDay settles it. Starting from an empty
  // Ausschreibung keeps values of an earlier contract out.
  auto contract = [&](uint16_t amount, uint32_t bid) {
    o.contract = 1;
    o.contract_data = Ausschreibung{};
    o.contract_data.delivery_date = GameStatus->date;
    o.contract_data.count = 1;
    o.contract_data.weapon[0] = 1;
    o.contract_data.amount[0] = amount;
    o.contract_data.bid[0] = bid;
  };
  // Held in full at a purchase value above the bid: paid, with the loss text.
  Warehouses[0]->DistributeGoods(kind, 9, 3000);
  contract(10, 25000);
  // Nine of ten is not enough; the tenth makes the contract deliverable, but only for the player
  // whose warehouse holds it.
  EXPECT_FALSE(m().HasTenderGoods(o.contract_data, 0));
  Warehouses[0]->DistributeGoods(kind, 1, 3000);
  EXPECT_TRUE(m().HasTenderGoods(o.contract_data, 0));
  EXPECT_FALSE(m().HasTenderGoods(o.contract_data, 1));
  Player[0]->SetSchwarzgeld(0);
  o.NextDay();
  EXPECT_EQ(o.contract, 0);
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 25000);
  EXPECT_EQ(Player[0]->month[MC_WEAPON_TENDER], 25000u);
  EXPECT_EQ(Warehouses[0]->GetAmount(kind), 0u);
  // Ten weapons bought at 3000 cost 30000, so a bid of 25000 loses 5000.
  EXPECT_EQ(presenter.calls.back().text, std::string("Verlust: ") + OutFormatGeld1(25000) + ", " + OutFormatGeld2(5000));

  // 99 of 100: a failure, the weapons held are lost, seven days away, an article and TV news.
  Warehouses[0]->DistributeGoods(kind, 99, 10);
  contract(100, 500000);
  o.NextDay();
  EXPECT_EQ(Warehouses[0]->GetAmount(kind), 0u);
  // The bid of 500000 is not paid, not even in part: the balance is still the 25000 of the
  // contract before.
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 25000);
  EXPECT_EQ(Player[0]->absent, 1);
  EXPECT_TRUE(Player[0]->absent_until.IsEqual(Date(8, 1, 1935)));
  EXPECT_EQ(presenter.counts[PK_ARTICLE], 1u);
  EXPECT_EQ(presenter.counts[PK_TV], 1u);
  EXPECT_EQ(presenter.calls.back().picture, 16);
  // The TV news comes last, so the article is the call just before it.
  const PresentCall& article = presenter.calls[presenter.calls.size() - 2];
  EXPECT_EQ(article.picture, 49);
  EXPECT_EQ(article.text, "0|7|K1");

  // A contract asking for nothing is met.
  contract(0, 100);
  o.contract_data.count = 0;
  // The value starts at 1 so that the 0 checked below must have been written by FulfilContract.
  uint32_t value = 1;
  EXPECT_EQ(o.FulfilContract(value), 100);
  EXPECT_EQ(value, 0u);

  // Orders due within 5 days that need more than the free room.
  presenter.Clear();
  // Without a contract, NextDay has only the orders to report, and the single message must be the
  // warning.
  o.contract = 0;
  o.order_amount[0][3] = 3000;   // 6000 room
  // Four days away, so it counts: 3000 x 2 = 6000 against 5000 free. Had the later order counted
  // too, the text would say 12000.
  o.order_date[0][3].Set(5, 1, 1935);
  o.order_amount[1][3] = 3000;
  o.order_date[1][3].Set(9, 1, 1935);   // 8 days away: not counted
  Warehouses[0]->DistributeGoods(0, 5000, 1);   // 50 % full
  o.NextDay();
  ASSERT_EQ(presenter.counts[PK_MESSAGE], 1u);
  EXPECT_EQ(presenter.calls.back().text, std::string("Brauche ") + OutFormatGewicht1(6000) + ", frei " + OutFormatGewicht2(5000));
}

TEST_F(WeaponTest, RecordBytes) {
  m().InitNewGame();
  open_tender(0x01020304, 9);
  m().declined[3] = 1;
  const Bytes b = saved([this](std::FILE* f) { return m().SaveGameState(f); });
  ASSERT_EQ(b.size(), 972u);
  // Skips the 4-byte guard, so the offsets below count from the start of the record.
  const uint8_t* r = b.data() + 4;
  // Names take 30 bytes each, so weapon 1 starts at 30. The 11 of them end at 330, where the
  // singulars of 10 bytes begin, followed by the plurals at 440.
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 30), "Waffe 1");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 330 + 10), "Stueck");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 440 + 10), "Stuecke");
  EXPECT_EQ(r[552 + 4] | r[553 + 4] << 8, 2000);
  EXPECT_EQ(r[596], 60);
  EXPECT_EQ(r[662], 2);
  EXPECT_EQ(r[904], 1);
  EXPECT_EQ(r[905], 1);
  EXPECT_EQ(r[912], 1);
  // The tender starts at 916 and its bids at 12 within it, low byte first: 0x01020304 begins with
  // 04 and ends with 01.
  EXPECT_EQ(r[916 + 12], 0x04);
  EXPECT_EQ(r[916 + 15], 0x01);
  EXPECT_EQ(r[916 + 30], 1);
  EXPECT_EQ(r[916 + 32], 1);
  // The unused second slot, -1 in two bytes.
  EXPECT_EQ(r[916 + 34], 0xFF);
  EXPECT_EQ(r[916 + 40], 10);
  WaffenMarktNode back;
  // The entry is cleared so that the price checked below can only come from the load.
  DiebesgutTable[kFirstWeaponKind + 1] = Diebesgut{};
  ASSERT_TRUE(loads(b, [&](std::FILE* f) { return back.LoadGameState(f); }));
  EXPECT_EQ(saved([&](std::FILE* f) { return back.SaveGameState(f); }), b);
  EXPECT_EQ(DiebesgutTable[kFirstWeaponKind + 1].basePrice, 2000u) << "copied into the goods at a load";
  // Pairs of an offset in the file and a bad value, among them flags of 2, 5 tender slots where 4
  // are allowed, weapon 11 where 10 is the last, a delivery month of 13 and a changed guard.
  for (const auto& c : std::vector<std::pair<size_t, uint8_t>>{
           {4 + 904, 2}, {4 + 906, 2}, {4 + 916 + 28, 6}, {4 + 916 + 30, 5}, {4 + 916 + 32, 11}, {4 + 916 + 8, 13}, {0, 1}}) {
    Bytes x = b;
    x[c.first] = c.second;
    WaffenMarktNode w;
    EXPECT_FALSE(loads(x, [&](std::FILE* f) { return w.LoadGameState(f); })) << c.first;
  }

  PlayerWaffenNode o;
  o.contract = 1;
  o.contract_data = m().tender;
  // Dealer 1, weapon 10 is the last of the 22 orders, at 11 + 10 = 21 in the flat arrays, so its
  // bytes show that both arrays have their full length.
  o.order_amount[1][10] = 0x0A0B;
  o.order_hour[0][0] = 12.5f;
  o.order_price[1][10] = 77;
  const Bytes ob = saved([&](std::FILE* f) { return o.SaveGameState(f); });
  ASSERT_EQ(ob.size(), 412u);
  const uint8_t* q = ob.data() + 4;
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[4 + 12], 0x04);
  EXPECT_EQ(q[52], 1);   // the first order date's day
  // 12.5f is 0x41480000, so its high byte 41 comes last.
  EXPECT_EQ(q[184 + 3], 0x41);   // 12.5f
  EXPECT_EQ(q[272 + 2 * 21], 0x0B);
  EXPECT_EQ(q[316 + 4 * 21], 77);
  PlayerWaffenNode ob_back;
  ASSERT_TRUE(loads(ob, [&](std::FILE* f) { return ob_back.LoadGameState(f, 1); }));
  EXPECT_EQ(saved([&](std::FILE* f) { return ob_back.SaveGameState(f); }), ob);
  Bytes bad = ob;
  // The contract flag may only be 0 or 1.
  bad[4] = 2;
  EXPECT_FALSE(loads(bad, [&](std::FILE* f) { return ob_back.LoadGameState(f, 1); }));
  EXPECT_FALSE(loads(Bytes(ob.begin(), ob.end() - 2), [&](std::FILE* f) { return ob_back.LoadGameState(f, 1); }));
}

}  // namespace
