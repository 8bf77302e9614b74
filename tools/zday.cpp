// zday: plays days of a game headless, as a passive player would.
//   zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT] [--choice day|week[,..]]
//        [--days N] [--save SLOT] [--money N] [--trace] [--dept NAME] [--office] [--set KEY=VALUE]..
//        [--state] [--articles FILE] [--paper DIR]
// DIR is a game tree (ZEMO.CFG and what it names); the game's global initialisation runs there. A new
// game, or the saved game SLOT, is played: each human turn ends with the player's choice (one for all,
// or a list by slot), until the first turn after N day changes or game over. Animations, music,
// effects, speech and menu sounds are off while the days are played. Every wait is answered with a
// right click after 200 ms without input, once the ZEMO_INPUT script has played out.
// --dept opens the department of that office hotspot at the decision point where the run stops, as
// the office does, with the options at their defaults; --office runs the office there until the
// player leaves it; --set changes human slot 0 first; --state prints slot 0's figures last. The
// trace names the office's choices, cues and visits too.
// --articles adds the articles of FILE (lines "SECTION FRAME SIDE IMAGE KEY|TEXT", dated today) at
// the start; --paper prints each section at the end into DIR as S-P.png with the lines
// "article S P X Y W H KEY" and "filler S P X Y W H".
//   Events and checks: [--force LIST] [--check] [--keep-going] [--reload-at D] [--hash] [--stats] [--record]
// --force makes the listed events (loss, audit, raid, election, swing, disaster, festival or all)
// happen at every chance; --check runs the invariants after every day change; --keep-going plays on
// past game over; --reload-at saves to slot 19 after D day changes, removes the game and loads it;
// --hash ends with the SHA-256 of the --save slot; --stats counts the events, the heap and the speed;
// --record lists what the models showed.
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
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
#include "game/crime/zefight.h"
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
#include "game/frame/zeinvar.h"
#include "game/frame/zemmenu.h"
#include "game/frame/zeoption.h"
#include "game/frame/zeplayer.h"
#include "game/frame/zepresent.h"
#include "game/frame/zerating.h"
#include "game/frame/zesave.h"
#include "game/economy/zeeco.h"
#include "game/economy/zespende.h"
#include "game/economy/zewaffen.h"
#include "game/frame/zeutils.h"
#include "game/media/zeereig.h"
#include "game/media/zenews.h"
#include "game/media/zepage.h"
#include "game/media/zepaper.h"
#include "game/media/zerepo.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "platform/present.h"
#include "tools/sha256.h"
#include "tools/tool_common.h"

namespace {

const char* tool_name() { return "zday"; }

constexpr const char* kUsage =
    "usage: zday --data DIR [--humans N] [--mode M] [--special] [--seed S] [--load SLOT]\n"
    "            [--choice day|week[,day|week..]] [--days N] [--save SLOT] [--money N] [--trace]\n"
    "            [--articles FILE] [--paper DIR]\n"
    "            [--dept NAME] [--office] [--set KEY=VALUE].. [--state]\n"
    "            [--force loss|audit|raid|election|swing|disaster|festival|all[,..]] [--check]\n"
    "            [--keep-going] [--reload-at D] [--hash] [--stats] [--record]\n"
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
  void Film(int16_t film, const char* sample, bool restore) override {
    RecordingPresenter::Film(film, sample, restore);
    ++kinds["films"];
  }
};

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

// ---------------------------------------------------------------- the newspaper (--articles, --paper)

void add_articles(const char* file) {
  std::FILE* f = std::fopen(file, "rb");
  if (!f) fail("%s: cannot be read", file);
  char line[2048];
  int n = 0;
  while (std::fgets(line, sizeof line, f)) {
    ++n;
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    const size_t bar = l.find('|');
    int section = 0, frame = 0, side = 0, image = 0, key = 0;
    char extra = 0;
    if (bar == std::string::npos ||
        std::sscanf(l.substr(0, bar).c_str(), "%d %d %d %d %d %c", &section, &frame, &side, &image, &key, &extra) != 5 ||
        section < 0 || section > 2 || frame < 0 || frame > 3 || side < 0 || side > 2 || image == 0 ||
        image < -1 || key < -32768 || key > 32767)
      fail("%s line %d: not SECTION FRAME SIDE IMAGE KEY|TEXT", file, n);
    NewsPaper->AddArticle(int16_t(section), GameStatus->date, l.c_str() + bar + 1, int16_t(image), uint8_t(side),
                          uint8_t(frame), int16_t(key), ArticleDefaultDays());
  }
  std::fclose(f);
}

