// The rival boss of a human player: his four-digit code, the prices of its digits and the
// informant who sells them and comes and goes day by day.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

class PlayerBossNode {
 public:
  uint8_t informant_present = 1;
  Date return_date;
  uint8_t boss_alive = 1;
  uint8_t digit[4] = {};
  uint32_t price[4] = {};
  uint8_t digits_known = 0;   // sold in order, 0 to 4
  uint8_t willing = 0;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  // Four random digits.
  void NewCode();
  // The digit prices of start mode 0 to 3; any other is fatal.
  void GameStart(uint16_t mode);
  // The informant of the current player: a present one stays on a roll of 30 or less, else leaves
  // for 1 to 5 days; an absent one is back on his return day, without a roll that day.
  void NextDay();
};

template <class S>
void sync(S& s, PlayerBossNode& b) {
  s.u8("informant_present", b.informant_present);
  s.check(b.informant_present <= 1, "informant_present");
  s.pad("reserved", 1);
  sync_date(s, "return_date", b.return_date);
  s.u8("boss_alive", b.boss_alive);
  s.check(b.boss_alive <= 1, "boss_alive");
  for (uint8_t& d : b.digit) {
    s.u8("digit", d);
    s.check(d <= 9, "digit");
  }
  s.pad("reserved", 3);
  for (uint32_t& p : b.price) s.u32("price", p);
  s.pad("unused", 8);
  s.u8("digits_known", b.digits_known);
  s.check(b.digits_known <= 4, "digits_known");
  s.u8("willing", b.willing);
  s.pad("reserved", 2);
}

void EnterBossCode();
void InformantScreen();
void zeboss_InitGlobalData();
void zeboss_ExitGlobalData();
