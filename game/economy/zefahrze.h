// Vehicles: the type templates read at start-up, the city's vehicle market (at most 20 used
// vehicles, turned over daily) and each human's fleet (at most 100). Both containers are unordered:
// a deletion moves the last vehicle into the hole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/frame/zestatus.h"

inline constexpr int kVehicleTypes = 18;        // 17 stands for all types
inline constexpr uint16_t kAnyVehicleType = 17;
inline constexpr uint16_t kMarketVehicles = 20;
inline constexpr uint16_t kFleetVehicles = 100;

class Fahrzeug {
 public:
  uint16_t type = 0;
  char typeName[20] = {};
  uint16_t feature = 0;
  uint16_t weight = 0;
  uint32_t price = 0;
  uint16_t speed = 0;
  uint16_t runningCost = 0;
  uint16_t seats = 0;
  uint16_t payload = 0;
  uint32_t value = 0;
  uint8_t condition = 0;
  char state = ' ';             // ' ' free, 'E' on an activity, 'R' in repair
  int16_t activityId = -1;
  uint8_t saleRefusals = 0;
  uint16_t repairDays = 0;

  // From the template of the type; 17 draws one of 0 to 16. New with 40 %, else worn.
  void NewRandomVehicle(uint16_t vehicle_type);
  uint16_t GetZustandIndex() const;
  void Damage(uint16_t n);
};

template <class S>
void sync(S& s, Fahrzeug& r) {
  s.u16("type", r.type);
  s.check(r.type < kAnyVehicleType, "type");
  s.text("typeName", r.typeName, sizeof r.typeName);
  s.u16("feature", r.feature);
  s.u16("weight", r.weight);
  s.pad("", 2);
  s.u32("price", r.price);
  s.u16("speed", r.speed);
  s.u16("runningCost", r.runningCost);
  s.u16("seats", r.seats);
  s.u16("payload", r.payload);
  s.u32("value", r.value);
  s.u8("condition", r.condition);
  s.check(r.condition <= 100, "condition");
  s.u8("state", reinterpret_cast<uint8_t&>(r.state));
  s.check(r.state == ' ' || r.state == 'E' || r.state == 'R', "state");
  s.i16("activityId", r.activityId);
  s.u8("saleRefusals", r.saleRefusals);
  s.check(r.saleRefusals <= 3, "saleRefusals");
  s.pad("", 1);
  s.u16("repairDays", r.repairDays);
}

// The class 0 to 5 of a condition; above 100 is fatal.
uint16_t ZustandIndex(uint16_t condition);

// The type templates and the highest speed among them (read by zefahrze_InitGlobalData, or on first
// use).
const Fahrzeug& VehicleTemplate(uint16_t type);
uint16_t MaxVehicleSpeed();

// The header of a stored container: its count and the writer's pointers.
template <uint16_t N>
struct VehicleListHeader {
  uint16_t count = 0;
};
template <class S, uint16_t N>
void sync(S& s, VehicleListHeader<N>& r) {
  s.u16("count", r.count);
  s.check(r.count <= N, "count");
  s.pad("", 2);
  for (uint16_t i = 0; i < N; ++i) s.pointer("");
}

class FahrzeugmarktNode {
 public:
  void Add(const Fahrzeug& v);
  void Replace(uint16_t index, const Fahrzeug& v);
  void Delete(uint16_t index);
  uint16_t GetCount() const { return uint16_t(vehicles_.size()); }
  Fahrzeug& GetFahrzeug(uint16_t index);
  void NextDay();
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);

 private:
  std::vector<Fahrzeug> vehicles_;
};

class FuhrparkNode {
 public:
  void Add(const Fahrzeug& v);
  void Delete(uint16_t index);
  uint16_t GetCount() const { return uint16_t(vehicles_.size()); }
  Fahrzeug& GetFahrzeug(uint16_t index);
  uint32_t GetValue() const;
  uint32_t GetCosts() const;
  // Mode 0 to 3 (the special start its own vehicles); any other is fatal.
  void GameStart(uint16_t mode);
  void NextDay();
  void PayCosts();
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);

 private:
  std::vector<Fahrzeug> vehicles_;
};

void FuhrparkScreen();
void zefahrze_InitGlobalData();
void zefahrze_ExitGlobalData();
