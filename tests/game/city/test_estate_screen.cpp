// The property dialog driven by scripted clicks on the demo city: buying, offering for sale, letting,
// the tenant's notice, a business, permits, building and demolition.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "aniscr/rtime.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/city/zeimmobi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zelager.h"
#include "game/frame/zeformats.h"
#include "game/frame/zerating.h"
#include "game/media/zepaper.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

constexpr int16_t kSheet = 34, kSale = 35, kLet = 38, kTenant = 39, kBusiness = 41, kBuild = 45, kDemolish = 46,
                  kPermit = 47;
constexpr int16_t kActionItems[4] = {22, 28, 29, 35};

int16_t dialog_location = 0;
void open_dialog() { PropertyDialog(dialog_location); }

std::string general(int16_t line, const std::vector<std::string>& args) {
  return FormatLine(GeneralTexts, kGeneralTextsId, line, args);
}
std::string money(int64_t v) { return OutFormatGeld1(int32_t(v)); }
// The text is general line n with something in place of each "%s".
bool is_line(const std::string& text, int16_t line) {
  const std::string raw = GeneralTexts.get(line);
  size_t at = 0, from = 0;
  for (;;) {
    const size_t cut = raw.find("%s", from);
    const std::string piece = raw.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    const size_t found = from == 0 ? (text.rfind(piece, 0) == 0 ? 0 : std::string::npos) : text.find(piece, at);
    if (found == std::string::npos) return false;
    at = found + piece.size();
    if (cut == std::string::npos) return at == text.size();
    from = cut + 2;
  }
}

bool has_ad(int16_t id) {
  const NewsPaperSparteNode& s = NewsPaper->sections[1];
  for (uint16_t i = 0; i < s.Count(); ++i)
    if (s.articles[i]->key == id) return true;
  return false;
}

class EstateScreenTest : public ScreenTest {
 protected:
  // A location of the city that meets the test, made an idle property of the owner.
  Location& take(const std::function<bool(const Location&)>& fits, int16_t owner) {
    for (uint16_t i = 0; i < City->GetLocationCount(); ++i) {
      Location& l = City->location(i);
      if (l.owner == 0 || l.category == 2048 || !fits(l)) continue;
      if (NewsPaper) NewsPaper->DeleteArticleByKey(1, l.id);
      Location::ResetOwner(l);
      l.owner = owner;
      if (Map) Map->set_owner(l.id, owner == 0 ? Player[0]->GetColor() : 4);
      return l;
    }
    ADD_FAILURE() << "no such location in the demo city";
    return City->location(0);
  }
  Location& house(int16_t owner) {
    return take([](const Location& l) { return l.category != 1 && Map && Map->has_house(l.id); }, owner);
  }

  // A left click in the middle of an item of a menu of the game's list.
  static Script& click(Script& s, int16_t menu_nr, int16_t id) {
    menu& m = GameMenu(menu_nr);
    const mitem* item = m.find_item(id);
    return s.click(m.get_item_x(id) + (item ? item->w / 2 : 0), m.get_item_y(id) + (item ? item->h / 2 : 0));
  }
  static Script& type(Script& s, int16_t menu_nr, int16_t id, const std::string& digits) {
    click(s, menu_nr, id);
    for (int k = 0; k < 10; ++k) s.add("key backspace", 100);
    return s.add("text \"" + digits + "\"").add("key enter");
  }

  void run(int16_t id, Script& s) {
    dialog_location = id;
    run_screen(s.text, open_dialog);
  }

  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GameStatus->hour = 9.0f;
    Rating->popularity[0] = 0;
    Player[0]->SetGeld(50000000);
  }
};

