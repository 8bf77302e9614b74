// The asset snapshots of the player records, the statements and the month end.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/qzerror.h"
#include "game/city/zecity.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelager.h"
#include "game/economy/zelabour.h"
#include "game/frame/zeday.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

// Reads the live values of player p, which must be 0 to 3. A missing object counts as 0 and each
// entry is written, so the caller need not clear out. The results become the snapshot that the
// asset statements show.
void CurrentAssetValues(int p, uint32_t out[AH_COUNT]) {
  const PlayerNode* player = Player[p];
  out[AH_REAL_ESTATE] = City ? City->GetOwnerValue(int16_t(p)) : 0;
  out[AH_SHARES] = Portfolio[p] ? Portfolio[p]->GetValue() : 0;
  // Weapons are part of the warehouse value and are taken out of the goods, or they would count
  // twice: a warehouse worth 1000 with weapons for 300 gives weapons 300 and goods 700.
  const uint32_t weapons = Warehouses[p] ? Warehouses[p]->GetWeaponsValue() : 0;
  out[AH_WEAPONS] = weapons;
  out[AH_GOODS] = Warehouses[p] ? Warehouses[p]->GetValue() - weapons : 0;
  // Money can be negative. The cast keeps its bits, -500 being stored as 4294966796, and
  // current_value turns it back.
  out[AH_MONEY] = player ? uint32_t(player->GetGeld()) : 0;
  out[AH_BLACK_MONEY] = player ? uint32_t(player->GetSchwarzgeld()) : 0;
  out[AH_VEHICLES] = Fleet[p] ? Fleet[p]->GetValue() : 0;
}

// Sets the starting values without touching the change columns. The first UpdateAssetHistory then
// measures against them.
void InitAssetHistory(int p) {
  if (p < 0 || p > 3 || !Player[p]) return;
  uint32_t v[AH_COUNT];
  CurrentAssetValues(p, v);
  for (int k = 0; k < AH_COUNT; ++k) Player[p]->assets[k][AH_CURRENT] = v[k];
}

// ---------------------------------------------------------------- statements and month end

