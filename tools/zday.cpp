// zday: plays days of a game without screens, as a passive player would.
//   zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT] [--choice day|week[,..]]
//        [--days N] [--save SLOT] [--money N] [--trace]
// DIR is a game tree (RES\ZEMOMAIN.QZR, SAVE\). A new game, or the saved game SLOT, is played: each
// human turn ends with the player's choice (one for all, or a list by slot), until the first turn
// after N day changes or game over. Animations, music, effects, speech and menu sounds are off.
//   Events and checks: [--force LIST] [--check] [--keep-going] [--reload-at D] [--hash] [--stats] [--record]
// --force makes the listed events (loss, audit, raid, election, swing, disaster, festival or all)
// happen at every chance; --check runs the invariants after every day change; --keep-going plays on
// past game over; --reload-at saves to slot 19 after D day changes, removes the game and loads it;
// --hash ends with the SHA-256 of the --save slot; --stats counts the events, the heap and the speed;
// --record lists what the models showed; --articles adds the file's articles ("SECTION FRAME SIDE
// IMAGE KEY|TEXT" a line) to the newspaper, dated today.
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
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
#include "game/frame/zeinvar.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zesave.h"
#include "game/economy/zebestec.h"
#include "game/economy/zeeco.h"
#include "game/economy/zefahrze.h"
#include "game/economy/zelager.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"
#include "platform/pc.h"
#include "tools/sha256.h"
#include "tools/tool_common.h"

namespace {

const char* tool_name() { return "zday"; }

constexpr const char* kUsage =
    "usage: zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT]\n"
    "            [--choice day|week[,day|week..]] [--days N] [--save SLOT] [--money N] [--trace]\n"
    "            [--force loss|audit|raid|election|swing|disaster|festival|all[,..]] [--check]\n"
    "            [--keep-going] [--reload-at D] [--hash] [--stats] [--record] [--articles FILE]\n";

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

// ---------------------------------------------------------------- events, checks and statistics

event_switches forced_events(const std::string& list) {
  event_switches f;
  for (size_t p = 0;;) {
    const size_t c = list.find(',', p);
    const std::string w = list.substr(p, c == std::string::npos ? std::string::npos : c - p);
    const bool all = w == "all";
    if (all || w == "loss") f.loss = true;
    if (all || w == "audit") f.tax_audit = true;
    if (all || w == "raid") f.police_raid = true;
    if (all || w == "election") f.election = true;
    if (all || w == "swing") f.stock_swing = true;
    if (all || w == "disaster") f.disaster = true;
    if (all || w == "festival") f.festival = true;
    if (!all && w != "loss" && w != "audit" && w != "raid" && w != "election" && w != "swing" && w != "disaster" &&
        w != "festival")
      usage_fail("not an event: %s", w.c_str());
    if (c == std::string::npos) break;
    p = c + 1;
  }
  return f;
}

// Counts what the models show by kind: articles by Kennung, messages by their title.
class counting_presenter : public RecordingPresenter {
 public:
  std::map<std::string, uint64_t> kinds;
  void MessageScreen(int16_t picture, int16_t picture2, bool reload, const char* title, const char* text) override {
    RecordingPresenter::MessageScreen(picture, picture2, reload, title, text);
    ++kinds["messages"];
  }
  void Article(int16_t generator, const std::vector<std::string>& args) override {
    RecordingPresenter::Article(generator, args);
    ++kinds["article.K" + std::to_string(generator)];
  }
  void TvNews(int16_t kind, int16_t colour) override {
    RecordingPresenter::TvNews(kind, colour);
    ++kinds["tv"];
  }
  void PlayFilm(int16_t film, const char* sample, bool restore) override {
    RecordingPresenter::PlayFilm(film, sample, restore);
    ++kinds["films"];
  }
};

// Articles of a file, dated today: lines "SECTION FRAME SIDE IMAGE KEY|TEXT" (code page 437 text;
// '#' lines and empty lines skipped).
void add_articles(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("%s: cannot be read", path);
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    ++n;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    int section = 0, frame = 0, side = 0, image = 0, key = 0, used = 0;
    if (std::sscanf(l.c_str(), "%d %d %d %d %d|%n", &section, &frame, &side, &image, &key, &used) < 5 || used == 0 ||
        section < 0 || section >= kPaperSections || frame < 0 || frame > 3 || side < 0 || side > 2 || image == 0 ||
        image < -1 || key < -1 || key > 32767)
      fail("%s:%d: not SECTION FRAME SIDE IMAGE KEY|TEXT", path, n);
    NewsPaper->AddArticle(int16_t(section), GameStatus->date, l.c_str() + used, int16_t(image), uint8_t(side),
                          uint8_t(frame), int16_t(key), ArticleDefaultDays());
  }
}

size_t heap_in_use() { return size_t(mallinfo2().uordblks); }

