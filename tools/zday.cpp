// zday: plays days of a game without screens, as a passive player would.
//   zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT] [--choice day|week[,..]]
//        [--days N] [--save SLOT] [--money N] [--trace]
// DIR is a game tree (RES\ZEMOMAIN.QZR, SAVE\). A new game, or the saved game SLOT, is played: each
// human turn ends with the player's choice (one for all, or a list by slot), until the first turn
// after N day changes or game over. Animations, music, effects, speech and menu sounds are off.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/qzrandom.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "game/frame/zeday.h"
#include "game/frame/zeglobal.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zesave.h"
#include "game/economy/zebestec.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/media/zenews.h"
#include "platform/pc.h"
#include "tools/tool_common.h"

namespace {

const char* tool_name() { return "zday"; }

constexpr const char* kUsage =
    "usage: zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT]\n"
    "            [--choice day|week[,day|week..]] [--days N] [--save SLOT] [--money N] [--trace]\n";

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

}  // namespace

int main(int argc, char** argv) {
  const char* data = nullptr;
  long humans = 1, mode = 0, seed = 1, load = -1, days = 0, save = -1;
  bool special = false, trace = false, set_money = false;
  long money = 0;
  std::vector<turn_end> choice = {turn_end::day};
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
    else usage_fail("unknown option %s", argv[i]);
  }
  if (!data) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(data, ec);
  if (ec || !std::filesystem::is_directory(root, ec)) fail("%s: no such directory", data);

  start_library_in_scratch(1);
  pc::dos::set_root(root.string());
  pc::dos::chdir("C:\\");
  if (main_resource.open("C:\\RES\\ZEMOMAIN.QZR") != 1) fail("%s: no RES\\ZEMOMAIN.QZR", data);
  GeneralTexts.load(2);
  ReportTexts.load(401);
  // The modules' start-up tables (drawn once per program, as the global initialisation does).
  zenews_InitGlobalData();
  zelager_InitGlobalData();
  zefahrze_InitGlobalData();
  zebestec_InitGlobalData();
  zewaffen_InitGlobalData();
  zespende_InitGlobalData();
  Options = new OptionsNode;
  Options->SetDefaults();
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
  std::fflush(stdout);
  RemoveGame();
  return 0;
}
