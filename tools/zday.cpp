// zday: plays days of a game headless, as a passive player would.
//   zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT] [--choice day|week[,..]]
//        [--days N] [--save SLOT] [--money N] [--trace] [--dept NAME] [--set KEY=VALUE].. [--state]
// DIR is a game tree (ZEMO.CFG and what it names); the game's global initialisation runs there. A new
// game, or the saved game SLOT, is played: each human turn ends with the player's choice (one for all,
// or a list by slot), until the first turn after N day changes or game over. Animations, music,
// effects, speech and menu sounds are off while the days are played. Every wait is answered with a
// right click after 200 ms without input, once the ZEMO_INPUT script has played out.
// --dept opens the department of that office hotspot at the decision point where the run stops, as
// the office does, with the options at their defaults; --set changes human slot 0 first; --state
// prints slot 0's figures last.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "aniscr/rtime.h"
#include "engine/core/qzrandom.h"
#include "engine/core/qzstdfnc.h"
#include "game/city/zecity.h"
#include "game/crime/zeboss.h"
#include "game/crime/zekrimi.h"
#include "game/crime/zeschutz.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeboerse.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelabour.h"
#include "game/economy/zelager.h"
#include "game/frame/zeday.h"
#include "game/frame/zedept.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemain.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zesave.h"
#include "game/frame/zeutils.h"
#include "game/media/zerepo.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/tool_common.h"

namespace {

const char* tool_name() { return "zday"; }

constexpr const char* kUsage =
    "usage: zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT]\n"
    "            [--choice day|week[,day|week..]] [--days N] [--save SLOT] [--money N] [--trace]\n"
    "            [--dept NAME] [--set KEY=VALUE].. [--state]\n"
    "  NAME: BOSS SEKR PRIVAT SCHUTZ PERSON PLAN BEST SPENDEN IMMOB B_RSE LAGER WAFFE TARN WASCH AUTO AUSBILD\n"
    "  KEY: money black hour informant willing digits code\n";

long number(const char* s, long lo, long hi, const char* what) {
  long v = 0;
  if (!parse_number(s, lo, hi, v)) usage_fail("not a %s: %s", what, s);
  return v;
}

std::vector<turn_end> choices(const std::string& list) {
  std::vector<turn_end> out;
  for (size_t p = 0;;) {
    const size_t c = list.find(',', p);
    const std::string w = list.substr(p, c == std::string::npos ? std::string::npos : c - p);
    if (w == "day") out.push_back(turn_end::day);
    else if (w == "week") out.push_back(turn_end::week);
    else usage_fail("not a choice: %s", w.c_str());
    if (c == std::string::npos) break;
    p = c + 1;
  }
  if (out.size() > 4) usage_fail("at most four choices");
  return out;
}

std::string slot_path(long slot) {
  char name[32];
  std::snprintf(name, sizeof name, "C:\\SAVE\\SAVEGAME.%3u", unsigned(slot));
  return pc::dos::host_path(name);
}

void load_game(long slot) {
  const std::string path = slot_path(slot);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail("slot %ld: no saved game", slot);
  clear_load_failure();
  saved_seeds seeds;
  const bool ok = ReadSaveHeader(f, SaveHeader) && LoadGameBody(f, seeds);
  std::fclose(f);
  if (!ok) {
    const load_failure& e = last_load_failure();
    fail("slot %ld refused at @%ld: %s", slot, e.offset, e.reason.c_str());
  }
  RestoreSeeds(seeds);
}

void save_game(long slot) {
  pc::dos::mkdir("C:\\SAVE");
  const std::string path = slot_path(slot);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("slot %ld: cannot be written", slot);
  SaveHeader.version = kSaveVersion;
  std::snprintf(SaveHeader.name, sizeof SaveHeader.name, "zday");
  const bool ok = WriteSaveHeader(f, SaveHeader) && SaveGameBody(f);
  if (std::fclose(f) != 0 || !ok) fail("slot %ld: cannot be written", slot);
}

void new_game(long humans, long mode, bool special) {
  const new_game_hook hook;
  NewGameBegin(hook);
  GameStatus->mode = uint16_t(special ? 0 : mode);
  GameStatus->humans = uint16_t(humans);
  SpecialStart = special ? 1 : 0;
  NewGamePlayers(hook);
  for (long h = 0; h < humans; ++h) Player[h]->colour = uint16_t(h);
  NewGameFinish(hook);
}

// ---------------------------------------------------------------- departments and the state line

// --set KEY=VALUE for human slot 0, read with the command line and applied in the order given once
// the game stands.
struct setting {
  std::string key;
  long value = 0;    // the hour in hundredths
};

setting parse_setting(const char* arg) {
  const std::string a = arg;
  const size_t eq = a.find('=');
  setting s{a.substr(0, eq)};
  const std::string text = eq == std::string::npos ? std::string() : a.substr(eq + 1);
  const char* v = text.c_str();
  if (s.key == "money" || s.key == "black") {
    s.value = number(v, INT32_MIN, INT32_MAX, "amount");
  } else if (s.key == "hour") {
    char* end = nullptr;
    const double h = std::strtod(v, &end);
    if (!*v || *end || !(h >= 0.0 && h < 24.0)) usage_fail("not an hour: %s", v);
    s.value = std::lround(h * 100.0);
  } else if (s.key == "informant" || s.key == "willing") {
    s.value = number(v, 0, 1, "flag");
  } else if (s.key == "digits") {
    s.value = number(v, 0, 4, "number of digits");
  } else if (s.key == "code") {
    if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos)
      usage_fail("not a four-digit code: %s", v);
    s.value = std::atol(v);
  } else {
    usage_fail("unknown setting %s", s.key.c_str());
  }
  return s;
}

