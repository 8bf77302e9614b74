// Crime planning.
#include "game/crime/zekrimi.h"

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"

// The crew roles (job groups, 11 none), base crews and hour windows of the eleven types.
ActivityType ActivityTypes[ACTIVITY_TYPES] = {
    {2, {1, 5, 11, 11}, {0, 2, 0, 0}, 9.0f, 16.0f},   {4, {1, 5, 4, 6}, {0, 1, 2, 1}, 19.0f, 30.0f},
    {1, {9, 11, 11, 11}, {1, 0, 0, 0}, 0.0f, 0.0f},   {2, {3, 10, 11, 11}, {1, 1, 0, 0}, 0.0f, 0.0f},
    {3, {1, 5, 4, 11}, {0, 1, 2, 0}, 19.0f, 30.0f},   {2, {1, 5, 11, 11}, {0, 2, 0, 0}, 9.0f, 18.0f},
    {4, {1, 9, 5, 7}, {0, 6, 4, 2}, 0.0f, 0.0f},      {2, {1, 9, 11, 11}, {0, 1, 0, 0}, 10.0f, 20.0f},
    {3, {1, 5, 8, 11}, {0, 1, 1, 0}, 10.0f, 24.0f},   {2, {1, 9, 11, 11}, {0, 1, 0, 0}, 10.0f, 20.0f},
    {2, {1, 9, 11, 11}, {0, 1, 0, 0}, 10.0f, 20.0f},
};

namespace {

void fail(const char* message) {
  SET_ERROR_LOCATION();
  fatal_error("%s", message);
}

}  // namespace

// random(n - 1) of an empty crew would draw from -1: nobody is lost instead.
void ActivityNode::DrawLosses() {
  const uint16_t n = GetCrewCount(*this);
  if (n == 0) {
    killed = arrested = 0;
    return;
  }
  arrested = uint16_t(random(n - 1) + 1);
  killed = uint16_t(n - arrested);
}

void PlayerActivitiesNode::AddActivity(const ActivityNode& activity) { list_.push_back(activity); }

void PlayerActivitiesNode::DeleteActivity(int16_t nr) {
  if (list_.empty()) return fail("PlayerActivitiesNode::DeleteActivity deleting illegal entry (am = 0)");
  if (nr < 0 || size_t(nr) >= list_.size())
    return fail("Invalid Activity specified PlayerActivitiesNode::DeleteActivity");
  list_.erase(list_.begin() + nr);
}

void PlayerActivitiesNode::DeleteActivitiesOfType(int8_t type) {
  for (size_t i = list_.size(); i-- > 0;)
    if (list_[i].type == type) list_.erase(list_.begin() + long(i));
}

int16_t PlayerActivitiesNode::FindActivityNr(int16_t id) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].id == id) return int16_t(i);
  return -1;
}

int16_t PlayerActivitiesNode::GetActivityNr(int16_t id) const {
  const int16_t nr = FindActivityNr(id);
  if (nr < 0) fail("ID not found PlayerActivitiesNode::GetActivityNr");
  return nr;
}

ActivityNode& PlayerActivitiesNode::GetIDActivity(int16_t id) {
  const int16_t nr = FindActivityNr(id);
  if (nr < 0) {
    fail("Activity-ID not found PlayerActivitiesNode::GetIDActivity");
    static ActivityNode none;
    return none;
  }
  return list_[size_t(nr)];
}

int16_t PlayerActivitiesNode::FindFreeID() const {
  for (int16_t id = 0; id < 31999; ++id)
    if (FindActivityNr(id) < 0) return id;
  fail("No free ids found PlayerActivitiesNode::FindFreeID");
  return -1;
}

ActivityNode* PlayerActivitiesNode::FindLocationActivity(int16_t location) {
  for (ActivityNode& a : list_)
    if (a.target == location && a.type != 2 && a.type != 3) return &a;
  return nullptr;
}

ActivityNode* PlayerActivitiesNode::FindLocationActivityOfType(int16_t target, int8_t type) {
  for (ActivityNode& a : list_)
    if (a.target == target && a.type == type) return &a;
  return nullptr;
}

bool PlayerActivitiesNode::LoadGameState(std::FILE* file, int index) {
  ActivityListHeader h;
  if (!ReadGuardedBlock(file, h, block_name("activities", index))) return false;
  std::vector<ActivityNode> list(h.count);
  for (uint16_t i = 0; i < h.count; ++i) {
    if (!ReadGuardedBlock(file, list[i], block_name("activities", index, "activity", i))) return false;
    // Ids are unique within a list.
    for (uint16_t j = 0; j < i; ++j)
      if (list[j].id == list[i].id) {
        note_load_failure(std::ftell(file), block_name("activities", index, "activity", i).str() + ": id twice");
        return false;
      }
  }
  executed_ = h.executed;
  list_.swap(list);
  return true;
}

bool PlayerActivitiesNode::SaveGameState(std::FILE* file) {
  ActivityListHeader h;
  h.executed = executed_;
  h.count = GetCount();
  if (!WriteGuardedBlock(file, h)) return false;
  for (ActivityNode& a : list_)
    if (!WriteGuardedBlock(file, a)) return false;
  return true;
}

void PlanungScreen() {}
void zekrimi_InitGlobalData() {}
void zekrimi_ExitGlobalData() {}
