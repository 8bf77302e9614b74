// The labour market and the employees.
#include "game/economy/zelabour.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/economy/zeeco.h"
#include "game/frame/zeformats.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"

// Indexed by job group. WageFor scales these amounts by twice the professionality in percent, so
// 25 earns half of the entry. The last group earns nothing.
const uint32_t kBaseWage[kJobGroups] = {5000, 5000, 20000, 9000, 7000, 8000, 24000, 30000, 40000, 6000, 12000, 0};

// Rows are start modes and columns job groups. Mode 0, for example, asks for three people each
// from groups 3, 4 and 9. These are requests: HireFromMarket delivers fewer when the market runs
// out.
const uint16_t kStartStaff[kStartModes][kJobGroups] = {
    {0, 1, 0, 3, 3, 1, 1, 1, 1, 3, 1, 0},
    {0, 1, 0, 2, 2, 1, 1, 1, 1, 2, 1, 0},
    {0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0},
    {0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0},
};
// Takes the place of the mode's row when SpecialStart is set.
const uint16_t kSpecialStartStaff[kJobGroups] = {0, 5, 0, 10, 10, 5, 5, 5, 5, 10, 5, 0};

// Shares in percent of the professionality levels 40, 30, 20, 10 and 2, in that order, per start
// mode. Each row adds up to 100, and SetGameStartOptions stops the program if a row goes above
// that.
const uint16_t kSkillBands[kStartModes][5] = {
    {10, 10, 20, 30, 30},
    {8, 12, 20, 25, 35},
    {3, 7, 15, 25, 50},
    {0, 5, 10, 35, 50},
};

namespace {

// Does not return, and the checks below rely on it: they have no else branch and would run on with
// a bad index or null pointer. The abort holds that promise even if fatal_error came back.
[[noreturn]] void fatal(const char* text) {
  SET_ERROR_LOCATION();
  fatal_error("%s", text);
  std::abort();
}

inline constexpr int16_t kLabourTable = 5;
inline constexpr int16_t kDescriptions = 6;
inline constexpr int16_t kDescriptionsGroup3 = 7;
inline constexpr int16_t kJobGroupNames = 8;
inline constexpr int16_t kClassNames = 9;

}  // namespace

// Maps 0 to 49 onto the classes 0 to 4, so 37 gives class 3. From 50 on it ends the program, which
// is why AddProfessionality caps its result.
uint16_t GetRoughProfessionality(uint16_t professionality) {
  if (professionality >= 50) fatal("Invalid professionality LabourerNode::GetRoughProfessionality");
  return uint16_t(professionality / 10);
}

// Group 3 with professionality 34 earns 9000 * 68 / 100 = 6120. A job group outside the table
// earns 0.
uint32_t WageFor(uint16_t job_group, uint16_t professionality) {
  const uint32_t base = job_group < kJobGroups ? kBaseWage[job_group] : 0;
  return uint32_t(double(base) * double(2 * professionality) / 100.0);
}

// Kinds 0 to 2 are the ones CountGuards tallies. Kind 3 stands for all remaining groups and is not
// counted there.
uint8_t FighterKindOf(uint16_t job_group) {
  switch (job_group) {
    case 9: return 0;
    case 5: return 1;
    case 7: return 2;
    default: return 3;
  }
}

uint16_t LabourerNode::GetKlasse() const { return GetRoughProfessionality(professionality); }

// The gain is n times the person's own learning rate: 20 with a rate of 2 and n = 10 becomes 40.
// The wage is not touched, so SetWage has to follow.
void LabourerNode::AddProfessionality(uint16_t n) {
  // In 32 bits: n x learning may pass 65535.
  const uint32_t p = uint32_t(professionality) + uint32_t(n) * learning;
  professionality = uint16_t(p >= 50 ? kMaxProfessionality : p);
}

void LabourerNode::SetWage() { wage = WageFor(jobGroup, professionality); }

// ---------------------------------------------------------------- the grouped list

uint16_t LabourerList::InsertPosition(uint16_t job_group) const {
  // Finds the end of the first run of the group, so people of one group stay next to each other.
  // With groups 3, 3, 5 a new 3 goes to index 2, while a 7, which has no run yet, goes to the end.
  bool in_run = false;
  for (size_t i = 0; i < people_.size(); ++i) {
    if (people_[i].jobGroup == job_group) in_run = true;
    else if (in_run) return uint16_t(i);
  }
  return uint16_t(people_.size());
}

