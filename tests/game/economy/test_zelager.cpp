// Stolen goods and warehouses.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/qzrandom.h"
#include "game/city/zecity.h"
#include "game/economy/zelager.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using economy_test::Bytes;

// 116 kinds: kind k costs 100 x (k + 1) and weighs 1.0, but kind 0 weighs 2.0 and kind 2 0.5;
// house type 5 has kinds 3 and 4, type 42 kinds 10, 11, 12, type 7 none.
std::vector<std::string> goods_database() {
  std::vector<std::string> lines;
  for (int k = 0; k < kStolenKinds; ++k) {
    const char* weight = k == 0 ? "2.0" : k == 2 ? "0.5" : "1.0";
    // The first number says how many house types follow, so kinds 10 to 12 belong to type 9 as
    // well as to 42, and a line ending in 0 belongs to none.
    std::string types = k == 3 || k == 4 ? " 1 5" : k >= 10 && k <= 12 ? " 2 42 9" : " 0";
    // The space behind \x15 also ends the hex escape. A digit or a letter from a to f directly
    // after it would be read as part of the same character.
    lines.push_back("Ware " + std::to_string(k) + " \x15 Stueck Stuecke " + std::to_string(100 * (k + 1)) + " " + weight +
                    types);
  }
  return lines;
}

// Gives each test a freshly read goods table and one PlayerLagerNode for player 0. The node starts
// without a warehouse, so a test adds its own through AddLager or InitNewGame.
class LagerTest : public economy_test::EconomyTest {
 protected:
  LagerTest() : EconomyTest("glager") {}
  void SetUp() override {
    EconomyTest::SetUp();
    // The text has to be in place first, because zelager_InitGlobalData fills DiebesgutTable from
    // it.
    SetEconomyText(448, goods_database());
    zelager_InitGlobalData();
    // The weapon kinds as before any weapon market copied its weapons in.
    for (int k = kFirstWeaponKind; k < kGoodsKinds; ++k) DiebesgutTable[k] = Diebesgut{};
    game_test::set_text(ReportTexts, 170, {{136, "Verkauf %s"}});
    Warehouses[0] = new PlayerLagerNode;
  }
  void TearDown() override {
    delete Warehouses[0];
    Warehouses[0] = nullptr;
    // The finder outlives a single test. Left installed, it would answer in place of the city
    // lookup that FirstWarehouseAtTheHeadquarters relies on.
    SetHeadquartersFinder(nullptr);
    EconomyTest::TearDown();
  }
  PlayerLagerNode& w() { return *Warehouses[0]; }
};

TEST_F(LagerTest, DatabaseAndPrices) {
  EXPECT_STREQ(DiebesgutTable[7].name, "Ware 7");
  EXPECT_STREQ(DiebesgutTable[7].plural, "Stuecke");
  EXPECT_EQ(DiebesgutTable[7].basePrice, 800u);
  EXPECT_FLOAT_EQ(DiebesgutTable[2].weight, 0.5f);
  const GoodsRow& r = GoodsOfHouseType(42);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.kinds[0], 10);
  EXPECT_EQ(GoodsOfHouseType(9).count, 3);
  EXPECT_EQ(GoodsOfHouseType(7).count, 0);
  // Prices are drawn anew on each pass, so 20 days over all stolen kinds stand in for the range:
  // today's price has to stay strictly below the base price.
  for (int day = 0; day < 20; ++day) {
    UpdateDiebesgutPrices();
    for (int k = 0; k < kStolenKinds; ++k) ASSERT_LT(DiebesgutTable[k].todayPrice, DiebesgutTable[k].basePrice);
  }
  const struct {
    int line;
    std::string text, message;
  } bad[] = {{3, "Kurz\x15 a b 5", "Error Reading Diebesgut-DataBase zelager_InitGlobalData (2)"},
             {1, "Frei\x15 a b 0 1.0 0", "Error Reading Diebesgut-DataBase zelager_InitGlobalData (0)"},
             {2, "Luft\x15 a b 10 0 0", "Error Reading Diebesgut-DataBase zelager_InitGlobalData (1)"},
             {5, "Typ\x15 a b 10 1.0 2 3", "2-Error Reading Diebesgut-DataBase zelager_InitGlobalData (4)"},
             {5, "Typ\x15 a b 10 1.0 1 0", "2-Error Reading Diebesgut-DataBase zelager_InitGlobalData (4)"},
             {6, "Typ\x15 a b 10 1.0 1 47", "2-Error Reading Diebesgut-DataBase zelager_InitGlobalData (5)"}};
  for (const auto& c : bad) {
    // The list is rebuilt for each case, so the spoiled line is the only bad one and the index in
    // the message must be its own.
    std::vector<std::string> lines = goods_database();
    lines[size_t(c.line - 1)] = c.text;
    SetEconomyText(448, lines);
    expect_fatal([] { zelager_InitGlobalData(); }, c.message);
  }
}

