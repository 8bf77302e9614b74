// New game.
#include "game/frame/zemmenu.h"

#include <new>

#include "engine/core/qzerror.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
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
#include "game/frame/zeglobal.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zerating.h"
#include "game/media/zeereig.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"

namespace {

// The nothrow form returns null instead of throwing, so a failed allocation ends in fatal_error
// with the caller's message and the callers use the result untested. T is default-initialised: a
// plain member without an initialiser starts undefined until a constructor or a following init
// call sets it.
template <class T>
T* make(const char* message) {
  T* p = new (std::nothrow) T;
  if (!p) {
    SET_ERROR_LOCATION();
    fatal_error("%s", message);
  }
  return p;
}

constexpr const char* kNoMemory = "Insufficient memory zemain@NewGame";

// Calling an empty std::function throws, so the test here and in bar lets a caller leave either
// half of the hook unset.
void log(const new_game_hook& h, const char* label) {
  if (h.log) h.log(label);
}
void bar(const new_game_hook& h, int16_t delta) {
  if (h.advance) h.advance(delta);
}

}  // namespace

// Leaves advance empty, which makes every bar step a no-op.
new_game_hook default_new_game_hook() {
  new_game_hook h;
  h.log = [](const char* label) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    debug_log(label, (unsigned long)heap_free_bytes());
#pragma GCC diagnostic pop
  };
  return h;
}

// First of three steps, followed by NewGamePlayers and NewGameFinish. The flag tested here is set
// near the end of NewGameFinish, so a second game cannot be started over a finished one.
void NewGameBegin(const new_game_hook& hook) {
  if (GameInMemory == 1) {
    SET_ERROR_LOCATION();
    fatal_error("Previous game has not been removed zemain@NewGame");
  }
  log(hook, "STARTNEWGAME %lu");
  GameStatus = make<GameStatusNode>(kNoMemory);
  GameStatus->Reset();
  log(hook, "GAMESTATUS %lu");
}

void NewGamePlayers(const new_game_hook& hook) {
  for (PlayerNode*& p : Player) p = make<PlayerNode>(kNoMemory);
  log(hook, "PLAYER %lu");
  // One draw serves all four slots, which keeps the names distinct: r = 9 gives texts 509, 510,
  // 511 and 512.
  const int32_t r = random(10);
  for (int p = 0; p < 4; ++p) Player[p]->SetName(GeneralTexts.get(int16_t(r % 10 + p + 500)));
}