// Returns the index of the new entry. Later entries move up by one and the storage may move, so
// indexes and references taken earlier no longer hold. The size limit keeps the count within 16
// bits.
uint16_t LabourerList::Insert(const LabourerNode& r, const char* no_memory) {
  if (people_.size() >= 0xFFFF) fatal(no_memory);
  const uint16_t at = InsertPosition(r.jobGroup);
  try {
    people_.insert(people_.begin() + at, r);
  } catch (const std::bad_alloc&) {
    fatal(no_memory);
  }
  return at;
}

// Does no range check of its own, so the index must be valid. Entries behind it move down by one.
void LabourerList::Remove(uint16_t i, const char*) { people_.erase(people_.begin() + i); }

int32_t LabourerList::FindFirstOfGroup(uint16_t job_group) const {
  for (size_t i = 0; i < people_.size(); ++i)
    if (people_[i].jobGroup == job_group) return int32_t(i);
  return -1;
}

// Reads into a separate vector and takes it over at the end. A failed read therefore returns false
// with the old list and flag intact.
bool LabourerList::Load(std::FILE* file, uint8_t& flag, const block_name& name) {
  LabourListHeader h;
  if (!ReadGuardedBlock(file, h, name)) return false;
  // The count comes from the file, so it is checked before memory is set aside for that many
  // people.
  if (!CountFits(file, h.count, kLabourerSize, name)) return false;
  std::vector<LabourerNode> people(h.count);
  for (uint16_t i = 0; i < h.count; ++i)
    if (!ReadGuardedBlock(file, people[i], block_name(name.base, name.index, ".labourer", i))) return false;
  people_ = std::move(people);
  flag = h.initialised;
  return true;
}

// Writes the header and then the people in list order, which is the sequence Load expects. The
// first failed write ends it with false.
bool LabourerList::Save(std::FILE* file, uint8_t flag) {
  LabourListHeader h;
  h.initialised = flag;
  h.count = Count();
  if (!WriteGuardedBlock(file, h)) return false;
  for (LabourerNode& r : people_)
    if (!WriteGuardedBlock(file, r)) return false;
  return true;
}

// ---------------------------------------------------------------- the labour market

LabourMarketNode::~LabourMarketNode() { initialised_ = 0; }

// Fills the market from the text table, one person per line, and may run once: a market already
// filled or loaded from a save ends the program. Lines starting with '#' are skipped, and so are
// names that are too long, while a line with missing fields is fatal.
void LabourMarketNode::LoadInitialValues() {
  if (initialised_) fatal("cannot load Labourermarket LabourMarketNode::LoadInitialValues");
  const text& table = EconomyText(kLabourTable);
  const text& descriptions = EconomyText(kDescriptions);
  const text& descriptions3 = EconomyText(kDescriptionsGroup3);
  std::string last;
  for (int16_t r = 1; r <= table.count(); ++r) {
    const char* line = table.get(r);
    if (line[0] == '#') continue;
    // The last name takes what the line holds: its buffer is the line's length.
    char first[13] = {};
    last.assign(std::strlen(line) + 1, '\0');
    LabourerNode l;
    l.hired = Date();
    l.trainingEnd = Date();
    l.employer = 0;
    l.activityId = 0;
    l.fighterKind = 0;
    l.state = 0;
    // Each %*c swallows one separator character and is not counted, so a full line gives 5. A line
    // such as "A , B , 3 , 20 , 2" yields group 3, professionality 20 and learning 2.
    const int got = std::sscanf(line, "%12s %*c %s %*c %hu %*c %hu %*c %hu", first, last.data(), &l.jobGroup,
                                &l.professionality, &l.learning);
    if (got < 5) {
      SET_ERROR_LOCATION();
      fatal_error("Error reading LabourMarketData %u    LabourMarketNode::LoadInitialValues", unsigned(r));
    }
    TrimRight(first);
    const size_t first_length = std::strlen(first);
    const size_t last_length = std::strlen(last.c_str());
    // Names may have up to 11 characters. The scan stops at 12, so a longer first name arrives
    // with exactly 12 and is caught here.
    if (first_length >= 12) {
      debug_log("FirstName to long (%u-%u) LabourMarketNode::LoadInitialValues ", unsigned(r), unsigned(first_length));
      continue;
    }
    if (last_length >= 12) {
      debug_log("LastName to long (%u-%u) LabourMarketNode::LoadInitialValues", unsigned(r), unsigned(last_length));
      continue;
    }
    // A job group beyond the table has no base wage, no description and no place in a save.
    if (l.jobGroup >= kJobGroups) {
      SET_ERROR_LOCATION();
      fatal_error("Error reading LabourMarketData %u    LabourMarketNode::LoadInitialValues", unsigned(r));
    }
    std::memcpy(l.firstName, first, first_length + 1);
    std::memcpy(l.lastName, last.c_str(), last_length + 1);
    // -1 marks a person without an employer or activity, and a blank state means not occupied.
    l.employer = -1;
    l.activityId = -1;
    l.state = ' ';
    l.activities = 0;
    l.fighterKind = FighterKindOf(l.jobGroup);
    if (l.professionality >= 50)
      debug_log("Invalid Professionality (Lab %u) LabourMarketNode::LoadInitialValues", unsigned(r));
    // Needs the job group and the professionality, so it comes after both have been read.
    l.SetWage();
    const text& d = l.jobGroup == 3 ? descriptions3 : descriptions;
    // random counts from 0 and text lines from 1, hence the added 1. Group 3 has a description
    // table of its own.
    l.descriptionLine = uint16_t(random(d.count()) + 1);
    // AddLabourer does not ask for the initialised flag, so it can be used here before the flag is
    // set.
    AddLabourer(&l);
  }
  initialised_ = 1;
}

