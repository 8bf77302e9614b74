// The saved game's header and body.
#include "game/frame/zesave.h"

#include <new>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "game/city/map.h"
#include "game/city/zecity.h"
#include "game/city/zemap.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zerating.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

namespace {

// Writes and reads the saved game's header and the 23 numbered groups of records behind it.
// SaveGameBody and load_records walk the same objects in the same order, so a change to one has to
// be made in the other. The clock comes first because it carries the generator's seeds and the
// number of humans that sizes the per-human groups. LoadGameBody wraps load_records, removes a
// partly loaded game and hands the seeds out; RestoreSeeds puts them back as a separate last step.
template <class T>
T* make(const char* message = "Out of Memory zemain@LoadGame") {
  // The nothrow form returns null when memory runs out, so the check below can report the message
  // instead of an exception leaving the load.
  T* p = new (std::nothrow) T;
  if (!p) {
    SET_ERROR_LOCATION();
    fatal_error("%s", message);
  }
  return p;
}

// Calling an empty std::function throws, and the hook defaults to empty, so it is tested first.
void group(const record_group_hook& hook, int n) {
  if (hook) hook(n);
}

}  // namespace

bool WriteSaveHeader(std::FILE* file, SaveHeaderRecord& header) { return WriteRecord(file, header); }

bool ReadSaveHeader(std::FILE* file, SaveHeaderRecord& header) {
  // Read into a local first, so that a file of the wrong version leaves the caller's header as it
  // was.
  SaveHeaderRecord h;
  if (!ReadRecord(file, h, "header")) return false;
  if (h.version != kSaveVersion) {
    note_load_failure(0, "header.version: not 8");
    return false;
  }
  header = h;
  // The header has no guards and does not pass through ReadGuardedBlock, which does the listing
  // for guarded blocks, so the hook is served here.
  if (block_hook()) block_hook()(0, kSaveHeaderSize, "header", qzrec::record_dump(header));
  return true;
}

bool SaveGameBody(std::FILE* file, const record_group_hook& hook) {
  const int humans = HumanCount();
  // The seeds are part of the clock's record, so they have to be copied before that record, the
  // first one, is written.
  GameStatus->seed1 = uint32_t(random_state.s1);
  GameStatus->seed2 = uint32_t(random_state.s2);
  bool ok = GameStatus->SaveGameState(file);
  group(hook, 1);
  // Testing ok in the loop condition stops at the first failed write. Players, activities and
  // bribery are stored for all four slots, the other arrays for humans only: with 2 humans the
  // file holds 4 player records but 2 portfolios.
  for (int i = 0; ok && i < 4; ++i) ok = Player[i]->SaveGameState(file);
  if (ok) group(hook, 2);
  ok = ok && NewsPaper->SaveGameState(file);
  if (ok) group(hook, 3);
  ok = ok && StockMarket->SaveGameState(file);
  if (ok) group(hook, 4);
  for (int i = 0; ok && i < humans; ++i) ok = Portfolio[i]->SaveGameState(file);
  if (ok) group(hook, 5);
  ok = ok && LabourMarket->SaveGameState(file);
  if (ok) group(hook, 6);
  for (int i = 0; ok && i < humans; ++i) ok = Employees[i]->SaveGameState(file);
  if (ok) group(hook, 7);
  for (int i = 0; ok && i < 4; ++i) ok = Activities[i]->SaveGameState(file);
  if (ok) group(hook, 8);
  ok = ok && Options->SaveGameState(file);
  if (ok) group(hook, 9);
  ok = ok && VehicleMarket->SaveGameState(file);
  if (ok) group(hook, 10);
  for (int i = 0; ok && i < humans; ++i) ok = Fleet[i]->SaveGameState(file);
  if (ok) group(hook, 11);
  ok = ok && SaveMap(file);
  if (ok) group(hook, 12);
  ok = ok && City->SaveGameState(file);
  if (ok) group(hook, 13);
  for (int i = 0; ok && i < humans; ++i) ok = Reports[i]->SaveGameState(file);
  if (ok) group(hook, 14);
  for (int i = 0; ok && i < 4; ++i) ok = Bribery[i]->SaveGameState(file);
  if (ok) group(hook, 15);
  for (int i = 0; ok && i < humans; ++i) ok = Protection[i]->SaveGameState(file);
  if (ok) group(hook, 16);
  for (int i = 0; ok && i < humans; ++i) ok = Warehouses[i]->SaveGameState(file);
  if (ok) group(hook, 17);
  for (int i = 0; ok && i < humans; ++i) ok = Boss[i]->SaveGameState(file);
  if (ok) group(hook, 18);
  for (int i = 0; ok && i < humans; ++i) ok = WeaponOrders[i]->SaveGameState(file);
  if (ok) group(hook, 19);
  ok = ok && WeaponMarket->SaveGameState(file);
  if (ok) group(hook, 20);
  ok = ok && Rating->SaveGameState(file);
  if (ok) group(hook, 21);
  ok = ok && Events->SaveGameState(file);
  if (ok) group(hook, 22);
  ok = ok && Donations->SaveGameState(file);
  if (ok) group(hook, 23);
  return ok;
}