namespace {

// The statement functions start with this check, and its result is what allows them to index the
// player arrays and to read GameStatus without testing again.
int current_slot() {
  const int p = GameStatus ? GameStatus->current : -1;
  if (p < 0 || p > 3 || !Player[p]) {
    SET_ERROR_LOCATION();
    fatal_error("No current player for the statements");
  }
  return p;
}

// Months 1 to 12 become 0 to 11. GameStatus must exist, so the callers run current_slot first.
int month_index() { return GameStatus->date.month - 1; }

// The text is made from the saturated amount, so number and text agree. In a coloured item zero
// takes the positive colour; an uncoloured one keeps the default of the record.
void amount(statement& s, int16_t id, int64_t v, bool coloured) {
  statement_item it;
  it.id = id;
  it.amount = SaturatedAmount(v);
  it.text = OutFormatGeld1(it.amount);
  if (coloured) it.colour = it.amount < 0 ? kColourNegative : kColourPositive;
  s.items.push_back(std::move(it));
}

void text_item(statement& s, int16_t id, std::string t) {
  statement_item it;
  it.id = id;
  it.is_text = true;
  it.text = std::move(t);
  s.items.push_back(std::move(it));
}

std::string formatted(int16_t line, const char* arg) {
  char b[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format is looked up at run time, which is why the compiler's warning is switched off
  // around this line. Results over 255 characters are cut.
  std::snprintf(b, sizeof b, checked_format(kGeneralTextsId, line, GeneralTexts.get(line)), arg);
#pragma GCC diagnostic pop
  return b;
}

std::string formatted_u(int16_t line, unsigned v) {
  char b[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(b, sizeof b, checked_format(kGeneralTextsId, line, GeneralTexts.get(line)), v);
#pragma GCC diagnostic pop
  return b;
}

// The stored values of a history as amounts: money and black money and every change are signed.
int64_t current_value(const PlayerNode& pl, int k) {
  const uint32_t v = pl.assets[k][AH_CURRENT];
  return k == AH_MONEY || k == AH_BLACK_MONEY ? int64_t(int32_t(v)) : int64_t(v);
}
int64_t change(const PlayerNode& pl, int k, int m) { return int32_t(pl.assets[k][2 + m]); }
// Adds the twelve month columns, 2 to 13. The sum is 64 bits wide, so twelve large changes cannot
// overflow it.
int64_t year_change(const PlayerNode& pl, int k) {
  int64_t sum = 0;
  for (int m = 0; m < 12; ++m) sum += change(pl, k, m);
  return sum;
}

// The seven histories in the statement's order of the change lines.
constexpr int16_t kChangeItems[AH_COUNT] = {989, 990, 1005, 1006, 348, 1007, 1004};
// Runs parallel to kChangeItems: index 1 pairs item 990 with the shares. Moving an entry in one
// list alone would show a change under the wrong item.
constexpr int kChangeKinds[AH_COUNT] = {AH_REAL_ESTATE, AH_SHARES, AH_WEAPONS, AH_GOODS, AH_VEHICLES, AH_MONEY,
                                        AH_BLACK_MONEY};

// Shows the stored snapshot, not the live values, so UpdateAssetHistory has to run first for a
// month end. The total is added up in 64 bits and saturated just once, in amount.
void fill_current_values(statement& s, const PlayerNode& pl) {
  amount(s, 998, current_value(pl, AH_REAL_ESTATE), false);
  amount(s, 999, current_value(pl, AH_SHARES), false);
  amount(s, 1000, current_value(pl, AH_WEAPONS), false);
  amount(s, 1001, current_value(pl, AH_GOODS), false);
  amount(s, 239, current_value(pl, AH_VEHICLES), false);
  amount(s, 1002, current_value(pl, AH_MONEY), false);
  amount(s, 1003, current_value(pl, AH_BLACK_MONEY), false);
  int64_t sum = 0;
  for (int k = 0; k < AH_COUNT; ++k) sum += current_value(pl, k);
  amount(s, 1012, sum, false);
}

// Strips a bankrupt player of protection locations, shares, warehouses and city locations while
// the other humans play on. The trace names each step even when its object is missing.
void wind_up(int p) {
  day_trace_call("PlayerSchutztruppenNode::DeleteAllLocations", p);
  if (Protection[p]) Protection[p]->DeleteAllLocations();
  day_trace_call("PortfolioNode::Clear", p);
  if (Portfolio[p]) Portfolio[p]->Clear();
  day_trace_call("PlayerLagerNode::ClearAllLager", p);
  if (Warehouses[p]) Warehouses[p]->ClearAllLager();
  day_trace_call("Location::ResetOwner", p);
  if (City) City->ResetOwnerLocations(int16_t(p));
}

}  // namespace

// Gives the first item with that id. The pointer goes into the items vector and is lost when items
// are added.
const statement_item* statement::find(int16_t id) const {
  for (const statement_item& it : items)
    if (it.id == id) return &it;
  return nullptr;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would show a
// negative sum.
int32_t SaturatedAmount(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// State 0 is no debt, 1 a first month end in debt, 2 bankruptcy, on which MonthEndStatements acts.
// Money of -500 moves 0 to 1 with text 442 and report 145; still negative a month later it moves
// to 2 with text 444. Positive money in state 1 returns to 0.
debt_step DebtRule(int32_t money, int16_t state) {
  if (money < 0 && state == 0) return {1, 442, 145};
  if (money < 0 && state == 1) return {2, 444, 0};
  if (money > 0 && state == 1) return {0, 443, 146};
  if (money > 0 && state == 0) return {0, 0, 0};
  // Left over are money of exactly 0 and state 2. Zero does not lift a debt: state 1 stays, and a
  // negative month after it still leads to 2.
  return {state, -1, 0};
}

statement FillIncomeStatement() {
  const PlayerNode& pl = *Player[current_slot()];
  // Widens to 64 bits before the figures are subtracted, negated and added.
  auto M = [&pl](int n) { return int64_t(pl.month[n]); };
  statement s;
  s.menu = kIncomeStatementMenu;
  text_item(s, 310, formatted(438, GeneralTexts.get(int16_t(141 + GameStatus->date.month))));
  amount(s, 522, M(10), false);
  amount(s, 567, M(12), false);
  amount(s, 568, M(13), false);
  amount(s, 974, M(14) - M(15), false);
  amount(s, 976, M(16), false);
  // Total of the five lines above. The block totals repeat the terms of their lines, so a figure
  // added to a line must be added to its total too.
  amount(s, 915, M(10) + M(12) + M(13) + M(14) - M(15) + M(16), true);
  amount(s, 953, M(0), false);
  amount(s, 954, M(1) - M(8), true);
  amount(s, 937, M(2) - M(3), false);
  amount(s, 972, -M(4), false);
  amount(s, 955, -(M(5) + M(6)), false);
  amount(s, 956, -M(7), false);
  amount(s, 957, -M(9), false);
  // Total from item 953 on; M(8) is in it because item 954 shows M(1) less M(8).
  amount(s, 960, M(0) + M(1) + M(2) - M(3) - M(4) - M(5) - M(6) - M(7) - M(8) - M(9), true);
  amount(s, 533, M(17) + M(21) - M(19), false);
  amount(s, 961, -M(18), false);
  amount(s, 962, -M(20), false);
  amount(s, 965, M(17) - M(18) - M(19) - M(20) + M(21), true);
  amount(s, 966, -M(22), false);
  amount(s, 967, -M(23), false);
  amount(s, 970, -(M(22) + M(23)), true);
  amount(s, 503, M(24), false);
  amount(s, 505, -(M(27) + M(28)), false);
  amount(s, 982, -(M(25) + M(26)), false);
  amount(s, 973, M(29) - M(30), false);
  return s;
}

// Run once per month end. A second run in the same month would make the fresh snapshot the
// previous one and replace the month's change with whatever happened since, usually 0.
void UpdateAssetHistory() {
  const int p = current_slot();
  PlayerNode& pl = *Player[p];
  uint32_t now[AH_COUNT];
  CurrentAssetValues(p, now);
  const int m = month_index();
  for (int k = 0; k < AH_COUNT; ++k) {
    pl.assets[k][AH_PREVIOUS] = pl.assets[k][AH_CURRENT];
    pl.assets[k][AH_CURRENT] = now[k];
    // The difference wraps when a value falls: 700 less 1000 is stored as 4294966996, and change
    // reads it back as -300.
    pl.assets[k][2 + m] = pl.assets[k][AH_CURRENT] - pl.assets[k][AH_PREVIOUS];
  }
}

// More than a reader: it moves the player's debt state and can add a report. Call it once per
// month end, after UpdateAssetHistory; a second call with money still negative would take state 1
// straight to 2.
statement FillAssetStatement() {
  const int p = current_slot();
  PlayerNode& pl = *Player[p];
  const int m = month_index();
  statement s;
  s.menu = kAssetStatementMenu;
  // m counts from 0, so 142 + m is the same month name as 141 + month elsewhere.
  text_item(s, 343, formatted(441, GeneralTexts.get(int16_t(142 + m))));
  fill_current_values(s, pl);
  int64_t sum = 0;
  for (int i = 0; i < AH_COUNT; ++i) {
    const int64_t c = change(pl, kChangeKinds[i], m);
    amount(s, kChangeItems[i], c, true);
    sum += c;
  }
  amount(s, 1013, sum, true);

  // Money from the snapshot, so the rule judges the same sum that item 1002 shows.
  const int32_t money = int32_t(pl.assets[AH_MONEY][AH_CURRENT]);
  const debt_step step = DebtRule(money, pl.debt);
  pl.debt = step.state;
  // Text 0 empties the item, a positive number fills it and -1 adds no item.
  if (step.text == 0) text_item(s, 1016, "");
  else if (step.text > 0) text_item(s, 1016, GeneralTexts.get(step.text));
  if (step.report && Reports[p])
    Reports[p]->AddFormatted(2, GameStatus->date, checked_format(kReportTextsId, step.report, ReportTexts.get(step.report)),
                             OutFormatGeld1(money));
  return s;
}

// Leaves the debt state alone. The current values are those of the last snapshot, and each change
// line adds up twelve months.
statement FillYearAssetStatement() {
  const PlayerNode& pl = *Player[current_slot()];
  statement s;
  s.menu = kAssetStatementMenu;
  text_item(s, 343, formatted_u(448, unsigned(GameStatus->date.year - 1)));
  fill_current_values(s, pl);
  int64_t sum = 0;
  for (int i = 0; i < AH_COUNT; ++i) {
    const int64_t c = year_change(pl, kChangeKinds[i]);
    amount(s, kChangeItems[i], c, true);
    sum += c;
  }
  amount(s, 1013, sum, true);
  return s;
}

// Reads the live objects, not the snapshot, so it is right on any day of the month. Missing
// objects show as 0.
statement FillAssetSheet() {
  const int p = current_slot();
  const PlayerNode& pl = *Player[p];
  statement s;
  s.menu = kAssetSheetMenu;
  auto count = [&s](int16_t id, unsigned v) {
    char b[32];
    std::snprintf(b, sizeof b, "%u", v);
    text_item(s, id, b);
  };
  amount(s, 282, pl.GetGeld(), false);
  amount(s, 287, pl.GetSchwarzgeld(), false);
  amount(s, 303, pl.laundering, false);
  count(291, Fleet[p] ? Fleet[p]->GetCount() : 0);
  amount(s, 292, Fleet[p] ? Fleet[p]->GetValue() : 0, false);
  amount(s, 300, Fleet[p] ? Fleet[p]->GetCosts() : 0, false);
  count(301, Employees[p] ? Employees[p]->GetEmployeeCount() : 0);
  amount(s, 302, Employees[p] ? Employees[p]->GetWageSum() : 0, false);
  text_item(s, 305, OutFormatGewicht1(Warehouses[p] ? Warehouses[p]->GetCapacity() : 0));
  amount(s, 307, Warehouses[p] ? Warehouses[p]->GetValue() : 0, false);
  {
    char b[32];
    // The doubled percent sign prints one, as in "75 %".
    std::snprintf(b, sizeof b, "%u %%", unsigned(Warehouses[p] ? Warehouses[p]->GetFillPercent() : 0));
    text_item(s, 309, b);
  }
  count(313, unsigned(City ? City->CountOwnerLocations(int16_t(p)) : 0));
  amount(s, 315, City ? City->GetOwnerValue(int16_t(p)) : 0, false);
  amount(s, 319, City ? City->GetOwnerCosts(int16_t(p)) : 0, false);
  count(438, Portfolio[p] ? Portfolio[p]->GetTotalShares() : 0);
  amount(s, 439, Portfolio[p] ? Portfolio[p]->GetValue() : 0, false);
  return s;
}

// The order matters: the income statement first, then the snapshot, then the asset statement,
// which needs the new change column and applies the debt rule. The debt test below reads the state
// that rule has just set.
void MonthEndStatements() {
  const int p = current_slot();
  Presenter& screen = CurrentPresenter();
  screen.Statement(FillIncomeStatement());
  day_trace_call("UpdateAssetHistory", -1);
  UpdateAssetHistory();
  screen.Statement(FillAssetStatement());
  if (Player[p]->debt == 2) {
    day_trace_call("PlayFilm", 10);
    screen.Film(10, "looser", true);
    day_trace_call("MessageScreen", -1);
    // With a single human the bankruptcy ends the game; with more, the player's property is wound
    // up and the game goes on for the others.
    if (HumanCount() == 1) {
      screen.MessageScreen(68, 69, false, GeneralTexts.get(493), GeneralTexts.get(494));
      GameStatus->game_over = 1;
    } else {
      screen.MessageScreen(82, 83, false, GeneralTexts.get(491), GeneralTexts.get(492));
      wind_up(p);
    }
  }
  screen.FadeOut();
  screen.Picture(kStandardPicture);
}

// Relies on the December snapshot, which MonthEndStatements takes earlier in the same turn.
void YearEndStatement() {
  Presenter& screen = CurrentPresenter();
  screen.Statement(FillYearAssetStatement());
  screen.FadeOut();
  screen.Picture(kStandardPicture);
}
