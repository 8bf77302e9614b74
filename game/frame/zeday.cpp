// The day loop.
#include "game/frame/zeday.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/core/qzerror.h"
#include "game/city/zecity.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

namespace {

day_trace_sink trace_sink;
event_switches switches;

}  // namespace

void set_day_trace(day_trace_sink sink) { trace_sink = std::move(sink); }
void set_event_switches(const event_switches& s) { switches = s; }

// Names a call to the trace sink; slot < 0 names none.
void day_trace_call(const char* name, int slot) {
  // Leaves before a string is built, so play without a sink costs one test per call.
  if (!trace_sink) return;
  std::string r = "call ";
  r += name;
  if (slot >= 0) {
    r += ' ';
    r += std::to_string(slot);
  }
  trace_sink(r);
}

namespace {

// The record goes out before expr runs, so the trace already names a call that ends in a fatal
// error. The do-while makes it one statement, which lets it follow an if or for without braces.
// expr runs with or without a sink.
#define CALL(name, slot, expr) \
  do {                         \
    day_trace_call(name, slot); \
    expr;                      \
  } while (0)

void trace_turn() {
  if (!trace_sink) return;
  const Date& d = GameStatus->date;
  char r[64];
  std::snprintf(r, sizeof r, "turn %u %d.%d.%d", unsigned(GameStatus->current), int(d.day), int(d.month),
                int(d.year));
  trace_sink(r);
}

// Gives a reference to a game object, or reports a fatal error naming the missing one. The callers
// use it at the first access to an object and then go through the plain pointer, so a new call
// placed ahead of that first access needs the check itself.
template <class T>
T& object(T* slot, const char* what) {
  if (!slot) {
    SET_ERROR_LOCATION();
    fatal_error("No %s NextDay", what);
  }
  return *slot;
}

// The updates of one human player's turn and the month and year ends it reaches.
void PlayerTurn(int p) {
  // The game date is still today here, so a month end shows as tomorrow being the 1st. On 31.1.
  // tomorrow is 1.2., and the statements run while the date is still in January, which gives them
  // the right month column.
  Date tomorrow;
  Date::Assign(tomorrow, GameStatus->date);
  tomorrow.AddDays(1);

  CALL("FuhrparkNode::NextDay", p, object(Fleet[p], "fleet").NextDay());
  CALL("ReportNode::NextDay", p, object(Reports[p], "reports").NextDay());
  CALL("PlayerLagerNode::NextDay", p, object(Warehouses[p], "warehouses").NextDay());
  CALL("PlayerEmployeesNode::NextDay", p, object(Employees[p], "employees").NextDay());
  CALL("PlayerBossNode::NextDay", p, object(Boss[p], "boss").NextDay());
  CALL("PlayerWaffenNode::NextDay", p, object(WeaponOrders[p], "weapon orders").NextDay());
  CALL("PlayerActivitiesNode::NextDay", p, object(Activities[p], "activities").NextDay());
  CALL("CityNode::NextDayPlayer", -1, object(City, "city").NextDayPlayer());
  CALL("EreignisNode::CheckLoss", p, object(Events, "events").CheckLoss(int16_t(p), switches.loss));
  CALL("EreignisNode::CheckTaxAudit", -1, Events->CheckTaxAudit(switches.tax_audit));
  CALL("EreignisNode::CheckPoliceRaid", -1,
       Events->CheckPoliceRaid(switches.police_raid, switches.police_raid_variant));
  CALL("PlayerNode::CheckProduct", p, object(Player[p], "player").CheckProduct());

  if (tomorrow.day == 1) {
    // Wages, warehouse and vehicle costs come before MonthEndStatements, which takes its snapshot
    // of the money after them. ClearMonthStats has to follow the statements, because the income
    // statement reads the month's figures.
    CALL("PlayerNode::MonthEnd", p, Player[p]->MonthEnd());
    CALL("PlayerEmployeesNode::PayWages", p, Employees[p]->PayWages());
    CALL("PlayerLagerNode::EndOfMonth", p, Warehouses[p]->EndOfMonth());
    CALL("FuhrparkNode::PayCosts", p, Fleet[p]->PayCosts());
    CALL("CityNode::NextMonthPlayer", -1, City->NextMonthPlayer());
    CALL("MonthEndStatements", -1, MonthEndStatements());
    CALL("PlayerNode::ClearMonthStats", p, Player[p]->ClearMonthStats());
  }
  // Comes after the month end block, so December's change is already in the history when the year
  // statement adds up the twelve months.
  if (tomorrow.day == 1 && tomorrow.month == 1) {
    CALL("CityNode::NextYear", -1, City->NextYear());
    CALL("YearEndStatement", -1, YearEndStatement());
    CALL("PlayerNode::ClearYearStats", p, Player[p]->ClearYearStats());
  }
}

// The day change after the last human player's turn.
void DayChange() {
  // Slots from the human count up to 3 are the computer players: with two humans the loop below
  // handles slots 2 and 3.
  const int humans = HumanCount();
  // current is pointed at each computer slot while its activities are updated, and must be put
  // back before the rest of the day change.
  const uint16_t kept = GameStatus->current;
  for (int s = humans; s < 4; ++s) {
    GameStatus->current = uint16_t(s);
    CALL("PlayerActivitiesNode::GenerateComputerActivities", s,
         object(Activities[s], "activities").GenerateComputerActivities());
    CALL("PlayerActivitiesNode::NextDay", s, Activities[s]->NextDay());
  }
  GameStatus->current = kept;
  CALL("EreignisNode::CheckPropertyAds", -1, Events->CheckPropertyAds());
  CALL("GameStatusNode::NextDay", -1, GameStatus->NextDay());
  for (int p = 0; p < humans; ++p) CALL("PlayerNode::CheckAbsentEnd", p, Player[p]->CheckAbsentEnd());
  CALL("EreignisNode::CheckElection", -1, Events->CheckElection(switches.election));
  CALL("NewsPaperNode::NextDay", -1, object(NewsPaper, "newspaper").NextDay());
  CALL("EreignisNode::CheckStockSwing", -1, Events->CheckStockSwing(switches.stock_swing));
  CALL("StockMarketNode::NextDay", -1, object(StockMarket, "stock market").NextDay());
  CALL("FahrzeugmarktNode::NextDay", -1, object(VehicleMarket, "vehicle market").NextDay());
  CALL("CityNode::NextDayComputerPlayers", -1, City->NextDayComputerPlayers());
  CALL("CityNode::NextDayPrivateOwners", -1, City->NextDayPrivateOwners());
  CALL("CityNode::ResolveBlockContests", -1, City->ResolveBlockContests());
  CALL("UpdateDiebesgutPrices", -1, UpdateDiebesgutPrices());
  CALL("WaffenMarktNode::NextDay", -1, object(WeaponMarket, "weapon market").NextDay());
  CALL("SpendenNode::NextDay", -1, object(Donations, "donations").NextDay());
  CALL("EreignisNode::CheckDisaster", -1, Events->CheckDisaster(switches.disaster));
  CALL("EreignisNode::CheckFestival", -1, Events->CheckFestival(switches.festival));
  for (int t = 0; t < 4; ++t) CALL("BestechungNode::NextDay", t, object(Bribery[t], "bribery").NextDay());
  CALL("EreignisNode::PurgeTvNews", -1, Events->PurgeTvNews());
  // Read after GameStatus->NextDay, so the tests below look at the date itself, where PlayerTurn
  // has to look at tomorrow.
  const Date& d = GameStatus->date;
  if (d.day == 1) CALL("CityNode::ChangeQuarterPrices", -1, City->ChangeQuarterPrices());
  if (d.day == 1 && d.month == 1) CALL("CityNode::AgeLocations", -1, City->AgeLocations());
  // NextDay plays on while the current player is absent; clearing the absences at game over lets
  // that loop stop.
  if (GameStatus->game_over == 1)
    for (int p = 0; p < 4; ++p)
      if (Player[p]) CALL("PlayerNode::ClearAbsent", p, Player[p]->ClearAbsent());
}

}  // namespace