// Draws a new professionality for each person in the market and adjusts the wage to it. People
// already hired are copies in an employee list and keep their level, so this has to come before
// the first hiring if it is to affect the starting staff.
void LabourMarketNode::SetGameStartOptions(uint16_t mode) {
  if (mode >= kStartModes) fatal("Illegal Probability encountered LabourMarketNode::SetGameStartOptions");
  const uint16_t* p = kSkillBands[mode];
  // Running totals turn the shares into limits. Mode 1 gives 8, 20, 40 and 65, so a draw of 30
  // falls below the third and means professionality 20.
  const int s1 = p[0], s2 = s1 + p[1], s3 = s2 + p[2], s4 = s3 + p[3];
  if (s4 + p[4] > 100) fatal("Illegal Probability encountered LabourMarketNode::SetGameStartOptions");
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    LabourerNode& l = list_.At(i);
    const int32_t r = random(100);
    l.professionality = r < s1 ? 40 : r < s2 ? 30 : r < s3 ? 20 : r < s4 ? 10 : 2;
    l.SetWage();
  }
}

// Replaces yesterday's applicants by a new random share of the market. Positions among the
// applicants from the day before are void afterwards.
void LabourMarketNode::NextDay() {
  const uint16_t count = list_.Count();
  for (uint16_t i = 0; i < count; ++i) list_.At(i).applicant = 0;
  // The share in single precision, the product in double: 100 labourers give 2.
  const uint32_t n = uint32_t(double(count) * double(0.03f));
  for (uint32_t k = 0; k < n; ++k) {
    for (;;) {
      LabourerNode& l = list_.At(uint16_t(random(count)));
      // Someone already chosen is drawn again, so n different people apply. The loop ends because
      // n is far below count.
      if (l.applicant) continue;
      l.applicant = 1;
      break;
    }
  }
}

void LabourMarketNode::AddLabourer(const LabourerNode* r) {
  if (!r) fatal("Invalid destination labournode passed LabourMarketNode::AddLabourer");
  LabourerNode copy = *r;
  // A person who comes back to the market is not an applicant until a later NextDay picks them.
  copy.applicant = 0;
  list_.Insert(copy, "Error allocating memory LabourMarketNode::AddLabourer");
}

void LabourMarketNode::DeleteLabourer(uint16_t index) {
  if (!initialised_) fatal("LabourMarket not initialised LabourMarketNode::DeleteLabourer");
  if (list_.Count() == 0) fatal("LabourMarketNode::DeleteLabourer deleting illegal item (am = 0)");
  if (index >= list_.Count()) fatal("Error accessing invalid labourer LabourMarketNode::DeleteLabourer");
  // Everyone behind the index moves down by one, so positions held by a caller must be looked up
  // again.
  list_.Remove(index, "Error allocating memory LabourMarketNode::DeleteLabourer");
}

