// The invariants under seeded random model operations.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/economy/zeausbil.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zecheck.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeplayer.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using zemo_test::operator+;

// The money journal of player 0: the sum booked on each account.
int64_t g_booked[2] = {};
// Hooked in as MoneyJournal and called with each booking. Other players are filtered out by
// address. The account number indexes the sums directly, so it must be 0 (Geld) or 1
// (Schwarzgeld).
void journal(const PlayerNode& p, int account, int64_t amount) {
  if (&p == Player[0]) g_booked[account] += amount;
}

// Sets up a whole economy for player 0 from small made-up tables. step carries out one chosen
// operation on it, and the tests compare the result with CheckEconomyInvariants and with the
// booked sums.
class InvariantTest : public economy_test::EconomyTest {
 protected:
  InvariantTest() : EconomyTest("ginvariant") {}
  void SetUp() override {
    EconomyTest::SetUp();
    std::vector<std::string> table;
    // Eleven groups, 0 to 10, with 8 people each make the 88 labourers that the first test
    // expects.
    for (int g = 0; g <= 10; ++g) table = table + economy_test::labourers(g, 8, 10 + g, 1 + g % 3);
    SetEconomyText(5, table);
    std::vector<std::string> stocks;
    // The courses are spread from 80 over 380, 680 and 980 to 1280, so cheap and dear stocks take
    // part.
    for (int s = 0; s < 5; ++s) stocks.push_back("Aktie" + std::to_string(s) + "\x15 50 900 " + std::to_string(80 + 300 * s) + " 100000");
    SetEconomyText(3, stocks);
    std::vector<std::string> goods;
    // The first 20 kinds end in 42, the value that case 11 of step hands to BeuteToDiebesgut; the
    // same case takes goods out of those 20 kinds again.
    for (int k = 0; k < kStolenKinds; ++k)
      goods.push_back("Ware\x15 a b " + std::to_string(50 + 37 * k) + (k % 3 ? " 1.5" : " 0.25") + (k < 20 ? " 1 42" : " 0"));
    SetEconomyText(448, goods);
    std::vector<std::string> weapons;
    for (int w = 0; w < kWeapons; ++w)
      weapons.push_back("Waffe\x15 Stueck - Stuecke - " + std::to_string(500 + 100 * w) + " - " + std::to_string(10 * w) + " - 3 - 2");
    SetEconomyText(492, weapons);
    SetEconomyText(493, {"K1", "K2", "K3", "K4", "K5", "K6"});
    SetEconomyText(411, {"P", "B", "F", "Z"});
    SetEconomyText(509, std::vector<std::string>(60, "Grund"));
    SetEconomyText(12, {"O1", "O2", "O3", "O4"});
    // The texts are reduced to bare placeholders, but their number and types must still fit the
    // arguments of the reports that use them.
    std::map<int, std::string> r = {{88, "%s %s"}, {89, "%s %s"}, {90, "%s %s"}, {91, "%s %s"}, {92, "%s %s %s"},
                                    {136, "%s"},   {155, "%s"},   {174, "%s"},   {175, "%s"},   {176, "%u %s %u"},
                                    {177, "%u %s %u"}, {187, "%s %s"}};
    game_test::set_text(ReportTexts, 190, r);
    std::map<int, std::string> g = game_test::general_lines();
    for (int n : {330, 331, 337, 460}) g[n] = "%s %s";
    g[321] = "%s %s %s";
    g[338] = "%s %s %d";
    g[348] = "%s %s %s";
    game_test::set_text(GeneralTexts, 520, g);

    // From here on the tables are read, so all SetEconomyText calls have to come before.
    zefahrze_InitGlobalData();
    zelager_InitGlobalData();
    LabourMarket = new LabourMarketNode;
    LabourMarket->LoadInitialValues();
    // Taken while everybody is still on the market. Hiring and dismissing just move people between
    // the lists, so this sum must hold for the whole run.
    labourers = LabourMarket->GetCount();
    LabourMarket->NextDay();
    StockMarket = new StockMarketNode;
    StockMarket->LoadInitialValues();
    Portfolio[0] = new PortfolioNode;
    Portfolio[0]->Init();
    Employees[0] = new PlayerEmployeesNode;
    VehicleMarket = new FahrzeugmarktNode;
    VehicleMarket->NextDay();
    Fleet[0] = new FuhrparkNode;
    for (BestechungNode*& b : Bribery) b = new BestechungNode;
    Warehouses[0] = new PlayerLagerNode;
    Warehouses[0]->AddLager(3, 10000);
    WeaponOrders[0] = new PlayerWaffenNode;
    WeaponMarket = new WaffenMarktNode;
    WeaponMarket->InitNewGame();
    Donations = new SpendenNode;
    // Hires from LabourMarket, which therefore has to be loaded by now. SetGameStartOptions
    // follows and rolls new skills for those who were left on the market.
    Employees[0]->GameStart(0);
    LabourMarket->SetGameStartOptions(0);
    Fleet[0]->GameStart(0);
    Player[0]->SetGeld(2000000);
    Player[0]->SetSchwarzgeld(1000000);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test at once and skips its own reset, so the hook is removed here
    // as well.
    MoneyJournal = nullptr;
    delete StockMarket;
    StockMarket = nullptr;
    delete Portfolio[0];
    Portfolio[0] = nullptr;
    delete Employees[0];
    Employees[0] = nullptr;
    delete VehicleMarket;
    VehicleMarket = nullptr;
    delete Fleet[0];
    Fleet[0] = nullptr;
    for (BestechungNode*& b : Bribery) {
      delete b;
      b = nullptr;
    }
    delete Warehouses[0];
    Warehouses[0] = nullptr;
    delete WeaponOrders[0];
    WeaponOrders[0] = nullptr;
    delete WeaponMarket;
    WeaponMarket = nullptr;
    delete Donations;
    Donations = nullptr;
    EconomyTest::TearDown();
  }
  int32_t labourers = 0;

