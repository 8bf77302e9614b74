// Vehicles, the vehicle market and the fleets.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/qzrandom.h"
#include "game/economy/zefahrze.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using economy_test::Bytes;

// Fills the vehicle table with 18 rows whose values follow from the row number, so a test can work
// out what a type must hold. Row 4 is "Wagen4 0 900 50000 84 104 4 300".
class VehicleTest : public economy_test::EconomyTest {
 protected:
  VehicleTest() : EconomyTest("gvehicle") {}
  void SetUp() override {
    EconomyTest::SetUp();
    std::vector<std::string> types;
    for (int t = 0; t < 18; ++t)
      types.push_back("Wagen" + std::to_string(t) + " " + std::to_string(t % 2) + " 900 " + std::to_string(10000 * (t + 1)) +
                      " " + std::to_string(80 + t) + " " + std::to_string(100 + t) + " 4 300");
    SetEconomyText(11, types);
    zefahrze_InitGlobalData();
    game_test::set_text(ReportTexts, 170, {{155, "Fahrzeugkosten %s"}});
  }
  // A copy of a type's template in middling condition. The type number tells such vehicles apart
  // when a test looks at their order.
  static Fahrzeug numbered(uint16_t type) {
    Fahrzeug v = VehicleTemplate(type);
    v.condition = 50;
    return v;
  }
};

TEST_F(VehicleTest, TypesAndRandomVehicles) {
  // The speeds run from 80 to 80 + 17 = 97, so the last row counts here although random vehicles
  // do not use it.
  EXPECT_EQ(MaxVehicleSpeed(), 97);
  const Fahrzeug& t = VehicleTemplate(4);
  EXPECT_STREQ(t.typeName, "Wagen4");
  EXPECT_EQ(t.price, 50000u);
  EXPECT_EQ(t.runningCost, 104);
  EXPECT_EQ(t.activityId, -1);
  int as_new = 0;
  std::set<uint16_t> types;
  for (int i = 0; i < 500; ++i) {
    Fahrzeug v;
    v.NewRandomVehicle(kAnyVehicleType);
    ASSERT_LT(v.type, kAnyVehicleType);
    types.insert(v.type);
    if (v.condition == 100) {
      ++as_new;
      ASSERT_EQ(v.value, v.price);
    } else {
      ASSERT_GE(v.condition, 10);
      ASSERT_LE(v.condition, 89);
      // A used vehicle is worth its share of the price, cut to whole units: condition 50 at a
      // price of 50000 gives 25000. The test repeats the same floating-point expression so that
      // both sides round alike.
      ASSERT_EQ(v.value, uint32_t(v.condition / 100.0 * v.price));
    }
  }
  // After 500 draws each of the 17 real types has turned up; kAnyVehicleType is the wish and must
  // not appear as a result.
  EXPECT_EQ(types.size(), 17u);
  // Between 30 and 50 percent of the vehicles come as new.
  EXPECT_GT(as_new, 150);
  EXPECT_LT(as_new, 250);

  const struct {
    uint16_t condition, index;
  } classes[] = {{0, 0}, {15, 0}, {16, 1}, {30, 1}, {31, 2}, {45, 2}, {60, 3}, {61, 4}, {75, 4}, {76, 5}, {100, 5}};
  // The upper limits 15, 30, 45, 60, 75 and 100 still belong to their class, so 60 gives 3 and 61
  // gives 4.
  for (const auto& c : classes) EXPECT_EQ(ZustandIndex(c.condition), c.index) << c.condition;
  expect_fatal([] { ZustandIndex(101); }, "Zustand des Autos nicht möglich zefahrze@ZustandIndex");
  Fahrzeug v;
  v.condition = 6;
  // Damage greater than the condition must stop at 0. In 16 unsigned bits, 6 - 10 would come out
  // as 65532.
  v.Damage(10);
  EXPECT_EQ(v.condition, 0);

  // The row has too few fields. The leading 0 in the message is the row, counted from 0 here.
  SetEconomyText(11, {"Zu wenig 1 2"});
  expect_fatal([] { zefahrze_InitGlobalData(); }, "0 Error reading Fahrzeug.qzt zefahrze_InitGlobalData");
  // The fifth field is the speed. It is 0 in all 18 rows, and a table whose highest speed is 0 is
  // refused.
  SetEconomyText(11, std::vector<std::string>(18, "Stand 0 1 2 0 3 4 5"));
  expect_fatal([] { zefahrze_InitGlobalData(); }, "No vehicle speed in Fahrzeug.qzt zefahrze_InitGlobalData");
}