void NextDay() {
  if (!GameStatus || GameInMemory != 1) {
    SET_ERROR_LOCATION();
    fatal_error("No game in memory NextDay");
  }
  if (Options && Options->animations == 1) CALL("PlayFilm", 22, CurrentPresenter().Film(22, "TAGEND2", true));
  CurrentPresenter().Picture(kStandardPicture);

  // The body runs before the test, so the player who ends the turn gets the daily updates. Human
  // players who are absent get theirs in further passes: with two humans and the second absent,
  // one call handles both turns and the day change, then comes back to the first if present.
  do {
    trace_turn();
    debug_log("NEXT-DAY PLAYER %u (%s)", unsigned(GameStatus->current), OutFormatDatum1(GameStatus->date));
    PlayerTurn(GameStatus->current);
    CALL("LabourMarketNode::NextDay", -1, object(LabourMarket, "labour market").NextDay());
    // Traced by hand, since CALL yields no value and the result is needed in the if. The record
    // must stay ahead of those DayChange makes.
    day_trace_call("GameStatusNode::NextPlayer", -1);
    if (GameStatus->NextPlayer()) DayChange();
  } while (Player[GameStatus->current]->absent);

  CALL("map::regenerate_pics", -1, CurrentPresenter().RegeneratePics());
  CALL("FadeOut", -1, CurrentPresenter().FadeOut());
  // The special start ends once the month has reached February. The test stands after the loop, so
  // the passes of absent players are finished before the message shows.
  if (SpecialStart == 1 && GameStatus->date.month >= 2) {
    CALL("MessageScreen", -1,
         CurrentPresenter().MessageScreen(68, 69, false, GeneralTexts.get(542), GeneralTexts.get(543)));
    GameStatus->game_over = 1;
  }
  debug_log("END NEXT-DAY");
}

// The absence is set before NextDay, which moves current on to another player and reads the
// absence to decide whom to pass over. NextWeek goes at least one day ahead, so a week chosen on
// weekday 0 lasts seven days.
bool EndTurn(turn_end choice) {
  if (choice == turn_end::cancel) return false;
  if (choice == turn_end::week) {
    Date next;
    Date::Assign(next, GameStatus->date);
    next.NextWeek();
    Player[GameStatus->current]->SetAbsentUntil(next);
  }
  NextDay();
  return true;
}