void apply_setting(const setting& s) {
  PlayerNode& p = *Player[0];
  PlayerBossNode& boss = *Boss[0];
  if (s.key == "money") p.SetGeld(int32_t(s.value));
  else if (s.key == "black") p.SetSchwarzgeld(int32_t(s.value));
  else if (s.key == "hour") GameStatus->hour = float(s.value) / 100.0f;
  else if (s.key == "informant") boss.informant_present = uint8_t(s.value);
  else if (s.key == "willing") boss.willing = uint8_t(s.value);
  else if (s.key == "digits") boss.digits_known = uint8_t(s.value);
  else if (s.key == "code")
    for (int i = 0; i < 4; ++i) boss.digit[i] = uint8_t(s.value / (i == 0 ? 1000 : i == 1 ? 100 : i == 2 ? 10 : 1) % 10);
}

// The figures of human slot 0, one line.
void print_state() {
  const PlayerNode& p = *Player[0];
  uint32_t training = 0, busy = 0, guards = 0;
  const uint16_t employees = Employees[0]->GetEmployeeCount();
  for (uint16_t i = 0; i < employees; ++i) {
    const char st = Employees[0]->GetEmployeeData(i).state;
    training += st == 'A';
    busy += st == 'E';
    guards += st == 'S';
  }
  uint64_t goods = 0, weapons = 0;
  for (uint16_t k = 0; k < kGoodsKinds; ++k) (k < kStolenKinds ? goods : weapons) += Warehouses[0]->GetAmount(k);
  uint32_t reports = 0;
  for (int16_t c = 0; c < kReportCategories; ++c) reports += Reports[0]->Count(c);
  const PlayerBossNode& boss = *Boss[0];
  std::printf(
      "state money=%ld black=%ld declared=%lu hour=%.2f employees=%u training=%u busy=%u guards=%u vehicles=%u "
      "shares=%lu goods=%llu weapons=%llu warehouses=%u threshold=%u product=%u popularity=%d bribery=%u/%u/%u/%u "
      "reports=%u locations=%d protected=%u activities=%u informant=%u willing=%u digits=%u boss=%u\n",
      long(p.money), long(p.black), (unsigned long)p.laundering, double(GameStatus->hour), unsigned(employees),
      unsigned(training), unsigned(busy), unsigned(guards), unsigned(Fleet[0]->GetCount()),
      (unsigned long)(Portfolio[0]->initialised ? Portfolio[0]->GetTotalShares() : 0), (unsigned long long)goods,
      (unsigned long long)weapons, unsigned(Warehouses[0]->GetCount()), unsigned(Warehouses[0]->sums.autoSaleThreshold),
      unsigned(p.product), int(Rating->GetPopularity(0)), unsigned(Bribery[0]->level[0]), unsigned(Bribery[1]->level[0]),
      unsigned(Bribery[2]->level[0]), unsigned(Bribery[3]->level[0]), unsigned(reports),
      int(City->CountOwnerLocations(0)), unsigned(Protection[0]->GetLocationCount()),
      unsigned(Activities[0]->GetCount()), unsigned(boss.informant_present), unsigned(boss.willing),
      unsigned(boss.digits_known), unsigned(boss.boss_alive));
}