TEST_F(VehicleTest, MarketTurnover) {
  FahrzeugmarktNode m;
  for (uint16_t t = 0; t < 3; ++t) m.Add(numbered(t));
  // The list closes the gap with its last vehicle, so types 0, 1, 2 become 2, 1. An index kept
  // from before a deletion may name another vehicle afterwards.
  m.Delete(0);
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.GetFahrzeug(0).type, 2) << "the last moves into the hole";
  m.Replace(1, numbered(9));
  EXPECT_EQ(m.GetFahrzeug(1).type, 9);
  size_t most = 0;
  for (int day = 0; day < 300; ++day) {
    m.NextDay();
    // The daily turnover must reach the limit at some time but must not pass it, so the highest
    // count is kept besides the daily check.
    most = std::max<size_t>(most, m.GetCount());
    ASSERT_LE(m.GetCount(), kMarketVehicles);
  }
  EXPECT_EQ(most, kMarketVehicles);
  while (m.GetCount() < kMarketVehicles) m.Add(numbered(1));
  expect_fatal([&] { m.Add(numbered(1)); }, "Zu viele Fahrzeuge FahrzeugmarktNode::Add");
  expect_fatal([&] { m.Delete(20); }, "Unzulässige Fahrzeugnummer FahrzeugmarktNode::Delete");
  expect_fatal([&] { m.Replace(20, numbered(1)); }, "Ungültiges Fahrzeug FahrzeugmarktNode::Replace");
}

TEST_F(VehicleTest, FleetsStartRepairAndPay) {
  const struct {
    uint8_t special;
    uint16_t mode;
    std::vector<uint16_t> types;
  } starts[] = {{0, 0, {2, 3, 5}}, {0, 1, {2, 2, 3}}, {0, 2, {2}}, {0, 3, {}},
                {1, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 5, 5, 5}}};
  for (const auto& s : starts) {
    // With the special start on, the fleet is a fixed one of 18 vehicles. Otherwise the mode
    // chooses, and mode 3 starts with none.
    SpecialStart = s.special;
    FuhrparkNode f;
    f.GameStart(s.mode);
    std::vector<uint16_t> got;
    for (uint16_t i = 0; i < f.GetCount(); ++i) got.push_back(f.GetFahrzeug(i).type);
    EXPECT_EQ(got, s.types) << s.mode << " " << int(s.special);
  }
  // The last row left the global at 1. It must be 0 again so that the illegal mode is judged
  // below, and so that later tests start normally.
  SpecialStart = 0;
  expect_fatal([] { FuhrparkNode().GameStart(4); }, "Illegal GameStartMode FuhrparkNode::GameStart");

  FuhrparkNode f;
  // Fifty vehicles give the random gain from the repair enough tries to show a value out of range.
  for (int i = 0; i < 50; ++i) {
    Fahrzeug v = numbered(1);
    v.condition = 40;
    v.state = 'R';
    v.repairDays = 2;
    v.saleRefusals = 3;
    v.value = 1000;
    f.Add(v);
  }
  // The first day uses up one of the two repair days and already clears the sale refusals. The
  // second brings the vehicle back, not worse than the 40 it had and still below 100, the
  // condition of a new one.
  f.NextDay();
  EXPECT_EQ(f.GetFahrzeug(0).state, 'R');
  EXPECT_EQ(f.GetFahrzeug(0).saleRefusals, 0);
  f.NextDay();
  for (uint16_t i = 0; i < 50; ++i) {
    const Fahrzeug& v = f.GetFahrzeug(i);
    ASSERT_EQ(v.state, ' ');
    ASSERT_GE(v.condition, 40);
    ASSERT_LE(v.condition, 99);
  }
  EXPECT_EQ(f.GetValue(), 50000u);
  // Type 1 costs 100 + 1 a month, so 50 of them cost 5050. The bill is booked in full although
  // just 1000 is there, which leaves -4050.
  EXPECT_EQ(f.GetCosts(), 50u * 101u);
  Player[0]->SetGeld(1000);
  f.PayCosts();
  EXPECT_EQ(Player[0]->month[MC_VEHICLE_COSTS], 5050u);
  EXPECT_EQ(Player[0]->GetGeld(), 1000 - 5050);
  ASSERT_EQ(Reports[0]->Count(2), 1);
  EXPECT_EQ(std::string(Reports[0]->Entry(2, 0).text), std::string("Fahrzeugkosten ") + OutFormatGeld1(5050));
  while (f.GetCount() < kFleetVehicles) f.Add(numbered(0));
  expect_fatal([&] { f.Add(numbered(0)); }, "Zu viele Fahrzeuge FuhrparkNode::Add");
  // The fleet now holds its 100 vehicles, so 100 is the first index past the end.
  expect_fatal([&] { f.GetFahrzeug(100); }, "Error accessing invaid Fahrzeug");
  expect_fatal([&] { f.Delete(100); }, "Unzulässige Fahrzeugnummer FuhrparkNode::Delete");
}