TEST_F(LagerTest, LootIntoGoods) {
  EXPECT_EQ(BeuteToDiebesgut(5000, 7), 5000u) << "an empty row converts nothing";
  for (uint32_t c : LootCounters) ASSERT_EQ(c, 0u);
  w().AddLager(1, 10000);
  // With all counters at zero there is nothing to store, which counts as success and leaves the
  // warehouse empty.
  EXPECT_EQ(StoreBeute(), 0);
  EXPECT_EQ(w().GetLager(0).used, 0u);
  // Type 5 sells at 400 and 500: what is left is below both, or what no kind undercuts.
  for (uint32_t amount : {100000u, 950u, 399u}) {
    const uint32_t rest = BeuteToDiebesgut(amount, 5);
    // No money may vanish: the rest plus the goods at base price give back the amount. As nothing
    // is stored between the passes, this also holds BeuteToDiebesgut to starting its counters from
    // zero on every call.
    EXPECT_EQ(rest + LootCounters[3] * 400 + LootCounters[4] * 500, amount);
    EXPECT_LE(rest, 400u) << amount;
  }
  EXPECT_EQ(BeuteToDiebesgut(399, 5), 399u);
  BeuteToDiebesgut(100000, 5);
  // How 100000 divides between the two kinds is not fixed, so the counts are noted before storing.
  // Even 250 units, all of the cheaper kind, weigh only 250 of the 10000.
  const uint32_t n3 = LootCounters[3], n4 = LootCounters[4];
  EXPECT_EQ(StoreBeute(), 0);
  EXPECT_EQ(w().GetAmount(3), n3);
  EXPECT_EQ(w().GetAmount(4), n4);
}