// Turns a position among the visible applicants, counted from 0, into a position in the whole
// list. People whose employer field names the current player are passed over. With applicants at
// 2, 5 and 9, where 5 is passed over, n = 1 gives 9. Returns -1 when there are not that many.
int32_t LabourMarketNode::AvailableIndex(uint16_t n) const {
  const int16_t player = int16_t(CurrentPlayer());
  uint16_t seen = 0;
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    const LabourerNode& l = list_.At(i);
    if (l.applicant != 1 || l.employer == player) continue;
    if (seen++ == n) return i;
  }
  return -1;
}

// n is a position among the applicants, not in the list. It depends on the current player and
// shifts after each removal.
void LabourMarketNode::DeleteLabourerAvailable(uint16_t n) {
  if (!initialised_) fatal("LabourMarket not initialised LabourMarketNode::DeleteLabourerAvailable");
  const int32_t i = AvailableIndex(n);
  if (i < 0) fatal("Invalid AvailableLabourerSpecified LabourMarketNode::DeleteLabourerAvailable");
  list_.Remove(uint16_t(i), "Error allocating memory LabourMarketNode::DeleteLabourerAvailable");
}

// The reference points into the list and lasts until someone is added or removed.
LabourerNode& LabourMarketNode::GetLabourerData(uint16_t index) {
  if (!initialised_) fatal("LabourMarket not initialised LabourMarketNode::GetLabourerData");
  if (index >= list_.Count()) fatal("Error accessing invalid labourer LabourMarketNode::GetLabourerData");
  return list_.At(index);
}

LabourerNode& LabourMarketNode::GetLabourerAvailableData(uint16_t n) {
  const int32_t i = AvailableIndex(n);
  if (i < 0) fatal("Invalid AvailableLabourerSpecified LabourMarketNode::GetLabourerAvailableData");
  return list_.At(uint16_t(i));
}

// Must use the same test as AvailableIndex, so that each n below this count finds a person.
uint16_t LabourMarketNode::GetAvailableCount() const {
  const int16_t player = int16_t(CurrentPlayer());
  uint16_t n = 0;
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    const LabourerNode& l = list_.At(i);
    n += l.applicant == 1 && l.employer != player;
  }
  return n;
}

// Also restores the initialised flag, so a loaded market can be used without LoadInitialValues.
bool LabourMarketNode::LoadGameState(std::FILE* file) {
  if (!file) fatal("Illegal filehandle LabourMarketNode::LoadGameState");
  return list_.Load(file, initialised_, "labour_market");
}

bool LabourMarketNode::SaveGameState(std::FILE* file) { return list_.Save(file, initialised_); }

// ---------------------------------------------------------------- employees

uint16_t PlayerEmployeesNode::AddEmployee(uint16_t market_index, bool from_applicants) {
  // market_index counts applicants or the whole list, depending on from_applicants. The person is
  // copied and stays in the market, so the caller has to delete the entry there, as HireFromMarket
  // does.
  const LabourerNode& r = from_applicants ? LabourMarket->GetLabourerAvailableData(market_index)
                                          : LabourMarket->GetLabourerData(market_index);
  ++EconomyCounters().hires;
  return AddEmployee(r);
}

uint16_t PlayerEmployeesNode::AddEmployee(const LabourerNode& r) {
  return list_.Insert(r, "Error reallocating memory PlayerEmployeesNode::AddEmployee");
}

// Copies the people of one group from another list and returns how many. The source and the market
// stay as they are, and the hire counter does not move.
uint16_t PlayerEmployeesNode::CopyGroupEmployees(const PlayerEmployeesNode& other, uint16_t job_group) {
  uint16_t n = 0;
  for (uint16_t i = 0; i < other.list_.Count(); ++i) {
    if (other.list_.At(i).jobGroup != job_group) continue;
    AddEmployee(other.list_.At(i));
    ++n;
  }
  return n;
}