TEST_F(VehicleTest, SavedContainers) {
  FuhrparkNode f;
  Fahrzeug a = numbered(7);
  a.state = 'E';
  a.activityId = 3;
  // Two different bytes show the byte order in the file: the 2 has to come first.
  a.repairDays = 0x0102;
  f.Add(a);
  f.Add(numbered(16));
  const Bytes b = saved([&](std::FILE* file) { return f.SaveGameState(file); });
  ASSERT_EQ(b.size(), 412u + 2u * 60u);
  EXPECT_EQ(b[4], 2);
  // The header keeps 4 bytes for each of the 100 possible vehicles: 8 + 100 x 4 + 4 = 412.
  // Addresses mean nothing in a later run, so these places stay 0.
  for (size_t i = 8; i < 408; ++i) ASSERT_EQ(b[i], 0) << "pointers written as 0";
  // Points behind the header and the record's opening guard, so the offsets below count from the
  // first field.
  const uint8_t* v = b.data() + 412 + 4;
  EXPECT_EQ(v[0], 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(v + 2), "Wagen7");
  EXPECT_EQ(v[22], 1);
  // Type 7 costs 80000, which does not fit into 16 bits, so three bytes are put together.
  EXPECT_EQ(v[28] | v[29] << 8 | v[30] << 16, 80000);
  EXPECT_EQ(v[44], 50);
  EXPECT_EQ(v[45], 'E');
  EXPECT_EQ(v[46], 3);
  EXPECT_EQ(v[50] | v[51] << 8, 0x0102);
  FuhrparkNode back;
  ASSERT_TRUE(loads(b, [&](std::FILE* file) { return back.LoadGameState(file, 1); }));
  EXPECT_EQ(saved([&](std::FILE* file) { return back.SaveGameState(file); }), b);

  FahrzeugmarktNode m;
  m.Add(numbered(3));
  const Bytes mb = saved([&](std::FILE* file) { return m.SaveGameState(file); });
  // The same layout as the fleet's with 20 places instead of 100: 8 + 20 x 4 + 4 = 92.
  ASSERT_EQ(mb.size(), 92u + 60u);
  FahrzeugmarktNode mback;
  ASSERT_TRUE(loads(mb, [&](std::FILE* file) { return mback.LoadGameState(file); }));
  EXPECT_EQ(saved([&](std::FILE* file) { return mback.SaveGameState(file); }), mb);

  const struct {
    const char* what;
    size_t at;
    uint8_t v;
  } bad[] = {{"count above 100", 4, 101}, {"count beyond the file", 4, 3}, {"type 17", 416, 17},
             {"condition", 416 + 44, 101}, {"state", 416 + 45, 'X'},     {"refusals", 416 + 48, 4},
             {"guard", 412, 0},          {"closing guard", 412 + 56, 0}};
  // Each row spoils one byte of a good file. The first record starts at 412, its fields at 416,
  // and its closing guard sits 56 bytes in, at the end of the 60.
  for (const auto& c : bad) {
    Bytes x = b;
    x[c.at] = c.v;
    FuhrparkNode g;
    EXPECT_FALSE(loads(x, [&](std::FILE* file) { return g.LoadGameState(file); })) << c.what;
  }
  Bytes over = mb;
  // One more than the 20 vehicles a market can hold.
  over[4] = 21;
  EXPECT_FALSE(loads(over, [&](std::FILE* file) { return mback.LoadGameState(file); }));
  // The cuts fall inside the first guard, among the pointer places, right behind the header,
  // inside the first vehicle and one byte before the end.
  for (size_t n : {size_t(2), size_t(300), size_t(412), size_t(420), b.size() - 1}) {
    FuhrparkNode g;
    EXPECT_FALSE(loads(Bytes(b.begin(), b.begin() + long(n)), [&](std::FILE* file) { return g.LoadGameState(file); })) << n;
  }
}

}  // namespace
