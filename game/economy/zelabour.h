// The labour market and the players' employees. Every person is one LabourerNode: the market owns
// the pool, each human player's PlayerEmployeesNode his staff; a person moves between them by copy.
// Both lists are kept grouped by job group: a record goes in right behind the first run of its
// group, or at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/frame/zedate.h"
#include "game/frame/zestatus.h"

inline constexpr int kJobGroups = 12;        // 0 to 11; 11 stands for all groups in the filters
inline constexpr uint16_t kMaxProfessionality = 49;
inline constexpr int kLabourerSize = 68;
inline constexpr int kStartModes = 4;

// Base wage of each job group.
extern const uint32_t kBaseWage[kJobGroups];
// The staff hired at a game's start, by start mode and job group, and that of the special start.
extern const uint16_t kStartStaff[kStartModes][kJobGroups];
extern const uint16_t kSpecialStartStaff[kJobGroups];
// The chances in percent of the professionalities 40, 30, 20, 10 and 2, by start mode.
extern const uint16_t kSkillBands[kStartModes][5];

class LabourerNode {
 public:
  char firstName[12] = {};
  char lastName[12] = {};
  uint16_t jobGroup = 0;
  uint16_t professionality = 0;
  uint16_t learning = 0;
  uint16_t descriptionLine = 0;
  uint32_t wage = 0;
  Date hired;
  uint16_t activities = 0;
  int16_t employer = -1;
  uint8_t applicant = 0;
  char state = ' ';              // ' ' free, 'A' training, 'E' on an activity, 'S' guarding
  int16_t activityId = -1;
  int16_t role = 0;
  Date trainingEnd;
  float trainingEndHour = 0;
  int16_t guardLocation = 0;
  uint8_t fighterKind = 3;

  // The class 0 to 4; a professionality of 50 or more is fatal.
  uint16_t GetKlasse() const;
  // professionality += n x learning, at most 49.
  void AddProfessionality(uint16_t n);
  void SetWage();
};

// Wage of a job group and professionality: trunc(base x 2 x prof / 100.0).
uint32_t WageFor(uint16_t job_group, uint16_t professionality);
// Class of a professionality (prof / 10); 50 or more is fatal.
uint16_t GetRoughProfessionality(uint16_t professionality);
// The fighter kind of a job group: 9 gives 0, 5 gives 1, 7 gives 2, the others 3.
uint8_t FighterKindOf(uint16_t job_group);

template <class S>
void sync(S& s, LabourerNode& r) {
  s.text("firstName", r.firstName, sizeof r.firstName);
  s.text("lastName", r.lastName, sizeof r.lastName);
  s.u16("jobGroup", r.jobGroup);
  s.check(r.jobGroup < kJobGroups, "jobGroup");
  s.u16("professionality", r.professionality);
  s.u16("learning", r.learning);
  s.u16("descriptionLine", r.descriptionLine);
  s.u32("wage", r.wage);
  sync_date(s, "hired", r.hired);
  s.check(IsStoredDate(r.hired), "hired");
  s.u16("activities", r.activities);
  s.i16("employer", r.employer);
  s.check(r.employer >= -1 && r.employer <= 3, "employer");
  s.u8("applicant", r.applicant);
  s.check(r.applicant <= 1, "applicant");
  s.u8("state", reinterpret_cast<uint8_t&>(r.state));
  s.check(r.state == ' ' || r.state == 'A' || r.state == 'E' || r.state == 'S', "state");
  s.i16("activityId", r.activityId);
  s.i16("role", r.role);
  sync_date(s, "trainingEnd", r.trainingEnd);
  s.check(IsStoredDate(r.trainingEnd), "trainingEnd");
  s.pad("", 2);
  s.f32("trainingEndHour", r.trainingEndHour);
  s.i16("guardLocation", r.guardLocation);
  s.u8("fighterKind", r.fighterKind);
  s.check(r.fighterKind <= 3, "fighterKind");
  s.pad("", 1);
}