// Takes the first people of the group from the market until n are hired or none are left, and
// returns how many are still missing. The search starts again each time, because every deletion
// shifts the market list.
uint16_t PlayerEmployeesNode::HireFromMarket(uint16_t job_group, uint16_t n) {
  uint16_t missing = n;
  while (missing > 0) {
    const int32_t at = LabourMarket->FindFirstOfGroup(job_group);
    if (at < 0) break;
    // Copied before the market entry is deleted. The hire date is then set on the copy, at the
    // position the insertion returned.
    const uint16_t pos = AddEmployee(uint16_t(at), false);
    LabourMarket->DeleteLabourer(uint16_t(at));
    list_.At(pos).hired = Today();
    --missing;
  }
  return missing;
}

// Dismisses a person back to the market with activity and state cleared. The employer field is
// left alone, and AvailableIndex uses it to hide people from the player it names.
void PlayerEmployeesNode::DeleteEmployee(uint16_t position) {
  if (list_.Count() == 0) fatal("PlayerEmployeesNode::DeleteEmployee deleting illegal item (am = 0)");
  if (position >= list_.Count()) fatal("Error accessing invalid employee PlayerEmployeesNode::DeleteEmployee");
  LabourerNode& r = list_.At(position);
  r.activities = 0;
  r.state = ' ';
  r.activityId = -1;
  // Must come before Remove: r refers to the entry that Remove erases.
  LabourMarket->AddLabourer(&r);
  list_.Remove(position, "Error reallocating memory PlayerEmployeesNode::DeleteEmployee");
}

// Dismisses the first guard found at the location. The caller must know there is one, since
// finding none ends the program.
void PlayerEmployeesNode::DeleteEmployeeSchutztruppe(int16_t location) {
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    const LabourerNode& r = list_.At(i);
    if (r.state == 'S' && r.guardLocation == location) {
      DeleteEmployee(i);
      return;
    }
  }
  fatal("Unable to find another Employee PlayerEmployeesNode::DeleteEmployeeSchutztruppe");
}

// Dismisses one person assigned to the activity. With spare_role_1 set to 1, holders of role 1 are
// passed over, and it is fatal if nobody else is left.
void PlayerEmployeesNode::DeleteEmployeeActivity(int16_t activity, uint8_t spare_role_1) {
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    const LabourerNode& r = list_.At(i);
    if (r.state != 'E' || r.activityId != activity) continue;
    if (spare_role_1 == 1 && r.role == 1) continue;
    DeleteEmployee(i);
    return;
  }
  fatal("Unable to find another Employee PlayerEmployeesNode::DeleteEmployeeActivity");
}

// Sends the whole group back to the market, unlike RemoveGroupEmployees.
void PlayerEmployeesNode::DeleteGroupEmployees(uint16_t job_group) {
  uint16_t i = 0;
  while (i < list_.Count()) {
    if (list_.At(i).jobGroup == job_group) DeleteEmployee(i);   // the next one moved up into i
    else ++i;
  }
}

// Drops the group without returning anyone to the market. Running backwards means that a removal
// shifts just the entries already visited.
void PlayerEmployeesNode::RemoveGroupEmployees(uint16_t job_group) {
  for (uint16_t i = list_.Count(); i-- > 0;)
    if (list_.At(i).jobGroup == job_group) list_.Remove(i, "Error reallocating memory PlayerEmployeesNode::RemoveGroupEmployees");
}

// Hires the starting staff group by group. The mode must be valid even when SpecialStart replaces
// its row. A shortage in the market is accepted, as the number still missing is not used.
void PlayerEmployeesNode::GameStart(uint16_t mode) {
  if (mode >= kStartModes) fatal("Illegal GameStartMode PlayerEmployeesNode::GameStart");
  const uint16_t* staff = SpecialStart ? kSpecialStartStaff : kStartStaff[mode];
  for (uint16_t g = 0; g < kJobGroups; ++g) HireFromMarket(g, staff[g]);
}

LabourerNode& PlayerEmployeesNode::GetEmployeeData(uint16_t position) {
  if (position >= list_.Count()) {
    SET_ERROR_LOCATION();
    fatal_error("Illegal Employee specified (%u max. %d) PlayerEmployeesNode::GetEmployeeData", unsigned(position),
                int(list_.Count()) - 1);
  }
  return list_.At(position);
}

