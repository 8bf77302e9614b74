// Crime planning and the activity lists. Until the crimes are built: the header record, no
// activities.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

// An activity (the fields the frame reads).
struct ActivityNode {
  int16_t id = 0;
  int16_t target = 0;        // a location id, or a block id for block activities
  float hour = 0;
  Date date;
  uint16_t killed = 0;
  uint16_t arrested = 0;
  uint32_t loot_money = 0;   // what the loot message shows
  uint32_t loot_other = 0;   // with loot_money, the loot the news texts print

  static uint16_t GetCrewCount(const ActivityNode&) { return 0; }
  // A crew member's name for the role; none when no member matches.
  static const char* GetRandomCrewName(const ActivityNode&, int16_t) { return nullptr; }
};

class PlayerActivitiesNode {
 public:
  RawRecord<8> header;

  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);
  void GenerateComputerActivities() {}
  void NextDay() {}
  void ResetExecutedCount() {}
};

void PlanungScreen();
void zekrimi_InitGlobalData();
void zekrimi_ExitGlobalData();