  // Runs operation op, with 14 falling to the default branch. Cases check what a call demands,
  // such as a valid index or a free place, because a fatal error counts as a failed run.
  void step(int op) {
    PlayerEmployeesNode& e = *Employees[0];
    switch (op) {
      case 0: e.HireFromMarket(uint16_t(random(kJobGroups)), uint16_t(random(3))); break;
      case 1:
        if (e.GetEmployeeCount()) e.DeleteEmployee(uint16_t(random(e.GetEmployeeCount())));
        break;
      case 2: LabourMarket->NextDay(); break;
      case 3: StartTraining(OfferTraining(e.GetEmployeeCount() ? random(e.GetEmployeeCount()) : -1)); break;
      case 4:
        // Trainings and weapon deliveries fall due by date and hour, so a new hour from 9 up to 21
        // is set before both are asked.
        GameStatus->hour = 9.0f + RandomFloat(12.0f);
        e.CompleteTrainings();
        WeaponOrders[0]->DeliverWeapons();
        break;
      case 5: e.PayWages(); Fleet[0]->PayCosts(); Warehouses[0]->EndOfMonth(); break;
      case 6:
        // Adding to a full fleet is fatal. The vehicle is added before it is deleted from the
        // market, because Delete moves the last vehicle into that place and i would then name
        // another one.
        if (VehicleMarket->GetCount() && Fleet[0]->GetCount() < kFleetVehicles) {
          const uint16_t i = uint16_t(random(VehicleMarket->GetCount()));
          Fleet[0]->Add(VehicleMarket->GetFahrzeug(i));
          VehicleMarket->Delete(i);
        }
        if (Fleet[0]->GetCount() && random(2)) {
          Fahrzeug& v = Fleet[0]->GetFahrzeug(uint16_t(random(Fleet[0]->GetCount())));
          v.Damage(uint16_t(random(50)));
          // Only an idle vehicle is sent to repair, so one that is already there keeps its
          // remaining days. Zero days are drawn too.
          if (v.state == ' ') {
            v.state = 'R';
            v.repairDays = uint16_t(random(4));
          }
        }
        Fleet[0]->NextDay();
        break;
      case 7: VehicleMarket->NextDay(); break;
      case 8: {
        StockMarket->NextDay();
        const uint16_t s = uint16_t(random(StockMarket->GetCount()));
        // The amount needs no check here: buying and selling both cut the order to what is
        // possible.
        if (random(2)) Portfolio[0]->BuyShares(s, uint32_t(random(3000)));
        else Portfolio[0]->SellShares(s, uint32_t(random(3000)));
        if (random(10) == 0) Portfolio[0]->AddRandomShares(uint32_t(random(30000)) * 10);
        if (random(20) == 0) StockMarket->SetTendency(int16_t(random(3)));
        break;
      }
      case 9: {
        const int16_t t = int16_t(random(4));
        Bribe(t, uint16_t(Bribery[t]->GetLevel() + random(30)));
        for (BestechungNode* b : Bribery) b->NextDay();
        break;
      }
      case 10:
        Donations->Donate(uint32_t(random(20000)));
        Donations->NextDay();
        break;
      case 11:
        BeuteToDiebesgut(uint32_t(random(30000)) * 20, 42);
        StoreBeute();
        if (random(3) == 0) {
          const uint16_t k = uint16_t(random(20));
          const uint32_t held = Warehouses[0]->GetAmount(k);
          // random(held) gives 0 to held - 1, so adding 1 takes between one piece and the whole
          // stock. With nothing held there is no valid range, hence the test.
          if (held) Warehouses[0]->RemoveGoods(k, uint32_t(random(int32_t(held))) + 1);
        }
        // Sizes run from 0 to 20000 in steps of 5000, so a warehouse without any room is among
        // them.
        if (random(30) == 0) Warehouses[0]->AddLager(int16_t(random(100)), uint32_t(random(5)) * 5000);
        break;
      case 12: {
        WaffenMarktNode& m = *WeaponMarket;
        if (m.tender_open && !m.bid_placed[0] && random(2)) {
          m.bid_placed[0] = 1;
          m.tender.bid[0] = uint32_t(random(30000)) * 10;
        }
        const int w = random(kWeapons), d = random(kDealers);
        PlayerWaffenNode& o = *WeaponOrders[0];
        // A dealer and weapon pair holds one open order, so a running one is not overwritten. The
        // amount is stored first because the delivery time is worked out from it. Case 4 later
        // collects what is due.
        if (!o.order_amount[d][w]) {
          o.order_amount[d][w] = uint16_t(random(50) + 1);
          o.order_price[d][w] = m.dealer_price[d][w];
          GameStatus->date.Plus(DeliveryDays(o.order_amount[d][w], m.delivery_factor[d][w]), o.order_date[d][w]);
          o.order_hour[d][w] = 9.0f + RandomFloat(12.0f);
        }
        m.NextDay();
        o.NextDay();
        break;
      }
      case 13:
        UpdateDiebesgutPrices();
        // About two times in three the threshold is 100, otherwise it is somewhere from 0 to 99.
        Warehouses[0]->sums.autoSaleThreshold = uint8_t(random(3) == 0 ? random(100) : 100);
        Warehouses[0]->NextDay();
        break;
      default:
        // The calendar is moved here, while other cases call the NextDay of their own part. The
        // parts therefore run out of step with the date, and the invariants must hold all the
        // same.
        GameStatus->NextDay();
        Reports[0]->NextDay();
        Player[0]->CheckAbsentEnd();
        break;
    }
  }
};