TEST_F(LagerTest, DistributionAndRemoval) {
  // 100 units of weight 2.0 in 10000: 4900 of 6000 fit, the rest is lost.
  w().AddLager(1, 10000);
  // These 100 units take 200, which leaves 9800 free, or 4900 more units at weight 2.0.
  w().GetLager(0).AddItem(0, 100, 50);
  EXPECT_EQ(w().DistributeGoods(0, 6000, 50), -1);
  EXPECT_EQ(w().GetAmount(0), 5000u);
  EXPECT_EQ(w().GetLager(0).used, 10000u);
  EXPECT_EQ(w().GetLager(0).GetFree(), 0u);

  // Two empty ones of 500 and 800: 800 to the second, 200 to the first.
  PlayerLagerNode two;
  two.AddLager(1, 500);
  two.AddLager(2, 800);
  // The emptier warehouse is served first. A result above zero is the number of warehouses
  // visited, and -1 means that part of the goods found no room.
  EXPECT_EQ(two.DistributeGoods(1, 1000, 10), 2);
  EXPECT_EQ(two.GetLager(0).GetAmount(1), 200);
  EXPECT_EQ(two.GetLager(1).GetAmount(1), 800);
  // The holders first, every visit counted.
  two.GetLager(1).Clear();
  // The second warehouse is empty again and has 800 free against 300, yet the goods go to the
  // first because it already holds this kind.
  EXPECT_EQ(two.DistributeGoods(1, 100, 10), 1);
  EXPECT_EQ(two.GetLager(0).GetAmount(1), 300);

  // A kind stops at 65535 per warehouse; the rest takes the no-room path.
  PlayerLagerNode big;
  big.AddLager(1, 100000);
  // At weight 0.5 the 70000 units need only 35000 of the 100000, so the limit per kind stops them
  // and not the room. The 4465 left over are lost.
  EXPECT_EQ(big.DistributeGoods(2, 70000, 1), -1);
  EXPECT_EQ(big.GetAmount(2), 65535u);
  big.AddLager(2, 100000);
  // The full first warehouse is visited as a holder and takes nothing, but still counts, hence 2.
  // The sum of 65535 and 40000 shows that totals across warehouses are wider than 16 bits.
  EXPECT_EQ(big.DistributeGoods(2, 40000, 1), 2);
  EXPECT_EQ(big.GetAmount(2), 105535u);

  // Removal: the smallest holding first.
  PlayerLagerNode three;
  for (int16_t i = 0; i < 3; ++i) three.AddLager(i, 1000);
  three.GetLager(0).AddItem(5, 30, 1);
  three.GetLager(1).AddItem(5, 10, 1);
  three.GetLager(2).AddItem(5, 30, 1);
  // The middle one gives its 10, then the first its 30, since a tie goes to the lower index, and
  // the last gives the remaining 10 of its 30.
  three.RemoveGoods(5, 50);
  EXPECT_EQ(three.GetLager(0).GetAmount(5), 0);
  EXPECT_EQ(three.GetLager(1).GetAmount(5), 0);
  EXPECT_EQ(three.GetLager(2).GetAmount(5), 20);
  // Only 20 are left, so asking for 21 is fatal. Callers have to check the amount held before they
  // remove goods.
  expect_fatal([&] { three.RemoveGoods(5, 21); }, "Error condition found 5 1");

  // Averages.
  LagerNode l(3, 1000, 0);
  // The average is weighted by amount: (10 x 200 + 10 x 100) / 20 = 150.
  l.AddItem(9, 10, 200);
  l.AddItem(9, 10, 100);
  EXPECT_EQ(l.GetAverageValue(9), 150u);
  l.DeleteItem(9, 20);
  EXPECT_EQ(l.GetAverageValue(9), 150u) << "kept when emptied";
  EXPECT_EQ(l.used, 0u);
  // AddItem takes 65535 units although the capacity is 1000: the room is minded by
  // DistributeGoods, not here. The old average of 150 carries no weight, because no units were
  // left.
  l.AddItem(9, 65535, 4000000000u);   // a sum beyond 32 bits
  EXPECT_EQ(l.GetAverageValue(9), 4000000000u);
  expect_fatal([&] { l.DeleteItem(9, 65536); }, "Error deleting lageritem: delete 65536 avail 65535");
  // Kinds run from 0 to 126, so 127 is the first one refused.
  expect_fatal([&] { l.AddItem(127, 1, 1); }, "Error adding invalid Lageritem (127 126) LagerNode::AddItem");
  expect_fatal([&] { l.GetAmount(127); }, "Error accessing invalid Lager-Entry (127 max. 126)");
  expect_fatal([&] { l.DeleteItem(130, 1); }, "Error deleting invalid Lageritem (130 126) LagerNode::DeleteItem");
}