// The department as the office opens it: the special start's refusal, or the visit.
// Without the office, picture 76 stands behind what the department shows; what the models show
// during the visit goes to the screens.
void open_department(const DepartmentEntry& d) {
  Options->SetDefaults();
  ScreenPresenter screens;
  SetPresenter(&screens);
  screens.Picture(kStandardPicture);
  if (DepartmentRefused(d)) InfoBox("%s", GeneralTexts.get(462));
  else VisitDepartment(d);
  SetPresenter(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const char* data = nullptr;
  long humans = 1, mode = 0, seed = 1, load = -1, days = 0, save = -1;
  bool special = false, trace = false, set_money = false;
  long money = 0;
  std::vector<turn_end> choice = {turn_end::day};
  const DepartmentEntry* dept = nullptr;
  std::vector<setting> settings;
  bool state = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) usage_fail("%s: value missing", argv[i]);
      return argv[++i];
    };
    if (is_help(a)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--data") data = next();
    else if (a == "--humans") humans = number(next(), 1, 4, "number of human players");
    else if (a == "--mode") mode = number(next(), 0, 3, "start mode");
    else if (a == "--special") special = true;
    else if (a == "--seed") seed = number(next(), -32768, 32767, "seed");
    else if (a == "--load") load = number(next(), 0, kSaveSlots - 1, "slot");
    else if (a == "--save") save = number(next(), 0, kSaveSlots - 1, "slot");
    else if (a == "--choice") choice = choices(next());
    else if (a == "--days") days = number(next(), 0, 100000, "number of days");
    else if (a == "--money") {
      money = number(next(), INT32_MIN, INT32_MAX, "amount");
      set_money = true;
    } else if (a == "--trace") trace = true;
    else if (a == "--dept") {
      const char* name = next();
      if (!(dept = FindDepartment(name))) usage_fail("no department %s", name);
    } else if (a == "--set") settings.push_back(parse_setting(next()));
    else if (a == "--state") state = true;
    else usage_fail("unknown option %s", argv[i]);
  }
  if (!data) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(data, ec);
  if (ec || !std::filesystem::is_directory(root, ec)) fail("%s: no such directory", data);

  // The game's start-up, headless, on the tree; its console lines go to standard error.
  ::setenv("ZEMO_HEADLESS", "1", 1);
  pc::display::set_window_wanted(false);
  pc::dos::set_root(root.string());
  pc::boot();
  console_to_stderr();
  pc::input::set_passive(true);
  garbage_collection(int16_t(HeapReserveSize()));
  GlobalInit();
  lock_int_mem();
  int_prep();
  int_on();
  Options->animations = 0;
  Options->music = 0;
  Options->effects = 0;
  Options->speech = 0;
  Options->menu_sounds = 0;

  random_seed(int16_t(seed), int16_t(seed));
  if (load >= 0) load_game(load);
  else new_game(humans, mode, special);
  const int n = HumanCount();
  if (set_money)
    for (int p = 0; p < n; ++p) Player[p]->SetGeld(int32_t(money));
  for (const setting& st : settings) apply_setting(st);

  long day_changes = 0;
  set_day_trace([&](const std::string& r) {
    if (r == "call GameStatusNode::NextDay") ++day_changes;
    if (trace) std::printf("%s\n", r.c_str());
  });
  long decisions[4] = {};
  while (GameStatus->game_over != 1 && day_changes < days) {
    const int s = GameStatus->current;
    const turn_end c = choice[size_t(s) < choice.size() ? size_t(s) : choice.size() - 1];
    ++decisions[s];
    EndTurn(c);
  }
  if (dept && GameStatus->game_over != 1) open_department(*dept);
  set_day_trace(nullptr);
  if (save >= 0) save_game(save);

  const Date& d = GameStatus->date;
  std::printf("date %d.%d.%d\n", d.day, d.month, d.year);
  std::printf("daychanges %ld\n", day_changes);
  for (int p = 0; p < n; ++p) std::printf("decisions %d %ld\n", p, decisions[p]);
  for (int p = 0; p < n; ++p) {
    const PlayerNode& pl = *Player[p];
    std::printf("player %d money %ld black %ld debt %d absent %d\n", p, long(pl.money), long(pl.black),
                int(pl.debt), int(pl.absent));
  }
  if (GameStatus->game_over == 1) std::printf("game over %d.%d.%d\n", d.day, d.month, d.year);
  if (state) print_state();
  std::fflush(stdout);
  RemoveGame();
  GlobalExit();
  pc::exit(0);
}
