// The economy's invariants.
#include "game/economy/zecheck.h"

#include <set>

#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zerating.h"

namespace {

// Collects the names of broken rules from the global containers without changing them.
// CheckEconomyInvariants walks the markets, each human player's people, vehicles, warehouses and
// shares, then bribery, donations and popularity, and passes each condition to expect, which
// records a name once however many entries break it. Null containers are skipped, so it can run on
// a partly set up game. People on the market and in employment are counted on the way and compared
// with the expected total.
struct checks {
  std::vector<std::string> failed;
  void expect(bool ok, const char* name) {
    if (ok) return;
    for (const std::string& f : failed)
      if (f == name) return;
    failed.emplace_back(name);
  }
};

template <class Get>
void check_people(checks& c, uint16_t count, Get get, bool employees) {
  std::set<uint16_t> closed;
  // No jobGroup equals -1, so the first person opens a group.
  int32_t last = -1;
  for (uint16_t i = 0; i < count; ++i) {
    const LabourerNode& r = get(i);
    if (int32_t(r.jobGroup) != last) {
      // A group left once must not come back: for 2, 2, 5, 2 the 5 closes group 2, and the last 2
      // fails.
      c.expect(!closed.count(r.jobGroup), "grouping");
      if (last >= 0) closed.insert(uint16_t(last));
      last = r.jobGroup;
    }
    c.expect(r.jobGroup < kJobGroups, "job_group");
    c.expect(r.professionality <= kMaxProfessionality, "professionality");
    // WageFor is the upper limit; a person may work for less.
    c.expect(r.wage <= WageFor(r.jobGroup, r.professionality), "wage");
    // Reads as: whoever is free has no activity.
    c.expect(r.state != ' ' || r.activityId == -1, "free_without_activity");
    if (!employees) c.expect(r.state == ' ', "market_state");
  }
}

}  // namespace

std::vector<std::string> CheckEconomyInvariants(int32_t labourers) {
  checks c;
  const int humans = HumanCount();
  int64_t people = 0;
  if (LabourMarket) {
    check_people(c, LabourMarket->GetCount(), [](uint16_t i) -> const LabourerNode& {
      return LabourMarket->GetLabourerData(i);
    }, false);
    people += LabourMarket->GetCount();
  }
  for (int p = 0; p < humans; ++p) {
    if (Employees[p]) {
      PlayerEmployeesNode& e = *Employees[p];
      check_people(c, e.GetEmployeeCount(), [&e](uint16_t i) -> const LabourerNode& { return e.GetEmployeeData(i); },
                   true);
      people += e.GetEmployeeCount();
    }
    if (Fleet[p]) {
      c.expect(Fleet[p]->GetCount() <= kFleetVehicles, "fleet_size");
      for (uint16_t i = 0; i < Fleet[p]->GetCount(); ++i) {
        const Fahrzeug& v = Fleet[p]->GetFahrzeug(i);
        c.expect(v.condition <= 100, "condition");
        c.expect(v.type < kAnyVehicleType, "vehicle_type");
        c.expect(v.state != ' ' || v.activityId == -1, "free_vehicle_without_activity");
      }
    }
    if (Warehouses[p]) {
      PlayerLagerNode& w = *Warehouses[p];
      c.expect(w.GetCount() <= kMaxWarehouses, "warehouse_count");
      std::set<int16_t> positions;
      for (uint16_t i = 0; i < w.GetCount(); ++i) {
        const LagerNode& l = w.GetLager(i);
        // insert reports false when another warehouse already has the position.
        c.expect(positions.insert(l.screenPos).second, "screen_positions");
        c.expect(l.used <= l.capacity, "warehouse_room");
      }
    }
  }
  if (labourers >= 0) c.expect(people == labourers, "labourers");
  if (VehicleMarket) c.expect(VehicleMarket->GetCount() <= kMarketVehicles, "market_size");
  if (StockMarket && StockMarket->initialised) {
    for (uint16_t s = 0; s < StockMarket->GetCount(); ++s) {
      const STOCKNODE& k = StockMarket->GetStock(s);
      c.expect(k.course > 0, "course");
      c.expect(k.held <= k.total, "held");
      // Shares on offer come out of those nobody holds: of 1000 with 600 held, at most 400.
      c.expect(k.offered <= k.total - k.held, "offered");
      uint64_t holdings = 0;
      for (int p = 0; p < humans; ++p)
        if (Portfolio[p] && Portfolio[p]->initialised) holdings += Portfolio[p]->GetShares(s);
      // The humans' shares may add up to less than held, but not to more; the 64-bit sum cannot
      // wrap.
      c.expect(holdings <= k.held, "holdings");
    }
    c.expect(StockMarket->GetDax().course > 0, "course");
  }
  for (BestechungNode* b : Bribery)
    if (b)
      for (uint16_t l : b->level) c.expect(l <= kMaxBriberyLevel, "bribery_level");
  if (Donations) c.expect(Donations->collected <= Donations->target, "donations");
  if (Rating)
    for (float p : Rating->popularity) c.expect(p >= -100.0f && p <= 100.0f, "popularity");
  return c.failed;
}
