// The boss code keypad: the digits typed on it, the three verdicts and what the right code does.
#pragma once

#include <cstdint>
#include <string>

class PlayerBossNode;

// Keypad items of menu 71: digits 0..9, the enter key, the item that shows the typed digits.
inline constexpr int16_t kKeypadDigitItems[10] = {724, 784, 785, 786, 792, 793, 794, 795, 796, 797};
inline constexpr int16_t kKeypadEnterItem = 798;
inline constexpr int16_t kKeypadTypedItem = 6;
// Menu 70's item with the digits known so far.
inline constexpr int16_t kKnownCodeItem = 723;

enum BossCodeVerdict : uint8_t { CODE_INCOMPLETE = 0, CODE_RIGHT = 1, CODE_WRONG = 2 };
// The verdicts as the screen prints them (code page 437).
const char* BossCodeVerdictText(BossCodeVerdict v);

// The digit of a keypad item, -1 for any other item.
int16_t KeypadDigit(int16_t item);
// The known digits followed by one "-" for each missing one.
std::string KnownCodeText(const PlayerBossNode& boss);

// One visit of the keypad.
class BossKeypad {
 public:
  uint8_t typed[4] = {};
  uint8_t count = 0;

  // A digit is appended while fewer than four are typed; further digits are ignored.
  void Press(int16_t digit);
  // The typed digits as decimal text (empty when none).
  std::string Typed() const;
  // The verdict on the typed code: incomplete unless all four digits are bought and typed. The typed
  // digits are cleared whatever it is; the caller advances the clock by half an hour.
  BossCodeVerdict Enter(const PlayerBossNode& boss);
};