TEST_F(EstateScreenTest, Buying) {
  // The buy action is the only one another owner's offer shows. An empty lot asks line 115, a house
  // 114; no money gives 113 and a 21st warehouse 332, both without a purchase; a warehouse is added
  // with its room and protected.
  struct Case {
    const char* what;
    bool lot;
    uint32_t category;
    int32_t money;
    uint16_t warehouses;
    int16_t answer;
    int16_t first_box;
    bool bought;
  } cases[] = {
      {"a house", false, 32, 50000000, 0, 1, 114, true},
      {"an empty lot", true, 1, 50000000, 0, 1, 115, true},
      {"a house, the question refused", false, 32, 50000000, 0, 2, 114, false},
      {"no money", false, 32, 1000, 0, 1, 113, false},
      {"a warehouse", false, 64, 50000000, 0, 1, 114, true},
      {"a 21st warehouse", false, 64, 50000000, 20, 1, 332, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Location& l = c.lot ? take([](const Location& x) { return x.category == 1; }, 20) : house(20);
    l.category = c.category;
    l.for_sale = 1;
    l.sale_days = 12;
    l.offer_price = 400000;
    Player[0]->SetGeld(c.money);
    PlayerLagerNode& stores = *Warehouses[0];
    for (uint16_t i = 0; stores.GetCount() < c.warehouses; ++i)
      if (City->location(i).id != l.id) stores.AddLager(City->location(i).id, 1000);
    const uint16_t stores0 = stores.GetCount();
    GameStatus->hour = 9.0f;
    Rating->popularity[0] = 0;
    const uint16_t r0 = report_count(0), r2 = report_count(2);
    answers = {c.answer, 1};
    boxes.clear();
    Script s;
    click(s, kSheet, kActionItems[0]).right();
    run(l.id, s);
    ASSERT_FALSE(boxes.empty());
    const std::string price = money(400000);
    const std::string first = c.first_box == 114   ? general(114, {NameLine(409, l.house_type), price})
                              : c.first_box == 115 ? general(115, {price})
                              : c.first_box == 332 ? general(114, {NameLine(409, l.house_type), price})
                                                   : general(113, {});
    EXPECT_EQ(boxes[0], first);
    if (c.first_box == 332) {
      EXPECT_EQ(boxes.at(1), general(332, {"20"}));
    }
    EXPECT_EQ(l.owner == 0, c.bought);
    if (c.bought) {
      EXPECT_EQ(Player[0]->GetGeld(), c.money - 400000);
      EXPECT_EQ(l.purchase_price, 400000u);
      EXPECT_EQ(l.for_sale, 0);
      EXPECT_EQ(l.sale_days, 0);
      EXPECT_EQ(Map->lots[l.id].owner, Player[0]->GetColor() + 1);   // stored as colour + 1
      EXPECT_EQ(report_count(0), r0 + 1);
      EXPECT_EQ(report_count(2), r2 + 1);
      EXPECT_EQ(Rating->popularity[0], 10.0f);
      EXPECT_EQ(GameStatus->hour, 10.0f);
      EXPECT_EQ(Player[0]->month[MC_REAL_ESTATE_FIRST], 400000u);
      EXPECT_EQ(stores.GetCount(), stores0 + (c.category == 64 ? 1 : 0));
      EXPECT_EQ(Protection[0]->Protects(l.id), c.category == 64);
      Player[0]->month[MC_REAL_ESTATE_FIRST] = 0;
    } else {
      EXPECT_EQ(Player[0]->GetGeld(), c.money);
      EXPECT_EQ(l.for_sale, 1);
      EXPECT_EQ(stores.GetCount(), stores0);
      EXPECT_EQ(GameStatus->hour, 9.0f);
    }
  }
}

TEST_F(EstateScreenTest, OfferingForSale) {
  // Value 200,000: fee 2,050, the highest price 300,000, questions below 140,000 and above 260,000.
  struct Case {
    const char* what;
    bool offered;
    const char* typed;   // null: the price as it starts
    bool withdraw;
    int32_t money;
    std::vector<int16_t> answers;
    int16_t first_box;
    uint8_t for_sale;
    uint32_t price;
    float hour;
  } cases[] = {
      {"a new offer at the purchase price", false, nullptr, false, 50000000, {1}, 123, 1, 180000, 9.5f},
      {"typed above the limit, asked and taken", false, "99999999", false, 50000000, {1, 1}, 121, 1, 300000, 9.5f},
      {"far below the value, refused", false, "10", false, 50000000, {2}, 120, 0, 0, 9.0f},
      {"no money for the fee", false, nullptr, false, 2049, {1}, 124, 0, 0, 9.0f},
      {"an offer changed", true, "210000", false, 50000000, {1, 1}, 119, 1, 210000, 9.5f},
      {"an offer withdrawn", true, nullptr, true, 50000000, {1, 1}, 119, 0, 150000, 9.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Location& l = house(0);
    l.value = 200000;
    l.purchase_price = 180000;
    if (c.offered) {
      l.for_sale = 1;
      l.sale_days = 20;
      l.offer_price = 150000;
      Map->set_flag(l.id, 0x80);
      NewsPaper->AddArticle(1, Today(), "%1Angebot%2%3", -1, 0, 2, l.id, 20);
    }
    Player[0]->SetGeld(c.money);
    Player[0]->month[MC_REAL_ESTATE_FIRST + 1] = 0;
    GameStatus->hour = 9.0f;
    // The sale action is the last one an idle own house offers: the first for a house on offer.
    int16_t actions[4];
    const int16_t n = PropertyActions(l, 0, actions);
    ASSERT_EQ(actions[n - 1], 6);
    answers = c.answers;
    boxes.clear();
    Script s;
    click(s, kSheet, kActionItems[n - 1]);
    if (c.typed) type(s, kSale, 3504, c.typed);
    click(s, kSale, c.withdraw ? 3507 : 3506).right().right();
    run(l.id, s);
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(is_line(boxes[0], c.first_box)) << boxes[0];
    EXPECT_EQ(l.for_sale, c.for_sale);
    EXPECT_EQ(GameStatus->hour, c.hour);
    EXPECT_EQ(has_ad(l.id), c.for_sale == 1);
    EXPECT_EQ((Map->lots[l.id].flags & 0x80) != 0, c.for_sale == 1);
    if (c.for_sale) {
      EXPECT_EQ(l.offer_price, c.price);
    }
    if (!c.offered && c.for_sale) {
      EXPECT_EQ(l.sale_days, 30);
      EXPECT_EQ(Player[0]->GetGeld(), c.money - 2050);
      EXPECT_EQ(Player[0]->month[MC_REAL_ESTATE_FIRST + 1], 2050u);
    } else {
      EXPECT_EQ(Player[0]->GetGeld(), c.money);
    }
    // The question of a standing offer names the days it still runs: saleDays counts down.
    if (c.offered) {
      EXPECT_EQ(boxes[0], general(119, {"20", money(150000)}));
    }
    if (c.offered && c.for_sale) {
      EXPECT_EQ(l.sale_days, 20);   // the offer runs on
    }
  }
}

TEST_F(EstateScreenTest, LettingAndTheTenant) {
  // House size 2 at rent price 10: the standard rent 1,500; a typed 1 becomes 750 (below 0.7 S,
  // asked with line 129), preparing costs double off categories 256 and 2.
  Location& l = house(0);
  l.category = 32;
  l.house_size = 2;
  City->rent_price[l.quarter] = 10;
  answers = {1, 1};
  boxes.clear();
  Script s;
  click(s, kSheet, kActionItems[0]);
  type(s, kLet, 3805, "1");
  click(s, kLet, 3807).right().right();
  run(l.id, s);
  EXPECT_EQ(l.rent, 750u);
  EXPECT_EQ(l.lease_offer_days, 30);
  EXPECT_EQ(Player[0]->GetGeld(), 50000000 - 3000);
  EXPECT_EQ(GameStatus->hour, 10.0f);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], general(129, {money(750)}));
  EXPECT_EQ(boxes[1], general(139, {money(750)}));

  // A tenant of 100 days gets 30 days' notice, one of 200 days 90; a second notice is refused (176).
  for (const auto& [days, period] : {std::pair{100, 30}, std::pair{200, 90}}) {
    SCOPED_TRACE(days);
    Location& t = house(0);
    t.leased = 1;
    t.rent = 900;
    Date back = Today();
    back.year = int16_t(back.year - 1);
    back.Plus(uint16_t(back.DaysUntil(Today()) - days), t.lease_start);
    ASSERT_EQ(t.lease_start.DaysUntil(Today()), days);
    GameStatus->hour = 9.0f;
    const uint16_t r0 = report_count(0);
    answers = {1};
    boxes.clear();
    Script n;
    click(n, kSheet, kActionItems[0]);
    click(n, kTenant, 3906);
    click(n, kTenant, 3906).right().right();
    run(t.id, n);
    EXPECT_EQ(t.notice_days, period);
    EXPECT_EQ(GameStatus->hour, 9.5f);
    EXPECT_EQ(report_count(0), r0 + 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], general(176, {}));
  }
}

