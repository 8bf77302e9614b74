// The city model: locations, blocks and quarter prices. Until the city is built: the header record
// with the quarter prices, no locations and no blocks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/frame/zestatus.h"

// A location of the city (the fields the frame reads).
struct Location {
  int16_t id = 0;
  int16_t quarter = 0;
  int16_t street = 0;
  uint8_t house_type = 1;     // 1: empty lot
  uint32_t category = 0;      // a single bit
  int16_t lot_size = 0;
  int16_t house_size = 0;
  int16_t owner = 4;          // 0 to 3 the organisations, 4 none, 5 public, 7 to 48 private owners
  uint32_t value = 0;
  uint32_t offer_price = 0;
  uint8_t under_construction = 0;
  uint8_t being_demolished = 0;

  static void DestroyBuilding(Location&) {}
  static void ResetOwner(Location&) {}
  // The colour of a player's organisation for owner codes 0 to 3, any other code as it is.
  static int16_t GetOwnerColour(const Location& location);
};

struct Block {
  int16_t id = 0;   // also its line in the block-name text
};

class CityNode {
 public:
  RawRecord<16904> header;
  int32_t ground_price[9] = {};
  int32_t rent_price[9] = {};

  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);
  void InitNewGame() {}
  void ResolveBlockContests() {}
  void NextDayComputerPlayers() {}
  void NextDayPrivateOwners() {}
  void ChangeQuarterPrices() {}
  void AgeLocations() {}
  void NextDayPlayer() {}
  void NextMonthPlayer() {}
  void NextYear() {}
  // Gives every finished location of the owner to a random private owner.
  void ResetOwnerLocations(int16_t) {}
  // Fatal for an id that no location has.
  int16_t FindLocationNr(int16_t id) const;
  int16_t FindBlockNr(int16_t id) const;
  int16_t CountOwnerLocations(int16_t) const { return 0; }
  uint32_t GetOwnerValue(int16_t) const { return 0; }
  uint32_t GetOwnerCosts(int16_t) const { return 0; }
  int32_t GetOwnerBuildingArea(int16_t) const { return 0; }
  int16_t GetRandomLocation(uint32_t) const { return -1; }
};

int16_t OwnerColour(uint16_t code);
// The number of the single set bit of mask.
int16_t BitNumber(uint32_t mask);
void zecity_InitGlobalData();
void zecity_ExitGlobalData();