namespace {

bool load_records(std::FILE* f, OptionsNode& options, const record_group_hook& hook) {
  // New objects go into the global area before they are read, so that after a failure RemoveGame
  // can still reach the one that failed.
  GameStatus = make<GameStatusNode>();
  if (!GameStatus->LoadGameState(f)) return false;
  group(hook, 1);
  // Taken only after the clock has been read, since the loops below depend on the loaded game's
  // number of humans.
  const int humans = HumanCount();
  for (int i = 0; i < 4; ++i) {
    Player[i] = make<PlayerNode>();
    if (!Player[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 2);
  NewsPaper = make<NewsPaperNode>();
  if (!NewsPaper->LoadGameState(f)) return false;
  group(hook, 3);
  StockMarket = make<StockMarketNode>();
  if (!StockMarket->LoadGameState(f)) return false;
  group(hook, 4);
  for (int i = 0; i < humans; ++i) {
    Portfolio[i] = make<PortfolioNode>();
    if (!Portfolio[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 5);
  LabourMarket = make<LabourMarketNode>();
  if (!LabourMarket->LoadGameState(f)) return false;
  group(hook, 6);
  for (int i = 0; i < humans; ++i) {
    Employees[i] = make<PlayerEmployeesNode>();
    if (!Employees[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 7);
  for (int i = 0; i < 4; ++i) {
    Activities[i] = make<PlayerActivitiesNode>();
    if (!Activities[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 8);
  // Read into the caller's copy rather than the global Options, which stays untouched should a
  // later group fail.
  if (!options.LoadGameState(f)) return false;
  group(hook, 9);
  VehicleMarket = make<FahrzeugmarktNode>();
  if (!VehicleMarket->LoadGameState(f)) return false;
  group(hook, 10);
  for (int i = 0; i < humans; ++i) {
    Fleet[i] = make<FuhrparkNode>();
    if (!Fleet[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 11);
  if (!LoadMap(f)) return false;
  group(hook, 12);
  City = make<CityNode>("Out of memory initialising city");
  if (!City->LoadGameState(f)) return false;
  group(hook, 13);
  for (int i = 0; i < humans; ++i) {
    Reports[i] = make<ReportNode>();
    if (!Reports[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 14);
  for (int i = 0; i < 4; ++i) {
    Bribery[i] = make<BestechungNode>();
    if (!Bribery[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 15);
  for (int i = 0; i < humans; ++i) {
    Protection[i] = make<PlayerSchutztruppenNode>();
    if (!Protection[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 16);
  for (int i = 0; i < humans; ++i) {
    Warehouses[i] = make<PlayerLagerNode>();
    if (!Warehouses[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 17);
  for (int i = 0; i < humans; ++i) {
    Boss[i] = make<PlayerBossNode>();
    if (!Boss[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 18);
  for (int i = 0; i < humans; ++i) {
    WeaponOrders[i] = make<PlayerWaffenNode>();
    if (!WeaponOrders[i]->LoadGameState(f, i)) return false;
  }
  group(hook, 19);
  WeaponMarket = make<WaffenMarktNode>();
  if (!WeaponMarket->LoadGameState(f)) return false;
  group(hook, 20);
  Rating = make<RatingTable>();
  if (!Rating->LoadGameState(f)) return false;
  group(hook, 21);
  Events = make<EreignisNode>();
  if (!Events->LoadGameState(f)) return false;
  group(hook, 22);
  Donations = make<SpendenNode>();
  if (!Donations->LoadGameState(f)) return false;
  group(hook, 23);
  return true;
}

}  // namespace

bool LoadGameBody(std::FILE* file, saved_seeds& seeds, const record_group_hook& hook) {
  // Loading would overwrite the global pointers of the game in memory, so that game has to be
  // removed beforehand.
  if (GameInMemory == 1) {
    SET_ERROR_LOCATION();
    fatal_error("Previous game has not been removed zemain@LoadGame");
  }
  // The copy starts from the present options, or from the defaults where there are none, so a
  // field the record does not set still has a value.
  OptionsNode options;
  if (Options) options = *Options;
  else options.SetDefaults();
  const bool ok = load_records(file, options, hook);
  // Whatever was created goes through the one removal; the clock tells how many per-human objects.
  GameInMemory = 1;
  if (!ok) {
    RemoveGame();
    return false;
  }
  // Copied only now that all groups have been read; the existing object is kept and just its
  // contents change.
  if (Options) *Options = options;
  seeds.s1 = int32_t(GameStatus->seed1);
  seeds.s2 = int32_t(GameStatus->seed2);
  return true;
}

// Any draw after this call moves the generator on from the saved state, so the call belongs behind
// the last loading step that uses random.
void RestoreSeeds(const saved_seeds& seeds) {
  random_state.s1 = seeds.s1;
  random_state.s2 = seeds.s2;
}