TEST_F(EstateScreenTest, Business) {
  // A restaurant (income 100,000) of house size 4: the investment 100,000, monthly costs 10,000 to
  // 12,000 and income 20,000 to 40,000.
  Location& l = house(0);
  l.category = 512;
  l.house_type = 7;
  l.house_size = 4;
  answers = {1};
  Script s;
  click(s, kSheet, kActionItems[0]);
  click(s, kBusiness, 4108).right();
  run(l.id, s);
  EXPECT_EQ(l.operated, 1);
  EXPECT_EQ(l.operation_costs_total, 100000);
  EXPECT_EQ(l.operation_income_total, 0);
  EXPECT_GE(l.operation_costs, 10000u);
  EXPECT_LT(l.operation_costs, 12000u);
  EXPECT_GE(l.operation_income, 20000u);
  EXPECT_LT(l.operation_income, 40000u);
  EXPECT_EQ(Player[0]->GetGeld(), 50000000 - 100000);
  EXPECT_EQ(Player[0]->month[MC_OPERATION_COSTS], 100000u);
  EXPECT_EQ(GameStatus->hour, 10.5f);

  // Closing after the question: one hour.
  answers = {1};
  Script c;
  click(c, kSheet, kActionItems[0]);
  click(c, kBusiness, 4108).right();
  run(l.id, c);
  EXPECT_EQ(l.operated, 0);
  EXPECT_EQ(GameStatus->hour, 11.5f);
}