// The 8-byte header of a stored list: the flag, the count and the writer's array address.
struct LabourListHeader {
  uint8_t initialised = 0;
  uint16_t count = 0;
};
template <class S>
void sync(S& s, LabourListHeader& r) {
  s.u8("initialised", r.initialised);
  s.pad("", 1);
  s.u16("count", r.count);
  s.pointer("");
}

// A list of people grouped by job group.
class LabourerList {
 public:
  uint16_t Count() const { return uint16_t(people_.size()); }
  LabourerNode& At(uint16_t i) { return people_[i]; }
  const LabourerNode& At(uint16_t i) const { return people_[i]; }
  // The position a record of that group is inserted at.
  uint16_t InsertPosition(uint16_t job_group) const;
  uint16_t Insert(const LabourerNode& r, const char* no_memory);
  void Remove(uint16_t i, const char* no_memory);
  int32_t FindFirstOfGroup(uint16_t job_group) const;
  void Clear() { people_.clear(); }

  bool Load(std::FILE* file, uint8_t& flag, const block_name& name);
  bool Save(std::FILE* file, uint8_t flag);

 private:
  std::vector<LabourerNode> people_;
};

class LabourMarketNode {
 public:
  LabourMarketNode() = default;
  ~LabourMarketNode();
  LabourMarketNode(const LabourMarketNode&) = delete;
  LabourMarketNode& operator=(const LabourMarketNode&) = delete;

  void LoadInitialValues();
  void SetGameStartOptions(uint16_t mode);
  void NextDay();
  void AddLabourer(const LabourerNode* r);
  void DeleteLabourer(uint16_t index);
  void DeleteLabourerAvailable(uint16_t n);
  LabourerNode& GetLabourerData(uint16_t index);
  LabourerNode& GetLabourerAvailableData(uint16_t n);
  uint16_t GetAvailableCount() const;
  int32_t FindFirstOfGroup(uint16_t job_group) const { return list_.FindFirstOfGroup(job_group); }
  uint16_t GetCount() const { return list_.Count(); }
  bool IsInitialised() const { return initialised_ != 0; }
  bool LoadGameState(std::FILE* file);
  bool SaveGameState(std::FILE* file);

 private:
  int32_t AvailableIndex(uint16_t n) const;
  uint8_t initialised_ = 0;
  LabourerList list_;
};

class PlayerEmployeesNode {
 public:
  bool LoadGameState(std::FILE* file, int index = 0);
  bool SaveGameState(std::FILE* file);

  uint16_t AddEmployee(uint16_t market_index, bool from_applicants);
  uint16_t AddEmployee(const LabourerNode& r);
  uint16_t CopyGroupEmployees(const PlayerEmployeesNode& other, uint16_t job_group);
  uint16_t HireFromMarket(uint16_t job_group, uint16_t n);
  void DeleteEmployee(uint16_t position);
  void DeleteEmployeeSchutztruppe(int16_t location);
  void DeleteEmployeeActivity(int16_t activity, uint8_t spare_role_1);
  void DeleteGroupEmployees(uint16_t job_group);
  // The same for people who moved to another organisation: they do not go back to the market.
  void RemoveGroupEmployees(uint16_t job_group);
  void GameStart(uint16_t mode);
  uint16_t GetEmployeeCount() const { return list_.Count(); }
  LabourerNode& GetEmployeeData(uint16_t position);
  uint32_t GetWageSum() const;
  void CountGuards(int16_t location, uint16_t& kind0, uint16_t& kind1, uint16_t& kind2) const;
  void CompleteTrainings();
  void NextDay() { CompleteTrainings(); }
  void PayWages();

 private:
  uint8_t initialised_ = 0;
  LabourerList list_;
};

void LabourScreen();
void zelabour_InitGlobaldata();
void zelabour_ExitGlobalData();
