// The boss code keypad: digits by item, the known-code display, the verdicts by digits bought, typed
// and matching, the fifth digit.
#include <gtest/gtest.h>

#include "game/crime/zebcode.h"
#include "game/crime/zeboss.h"

namespace {

TEST(BossKeypad, ItemsAndTheKnownDigits) {
  const int16_t items[] = {724, 784, 785, 786, 792, 793, 794, 795, 796, 797};
  for (int16_t d = 0; d < 10; d++) EXPECT_EQ(KeypadDigit(items[d]), d);
  EXPECT_EQ(KeypadDigit(798), -1);
  EXPECT_EQ(KeypadDigit(787), -1);
  PlayerBossNode b;
  const uint8_t code[4] = {1, 2, 3, 4};
  std::copy(code, code + 4, b.digit);
  const char* shown[5] = {"----", "1---", "12--", "123-", "1234"};
  for (uint8_t k = 0; k <= 4; k++) {
    b.digits_known = k;
    EXPECT_EQ(KnownCodeText(b), shown[k]);
  }
}

TEST(BossKeypad, VerdictsByDigitsBoughtTypedAndMatching) {
  PlayerBossNode b;
  const uint8_t code[4] = {1, 2, 3, 4};
  std::copy(code, code + 4, b.digit);
  struct row {
    uint8_t bought;
    std::vector<int16_t> typed;
    BossCodeVerdict verdict;
  };
  const row rows[] = {
      {4, {1, 2, 3, 4}, CODE_RIGHT},
      // A fifth digit is ignored.
      {4, {1, 2, 3, 4, 9}, CODE_RIGHT},
      {4, {1, 2, 3, 5}, CODE_WRONG},
      {4, {4, 3, 2, 1}, CODE_WRONG},
      {4, {1, 2, 3}, CODE_INCOMPLETE},
      {4, {}, CODE_INCOMPLETE},
      // The right code before all four digits are bought is incomplete.
      {3, {1, 2, 3, 4}, CODE_INCOMPLETE},
      {0, {1, 2, 3, 4}, CODE_INCOMPLETE},
      {2, {9, 9, 9, 9}, CODE_INCOMPLETE},
  };
  for (const row& r : rows) {
    b.digits_known = r.bought;
    BossKeypad k;
    for (int16_t d : r.typed) k.Press(d);
    EXPECT_EQ(k.Typed().size(), std::min<size_t>(r.typed.size(), 4));
    EXPECT_EQ(k.Enter(b), r.verdict) << int(r.bought) << " " << k.Typed();
    // Enter clears the typed digits whatever the verdict.
    EXPECT_EQ(k.count, 0);
    EXPECT_EQ(k.Typed(), "");
  }
  EXPECT_STREQ(BossCodeVerdictText(CODE_RIGHT), "OK, der Code stimmt");
  EXPECT_STREQ(BossCodeVerdictText(CODE_WRONG), "Nein der Code stimmt nicht");
  EXPECT_STREQ(BossCodeVerdictText(CODE_INCOMPLETE), "Nein, der Code ist nicht vollst\x84ndig");
}

}  // namespace
