// The saved records read back by a script written from the offset tables alone.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Checks the byte layout of the saved economy records from outside the C++ code. Each test fills a
// model with known values, and read_back saves it through the model's own SaveGameState, has a
// Python script decode the bytes and returns the fields as text. These are compared with the
// values written or, where the model chose them itself, with the live object. A moved or resized
// field therefore fails here even if saving and loading in C++ still agree with each other.
class RecordsTest : public economy_test::EconomyTest {
 protected:
  RecordsTest() : EconomyTest("grecords") {}

  // The fields the script reads from the saved bytes.
  Fields read_back(const char* kind, const std::function<bool(std::FILE*)>& save) {
    const zemo_test::Bytes b = saved(save);
    const zemo_test::fs::path file = root / (std::string(kind) + ".bin");
    zemo_test::write_bytes(file, b);
    // The kind tells the script which record layout to apply. The quotes keep paths with spaces in
    // one piece. A failing script is reported with its error output, and the parsing still runs on
    // whatever it printed.
    const zemo_test::Result r =
        zemo_test::run_in(root, "python3 '" + zemo_test::data_path("records.py") + "' " + kind + " '" + file.string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    Fields f;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      // Only the first equals sign splits the line, so a value may contain more of them; a line
      // without one is skipped.
      const size_t eq = line.find('=');
      if (eq != std::string::npos) f[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return f;
  }
};

TEST_F(RecordsTest, EmployeesAndStocks) {
  PlayerEmployeesNode e;
  LabourerNode r;
  std::snprintf(r.firstName, sizeof r.firstName, "Hans");
  std::snprintf(r.lastName, sizeof r.lastName, "Albers");
  r.jobGroup = 7;
  r.professionality = 33;
  r.learning = 2;
  r.descriptionLine = 5;
  r.wage = 19800;
  r.hired.Set(3, 4, 1936);
  r.activities = 9;
  r.employer = 2;
  r.applicant = 1;
  r.state = 'S';
  r.activityId = 12;
  r.role = 4;
  r.trainingEnd.Set(28, 2, 1937);
  r.trainingEndHour = 14.75f;
  // 321 needs more than one byte: read as a single low byte it would come out as 65.
  r.guardLocation = 321;
  r.fighterKind = 2;
  e.AddEmployee(r);
  Fields f = read_back("employees", [&](std::FILE* file) { return e.SaveGameState(file); });
  const Fields want = {{"count", "1"},           {"0.firstName", "Hans"},      {"0.lastName", "Albers"},
                       {"0.jobGroup", "7"},      {"0.professionality", "33"},  {"0.learning", "2"},
                       {"0.descriptionLine", "5"}, {"0.wage", "19800"},        {"0.hired", "3.4.1936"},
                       {"0.activities", "9"},    {"0.employer", "2"},          {"0.applicant", "1"},
                       {"0.state", "S"},         {"0.activityId", "12"},       {"0.role", "4"},
                       {"0.trainingEnd", "28.2.1937"}, {"0.trainingEndHour", "14.75"}, {"0.guardLocation", "321"},
                       {"0.fighterKind", "2"}};
  // Looking up a key the script did not print yields an empty string, so a missing field fails as
  // a mismatch under its own name.
  for (const auto& [k, v] : want) EXPECT_EQ(f[k], v) << k;

  SetEconomyText(3, {"Werft\x15 100 900 400 500000"});
  StockMarket = new StockMarketNode;
  StockMarket->LoadInitialValues();
  StockMarket->SetTendency(MOOD_BOOM);
  // The reference points into the market, so it must not be used after the delete at the end of
  // the test.
  STOCKNODE& s = StockMarket->GetStock(0);
  f = read_back("stocks", [](std::FILE* file) { return StockMarket->SaveGameState(file); });
  EXPECT_EQ(f["mood"], "0");
  EXPECT_EQ(f["count"], "1");
  EXPECT_EQ(f["0.name"], "Werft");
  EXPECT_EQ(f["0.course"], std::to_string(s.course));
  EXPECT_EQ(f["0.history0"], std::to_string(s.history[0]));
  EXPECT_EQ(f["0.low"], std::to_string(s.low));
  EXPECT_EQ(f["0.high"], std::to_string(s.high));
  EXPECT_EQ(f["0.tendency"], std::to_string(s.tendency));
  EXPECT_EQ(f["0.total"], "500000");
  EXPECT_EQ(f["0.offered"], std::to_string(s.offered));
  // The index is saved straight after the stocks in the same form but is not counted: with a count
  // of 1 it is record 1.
  EXPECT_EQ(f["1.name"], "DAX");
  EXPECT_EQ(f["1.course"], std::to_string(StockMarket->GetDax().course));
  delete StockMarket;
  // The market is a global, so it is cleared to keep later code from following a freed pointer.
  StockMarket = nullptr;
}

TEST_F(RecordsTest, FleetWarehousesWeaponsDonations) {
  // Every vehicle type gets the same line, so among the template's fields only the type number 6
  // shows which one was taken.
  std::vector<std::string> types(18, "Lieferwagen 1 900 25000 80 120 3 700");
  SetEconomyText(11, types);
  zefahrze_InitGlobalData();
  FuhrparkNode fleet;
  Fahrzeug v = VehicleTemplate(6);
  v.value = 12345;
  v.condition = 61;
  v.state = 'R';
  // A negative value shows that the field is saved and read as signed.
  v.activityId = -1;
  v.repairDays = 3;
  fleet.Add(v);
  Fields f = read_back("fleet", [&](std::FILE* file) { return fleet.SaveGameState(file); });
  const Fields want = {{"count", "1"},     {"0.type", "6"},        {"0.typeName", "Lieferwagen"}, {"0.price", "25000"},
                       {"0.speed", "80"},  {"0.runningCost", "120"}, {"0.seats", "3"},          {"0.payload", "700"},
                       {"0.value", "12345"}, {"0.condition", "61"},  {"0.state", "R"},          {"0.activityId", "-1"},
                       {"0.repairDays", "3"}};
  for (const auto& [k, x] : want) EXPECT_EQ(f[k], x) << k;

  // The space after \x15 is needed: without it the hex escape would swallow the letter a.
  std::vector<std::string> goods(kStolenKinds, "Ware\x15 a b 100 2.0 0");
  SetEconomyText(448, goods);
  zelager_InitGlobalData();
  PlayerLagerNode w;
  // The capacity does not fit in 16 bits, where 70000 would wrap to 4464, and the negative
  // location checks the sign.
  w.AddLager(-7, 70000);
  w.GetLager(0).AddItem(5, 300, 44);
  w.GetLager(0).UpdateFillHistory();
  w.sums.autoSaleThreshold = 55;
  w.sums.salesLastMonth = 999;
  f = read_back("warehouses", [&](std::FILE* file) { return w.SaveGameState(file); });
  EXPECT_EQ(f["count"], "1");
  EXPECT_EQ(f["autoSaleThreshold"], "55");
  EXPECT_EQ(f["salesLastMonth"], "999");
  EXPECT_EQ(f["0.locationId"], "-7");
  EXPECT_EQ(f["0.screenPos"], std::to_string(w.GetLager(0).screenPos));
  EXPECT_EQ(f["0.capacity"], "70000");
  // The room used is amount times weight: 300 pieces at 2.0 make 600.
  EXPECT_EQ(f["0.used"], "600");
  EXPECT_EQ(f["0.fill0"], "0");
  EXPECT_EQ(f["0.amount5"], "300");
  EXPECT_EQ(f["0.average5"], "44");

  std::vector<std::string> weapons;
  // Name and price depend on the index, so reading the wrong entry shows: weapon 3 must be Gewehr
  // 3 at 300.
  for (int i = 0; i < kWeapons; ++i)
    weapons.push_back("Gewehr " + std::to_string(i) + "\x15 Stueck - Stuecke - " + std::to_string(100 * i) + " - 30 - 4 - 3");
  SetEconomyText(492, weapons);
  WaffenMarktNode m;
  m.InitNewGame();
  // Set after InitNewGame, so that these values are the ones saved whatever the new game put
  // there.
  m.tender_open = 1;
  m.tender.bid[1] = 777777;
  m.tender.client = 4;
  m.tender.count = 1;
  m.tender.weapon[0] = 9;
  m.tender.amount[0] = 25;
  m.tender.deadline.Set(7, 8, 1940);
  m.dealer_stock[1][3] = 6;
  f = read_back("weapons", [&](std::FILE* file) { return m.SaveGameState(file); });
  const Fields wanted = {{"name3", "Gewehr 3"}, {"plural3", "Stuecke"}, {"base_price3", "300"}, {"demand3", "30"},
                         {"room3", "3"},        {"stock_1_3", "6"},     {"tender_open", "1"},  {"bid1", "777777"},
                         {"client", "4"},       {"count", "1"},         {"weapon0", "9"},      {"amount0", "25"},
                         {"deadline", "7.8.1940"}};
  for (const auto& [k, x] : wanted) EXPECT_EQ(f[k], x) << k;
  // The test does not set the delivery factor, so the expected value comes from the live market.
  EXPECT_EQ(f["factor_1_3"], std::to_string(m.delivery_factor[1][3]));

  SpendenNode d;
  d.collected = 4321;
  d.largest_donor = 17;
  d.largest_gift = 4000;
  d.last_donor = 2;
  d.given[2] = 321;
  f = read_back("donations", [&](std::FILE* file) { return d.SaveGameState(file); });
  // The test never sets this field, so a newly built node must already count as active.
  EXPECT_EQ(f["active"], "1");
  EXPECT_EQ(f["reason"], std::to_string(d.reason));
  EXPECT_EQ(f["caller"], std::to_string(d.caller));
  EXPECT_EQ(f["target"], std::to_string(d.target));
  EXPECT_EQ(f["collected"], "4321");
  EXPECT_EQ(f["largest_donor"], "17");
  EXPECT_EQ(f["largest_gift"], "4000");
  EXPECT_EQ(f["last_donor"], "2");
  EXPECT_EQ(f["given2"], "321");
}

}  // namespace
