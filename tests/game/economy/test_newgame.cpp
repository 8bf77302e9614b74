// A new game with the economy models: their start, invariants and the saved body round trip.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zecheck.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zesave.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;
using zemo_test::operator+;

// Starts a two-player game from small hand-made text tables, checks the starting counts and the
// economy's invariants, then saves, removes and reloads the game. The tables go in during SetUp
// because new_game builds the models from them. The body saved after the reload must equal the
// first one byte for byte.
class NewGameTest : public game_test::GameTest {
 protected:
  NewGameTest() : GameTest("gnewgame") {}
  void SetUp() override {
    GameTest::SetUp();
    std::vector<std::string> table;
    // Eleven groups of twelve give the 132 people the test later finds shared between the labour
    // market and both staffs. Group and index make each first name unique, as in V3x7.
    for (int g = 0; g <= 10; ++g)
      for (int i = 0; i < 12; ++i) {
        std::string first = "V";
        first.append(std::to_string(g)).append("x").append(std::to_string(i));
        table.push_back(first + " - Nach - " + std::to_string(g) + " - 10 - 2");
      }
    SetEconomyText(5, table);
    SetEconomyText(3, {"Stahl\x15 100 900 400 500000", "Kohle\x15 50 700 150 200000"});
  }
  static Bytes body() {
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(SaveGameBody(f));
    const Bytes b = zemo_test::contents(f);
    std::fclose(f);
    return b;
  }
};

TEST_F(NewGameTest, StartsHoldTheInvariantsAndSurviveASave) {
  new_game(2, 1);
  EXPECT_EQ(LabourMarket->GetCount() + Employees[0]->GetEmployeeCount() + Employees[1]->GetEmployeeCount(), 132);
  EXPECT_EQ(Employees[0]->GetEmployeeCount(), 12);
  EXPECT_EQ(Fleet[1]->GetCount(), 3);
  EXPECT_EQ(Portfolio[1]->GetCount(), 2);
  EXPECT_GT(StockMarket->GetDax().course, 0);
  // Integer division drops the half: courses of 101 and 104 would give 102.
  EXPECT_EQ(StockMarket->GetDax().course, (StockMarket->GetStock(0).course + StockMarket->GetStock(1).course) / 2);
  EXPECT_EQ(DiebesgutTable[kFirstWeaponKind + 4].basePrice, 1000u);
  EXPECT_TRUE(CheckEconomyInvariants(132).empty());

  const Bytes saved = body();
  // Copied out now, because RemoveGame comes before the comparison.
  const int16_t course = StockMarket->GetStock(1).course;
  RemoveGame();
  std::FILE* f = zemo_test::stream_of(saved);
  saved_seeds seeds;
  ASSERT_TRUE(LoadGameBody(f, seeds)) << last_load_failure().reason;
  std::fclose(f);
  // The load hands the random seeds back separately, so they are put back before the second body
  // is taken.
  RestoreSeeds(seeds);
  EXPECT_EQ(StockMarket->GetStock(1).course, course);
  EXPECT_EQ(Employees[0]->GetEmployeeCount(), 12);
  EXPECT_TRUE(Portfolio[0]->initialised);
  EXPECT_TRUE(CheckEconomyInvariants(132).empty());
  EXPECT_EQ(body(), saved);
}

}  // namespace