TEST_F(LagerTest, WarehousesAndTheirSums) {
  // A made-up finder ties the location to the colour: colour 2 must give location 102.
  SetHeadquartersFinder([](uint16_t colour) { return int16_t(100 + colour); });
  Player[0]->colour = 2;
  w().InitNewGame(0);
  ASSERT_EQ(w().GetCount(), 1);
  EXPECT_EQ(w().GetLager(0).locationId, 102);
  EXPECT_EQ(w().GetCapacity(), 10000u);
  // A house of size 14 gives 70000: a 32-bit capacity.
  EXPECT_EQ(w().AddLager(7, 14 * 5000), 1);
  EXPECT_EQ(w().GetCapacity(), 80000u);
  // Eighteen more bring the count to the limit of 20. The next AddLager returns 0 and changes
  // nothing.
  for (int16_t i = 2; i < 20; ++i) EXPECT_EQ(w().AddLager(i + 10, 100), 1);
  EXPECT_EQ(w().AddLager(99, 100), 0);
  EXPECT_EQ(w().GetCount(), 20);
  // A set drops duplicates, so 20 entries prove that no two warehouses share a screen position.
  std::set<int16_t> positions;
  for (uint16_t i = 0; i < 20; ++i) positions.insert(w().GetLager(i).screenPos);
  EXPECT_EQ(positions.size(), 20u);
  EXPECT_EQ(w().FindLagerNr(7), 1);
  expect_fatal([this] { w().FindLagerNr(98); }, "Unable to find Lager with locid 98 PlayerLagerNode::FindLagerNr");
  expect_fatal([this] { w().DeleteAllItems(98); }, "Unable to find Lager PlayerLagerNode::DeleteAllItems");

  w().GetLager(0).AddItem(4, 10, 300);   // base 500
  w().GetLager(1).AddItem(4, 30, 100);
  w().GetLager(1).AddItem(kFirstWeaponKind, 2, 1);
  // SetUp cleared the weapon kinds, so this one needs a price before it can add to the value.
  DiebesgutTable[kFirstWeaponKind].basePrice = 7000;
  EXPECT_EQ(w().GetAmount(4), 40u);
  // Weighted over both warehouses: (10 x 300 + 30 x 100) / 40 = 150. A kind held nowhere gives 0
  // instead of a division by zero.
  EXPECT_EQ(w().GetAverageValue(4), 150u);
  EXPECT_EQ(w().GetAverageValue(5), 0u);
  // The value counts base prices, not what was paid: 40 x 500 plus 2 x 7000.
  EXPECT_EQ(w().GetValue(), 40u * 500u + 14000u);
  EXPECT_EQ(w().GetWeaponsValue(), 14000u);
  EXPECT_EQ(w().GetLager(1).GetFillPercent(), 0) << "32 of 70000";
  EXPECT_EQ(w().GetLager(0).GetFillPercent(), 0);
  LagerNode none(1, 0, 0);
  EXPECT_EQ(none.GetFillPercent(), 0) << "no capacity, no division";

  PlayerLagerNode other;
  other.AddLager(5, 100);
  other.TakeOverLager(w().GetLager(1));
  EXPECT_EQ(other.GetAmount(4), 30u);
  EXPECT_EQ(other.GetAmount(kFirstWeaponKind), 2u);
  // The argument is a location id, not an index: 7 is the warehouse at index 1, so the 10 units at
  // index 0 stay.
  w().DeleteAllItems(7);
  EXPECT_EQ(w().GetLager(1).used, 0u);
  EXPECT_EQ(w().GetAmount(4), 10u);
  w().ClearAllLager();
  EXPECT_EQ(w().GetValue(), 0u);
  DiebesgutTable[kFirstWeaponKind].basePrice = 0;
}

TEST_F(LagerTest, AutomaticSales) {
  w().AddLager(1, 10000);
  w().GetLager(0).AddItem(3, 10, 1);
  w().GetLager(0).AddItem(kFirstWeaponKind, 5, 1);
  for (int day = 0; day < 30; ++day) {
    UpdateDiebesgutPrices();
    w().NextDay();
  }
  EXPECT_EQ(w().GetAmount(3), 10u) << "threshold 100 never sells";
  EXPECT_EQ(w().GetLager(0).fillHistory[0], 0);
  // At threshold 0 any price sells. The fixed price of 123 makes the proceeds 10 x 123 = 1230
  // against a base value of 10 x 400 = 4000; NextDay does not draw prices itself.
  w().sums.autoSaleThreshold = 0;
  DiebesgutTable[3].todayPrice = 123;
  Player[0]->SetSchwarzgeld(0);
  w().NextDay();
  EXPECT_EQ(w().GetAmount(3), 0u);
  EXPECT_EQ(w().GetAmount(kFirstWeaponKind), 5u) << "weapons are never sold";
  EXPECT_EQ(Player[0]->GetSchwarzgeld(), 1230);
  EXPECT_EQ(Player[0]->month[MC_GOODS_SALES], 1230u);
  EXPECT_EQ(w().sums.salesThisMonth, 1230u);
  EXPECT_EQ(w().sums.salesBaseThisMonth, 4000u);
  ASSERT_EQ(Reports[0]->Count(2), 1);
  EXPECT_EQ(std::string(Reports[0]->Entry(2, 0).text), std::string("Verkauf ") + OutFormatGeld1(1230));
  // The month's sum moves to salesLastMonth and the running one starts again at 0.
  w().EndOfMonth();
  EXPECT_EQ(w().sums.salesLastMonth, 1230u);
  EXPECT_EQ(w().sums.salesThisMonth, 0u);
}