void NewGameFinish(const new_game_hook& hook) {
  const int humans = HumanCount();
  // The computer slots take the lowest figures that no slot before them has.
  for (int s = humans; s < 4; ++s) {
    // With humans holding figures 0 and 2, slot 2 takes 1; slot 3 then finds 0, 2 and 1 taken and
    // gets 3. At most three slots come before s, so one of the four figures is free.
    uint16_t figure = 0;
    for (; figure < 4; ++figure) {
      bool taken = false;
      for (int t = 0; t < s; ++t) taken |= Player[t]->GetColor() == figure;
      if (!taken) break;
    }
    if (figure == 4) {
      SET_ERROR_LOCATION();
      fatal_error("Error");
    }
    Player[s]->colour = figure;
  }
  log(hook, "%lu");

  NewsPaper = make<NewsPaperNode>("OutofMemory zemain@NewGame");
  log(hook, "PAPER %lu");
  bar(hook, 5);
  StockMarket = make<StockMarketNode>(kNoMemory);
  StockMarket->LoadInitialValues();
  StockMarket->NextDay();
  log(hook, "STOCKS %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) {
    Portfolio[i] = make<PortfolioNode>(kNoMemory);
    Portfolio[i]->Init();
  }
  log(hook, "PORTFOLIO %lu");
  bar(hook, 5);
  LabourMarket = make<LabourMarketNode>("Insufficiant memory zemain@NewGame");
  LabourMarket->LoadInitialValues();
  LabourMarket->NextDay();
  log(hook, "LABOUR %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) Employees[i] = make<PlayerEmployeesNode>(kNoMemory);
  log(hook, "EMPLOYEES %lu");
  bar(hook, 5);
  // Covers the whole array, computer slots included, as Bribery does below. Portfolio, Employees
  // and Fleet get objects for the human slots alone, so code that walks all four slots must allow
  // for that.
  for (PlayerActivitiesNode*& a : Activities) a = make<PlayerActivitiesNode>(kNoMemory);
  log(hook, "AKTIVITY %lu");
  bar(hook, 5);
  VehicleMarket = make<FahrzeugmarktNode>(kNoMemory);
  VehicleMarket->NextDay();
  log(hook, "FAHRZEUG %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) Fleet[i] = make<FuhrparkNode>(kNoMemory);
  log(hook, "FUHRPARK %lu");
  bar(hook, 5);
  InitMap();
  log(hook, "MAP %lu");
  // The map's 15 and the twenty steps of 5 add up to 115; adding or dropping a step changes where
  // the caller's bar ends.
  bar(hook, 15);
  City = make<CityNode>("Out of memory initialising city");
  City->InitNewGame();
  City->ResolveBlockContests();
  log(hook, "CITY %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) Reports[i] = make<ReportNode>(kNoMemory);
  log(hook, "REPORT %lu");
  bar(hook, 5);
  for (BestechungNode*& b : Bribery) b = make<BestechungNode>(kNoMemory);
  log(hook, "ORGANI %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) Protection[i] = make<PlayerSchutztruppenNode>(kNoMemory);
  bar(hook, 5);
  // A second loop, so that the objects of all human players exist before the first GameStart runs.
  // The warehouses below are set up the same way.
  for (int i = 0; i < humans; ++i) Protection[i]->GameStart(i);
  log(hook, "SCHUTZ %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) Warehouses[i] = make<PlayerLagerNode>(kNoMemory);
  for (int i = 0; i < humans; ++i) Warehouses[i]->InitNewGame(i);
  log(hook, "LAGER %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) {
    Boss[i] = make<PlayerBossNode>("Out of Memory zemain@NewGame");
    Boss[i]->NewCode();
  }
  log(hook, "BOSS %lu");
  bar(hook, 5);
  for (int i = 0; i < humans; ++i) WeaponOrders[i] = make<PlayerWaffenNode>("Out of Memory zemain@NewGame");
  log(hook, "WAFFEN %lu");
  bar(hook, 5);
  WeaponMarket = make<WaffenMarktNode>("Out of Memory zemain@NewGame");
  WeaponMarket->InitNewGame();
  log(hook, "WAFFENMARKT %lu");
  bar(hook, 5);
  Rating = make<RatingTable>("Out of Memory zemain@NewGame");
  log(hook, "STATUS %lu");
  bar(hook, 5);
  Events = make<EreignisNode>("Out of Memory zemain@NewGame");
  log(hook, "EREIGNI %lu");
  Donations = make<SpendenNode>("Out of memory zemain@NewGame");
  log(hook, "SPENDEN %lu");
  bar(hook, 5);
  // Set once all the objects above exist; from here on NewGameBegin refuses to run.
  GameInMemory = 1;
  GameStartAll();
  // Follows GameStartAll, so that the first snapshot already contains the start values.
  for (int i = 0; i < humans; ++i) InitAssetHistory(i);
  bar(hook, 5);
}

// Uses the fleet, staff, boss and labour market without null tests, so it can run only after
// NewGameFinish has created them.
void GameStartAll() {
  const uint16_t mode = GameStatus->mode;
  for (int i = 0; i < HumanCount(); ++i) {
    Fleet[i]->GameStart(mode);
    Player[i]->GameStart(mode);
    Employees[i]->GameStart(mode);
    Boss[i]->GameStart(mode);
    LabourMarket->SetGameStartOptions(mode);
  }
}