void write_page(const std::string& path, const picture& page) {
  pc::video::Frame frame;
  frame.width = page.width;
  frame.height = page.height;
  for (size_t i = 0; i < size_t(page.width) * page.height; ++i) {
    const uint8_t* c = &page.pal.colours[3 * page.planes[0][i]];
    frame.pixels.push_back(0xFF000000u | pc::video::dac_to_8bit(c[0]) << 16 | pc::video::dac_to_8bit(c[1]) << 8 |
                           pc::video::dac_to_8bit(c[2]));
  }
  if (!pc::video::write_png(path, frame)) fail("%s: cannot be written", path.c_str());
}

void print_paper(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ResPics.open("C:\\RES\\ZEMOPICS.QZR") != 1) fail("no RES\\ZEMOPICS.QZR");
  Font[1].load(20);
  Font[2].load(18);
  Font[3].load(410);
  for (int s = 0; s < kPaperSections; ++s) {
    NewsPaperSparteNode& section = NewsPaper->sections[s];
    section.Build();
    for (uint16_t p = 0; p < section.GetPageCount(); ++p) {
      write_page(dir + "/" + std::to_string(s) + "-" + std::to_string(p) + ".png", *section.GetPagePtr(p));
      std::vector<PaperBox> placed;
      for (uint16_t k = 0; k < section.record.placements[p]; ++k) {
        const uint16_t* pl = section.record.placement[p][k];
        placed.push_back({pl[PL_X], pl[PL_Y], pl[PL_WIDTH], pl[PL_HEIGHT], int16_t(pl[PL_KEY])});
        std::printf("article %d %u %u %u %u %u %d\n", s, unsigned(p), unsigned(pl[PL_X]), unsigned(pl[PL_Y]),
                    unsigned(pl[PL_WIDTH]), unsigned(pl[PL_HEIGHT]), int(int16_t(pl[PL_KEY])));
      }
      for (const PaperBox& b : PageFillers(p == 0 ? 40 : 20, placed))
        std::printf("filler %d %u %d %d %d %d\n", s, unsigned(p), b.x, b.y, b.width, b.height);
    }
    section.FreePages();
  }
  ResPics.close();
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
  StreetFightResolver street;
  SetFightResolver(&street);
  screens.Picture(kStandardPicture);
  if (DepartmentRefused(d)) InfoBox("%s", GeneralTexts.get(462));
  else VisitDepartment(d);
  SetFightResolver(nullptr);
  SetPresenter(nullptr);
}

// The office as the title menu opens it (what the models show goes to the screens), with the
// options at their defaults, until the player leaves it or the game is over.
void open_office() {
  Options->SetDefaults();
  OfficeScreen();
}

}  // namespace

int main(int argc, char** argv) {
  const char* data = nullptr;
  long humans = 1, mode = 0, seed = 1, load = -1, days = 0, save = -1;
  bool special = false, trace = false, set_money = false;
  long money = 0;
  std::vector<turn_end> choice = {turn_end::day};
  const char* articles = nullptr;
  const char* paper = nullptr;
  const DepartmentEntry* dept = nullptr;
  bool office = false;
  std::vector<setting> settings;
  bool state = false;
  // Events and checks.
  bool check = false, keep_going = false, hash = false, stats = false, record = false;
  long reload_at = -1;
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
    else if (a == "--articles") articles = next();
    else if (a == "--paper") paper = next();
    else if (a == "--dept") {
      const char* name = next();
      if (!(dept = FindDepartment(name))) usage_fail("no department %s", name);
    } else if (a == "--office") office = true;
    else if (a == "--set") settings.push_back(parse_setting(next()));
    else if (a == "--state") state = true;
    else if (a == "--force") forced = forced_events(next());
    else if (a == "--check") check = true;
    else if (a == "--keep-going") keep_going = true;
    else if (a == "--reload-at") reload_at = number(next(), 0, 100000, "number of day changes");
    else if (a == "--hash") hash = true;
    else if (a == "--stats") stats = true;
    else if (a == "--record") record = true;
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

  if (articles) add_articles(articles);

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
  if (dept && GameStatus->game_over != 1) open_department(*dept);
  if (office && GameStatus->game_over != 1) open_office();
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
    const std::pair<const char*, uint32_t> city[] = {
        {"executed", CrimeCounts.executed},   {"attacks", CrimeCounts.attacks},
        {"challenges", CrimeCounts.challenges}, {"rival_claims", CrimeCounts.rival_claims},
        {"contests", CityCounts.contests},     {"sales", CityCounts.sales},
        {"constructions", CityCounts.constructions}, {"demolitions", CityCounts.demolitions}};
    for (const auto& [k, v] : city) counts += " " + std::string(k) + "=" + std::to_string(v);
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
  if (paper) print_paper(paper);
  if (state) print_state();
  std::fflush(stdout);
  RemoveGame();
  GlobalExit();
  pc::exit(status);
}
