// The day loop: the end of a player's turn, the daily, monthly and yearly updates of every game
// object, the day change and the month-end statements. What the loop shows goes through the current
// presenter (the screens in play, a recording or nothing in headless runs); each call it makes can be
// named to a trace sink (none in play).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/frame/zepresent.h"

inline constexpr int16_t kIncomeStatementMenu = 40;
inline constexpr int16_t kAssetStatementMenu = 32;
inline constexpr int16_t kAssetSheetMenu = 28;
inline constexpr int16_t kStatementPicture = 84;
inline constexpr int16_t kStandardPicture = 76;
inline constexpr int16_t kColourNegative = 244;
inline constexpr int16_t kColourPositive = 253;

// Receives "call NAME [SLOT]" for each call the loop makes and "turn S D.M.YYYY" at each pass.
using day_trace_sink = std::function<void(const std::string& record)>;
void set_day_trace(day_trace_sink sink);
// Names a call to the sink: "call NAME" and the slot when slot >= 0.
void day_trace_call(const char* name, int slot);

// The event switches: constants in the game, only the day tool sets them.
struct event_switches {
  bool loss = false;
  bool tax_audit = false;
  bool police_raid = false;
  uint16_t police_raid_variant = 0;
  bool election = false;
  bool stock_swing = false;
  bool disaster = false;
  bool festival = false;
};
void set_event_switches(const event_switches& switches);

// Ends the current player's turn and plays on until a present human player's turn (or game over).
void NextDay();

// The choices of the clock's box.
enum class turn_end : uint8_t { cancel, day, week };
// Cancel keeps the turn; day ends it; week makes the player absent until the start of the next
// week, then ends it. True when the turn was ended.
bool EndTurn(turn_end choice);

// The month end of the current player: the income statement, the asset statement with the debt
// rule, and the bankruptcy.
void MonthEndStatements();
// The year's asset statement of the current player.
void YearEndStatement();
// previous = current, current = the value now, the change of this month = current - previous.
void UpdateAssetHistory();

// The statement menus of the current player as data.
statement FillIncomeStatement();
// Applies the debt rule to the current player (item 1016).
statement FillAssetStatement();
statement FillYearAssetStatement();
statement FillAssetSheet();

// The debt rule on the money and debt state: the new state, item 1016's general text (0 emptied,
// -1 untouched) and the report text to add (0 none).
struct debt_step {
  int16_t state = 0;
  int16_t text = -1;
  int16_t report = 0;
};
debt_step DebtRule(int32_t money, int16_t state);

// A signed sum shown as a signed 32-bit amount, saturated at the limits.
int32_t SaturatedAmount(int64_t v);
