// The global object area, new game and the saved game's body.
#include <gtest/gtest.h>

#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zerating.h"
#include "game/frame/zesave.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"
#include "tests/game/game_fixture.h"

#include <map>

namespace {

using zemo_test::Bytes;
using zemo_test::contents;
using zemo_test::stream_of;

// Turns the running game into bytes and back through temporary streams, so that a test can compare
// or damage a saved body in memory.
class GlobalTest : public game_test::GameTest {
 protected:
  GlobalTest() : GameTest("gglobal") {}

  static Bytes save_body() {
    // A tmpfile is deleted when it is closed, so the bytes must be copied out before fclose.
    std::FILE* f = std::tmpfile();
    EXPECT_TRUE(SaveGameBody(f));
    const Bytes b = contents(f);
    std::fclose(f);
    return b;
  }
  // Loads the bytes into an empty area: the result, and the seeds given back on success.
  static bool load_body(const Bytes& b) {
    std::FILE* f = stream_of(b);
    saved_seeds seeds;
    // Clearing the old failure first means that a reason found afterwards belongs to this load.
    clear_load_failure();
    const bool ok = LoadGameBody(f, seeds);
    std::fclose(f);
    // LoadGameBody hands the seeds back separately; they are put into the generator only when the
    // whole body was accepted.
    if (ok) RestoreSeeds(seeds);
    return ok;
  }
  // Taking the array by reference fixes its size at four, so a slot array of another length does
  // not compile.
  template <class T>
  static int filled(T* (&slots)[4]) {
    int n = 0;
    for (T* p : slots) n += p != nullptr;
    return n;
  }
};

// A new game is built in three steps, Begin, Players and Finish. The human's name and colour are
// set before Finish, because the computer slots are given the colours still free.
TEST_F(GlobalTest, OneHumanFillsTheSlots) {
  std::vector<std::string> labels;
  int bar = 0;
  new_game_hook hook;
  hook.log = [&](const char* l) { labels.push_back(l); };
  hook.advance = [&](int16_t d) { bar += d; };
  NewGameBegin(hook);
  NewGamePlayers(hook);
  Player[0]->SetName("Tester");
  // With 2 taken, the computer slots must get 0, 1 and 3.
  Player[0]->colour = 2;
  NewGameFinish(hook);
  EXPECT_EQ(GameInMemory, 1);
  EXPECT_EQ(labels.front(), "STARTNEWGAME %lu");
  EXPECT_EQ(labels.back(), "SPENDEN %lu");
  EXPECT_EQ(labels.size(), 24u);
  EXPECT_EQ(bar, 115);   // the bar itself holds at 100
  EXPECT_EQ(filled(Player), 4);
  EXPECT_EQ(filled(Activities), 4);
  EXPECT_EQ(filled(Bribery), 4);
  // Eight arrays with 8 objects together: these are filled for the one human only, unlike the
  // three above, which have all four slots filled.
  EXPECT_EQ(filled(Portfolio) + filled(Employees) + filled(Fleet) + filled(Reports) + filled(Protection) +
                filled(Warehouses) + filled(Boss) + filled(WeaponOrders),
            8);
  EXPECT_TRUE(StockMarket && LabourMarket && VehicleMarket && Map && City && NewsPaper && WeaponMarket && Rating &&
              Events && Donations);
  // The computer slots take the lowest free figures; the default names are consecutive lines.
  EXPECT_EQ(Player[1]->colour, 0);
  EXPECT_EQ(Player[2]->colour, 1);
  EXPECT_EQ(Player[3]->colour, 3);
  // Skipping the first four characters of a default name leaves the number that atoi reads.
  const int first = std::atoi(Player[1]->name + 4);
  EXPECT_GE(first, 501);
  EXPECT_EQ(std::atoi(Player[2]->name + 4), first + 1);
  EXPECT_EQ(Player[0]->money, 1500000);
  // The starting money and black money are also entered in the current column of the assets table.
  EXPECT_EQ(Player[0]->assets[AH_MONEY][AH_CURRENT], 1500000u);
  EXPECT_EQ(Player[0]->assets[AH_BLACK_MONEY][AH_CURRENT], 500000u);
  EXPECT_EQ(Player[1]->money, 0);
  // A second start is refused while GameInMemory is still set, so RemoveGame has to come first.
  expect_fatal([&] { NewGameBegin(hook); }, "Previous game has not been removed zemain@NewGame");

  RemoveGame();
  EXPECT_EQ(GameInMemory, 0);
  EXPECT_EQ(filled(Player) + filled(Activities) + filled(Bribery) + filled(Portfolio), 0);
  EXPECT_TRUE(!GameStatus && !Map && !City && !Donations);
  RemoveGame();   // nothing left to destroy
  EXPECT_EQ(GameInMemory, 0);
}

// A loaded game must hold the same state and continue the random sequence exactly where the save
// left it.
TEST_F(GlobalTest, BodyRoundTripAndTheRandomSequence) {
  new_game(2, 1);
  Reports[1]->AddFormatted(3, GameStatus->date, "Aktien %d", 5);
  NewsPaper->AddArticle(0, GameStatus->date, "%1Kopf%3Text", -1, 1, 0, -1, 1);
  // A negative amount shows that the sign survives the round trip.
  Player[1]->money = -500;
  const Bytes body = save_body();
  // These draws follow the save directly. After loading, the generator must give the same eight
  // values again.
  int32_t after_save[8];
  for (int32_t& r : after_save) r = random(1000);
  RemoveGame();

  // Unrelated seeds are set first, so equal draws can only come from the seeds in the body.
  random_state = {77, 88};
  ASSERT_TRUE(load_body(body));
  for (int32_t r : after_save) EXPECT_EQ(random(1000), r);
  EXPECT_EQ(GameStatus->humans, 2);
  EXPECT_EQ(Player[1]->money, -500);
  EXPECT_EQ(filled(Reports), 2);
  EXPECT_EQ(Reports[1]->Count(3), 1);
  EXPECT_EQ(NewsPaper->sections[0].Count(), 1);
  ASSERT_NE(Map, nullptr);
  const saved_seeds keep{random_state.s1, random_state.s2};
  const Bytes again = save_body();
  random_state = {keep.s1, keep.s2};
  EXPECT_EQ(again.size(), body.size());
  // Only the seed words differ: the generator moved on since.
  EXPECT_EQ(Bytes(again.begin() + 16, again.end()), Bytes(body.begin() + 16, body.end()));
}

// Each damaged body must be refused without leaving a partial game or changed options behind, and
// with a reason recorded.
TEST_F(GlobalTest, DamagedFilesAreRefused) {
  new_game(1, 0);
  Reports[0]->AddFormatted(1, GameStatus->date, "Coup");
  // The body holds volume 3, while 11 is set before the damaged loads. A refused load must leave
  // 11, and the good load at the end must bring back 3.
  Options->music_volume = 3;
  const Bytes body = save_body();
  RemoveGame();

  // The record offsets (behind the first guard) as the block reader reports them.
  std::map<std::string, size_t> at;
  // The reported offset is that of the 4-byte guard before a record, so adding 4 gives the
  // record's first byte. For example, at["player[0]"] + 40 is the colour.
  set_block_hook([&](long offset, size_t, const std::string& name, const std::string&) { at[name] = size_t(offset) + 4; });
  ASSERT_TRUE(load_body(body));
  // The hook holds a reference to the local map, so it must not stay installed beyond this test.
  set_block_hook(nullptr);
  RemoveGame();
  Options->music_volume = 11;
  // Looking up a name that was not reported would insert it with offset 0; the count of 35 below
  // would then be exceeded.
  const size_t player0 = at["player[0]"], news = at["newspaper.section[0]"], options = at["options"];
  const size_t entry = at["reports[0].entry[1][0]"], rating = at["rating"], events = at["events"];
  // The bytes in v replace those from offset at on, lowest byte first. The clock hour gets
  // 0x7FC00000, which is a NaN, and the popularity 0x42CA0000, which is 101 and so one above its
  // limit of 100.
  struct Case {
    const char* what;
    size_t at;
    Bytes v;
  } cases[] = {
      {"clock mode", 4, {4}},
      {"clock humans", 4 + 12, {5}},
      {"clock current", 4 + 14, {1}},
      {"clock date", 4 + 22, {13}},
      {"clock hour", 4 + 16, {0, 0, 0xC0, 0x7F}},
      {"clock over", 4 + 26, {3}},
      {"clock guard", 3, {0xAB}},
      {"player name", player0 + 39, {'x'}},
      {"player colour", player0 + 40, {4}},
      {"player debt", player0 + 42, {3}},
      {"player product", player0 + 84, {5}},
      {"player absent", player0 + 92, {2}},
      {"newspaper count", news, {51}},
      {"newspaper pages", news + 1710, {4}},
      {"options map level", options, {0, 0, 4}},
      {"options song", options + 6, {5}},
      {"options volume", options + 14, {15}},
      {"report date", entry + 2, {0}},
      {"report text", entry + 6 + 511, {'x'}},
      {"rating governor", rating + 160, {4}},
      {"rating popularity", rating + 128, {0, 0, 0xCA, 0x42}},
      {"events tv count", events + 12, {6}},
      {"events date", events + 70, {0}},
  };
  size_t vehicles = 0;   // the new game's vehicles, as many as were drawn
  // Vehicle records vary in number from game to game, so they are counted apart and taken out of
  // the fixed total.
  for (const auto& named : at) vehicles += named.first.find(".vehicle[") != std::string::npos;
  EXPECT_GT(vehicles, 0u);
  ASSERT_EQ(at.size() - vehicles, 35u);
  // The byte before a record belongs to its guard, which confirms that the offsets point at record
  // starts.
  ASSERT_EQ(body[rating - 1], 0xAA);
  for (const Case& c : cases) {
    Bytes bad = body;
    // One changed byte would not do here, since an earlier zero still ends the string. The whole
    // field, 40 bytes for the name and 512 for the report text, is filled so that no terminator is
    // left.
    if (std::string(c.what) == "player name") std::fill(bad.begin() + long(player0), bad.begin() + long(player0 + 40), 'x');
    else if (std::string(c.what) == "report text") std::fill(bad.begin() + long(entry + 6), bad.begin() + long(entry + 518), 'x');
    else std::copy(c.v.begin(), c.v.end(), bad.begin() + long(c.at));
    EXPECT_FALSE(load_body(bad)) << c.what;
    EXPECT_EQ(GameInMemory, 0) << c.what;
    EXPECT_EQ(GameStatus, nullptr) << c.what;
    EXPECT_EQ(Options->music_volume, 11) << c.what;
    EXPECT_FALSE(last_load_failure().reason.empty()) << c.what;
  }
  // Every cut fails; the whole body loads.
  for (size_t n : {size_t(0), size_t(3), size_t(116), body.size() / 2, body.size() - 1}) {
    // The cuts range from an empty file to one that lacks just its last byte.
    EXPECT_FALSE(load_body(Bytes(body.begin(), body.begin() + long(n)))) << n;
    EXPECT_EQ(GameInMemory, 0);
  }
  // The undamaged body must still load after all the refusals, which shows that none of them left
  // anything in the way.
  ASSERT_TRUE(load_body(body));
  EXPECT_EQ(Options->music_volume, 3);
  EXPECT_EQ(Reports[0]->Count(1), 1);
}

// Values planted in the city and the weapon market must come back unchanged from a save and load.
TEST_F(GlobalTest, StandInsKeepTheirBytes) {
  new_game(1, 0);
  EXPECT_STREQ(StockMarket->dax->name, "DAX");
  EXPECT_EQ(StockMarket->dax->high, 1000);
  EXPECT_EQ(StockMarket->dax->course, 500);
  City->rent_price[6] = 0x5A;
  // A value with a nonzero high byte shows that both bytes of the word are kept.
  WeaponMarket->tender.amount[3] = 0x1100;
  const Bytes body = save_body();
  RemoveGame();
  ASSERT_TRUE(load_body(body));
  EXPECT_EQ(City->rent_price[6], 0x5A);
  EXPECT_EQ(WeaponMarket->tender.amount[3], 0x1100);
  // A loaded stock market counts as initialised, so filling it with initial values again is fatal.
  expect_fatal([] { StockMarket->LoadInitialValues(); },
               "Impossible to LoadInitialValues for an initialised StockMarket");
}

TEST_F(GlobalTest, StandInChecks) {
  StockMarketNode s;
  expect_fatal([&] { s.NextDay(); }, "Stockmarket not initialised");
  // The file is null here, so the state check has to come before any writing.
  expect_fatal([&] { s.SaveGameState(nullptr); }, "Error saving an unitialised Stockmarket");
  PortfolioNode p;
  expect_fatal([&] { p.SaveGameState(stdout); }, "Error saving uninitialised portfolio");
  LabourMarketNode l;
  // The first call is allowed; only the repeated one is fatal.
  l.LoadInitialValues();
  expect_fatal([&] { l.LoadInitialValues(); }, "cannot load Labourermarket LabourMarketNode::LoadInitialValues");
  expect_fatal([] { FuhrparkNode().GameStart(4); }, "Illegal GameStartMode FuhrparkNode::GameStart");
  expect_fatal([] { CityNode().FindLocationNr(12); }, "ID not found CityNode::FindLocationNr (ID: 12)");
  expect_fatal([] { PlayerSchutztruppenNode().DeleteLocation(3); },
               "Unable to find LocationID PlayerSchutztruppenNode::DeleteLocation");
  // With no location to choose from, the result is -1 and not a fatal error.
  EXPECT_EQ(CityNode().GetRandomLocation(1962), -1);
  // BitNumber gives the position of the set bit, so 1 << 9 gives 9.
  EXPECT_EQ(BitNumber(1u << 9), 9);
}

}  // namespace
