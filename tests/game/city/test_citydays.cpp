// The city's daily life: the owners' rules by the day's roll, sales, block contests, the players'
// own properties and their month end, and the invariants.
#include "game/city/citycheck.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/media/zepaper.h"
#include "tests/game/city/map_fixture.h"
#include "tests/game/crime/crime_fixture.h"

namespace {

using crime_test::CrimeTest;

class CityDaysTest : public CrimeTest {
 protected:
  CityDaysTest() : CrimeTest("citydays") {}
};

// The state a rule leaves on a property of a computer organisation (owner 2 of one human).
TEST_F(CityDaysTest, OwnerRulesByRoll) {
  game(1);
  struct Case {
    const char* what;
    uint8_t house_type;
    uint8_t for_sale, constructing;
    int r;
    bool is_private;
    uint8_t want_sale, want_constructing;
  } cases[] = {
      {"an empty lot is offered on 0", 1, 0, 0, 0, false, 1, 0},
      {"an empty lot is offered on 1", 1, 0, 0, 1, false, 1, 0},
      {"nothing on 2", 1, 0, 0, 2, false, 0, 0},
      {"private: offered below 2", 1, 0, 0, 1, true, 1, 0},
      {"an offered lot is not built on", 1, 1, 0, 0, false, 1, 0},
      {"a house outside the mask is not offered", 3, 0, 0, 0, false, 0, 0},
      {"headquarters are neither offered nor pulled down", 42, 0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    Location& l = place(int16_t(10 + (&c - cases)), c.house_type, c.is_private ? 20 : 2);
    l.for_sale = c.for_sale;
    l.sale_days = c.for_sale ? 10 : 0;
    l.under_construction = c.constructing;
    ApplyOwnerRules(l, c.r, c.is_private);
    EXPECT_EQ(l.for_sale, c.want_sale) << c.what;
    EXPECT_EQ(l.under_construction, c.want_constructing) << c.what;
    EXPECT_EQ(l.being_demolished, 0) << c.what;   // no map: no house to pull down
    if (c.want_sale && !c.for_sale) {
      EXPECT_EQ(l.sale_days, 30) << c.what;
      EXPECT_NEAR(double(l.offer_price), double(l.value), double(l.value) * 0.1 + 1) << c.what;
    }
  }
  // A building under way finishes on its end date with the lot's data (an empty lot without a map).
  Location& b = place(40, 1, 2);
  b.under_construction = 1;
  b.construction_end = Today();
  ApplyOwnerRules(b, 50, false);
  EXPECT_EQ(b.under_construction, 0);
  EXPECT_EQ(b.category, 1u);
  // An offer whose days are over is withdrawn.
  Location& o = place(41, 2, 2);
  o.for_sale = 1;
  o.sale_days = 0;
  ApplyOwnerRules(o, 50, false);
  EXPECT_EQ(o.for_sale, 0);
}

// An owner's offer goes into the newspaper's property section as the lot's ad from tomorrow for its
// 30 days; the sale takes it out again.
TEST_F(CityDaysTest, AnOfferIsAdvertisedUntilSold) {
  game(1);
  NewsPaper = new NewsPaperNode;
  Location& l = place(12, 1, 2);
  ApplyOwnerRules(l, 0, false);
  ASSERT_EQ(l.for_sale, 1);
  ASSERT_EQ(NewsPaper->sections[1].articles.size(), 1u);
  const NewspaperArticleNode& ad = *NewsPaper->sections[1].articles[0];
  EXPECT_EQ(ad.key, 12);
  EXPECT_EQ(ad.days, 30);
  EXPECT_EQ(ad.frame, 2);
  EXPECT_TRUE(ad.date.IsEqual(Tomorrow()));
  EXPECT_TRUE(NewsPaper->sections[0].articles.empty());
  ASSERT_TRUE(SellOffered(l, 0, true));
  EXPECT_TRUE(NewsPaper->sections[1].articles.empty());
}

TEST_F(CityDaysTest, SalesOfOfferedProperties) {
  struct Case {
    uint16_t humans;
    int16_t seller;
    double asking;   // times the value
    int r;
    bool to_private, sold;
    int16_t buyer_from, buyer_to;
  } cases[] = {
      {1, 2, 1.1, 4, false, true, 1, 3},   // a computer organisation buys
      {4, 2, 1.0, 0, false, true, 4, 4},   // four humans: code 4
      {1, 0, 1.0, 0, true, true, 7, 48},   // the human seller is paid; a private buyer
      {1, 2, 1.11, 0, false, false, 2, 2}, // too dear: stays offered
      {1, 2, 1.0, 5, false, false, 2, 2},  // the roll
  };
  for (const Case& c : cases) {
    game(c.humans);
    Location& l = place(7, 2, c.seller);
    l.for_sale = 1;
    l.sale_days = 12;
    l.offer_price = uint32_t(double(l.value) * c.asking);
    const int32_t before = Player[0]->GetGeld();
    EXPECT_EQ(SellOffered(l, c.r, c.to_private), c.sold);
    EXPECT_GE(l.owner, c.buyer_from);
    EXPECT_LE(l.owner, c.buyer_to);
    EXPECT_EQ(l.for_sale, c.sold ? 0 : 1);
    if (c.sold && c.seller == 0) {
      EXPECT_EQ(Player[0]->GetGeld() - before, int32_t(l.offer_price));
      EXPECT_EQ(Reports[0]->Count(0), 2);
      // The sale report names the house's own type and street (type 2 and street 1).
      EXPECT_EQ(std::string(Reports[0]->Entry(0, 0).text).substr(0, 11), "L103:N2|N1|") << Reports[0]->Entry(0, 0).text;
    }
    RemoveGame();
  }
}

// Both sides of a type-2 contest are human: each crew is counted among its own staff.
TEST_F(CityDaysTest, ContestBetweenTwoHumans) {
  game(2);
  Block& b = block(3);
  b.claimed2 = b.contested2 = 1;
  b.holder2 = 0, b.holder_activity2 = 4;
  b.challenger2 = 1, b.challenger_activity2 = 4;
  Activities[0]->AddActivity(planned(4, 2, 3));
  Activities[1]->AddActivity(planned(4, 2, 3));
  for (int i = 0; i < 12; ++i) crew(0, 4, 9);
  crew(1, 4, 9);
  GameStatus->current = 0;
  City->ResolveBlockContests();
  // The challenger's single member falls: its plan goes; the holder loses 1 to 10 of 12.
  EXPECT_EQ(Activities[1]->GetCount(), 0);
  EXPECT_EQ(Employees[1]->GetEmployeeCount(), 0);
  ASSERT_EQ(Activities[0]->GetCount(), 1);
  const uint16_t lost = Activities[0]->Get(0).killed;
  EXPECT_GE(lost, 1);
  EXPECT_LE(lost, 10);
  EXPECT_EQ(Employees[0]->GetEmployeeCount(), 12 - lost);
  EXPECT_EQ(b.contested2, 0);
  EXPECT_EQ(b.holder2, 0);
  EXPECT_EQ(GameStatus->current, 0);
  EXPECT_EQ(count(PK_MESSAGE), 1u);
  EXPECT_NE(last(PK_MESSAGE).text.find("N3|N2|N1|"), std::string::npos);   // block, challenger, holder
  EXPECT_TRUE(CheckCityInvariants().empty());
}

// A holder without crew loses its claim to the challenger; the newspaper hears of it.
TEST_F(CityDaysTest, ContestLostByAnEmptyCrew) {
  game(1);
  Block& b = block(1);
  b.claimed3 = b.contested3 = 1;
  b.holder3 = 2, b.holder_activity3 = 0;
  b.challenger3 = 3, b.challenger_activity3 = 5;
  ActivityNode h = planned(0, 3, 1, true), c = planned(5, 3, 1, true);
  c.computer_crew = 30;
  Activities[2]->AddActivity(h);
  Activities[3]->AddActivity(c);
  NewsPaper = new NewsPaperNode;
  City->ResolveBlockContests();
  EXPECT_EQ(Activities[2]->GetCount(), 0);
  ASSERT_EQ(Activities[3]->GetCount(), 1);
  EXPECT_GE(Activities[3]->Get(0).computer_crew, 20);   // at most 10 lost
  EXPECT_EQ(b.holder3, 3);
  EXPECT_EQ(b.holder_activity3, 5);
  EXPECT_EQ(b.contested3, 0);
  EXPECT_EQ(count(PK_MESSAGE), 0u);   // two computer organisations
  EXPECT_EQ(last(PK_ARTICLE).picture, 50);
  ASSERT_EQ(NewsPaper->sections[0].articles.size(), 1u);
  EXPECT_TRUE(NewsPaper->sections[0].articles[0]->date.IsEqual(Tomorrow()));
}

TEST_F(CityDaysTest, PlayerPropertiesAndMonthEnd) {
  game(1);
  City->rent_price[0] = 20;
  for (int16_t id = 1; id <= 7; ++id) place(id, id == 6 ? 4 : 2, 0, id == 3 ? 0 : 4);
  Location& gone = loc(1);
  gone.for_sale = 1;
  Location& let = loc(2);
  let.lease_offer_days = 1;
  let.rent = 100000;   // far above the standard rent of 4 x 75 x 20: nobody signs
  Location& bare = loc(3);
  bare.lease_offer_days = 3;
  bare.rent = 1;       // no building area finds no tenant
  Location& notice = loc(4);
  notice.leased = 1;
  notice.notice_days = 1;
  Location& permit = loc(5);
  permit.permit_pending = 1;
  permit.permit_date = Today();
  permit.permit_category = 32;
  City->NextDayPlayer();
  EXPECT_EQ(gone.for_sale, 0);
  EXPECT_EQ(let.lease_offer_days, 0);
  EXPECT_EQ(let.leased, 0);
  EXPECT_EQ(bare.lease_offer_days, 3);
  EXPECT_EQ(notice.leased, 0);
  EXPECT_EQ(notice.notice_days, 0);
  EXPECT_EQ(permit.permit_pending, 0);
  EXPECT_EQ(count(PK_MESSAGE), 3u);   // no buyer, no tenant, the permit

  // Month end: rent in, running costs out, the business's takings and its next income drawn.
  Location& shop = loc(6);
  shop.operated = 1;
  shop.operation_income = 5000;
  shop.operation_costs = 2000;
  Location& rented = loc(7);
  rented.leased = 1;
  rented.rent = 700;
  bare.lease_offer_days = 0;
  int64_t costs = 0;
  for (int i = 0; i < City->GetLocationCount(); ++i) costs += City->location(i).running_costs;
  const int32_t before = Player[0]->GetGeld();
  City->NextMonthPlayer();
  EXPECT_EQ(Player[0]->GetGeld() - before, int32_t(700 + 5000 - 2000 - costs));
  EXPECT_EQ(Reports[0]->Count(2), 3);   // rent, business, running costs
  EXPECT_EQ(Player[0]->month[MC_RENT_INCOME], 700u);
  EXPECT_EQ(Player[0]->month[MC_OPERATION_INCOME], 5000u);
  EXPECT_EQ(Player[0]->month[MC_RUNNING_COSTS], uint32_t(costs));
  EXPECT_GE(shop.operation_income, 40000u);   // type 4: 200000 / 5 and up to as much again
  EXPECT_LT(shop.operation_income, 80000u);
  EXPECT_EQ(shop.operation_income_total, 5000);
}

// On the hand-made map: the headquarters found for the warehouses, a building pulled down twice,
// a wound-up organisation's properties.
TEST_F(CityDaysTest, HeadquartersDestructionAndWindingUp) {
  Map = map_test::hand_map();
  game(2);
  ASSERT_EQ(City->GetLocationCount(), 3);
  EXPECT_TRUE(CheckCityInvariants().empty());
  EXPECT_EQ(FindHeadquarters(1), 5);
  EXPECT_EQ(FindHeadquarters(0), -1);
  Warehouses[1]->InitNewGame(1);
  ASSERT_EQ(Warehouses[1]->GetCount(), 1);
  EXPECT_EQ(Warehouses[1]->GetLager(0).locationId, 5);
  Location& hq = loc(5);
  EXPECT_EQ(hq.owner, 1);
  Map->set_action(5, 2);
  Location::DestroyBuilding(hq);
  EXPECT_FALSE(Map->has_house(5));
  EXPECT_EQ(hq.house_type, 1);
  EXPECT_EQ(Map->lots[5].flags, 0x04);
  Location::DestroyBuilding(hq);   // nothing left to pull down
  EXPECT_EQ(hq.category, 1u);
  City->ResetOwnerLocations(1);
  EXPECT_GE(hq.owner, 7);
  EXPECT_EQ(Map->lots[5].owner, 0);
  EXPECT_TRUE(CheckCityInvariants().empty());
}

TEST_F(CityDaysTest, InvariantsNameTheBrokenRule) {
  struct Case {
    const char* name;
    void (*spoil)();
  } cases[] = {
      {"location.owner", [] { City->location(0).owner = 6; }},
      {"location.value", [] { City->location(0).value += 1; }},
      {"activity.id", [] { Activities[2]->AddActivity(planned(1, 7, 1, true)); }},
      {"activity.target", [] { Activities[2]->AddActivity(planned(9, 0, 999, true)); }},
      {"block.holder_activity", [] {
         City->block(0).claimed2 = 1;
         City->block(0).holder2 = 1;
       }},
  };
  for (const Case& c : cases) {
    game(1);
    place(1, 2, 20);
    block(1);
    Activities[2]->AddActivity(planned(1, 7, 1, true));
    ASSERT_TRUE(CheckCityInvariants().empty()) << c.name;
    c.spoil();
    const std::vector<std::string> failed = CheckCityInvariants();
    ASSERT_EQ(failed.size(), 1u) << c.name;
    EXPECT_EQ(failed[0], c.name);
    RemoveGame();
  }
}

}  // namespace