TEST_F(EstateScreenTest, PermitAndConstruction) {
  // An empty lot without a permit: line 366, then the permit dialog applies for the first kind that
  // has a house fitting the lot.
  const uint32_t kinds = 2 | 8 | 32 | 64 | 256 | 512 | 1024;
  Location& l = take(
      [&](const Location& x) { return x.category == 1 && !Map->get_all_gtypes(int(kinds), x.id).empty(); }, 0);
  answers = {1, 1};
  boxes.clear();
  Script s;
  click(s, kSheet, kActionItems[0]);
  click(s, kPermit, 4705).right();
  run(l.id, s);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], general(366, {}));
  EXPECT_EQ(boxes[1], general(365, {}));
  EXPECT_EQ(l.permit_pending, 1);
  EXPECT_TRUE(PermitKindAllowed(BitNumber(l.permit_category)));
  EXPECT_EQ(GameStatus->hour, 10.5f);

  // Granted: the fast option costs 1.3 times the base price and takes 0.7 times the days; the fee is
  // a fifth of the base price less the bribery level at target 1 (50: a tenth).
  l.permit_pending = 0;
  l.permit_granted = 1;
  Bribery[1]->level[0] = 50;
  const auto houses = Map->get_all_gtypes(int(l.permit_category), l.id);
  ASSERT_FALSE(houses.empty());
  const image* img = Map->group_image(houses[0].first, houses[0].second);
  const BuildingWork w = ConstructionWork(img->width, img->height, 1, 50);
  ASSERT_EQ(w.price, uint32_t(w.base_price * 1.3));
  ASSERT_EQ(w.fee, uint32_t(w.base_price * 0.1));
  GameStatus->hour = 9.0f;
  Player[0]->SetGeld(50000000);
  answers = {1};
  boxes.clear();
  Script b;
  click(b, kSheet, kActionItems[0]);
  click(b, kBuild, 4507);
  click(b, kBuild, 4514).right();
  run(l.id, b);
  EXPECT_EQ(l.under_construction, 1);
  EXPECT_EQ(l.construction_price, w.price);
  EXPECT_EQ(l.construction_fee, w.fee);
  EXPECT_EQ(l.construction_start.DaysUntil(l.construction_end), uint32_t(w.base_days * 0.7));
  EXPECT_EQ(l.stage_days, int16_t(w.days / 10));
  EXPECT_EQ(Player[0]->GetGeld(), int32_t(50000000 - w.price - w.fee));
  EXPECT_EQ(Player[0]->month[MC_REAL_ESTATE_FIRST + 2], w.price);
  EXPECT_EQ(Player[0]->month[MC_REAL_ESTATE_FIRST + 4], w.fee);
  EXPECT_EQ(Map->lots[l.id].stage, 1);
  EXPECT_EQ(Rating->popularity[0], 10.0f);
  EXPECT_EQ(GameStatus->hour, 12.0f);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], general(207, {money(w.price + w.fee)}));
}

