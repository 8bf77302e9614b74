// The donations screen driven by scripted clicks and typing over the running campaign.
#include <gtest/gtest.h>

#include <string>

#include "game/economy/zespende.h"
#include "game/frame/zerating.h"
#include "tests/game/economy/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

constexpr int kMinusX = 76, kPlusX = 138, kGiveX = 226, kButtonsY = 181;
constexpr int kAmountX = 208, kAmountY = 158;

using SpendenScreenTest = ScreenTest;

TEST_F(SpendenScreenTest, AmountBoundsAndTheGift) {
  // Plus stops while amount + 100 would pass the rest of the target or the money on the books; a
  // typed amount is lowered to the smaller of the two; minus never goes below 0. The gift leaves the
  // books, counts for the player and gives 10 popularity and half an hour.
  struct Case {
    const char* what;
    uint32_t rest;
    int32_t money;
    std::string steps;   // p plus, m minus, or a typed number
    uint32_t given;
  } cases[] = {{"plus to the rest", 250, 1000000, "ppp", 200}, {"typed, lowered to the rest", 250, 1000000, "900", 250},
               {"plus to the money", 100000, 150, "ppp", 100}, {"typed, lowered to the money", 100000, 150, "900", 150},
               {"minus at 0", 100000, 1000, "mp", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpendenNode& d = *Donations;
    d.active = 1;
    d.collected = 0;
    d.target = c.rest;
    d.given[0] = 0;
    Player[0]->SetGeld(c.money);
    Rating->popularity[0] = 0;
    GameStatus->hour = 9.0f;
    const uint16_t reports0 = report_count(2);
    Script s;
    if (c.steps[0] == 'p' || c.steps[0] == 'm') {
      for (char k : c.steps) s.click(k == 'p' ? kPlusX : kMinusX, kButtonsY);
    } else {
      s.click(kAmountX, kAmountY);
      for (int k = 0; k < 10; ++k) s.add("key backspace", 100);
      s.add("text \"" + c.steps + "\"").add("key enter");
    }
    s.click(kGiveX, kButtonsY).right();
    run_screen(s.text, SpendenScreen);
    EXPECT_EQ(d.given[0], c.given);
    EXPECT_EQ(d.collected, c.given);
    EXPECT_EQ(Player[0]->GetGeld(), c.money - int32_t(c.given));
    EXPECT_EQ(Rating->popularity[0], 10.0f);
    EXPECT_EQ(GameStatus->hour, 9.5f);
    EXPECT_EQ(report_count(2), reports0 + 1);
  }
}

}  // namespace
