// The boss code keypad.
#include "game/crime/zebcode.h"

#include "game/crime/zeboss.h"

// Collects up to four typed digits, compares them with the boss's code and supplies the texts for
// both; Enter() empties the entry whatever the verdict, so each try starts anew.
const char* BossCodeVerdictText(BossCodeVerdict v) {
  switch (v) {
    case CODE_RIGHT:
      return "OK, der Code stimmt";
    case CODE_WRONG:
      return "Nein der Code stimmt nicht";
    default:
      return "Nein, der Code ist nicht vollst\x84ndig";
  }
}

int16_t KeypadDigit(int16_t item) {
  for (int16_t d = 0; d < 10; d++)
    if (kKeypadDigitItems[d] == item) return d;
  return -1;
}

std::string KnownCodeText(const PlayerBossNode& boss) {
  std::string s;
  const int known = boss.digits_known > 4 ? 4 : boss.digits_known;
  // With two digits known, 4 and 7, this gives 47 and two dashes.
  for (int i = 0; i < known; i++) s += char('0' + boss.digit[i] % 10);
  return s + std::string("------").substr(0, size_t(4 - known));
}

void BossKeypad::Press(int16_t digit) {
  if (digit < 0 || digit > 9 || count >= 4) return;
  typed[count++] = uint8_t(digit);
}

std::string BossKeypad::Typed() const {
  std::string s;
  for (uint8_t i = 0; i < count; i++) s += char('0' + typed[i]);
  return s;
}

BossCodeVerdict BossKeypad::Enter(const PlayerBossNode& boss) {
  BossCodeVerdict v = CODE_INCOMPLETE;
  // Four typed digits still count as incomplete while fewer than four are known, even if they
  // match.
  if (boss.digits_known >= 4 && count >= 4) {
    v = CODE_RIGHT;
    for (int i = 0; i < 4; i++)
      if (typed[i] != boss.digit[i]) v = CODE_WRONG;
  }
  count = 0;
  return v;
}