TEST_F(InvariantTest, RandomOperationsKeepEveryInvariant) {
  ASSERT_EQ(labourers, 88);
  // The start has to be sound, or the first operation would be blamed for a fault of the setup.
  ASSERT_TRUE(CheckEconomyInvariants(labourers).empty());
  // Every change of either account goes through the journal.
  const int64_t opening[2] = {Player[0]->GetGeld(), Player[0]->GetSchwarzgeld()};
  g_booked[0] = g_booked[1] = 0;
  // Hooked in after the opening balances are read, so money moved by the setup is in them and not
  // in the sums.
  MoneyJournal = journal;
  // The economy is not rebuilt between seeds. Each seed goes on from the state the last one left,
  // which is why the opening balances stay valid over all 4500 steps.
  for (int32_t seed = 1; seed <= 3; ++seed) {
    random_state = {seed, 77 * seed};
    for (int n = 0; n < 1500; ++n) {
      const int op = random(15);
      try {
        step(op);
      } catch (const zemo_test::Exited&) {
        // A fatal error arrives as an exception. Catching it here adds seed, step and operation,
        // which is enough to repeat the run.
        FAIL() << "seed " << seed << " step " << n << " op " << op << ": " << error_state.deferred;
      }
      const std::vector<std::string> failed = CheckEconomyInvariants(labourers);
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      ASSERT_TRUE(failed.empty()) << "seed " << seed << " step " << n << " op " << op << ": " << failed.front();
      // The sum is kept in 64 bits but the balance in 32. The casts cut the sum the same way:
      // 2147483647 + 1 becomes -2147483648 on both sides.
      ASSERT_EQ(Player[0]->GetGeld(), int32_t(uint32_t(opening[0] + g_booked[0]))) << "op " << op;
      ASSERT_EQ(Player[0]->GetSchwarzgeld(), int32_t(uint32_t(opening[1] + g_booked[1]))) << "op " << op;
    }
  }
  MoneyJournal = nullptr;
  // Shows that the run did something: messages came up and both accounts moved. Without this, a
  // step that did nothing would pass.
  EXPECT_GT(presenter.counts[PK_MESSAGE], 0u);
  EXPECT_NE(g_booked[0], 0);
  EXPECT_NE(g_booked[1], 0);
}

TEST_F(InvariantTest, BrokenStatesAreNamed) {
  // Each change breaks one rule by the smallest amount or close to it: a wage one off its computed
  // value and 10001 units in a warehouse for 10000. The count of labourers is made wrong through
  // the argument below.
  Employees[0]->GetEmployeeData(0).wage += 1;
  Warehouses[0]->GetLager(0).used = 10001;
  Bribery[2]->level[1] = 100;
  const std::vector<std::string> failed = CheckEconomyInvariants(labourers + 1);
  // The names come in the order in which the checker tests its rules, not in the order of the
  // changes above.
  EXPECT_EQ(failed, (std::vector<std::string>{"wage", "warehouse_room", "labourers", "bribery_level"}));
}

}  // namespace