// Added up in 64 bits and held at the 32-bit maximum, so a large sum does not wrap to a small one.
uint32_t PlayerEmployeesNode::GetWageSum() const {
  uint64_t sum = 0;
  for (uint16_t i = 0; i < list_.Count(); ++i) sum += list_.At(i).wage;
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

// A location of -1 counts the guards of all places. The three results are set to zero first, so
// the caller need not clear them.
void PlayerEmployeesNode::CountGuards(int16_t location, uint16_t& kind0, uint16_t& kind1, uint16_t& kind2) const {
  kind0 = kind1 = kind2 = 0;
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    const LabourerNode& r = list_.At(i);
    if (r.state != 'S' || (location != -1 && r.guardLocation != location)) continue;
    if (r.fighterKind == 0) ++kind0;
    else if (r.fighterKind == 1) ++kind1;
    else if (r.fighterKind == 2) ++kind2;
  }
}

// Ends each training that is due: raises the skill, renews the wage, frees the person, then
// reports it. The blank state keeps a later call from handling the same training twice.
void PlayerEmployeesNode::CompleteTrainings() {
  if (!GameStatus) return;
  const Date today = GameStatus->date;
  const uint16_t player = CurrentPlayer();
  for (uint16_t i = 0; i < list_.Count(); ++i) {
    LabourerNode& r = list_.At(i);
    if (r.state != 'A') continue;
    // Due from the end hour of the end day on. With end hour 14, hour 13 of that day is too early,
    // while any later day counts at once.
    const bool due = today.IsLater(r.trainingEnd) ||
                     (today.IsEqual(r.trainingEnd) && GameStatus->hour >= r.trainingEndHour);
    if (!due) continue;
    r.AddProfessionality(10);
    // Follows the raise in professionality and precedes the message, which quotes the new wage.
    r.SetWage();
    r.state = ' ';
    ++EconomyCounters().trainings;
    if (player < 4 && Reports[player])
      Reports[player]->AddFormatted(4, today, checked_format(kReportTextsId, 91, ReportTexts.get(91), "%s %s"),
                                    r.firstName, r.lastName);
    char body[kFormatBufferSize];
    std::snprintf(body, sizeof body, checked_format(kGeneralTextsId, 348, GeneralTexts.get(348), "%s %s %s"),
                  r.firstName, r.lastName, OutFormatGeld1(int32_t(r.wage)));
    CurrentPresenter().MessageScreen(13, 14, false, GeneralTexts.get(347), body);
  }
}

// Adds each wage to the month's entry and then charges the whole entry. An amount already in it is
// charged along: 500 there plus wages of 2,000 takes 2,500 from the balance.
void PlayerEmployeesNode::PayWages() {
  const uint16_t player = CurrentPlayer();
  PlayerNode* p = player < 4 ? Player[player] : nullptr;
  if (!p) return;
  for (uint16_t i = 0; i < list_.Count(); ++i) p->month[MC_WAGES] += list_.At(i).wage;
  const uint32_t wages = p->month[MC_WAGES];
  p->SubGeld(int32_t(wages));
  if (Reports[player])
    Reports[player]->AddFormatted(2, Today(), checked_format(kReportTextsId, 88, ReportTexts.get(88), "%s %s"),
                                  Today().GetMonthName(), OutFormatGeld1(int32_t(wages)));
}

bool PlayerEmployeesNode::LoadGameState(std::FILE* file, int index) {
  if (!file) fatal("Illegal filehandle PlayerEmployeesNode::LoadGameState");
  // The index becomes part of the block name, which tells the players' lists apart.
  return list_.Load(file, initialised_, block_name("employees", index));
}

bool PlayerEmployeesNode::SaveGameState(std::FILE* file) { return list_.Save(file, initialised_); }

// Checks that the text tables fit the code: one name per job group, and five class names for the
// values 0 to 4 from GetRoughProfessionality.
void zelabour_InitGlobaldata() {
  if (EconomyText(kJobGroupNames).count() != kJobGroups) fatal("Invalid amount of Berufsgruppen zelabour@InitGlobaldata");
  if (EconomyText(kClassNames).count() != 5) fatal("Invalid amount of Klassen zelabour@InitGlobaldata");
}

void zelabour_ExitGlobalData() {}
