// The laundering and production screens driven by scripted clicks and typing over the player record.
#include <gtest/gtest.h>

#include <string>

#include "game/economy/zeproduk.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

constexpr int kFiguresX = 80, kButtonsY = 192;
constexpr int kMinusX = 128, kPlusX = 192, kStepY = 137;
constexpr int kAmountX = 200, kAmountY = 114;
constexpr int kProductX[4] = {97, 161, 225, 286};

using FrontScreenTest = ScreenTest;

TEST_F(FrontScreenTest, LaunderingSteps) {
  // Black money 150: plus gives 100, a second plus nothing; a typed 150 is taken, a typed 900 lowered
  // to the black money; six days before the month end the buttons are refused (261), typing is not.
  struct Case {
    const char* what;
    int days_to_month_end;
    std::string steps;   // p plus, m minus, or a typed number
    uint32_t declared;
    size_t refusals;
  } cases[] = {{"plus twice", 31, "pp", 100, 0},   {"typed 150", 31, "150", 150, 0},
               {"typed 900", 31, "900", 150, 0},   {"plus then minus", 31, "pm", 0, 0},
               {"six days before", 6, "pp", 0, 2}, {"six days, typed", 6, "150", 150, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerNode& p = *Player[0];
    p.SetSchwarzgeld(150);
    p.laundering = 0;
    p.next_month_end = GameStatus->date;
    p.next_month_end.AddDays(c.days_to_month_end);
    boxes.clear();
    answers = {1, 1};
    Script s;
    s.click(kFiguresX, kButtonsY);
    if (c.steps == "pp" || c.steps == "pm") {
      s.click(kPlusX, kStepY).click(c.steps == "pp" ? kPlusX : kMinusX, kStepY);
    } else {
      s.click(kAmountX, kAmountY);
      for (int k = 0; k < 10; ++k) s.add("key backspace", 100);
      s.add("text \"" + c.steps + "\"").add("key enter");
    }
    s.right().right();
    run_screen(s.text, WaschScreen);
    EXPECT_EQ(p.laundering, c.declared);
    EXPECT_EQ(boxes.size(), c.refusals);
    for (const std::string& b : boxes) EXPECT_EQ(b, GeneralTexts.get(261));
  }
}

TEST_F(FrontScreenTest, ProductChoice) {
  // A choice costs half an hour; a second within 5 days keeps this month's income.
  PlayerNode& p = *Player[0];
  GameStatus->hour = 9.0f;
  Script s;
  s.click(kProductX[2], kButtonsY).click(kProductX[1], kButtonsY).right();
  p.product_date = Date{};   // long ago
  run_screen(s.text, ProduktionScreen);
  EXPECT_EQ(p.product, 1);
  EXPECT_EQ(GameStatus->hour, 10.0f);
  EXPECT_TRUE(p.product_date.IsEqual(GameStatus->date));
  const uint32_t rolled = uint32_t(float(p.income) / kProductFactor[2] + 0.5f);
  EXPECT_GE(rolled, 500000u);   // rolled for product 2 and kept by the second choice
  EXPECT_LE(rolled, 532767u);
  EXPECT_EQ(p.profit, p.income / 10);
}

TEST_F(FrontScreenTest, AnIllegalCompanyCodeIsFatal) {
  Player[0]->colour = 4;
  expect_exit([] { ProduktionScreen(); });
  EXPECT_NE(std::string(error_state.deferred).find("Illegal Company-Code zeproduk@InitProduktionMenu"), std::string::npos)
      << error_state.deferred;
}

}  // namespace
