// Bribery: four targets, each keeping every player slot's level (0 to 99, falling by 2 a day) and
// the price per level point of his last bribe there.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

inline constexpr int kBriberyTargets = 4;
inline constexpr uint16_t kMaxBriberyLevel = 99;
inline constexpr uint32_t kBribePriceStep = 2000;

class BestechungNode {
 public:
  uint16_t level[4] = {};
  uint32_t unitPrice[4] = {};

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void NextDay();
  // The current player's level and unit price.
  uint16_t GetLevel() const;
  uint32_t GetUnitPrice() const;
  // The current player's level (at most 99) and unit price.
  void SetBribe(uint16_t new_level, uint32_t price);
};

template <class S>
void sync(S& s, BestechungNode& r) {
  s.u16s("level", r.level, 4);
  for (uint16_t l : r.level) s.check(l <= kMaxBriberyLevel, "level");
  s.u32s("unitPrice", r.unitPrice, 4);
}

enum BribeResult : uint8_t {
  BRIBE_DONE = 0,
  BRIBE_NOTHING = 1,       // the level bought is not above the current one
  BRIBE_NO_MONEY = 2,      // the black money is short of the cost
};

// The price per level point of the current player's next bribe at a target: the last one + 2000.
uint32_t BribePrice(int16_t target);
// What raising the current player's level at the target to new_level costs.
uint32_t BribeCost(int16_t target, uint16_t new_level);
// The confirmed bribe of the current player: the level and the price stored, the black money paid,
// half an hour, an article in one of ten, and popularity +20 at target 3.
BribeResult Bribe(int16_t target, uint16_t new_level);

// The target a hotspot of the corridor stands for, -1 for none.
int16_t BribeTargetOfHotspot(int16_t hotspot);
// The level the dragged marker points at: trunc((mouse x + marker half width - bar left) / scale),
// kept within current..99 so that no drag and no click costs a negative sum.
uint16_t DraggedBribeLevel(int16_t mouse_x, int16_t half_width, int16_t bar_left, float scale, uint16_t current);

void BestechungScreen();
void zebestec_InitGlobalData();
void zebestec_ExitGlobalData();
