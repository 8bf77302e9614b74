// Players.
#include "game/frame/zeplayer.h"

#include <cstring>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zestatus.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

// Keeps an organisation's accounts and the income of its front company, which is drawn at random,
// scaled by the product's factor and booked by MonthEnd. Dates come from the global GameStatus
// through today(), and the report lines go to the list of its current player. Changes to the two
// accounts at month end pass through the Add and Sub methods, so MoneyJournal sees them, while
// GameStart sets the balances directly.
const float kProductFactor[5] = {1.5f, 1.2f, 0.8f, 1.1f, 1.0f};
money_journal MoneyJournal = nullptr;

namespace {

// trunc((random(1500000) + 500000) x factor): random never exceeds 32767.
uint32_t draw_income(float factor) { return uint32_t(float(random(1500000) + 500000) * factor); }

// The empty static date lets a player be constructed before GameStatus exists.
const Date& today() {
  static const Date none;
  return GameStatus ? GameStatus->date : none;
}

}  // namespace

PlayerNode::PlayerNode() {
  std::strcpy(name, "0");
  colour = 0xFFFF;
  CopyDate(next_month_end, today());
  next_month_end.NextMonth();
  income = draw_income(kProductFactor[0]);
  profit = income / 10;
  last_income = draw_income(kProductFactor[0]);
  last_profit = last_income / 10;
  CopyDate(product_date, today());
  product = 4;
  absent = 0;
}

bool PlayerNode::LoadGameState(std::FILE* file, int index) {
  return ReadGuardedBlock(file, *this, block_name("player", index));
}
bool PlayerNode::SaveGameState(std::FILE* file) { return WriteGuardedBlock(file, *this); }

void PlayerNode::GameStart(uint16_t mode) {
  static const int32_t kMoney[4] = {1500000, 400000, 150000, 50000};
  static const int32_t kBlack[4] = {500000, 100000, 50000, 25000};
  // The mode indexes both tables, so it must be 0 to 3; mode 2 starts with 150000 in the books and
  // 50000 black.
  if (mode > 3) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal GameStartMode PlayerNode::@GameStart");
  }
  money = kMoney[mode];
  black = kBlack[mode];
  if (SpecialStart == 1) {
    money = 20000000;
    black = 10000000;
  }
}

void PlayerNode::SetName(const char* text) {
  // The 40 bytes include the terminator, so 39 characters is the longest name.
  if (std::strlen(text) > sizeof name - 1) {
    SET_ERROR_LOCATION();
    fatal_error("Player-Name too long");
  }
  std::strcpy(name, text);
}

void PlayerNode::SetAbsentUntil(const Date& d) {
  absent = 1;
  CopyDate(absent_until, d);
}

void PlayerNode::CheckAbsentEnd() {
  // Only the flag is cleared; absent_until keeps its old date, which counts for nothing while
  // absent is 0.
  if (absent && today().IsLaterOrEqual(absent_until)) absent = 0;
}

void PlayerNode::DrawIncome() {
  // A product above 4 falls back to factor 1.0, so the table is never read past its end.
  income = draw_income(kProductFactor[product <= 4 ? product : 4]);
  profit = income / 10;
}

void PlayerNode::CheckProduct() {
  // A distance of 40 days still keeps the product; at 41 it becomes 4 and the income is drawn
  // again.
  if (product_date.DaysUntil(today()) > 40) {
    product = 4;
    DrawIncome();
  }
}

void PlayerNode::MonthEnd() {
  last_income = income;
  last_profit = profit;
  AddGeld(int32_t(profit));
  month[MC_FRONT_PROFIT] = profit;
  // Saved because DrawIncome overwrites profit with the coming month's figure, while the report
  // must show the sum just booked.
  const uint32_t booked = profit;
  DrawIncome();
  ReportNode* reports = GameStatus && GameStatus->current < 4 ? Reports[GameStatus->current] : nullptr;
  if (reports)
    reports->AddFormatted(2, today(), checked_format(kReportTextsId, 163, ReportTexts.get(163)),
                          OutFormatGeld1(int32_t(booked)));
  // Compared signed: a declared amount above the black money, or any when there is none, is cut.
  if (black <= 0) laundering = 0;
  else if (int64_t(laundering) > int64_t(black)) laundering = uint32_t(black);
  if (reports)
    reports->AddFormatted(2, today(), checked_format(kReportTextsId, 164, ReportTexts.get(164)),
                          OutFormatGeld1(int32_t(laundering)));
  // The same capped amount leaves one account and enters the other: 30000 declared against 25000
  // black moves 25000. Without a report list the money still moves.
  SubSchwarzgeld(int32_t(laundering));
  AddGeld(int32_t(laundering));
  laundering = 0;
  next_month_end.NextMonth();
}

// Also wipes the front profit that MonthEnd stored, so the counters have to be read before this
// call.
void PlayerNode::ClearMonthStats() { std::memset(month, 0, sizeof month); }
void PlayerNode::ClearYearStats() { std::memset(assets, 0, sizeof assets); }
