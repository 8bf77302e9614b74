// A game in memory for the city's daily life and the crimes: the clock, four organisations, the
// humans' reports, staff, fleets and warehouses, a labour market, four activity lists and a city of
// locations and blocks the tests add; the report and general lines these models format.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/media/zerepo.h"
#include "tests/game/game_fixture.h"

namespace crime_test {

// The lines the city and the crimes format, by the number of strings each takes.
inline const std::map<int, int> kReportArgs = {
      {13, 1}, {19, 2}, {36, 4}, {38, 4}, {39, 4}, {43, 4}, {44, 3}, {45, 4}, {46, 4}, {50, 4}, {51, 3},
      {52, 5}, {53, 5}, {57, 4}, {58, 3}, {59, 5}, {60, 5}, {64, 3}, {65, 1}, {68, 2}, {69, 2}, {70, 2},
      {74, 2}, {75, 2}, {76, 2}, {81, 2}, {82, 1}, {83, 1}, {84, 1}, {95, 2}, {99, 2}, {100, 2}, {103, 4},
      {105, 4}, {106, 1}, {107, 1}, {108, 3}, {110, 3}, {111, 3}, {112, 3}, {113, 3}, {232, 2}, {233, 2},
      {241, 3}, {242, 2}, {243, 1}, {244, 2}, {245, 1},
};
inline const std::map<int, int> kGeneralArgs = {
      {340, 4}, {341, 0}, {342, 0}, {343, 3}, {344, 3}, {345, 0}, {346, 3}, {362, 0}, {367, 4}, {368, 4},
      {369, 0}, {384, 0}, {385, 2}, {386, 0}, {387, 2}, {388, 0}, {389, 0}, {390, 2}, {391, 2}, {392, 2},
      {393, 0}, {394, 0}, {395, 1}, {396, 1}, {397, 5}, {398, 0}, {399, 0}, {400, 0}, {401, 5}, {402, 0},
      {403, 2}, {404, 2}, {405, 2}, {410, 0}, {411, 1}, {412, 1}, {413, 1}, {425, 0}, {426, 2}, {513, 3},
      {514, 3}, {515, 0}, {516, 1}, {517, 1}, {518, 1}, {519, 0}, {520, 0}, {521, 2}, {524, 2}, {525, 2},
      {526, 2}, {527, 1}, {528, 1}, {529, 1}, {530, 0}, {531, 0}, {532, 0},
};

// A line of n string conversions, named by its number: "L<n>:%s|%s".
inline std::string line_of(int n, int args) {
  std::string s = std::string("L").append(std::to_string(n)).append(":");
  for (int i = 0; i < args; ++i) s += i ? "|%s" : "%s";
  return s;
}

class CrimeTest : public game_test::GameTest {
 protected:
  explicit CrimeTest(std::string prefix = "crime") : GameTest(std::move(prefix)) {}

  RecordingPresenter presenter;

  void SetUp() override {
    GameTest::SetUp();
    std::map<int, std::string> g = game_test::general_lines(), r = game_test::report_lines();
    for (auto [n, a] : kGeneralArgs) g[n] = line_of(n, a);
    for (auto [n, a] : kReportArgs) r[n] = line_of(n, a);
    g[512] = "Sprengmeister";
    game_test::set_text(GeneralTexts, 600, g);
    game_test::set_text(ReportTexts, 260, r);
    std::vector<std::string> names;
    for (int i = 1; i <= 60; ++i) names.push_back(std::string("N").append(std::to_string(i)));
    for (int16_t id : {10, 13, 400, 409, 417, 495}) SetEconomyText(id, names);
    SetEconomyText(12, names);
    SetPresenter(&presenter);
    CrimeCounts = CrimeStats{};
    CityCounts = CityStats{};
  }
  void TearDown() override {
    SetPresenter(nullptr);
    SetFightResolver(nullptr);
    GameTest::TearDown();
  }

  // The game: n humans with staff, fleets, reports and warehouses; four organisations of colours 0..3.
  void game(uint16_t humans = 1) {
    make_clock(humans);
    GameInMemory = 1;
    for (int p = 0; p < 4; ++p) {
      Player[p] = new PlayerNode;
      Player[p]->colour = uint16_t(p);
      Activities[p] = new PlayerActivitiesNode;
    }
    for (int p = 0; p < humans; ++p) {
      Reports[p] = new ReportNode;
      Employees[p] = new PlayerEmployeesNode;
      Fleet[p] = new FuhrparkNode;
      Warehouses[p] = new PlayerLagerNode;
    }
    LabourMarket = new LabourMarketNode;
    Rating = new RatingTable;
    City = new CityNode;
    City->InitNewGame();
  }

  // A location of the city (quarter 0, block 1, street 1).
  Location& place(int16_t id, uint8_t house_type, int16_t owner, int16_t house_size = 4, int16_t block = 1) {
    Location l;
    l.id = id;
    l.block = block;
    l.street = 1;
    l.house_type = house_type;
    l.category = uint32_t(uint16_t(map::house_category(house_type)));
    l.lot_size = 6;
    l.house_size = house_type == 1 ? 0 : house_size;
    l.owner = owner;
    l.age = 20;
    l.Reprice(City->ground_price[0], City->building_price[0]);
    City->Add(l);
    return City->location(City->GetLocationCount() - 1);
  }
  static Location& loc(int16_t id) { return City->location(City->FindLocationNr(id)); }
  Block& block(int16_t id) {
    Block b;
    b.id = id;
    City->Add(b);
    return City->block(City->GetBlockCount() - 1);
  }

  // An employee of the player on the activity in the role (job group = role unless given).
  static void crew(uint16_t player, int16_t activity, int16_t role, uint16_t prof = 20, int group = -1) {
    LabourerNode r;
    std::snprintf(r.firstName, sizeof r.firstName, "F%d", role);
    std::snprintf(r.lastName, sizeof r.lastName, "L%d", Employees[player]->GetEmployeeCount());
    r.jobGroup = uint16_t(group < 0 ? role : group);
    r.professionality = prof;
    r.state = 'E';
    r.activityId = activity;
    r.role = role;
    Employees[player]->AddEmployee(r);
  }
  static void guard(uint16_t player, int16_t location, uint16_t group) {
    LabourerNode r;
    r.jobGroup = group;
    r.professionality = 20;
    r.state = 'S';
    r.guardLocation = location;
    r.fighterKind = FighterKindOf(group);
    Employees[player]->AddEmployee(r);
  }
  static void vehicle(uint16_t player, int16_t activity, uint16_t speed, uint8_t condition) {
    Fahrzeug v;
    v.speed = speed;
    v.condition = condition;
    v.seats = 4;
    v.state = 'E';
    v.activityId = activity;
    Fleet[player]->Add(v);
  }

  static ActivityNode planned(int16_t id, int8_t type, int16_t target, bool computer = false) {
    ActivityNode a;
    a.id = id;
    a.type = type;
    a.target = target;
    a.confirmed = 1;
    a.computer = computer ? 1 : 0;
    a.date = GameStatus->date;
    a.planned_date = GameStatus->date;
    return a;
  }

  uint32_t count(PresentKind k) const { return presenter.counts[k]; }
  // The last call of the kind, or an empty one.
  PresentCall last(PresentKind k) const {
    for (auto it = presenter.calls.rbegin(); it != presenter.calls.rend(); ++it)
      if (it->kind == k) return *it;
    return {};
  }
};

}  // namespace crime_test
