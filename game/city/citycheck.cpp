// The city's and the crimes' invariants.
#include "game/city/citycheck.h"

#include <set>

#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/crime/zekrimi.h"
#include "game/frame/zeglobal.h"

namespace {

// Compares the city in memory with the map's lot table and the players' activity lists, and
// gathers the names of the rules that do not hold. Locations and blocks are walked first and their
// ids collected, because the activity loop at the end tests its targets against both sets. Without
// a City the result is empty; without a Map the comparisons with it are skipped.
struct checks {
  std::vector<std::string> failed;
  void expect(bool ok, const std::string& name) {
    // Only a repeat of the last name is dropped: failures A, A, B, A are kept as A, B, A.
    if (!ok && (failed.empty() || failed.back() != name)) failed.push_back(name);
  }
};

bool valid_owner(int16_t o) { return (o >= 0 && o <= OWNER_PUBLIC) || (o >= OWNER_PRIVATE_FIRST && o <= OWNER_PRIVATE_LAST); }

void check_claim(checks& c, const Block& b, int type) {
  const bool three = type == 3;
  const uint8_t claimed = three ? b.claimed3 : b.claimed2, contested = three ? b.contested3 : b.contested2;
  if (!claimed) return;
  auto has = [&](uint16_t slot, int16_t id) {
    // The slot is tested first because it indexes the four activity lists.
    if (slot > 3 || !Activities[slot]) return false;
    const int16_t nr = Activities[slot]->FindActivityNr(id);
    return nr >= 0 && Activities[slot]->Get(nr).type == type && Activities[slot]->Get(nr).target == b.id;
  };
  const uint16_t holder = three ? b.holder3 : b.holder2;
  c.expect(has(holder, three ? b.holder_activity3 : b.holder_activity2), "block.holder_activity");
  if (contested) c.expect(has(three ? b.challenger3 : b.challenger2, three ? b.challenger_activity3 : b.challenger_activity2),
                          "block.challenger_activity");
  // The map stores colour + 1, leaving 0 for a block without owner.
  if (Map) c.expect(Map->block_owner(three ? 0 : 1, b.id) == OwnerColour(holder) + 1, "block.map_owner");
}

}  // namespace

std::vector<std::string> CheckCityInvariants() {
  checks c;
  if (!City) return c.failed;
  std::set<int16_t> ids;
  for (int i = 0; i < City->GetLocationCount(); ++i) {
    const Location& l = City->location(i);
    ids.insert(l.id);
    c.expect(valid_owner(l.owner), "location.owner");
    // Repricing a copy leaves the city's own figures in place to be compared with the result.
    Location priced = l;
    priced.Reprice(City->ground_price[l.quarter], City->building_price[l.quarter]);
    c.expect(priced.value == l.value && priced.running_costs == l.running_costs, "location.value");
    if (!Map) continue;
    c.expect(l.id >= 1 && l.id < MAP_LOTS && Map->lots[l.id].x != 0, "location.lot");
    // Owners 0..3 are marked as colour + 1; for public and private owners the lot must hold 0.
    const uint8_t mark = l.owner >= 0 && l.owner <= 3 ? uint8_t(OwnerColour(uint16_t(l.owner)) + 1) : 0;
    c.expect(l.id >= 1 && l.id < MAP_LOTS && Map->lots[l.id].owner == mark, "location.map_owner");
  }
  // The reverse direction: a lot on the map (x is not 0) needs a location in the city.
  if (Map)
    for (int id = 1; id < MAP_LOTS; ++id)
      if (Map->lots[id].x != 0) c.expect(ids.count(int16_t(id)) == 1, "location.lot");
  std::set<int16_t> blocks;
  for (int i = 0; i < City->GetBlockCount(); ++i) {
    blocks.insert(City->block(i).id);
    check_claim(c, City->block(i), 3);
    check_claim(c, City->block(i), 2);
  }
  for (int p = 0; p < 4; ++p) {
    const PlayerActivitiesNode* list = Activities[p];
    if (!list) continue;
    std::set<int16_t> seen;
    for (int i = 0; i < list->GetCount(); ++i) {
      const ActivityNode& a = list->Get(i);
      // Ids must be unique within one player's list; two players may use the same id.
      c.expect(seen.insert(a.id).second, "activity.id");
      if (a.target < 0) continue;
      if (a.type == 2 || a.type == 3) {
        c.expect(blocks.count(a.target) == 1, "activity.target");
        continue;
      }
      c.expect(ids.count(a.target) == 1, "activity.target");
      // Each colour has one bit in the flags: colour 2 is tested with 1 << 2 = 4.
      if (Map && a.confirmed && a.target >= 1 && a.target < MAP_LOTS)
        c.expect(Map->lots[a.target].flags & (1u << (OwnerColour(uint16_t(p)) & 3)), "activity.action_mark");
    }
  }
  return c.failed;
}