TEST_F(LagerTest, SavedRecords) {
  w().AddLager(-3, 70000);
  w().AddLager(12, 500);
  w().GetLager(0).AddItem(126, 4, 0x01020304);
  w().GetLager(0).AddItem(0, 2, 5);   // weight 2.0
  w().GetLager(0).fillHistory[29] = 77;
  w().sums.autoSaleThreshold = 40;
  w().sums.salesLastMonth = 9;
  const Bytes b = saved([this](std::FILE* f) { return w().SaveGameState(f); });
  // A header of 112 bytes and 876 for each warehouse, each beginning with a 4-byte guard that the
  // offsets below skip.
  ASSERT_EQ(b.size(), 112u + 2u * 876u);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b[4 + 92], 9);
  EXPECT_EQ(b[4 + 100], 40);
  const uint8_t* l = b.data() + 112 + 4;
  // Numbers are stored low byte first: -3 is FFFD in 16 bits, so FD leads.
  EXPECT_EQ(l[0], 0xFD);
  EXPECT_EQ(l[4] | l[5] << 8 | l[6] << 16, 70000);
  // The used room is 4, all from two units of weight 2.0. The four weapons add nothing, as their
  // cleared table entry has weight 0.
  EXPECT_EQ(l[8], 4);
  EXPECT_EQ(l[16 + 29], 77);
  EXPECT_EQ(l[106 + 2 * 126], 4);
  // 127 amounts of two bytes start at 106 and end at 360, where the four-byte average values
  // begin.
  EXPECT_EQ(l[360 + 4 * 126], 4);
  EXPECT_EQ(l[360 + 4 * 126 + 3], 1);
  PlayerLagerNode back;
  ASSERT_TRUE(loads(b, [&](std::FILE* f) { return back.LoadGameState(f, 0); }));
  // Saving the loaded node again and comparing bytes covers every stored field at once.
  EXPECT_EQ(saved([&](std::FILE* f) { return back.SaveGameState(f); }), b);

  const size_t second = 112 + 876 + 4;
  Bytes same_pos = b;
  same_pos[second + 2] = b[112 + 4 + 2];
  // Each case changes one thing in a good save. A count of 3 is within the limit but has only two
  // records behind it; offset 116 is the first record after its guard, with the screen position
  // two bytes in.
  const struct {
    const char* what;
    Bytes bytes;
  } bad[] = {{"count 21", [&] { Bytes x = b; x[4] = 21; return x; }()},
             {"count beyond the file", [&] { Bytes x = b; x[4] = 3; return x; }()},
             {"screen position 20", [&] { Bytes x = b; x[116 + 2] = 20; return x; }()},
             {"screen position taken twice", same_pos},
             {"guard", [&] { Bytes x = b; x[112] = 0; return x; }()},
             {"cut", Bytes(b.begin(), b.end() - 1)},
             {"cut in the header", Bytes(b.begin(), b.begin() + 50)}};
  for (const auto& c : bad) {
    PlayerLagerNode p;
    EXPECT_FALSE(loads(c.bytes, [&](std::FILE* f) { return p.LoadGameState(f, 0); })) << c.what;
  }
}

}  // namespace

namespace {

// Without a finder of its own a new game's first warehouse stands at the organisation's headquarters
// (house type 42 + colour, category 2048) in the city; none without one.
TEST_F(LagerTest, FirstWarehouseAtTheHeadquarters) {
  EXPECT_EQ(CityHeadquarters(1), -1);
  City = new CityNode;
  Location office, hq, other;
  office.id = 4;
  office.house_type = 43;   // type right, category wrong
  office.category = 32;
  hq.id = 9;
  hq.house_type = 43;
  hq.category = 2048;
  other.id = 11;
  other.house_type = 42;
  other.category = 2048;
  for (const Location* l : {&office, &hq, &other}) City->Add(*l);
  // The office has the same house type and was added first, so a lookup by type alone would give
  // 4. Colour 3 would need type 45, which the city lacks.
  EXPECT_EQ(CityHeadquarters(1), 9);
  EXPECT_EQ(CityHeadquarters(0), 11);
  EXPECT_EQ(CityHeadquarters(3), -1);
  Player[0]->colour = 1;
  w().InitNewGame(0);
  ASSERT_EQ(w().GetCount(), 1u);
  EXPECT_EQ(w().GetLager(0).locationId, 9);
  delete City;
  City = nullptr;
}

}  // namespace