std::string file_sha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return sha256_hex(bytes);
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
  // Events and checks.
  bool check = false, keep_going = false, hash = false, stats = false, record = false;
  long reload_at = -1;
  const char* articles_file = nullptr;
  event_switches forced;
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
    else if (a == "--force") forced = forced_events(next());
    else if (a == "--check") check = true;
    else if (a == "--keep-going") keep_going = true;
    else if (a == "--reload-at") reload_at = number(next(), 0, 100000, "number of day changes");
    else if (a == "--hash") hash = true;
    else if (a == "--stats") stats = true;
    else if (a == "--record") record = true;
    else if (a == "--articles") articles_file = next();
    else usage_fail("unknown option %s", argv[i]);
  }
  if (!data) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (hash && save < 0) usage_fail("--hash needs --save");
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
  if (articles_file) add_articles(articles_file);
  if (set_money)
    for (int p = 0; p < n; ++p) Player[p]->SetGeld(int32_t(money));

  long day_changes = 0;
  bool changed = false;   // a day change since the last check
  InvariantChecker checker;
  if (check) checker.Start();
  // The checks run once a day change is complete: at the next turn or when the turn ends.
  auto check_now = [&]() {
    if (!check || !changed) return;
    changed = false;
    checker.Check();
  };
  set_day_trace([&](const std::string& r) {
    if (r.rfind("turn ", 0) == 0) check_now();
    if (r == "call GameStatusNode::NextDay") {
      ++day_changes;
      changed = true;
    }
    if (trace) std::printf("%s\n", r.c_str());
  });
  set_event_switches(forced);
  counting_presenter shown;
  if (stats || record) SetPresenter(&shown);
  const auto started = std::chrono::steady_clock::now();
  size_t heap_year2 = 0;
  bool reloaded = false;
  Date game_over_date;
  bool game_over_seen = false;
  long decisions[4] = {};
  while ((keep_going || GameStatus->game_over != 1) && day_changes < days) {
    const int s = GameStatus->current;
    const turn_end c = choice[size_t(s) < choice.size() ? size_t(s) : choice.size() - 1];
    ++decisions[s];
    EndTurn(c);
    check_now();
    if (GameStatus->game_over == 1 && !game_over_seen) {
      game_over_seen = true;
      CopyDate(game_over_date, GameStatus->date);
    }
    if (stats && heap_year2 == 0 && day_changes >= 730) heap_year2 = heap_in_use();
    if (reload_at >= 0 && !reloaded && day_changes >= reload_at) {
      reloaded = true;
      save_game(19);
      RemoveGame();
      load_game(19);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  set_day_trace(nullptr);
  checker.Stop();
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
  if (game_over_seen)
    std::printf("game over %d.%d.%d\n", game_over_date.day, game_over_date.month, game_over_date.year);
  // Events, newspaper, TV and rating.
  for (int sec = 0; sec < kPaperSections; ++sec)
    std::printf("articles %d %u\n", sec, NewsPaper ? unsigned(NewsPaper->sections[sec].Count()) : 0u);
  for (int p = 0; p < n; ++p) {
    unsigned entries = 0;
    for (int c = 0; c < kReportCategories && Reports[p]; ++c) entries += Reports[p]->Count(int16_t(c));
    std::printf("reports %d %u\n", p, entries);
  }
  std::printf("tv %u\n", Events ? unsigned(Events->tv_count) : 0u);
  if (Rating) {
    std::printf("governor %d\n", int(Rating->governor));
    std::printf("popularity %d %d %d %d\n", Rating->GetPopularity(0), Rating->GetPopularity(1), Rating->GetPopularity(2),
                Rating->GetPopularity(3));
  }
  const EventCounts& e = EventCounters();
  std::printf("events election %u disaster %u festival %u swing %u ads %u loss %u audit %u raid %u\n",
              unsigned(e.election), unsigned(e.disaster), unsigned(e.festival), unsigned(e.swing), unsigned(e.ads),
              unsigned(e.loss), unsigned(e.audit), unsigned(e.raid));
  int status = 0;
  if (check) {
    std::printf("invariants checked %u failures %zu\n", unsigned(checker.checked()), checker.failures().size());
    for (const invariant_failure& f : checker.failures())
      std::fprintf(stderr, "invariant %s failed on %d.%d.%d\n", f.name.c_str(), f.day.day, f.day.month, f.day.year);
    if (!checker.failures().empty()) status = 1;
  }
  if (stats) {
    std::string counts = "counts";
    const std::pair<const char*, uint32_t> events[] = {{"elections", e.election}, {"disasters", e.disaster},
                                                       {"festivals", e.festival}, {"swings", e.swing},
                                                       {"ads", e.ads},           {"losses", e.loss},
                                                       {"audits", e.audit},      {"raids", e.raid}};
    for (const auto& [k, v] : events) counts += " " + std::string(k) + "=" + std::to_string(v);
    const EconomyCounts& x = EconomyCounters();
    const std::pair<const char*, uint32_t> economy[] = {
        {"hires", x.hires},           {"trainings", x.trainings}, {"tenders", x.tenders},
        {"awards", x.awards},         {"deliveries", x.deliveries}, {"campaigns", x.campaigns},
        {"campaigns_reached", x.campaigns_reached}, {"bribes", x.bribes}, {"auto_sales", x.auto_sales}};
    for (const auto& [k, v] : economy) counts += " " + std::string(k) + "=" + std::to_string(v);
    for (const auto& [k, v] : shown.kinds) counts += " " + k + "=" + std::to_string(v);
    std::printf("%s\n", counts.c_str());
    std::printf("heap year2 %zu end %zu\n", heap_year2 ? heap_year2 : heap_in_use(), heap_in_use());
    std::printf("days/s %.0f\n", seconds > 0 ? double(day_changes) / seconds : 0.0);
  }
  if (record) {
    std::printf("record message %u article %u tv %u film %u screen %u question %u\n", unsigned(shown.counts[PK_MESSAGE]),
                unsigned(shown.counts[PK_ARTICLE]), unsigned(shown.counts[PK_TV]), unsigned(shown.counts[PK_FILM]),
                unsigned(shown.counts[PK_SCREEN]), unsigned(shown.counts[PK_QUESTION]));
    for (const PresentCall& c : shown.calls)
      std::printf("shown %d %d %d %s|%s\n", int(c.kind), int(c.picture), int(c.picture2), c.title.c_str(), c.text.c_str());
  }
  SetPresenter(nullptr);
  if (hash) std::printf("save sha256 %s\n", file_sha256(slot_path(save)).c_str());
  std::fflush(stdout);
  RemoveGame();
  return status;
}