TEST_F(EstateScreenTest, Demolition) {
  // The slow option: half the price, 1.5 times the days, six stages; without the money line 197.
  Location& l = take([](const Location& x) { return x.category == 32 && Map->has_house(x.id); }, 0);
  const image* img = Map->get_house_image(l.id);
  ASSERT_NE(img, nullptr);
  const BuildingWork w = DemolitionWork(img->width, img->height, 3, 0);
  for (const bool rich : {false, true}) {
    SCOPED_TRACE(rich);
    Player[0]->SetGeld(rich ? 50000000 : int32_t(w.price + w.fee - 1));
    GameStatus->hour = 9.0f;
    answers = {1};
    boxes.clear();
    Script s;
    // Letting, business, demolishing and selling: demolition is the third action of a category-32 house.
    click(s, kSheet, kActionItems[2]);
    for (int k = 0; k < 3; ++k) click(s, kDemolish, 4605);
    click(s, kDemolish, 4609).right().right();
    run(l.id, s);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], rich ? general(211, {money(w.price + w.fee)}) : general(197, {}));
    EXPECT_EQ(l.being_demolished, rich ? 1 : 0);
    if (!rich) continue;
    EXPECT_EQ(l.demolition_price, w.price);
    EXPECT_EQ(l.demolition_start.DaysUntil(l.demolition_end), uint32_t(w.base_days * 1.5));
    EXPECT_EQ(l.stage_days, int16_t(w.days / 6));
    EXPECT_EQ(Player[0]->GetGeld(), int32_t(50000000 - w.price - w.fee));
    EXPECT_EQ(Map->lots[l.id].stage, 1);
    EXPECT_EQ(GameStatus->hour, 11.0f);
  }
}

TEST_F(EstateScreenTest, TheOwnPropertiesByKind) {
  // The list steps over kinds 2 and 4; its first line is the one own property of kind 5 (category 32),
  // whose sheet offers only the sale action while it is for sale: withdrawn from the list's dialog.
  Location& l = house(0);
  l.category = 32;
  l.for_sale = 1;
  l.sale_days = 10;
  l.offer_price = 100000;
  PropertyListKind = 1;
  answers = {1, 1};
  Script s;
  click(s, 11, 336);
  click(s, 72, 341);   // 1 to 3
  click(s, 72, 341);   // 3 to 5
  menu& list = GameMenu(31);
  s.click(list.get_item_x(339) + 40, list.get_item_y(339) + 6);
  click(s, kSheet, kActionItems[0]);
  click(s, kSale, 3507).right().right().right();
  run_screen(s.text, ImmobilienScreen);
  EXPECT_EQ(PropertyListKind, 5);
  EXPECT_EQ(l.for_sale, 0);
  EXPECT_EQ(GameStatus->hour, 9.5f);
}

class EstateMapTest : public EstateScreenTest {
 protected:
  // The map view runs on the engine's timer.
  void SetUp() override {
    EstateScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int_prep();
    int_on();
  }
  void TearDown() override {
    int_off();
    EstateScreenTest::TearDown();
  }
};

TEST_F(EstateMapTest, APickOpensTheSheetUnlessTheHouseTypeIs46) {
  // Lot 9 lies in the first quarter's view at (210, 114); another owner offers it. Picked, its sheet
  // shows the buy button; a lot of house type 46 opens nothing, so the same clicks buy nothing.
  for (const uint8_t type : {uint8_t(31), uint8_t(46)}) {
    SCOPED_TRACE(int(type));
    Location& l = City->location(City->FindLocationNr(9));
    Location::ResetOwner(l);
    l.owner = 20;
    l.house_type = type;
    l.for_sale = 1;
    l.sale_days = 20;
    l.offer_price = 300000;
    Player[0]->SetGeld(50000000);
    answers = {1};
    boxes.clear();
    Script s;
    s.click(60, 50).add("click left 210 114", 2000);
    click(s, kSheet, kActionItems[0]).right().right().right();
    run_screen(s.text, MapPickProperty);
    EXPECT_EQ(l.owner == 0, type != 46);
    EXPECT_EQ(boxes.empty(), type == 46);
  }
}

}  // namespace
