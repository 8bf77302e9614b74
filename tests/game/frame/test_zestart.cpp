// The configuration file, the module list, the cursor test of the player setup, the loading bar and
// the slot files of the saved games.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/ui/qzanim.h"
#include "game/frame/zeconfig.h"
#include "game/frame/zemain.h"
#include "game/frame/zeoption.h"
#include "game/frame/zesave.h"
#include "game/frame/zeutils.h"
#include "platform/pc.h"
#include "tests/game/game_fixture.h"

namespace {

using zemo_test::Bytes;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- zemo.cfg

std::string records(const std::string& language, const std::vector<std::string>& dirs) {
  // A record is three words, key, equals sign and value, closed by CR LF. The language comes
  // first, then one record per directory, so the record count is dirs.size() + 1.
  std::string t = "LANGUAGE = " + language + "\r\n";
  const char* keys[15] = {"HARDDISKPATH", "MAINPATH", "PICPATH",  "ANI1PATH",   "ANI2PATH",
                          "ANI3PATH",     "ANI4PATH", "ANI5PATH", "MAPRESPATH", "AKTPATH",
                          "MIDIPATH",     "CUTWAVPATH", "SPEECHPATH", "SAMPLEPATH", "CDROMPATH"};
  // The guard on i keeps the lookup inside keys when a test passes more than 15 directories; those
  // records get the key EXTRA. Fewer directories simply give a shorter file.
  for (size_t i = 0; i < dirs.size(); ++i) t += std::string(i < 15 ? keys[i] : "EXTRA") + " = " + dirs[i] + "\r\n";
  return t;
}

// The slash argument lets one test write the same directories as C:\D0 and as C:\D0\.
std::vector<std::string> dirs15(const std::string& slash) {
  std::vector<std::string> d;
  for (int i = 0; i < 15; ++i) d.push_back("C:\\D" + std::to_string(i) + slash);
  return d;
}

// Besides the status, read_configuration leaves its values in globals such as Language and
// MAINPATH, which the callers check after this returns. A later call overwrites them.
config_status parse(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // Reading goes on from the current position, which is the end of the text after the write, so
  // without the rewind every file would look empty.
  std::rewind(f);
  const config_status s = read_configuration(f);
  std::fclose(f);
  return s;
}

TEST(Configuration, RecordsInTheirOrder) {
  for (const char* slash : {"", "\\"}) {
    SCOPED_TRACE(slash);
    ASSERT_EQ(parse(records("GERMAN", dirs15(slash))), config_status::ok);
    EXPECT_STREQ(Language, "GERMAN");
    EXPECT_STREQ(HARDDISKPATH, "C:\\D0\\");
    // MAINPATH, PICPATH and ANI1PATH to ANI4PATH name a library below the directory's res; the
    // other nine are plain directories that end in one backslash.
    EXPECT_STREQ(MAINPATH, "C:\\D1\\res\\zemomain");
    EXPECT_STREQ(PICPATH, "C:\\D2\\res\\zemopics");
    EXPECT_STREQ(ANI1PATH, "C:\\D3\\res\\zemoanis");
    EXPECT_STREQ(ANI2PATH, "C:\\D4\\res\\zemoani2");
    EXPECT_STREQ(ANI3PATH, "C:\\D5\\res\\zemoani3");
    EXPECT_STREQ(ANI4PATH, "C:\\D6\\res\\zemoani4");
    EXPECT_STREQ(ANI5PATH, "C:\\D7\\");
    EXPECT_STREQ(MAPRESPATH, "C:\\D8\\");
    EXPECT_STREQ(AKTPATH, "C:\\D9\\");
    EXPECT_STREQ(MIDIPATH, "C:\\D10\\");
    EXPECT_STREQ(CUTWAVPATH, "C:\\D11\\");
    EXPECT_STREQ(SPEECHPATH, "C:\\D12\\");
    EXPECT_STREQ(SAMPLEPATH, "C:\\D13\\");
    EXPECT_STREQ(CDROMPATH, "C:\\D14\\");
  }
}

TEST(Configuration, Failures) {
  // With the language record, 16 directories make 17 records, one more than is read, and that is
  // accepted. The 14 directories of d14 make 15 records, one too few, which is a read error.
  std::vector<std::string> d17 = dirs15("");
  d17.push_back("C:\\MORE");
  std::vector<std::string> d14 = dirs15("");
  d14.pop_back();
  std::vector<std::string> blank = dirs15("");
  blank[1] = "C:\\MY DIR";
  const std::string longest_main(127 - 1 - 12, 'A');   // the value, "\" and "res\zemomain": 127
  std::vector<std::string> fits = dirs15(""), over = dirs15("");
  fits[1] = longest_main;
  // One more character makes the finished path 128 long, the first length refused. The limit
  // applies to the path after res\zemomain is added, not to the value in the file.
  over[1] = longest_main + "A";
  std::vector<std::string> long_plain = dirs15("");
  // A plain directory only gains its backslash: 126 characters become 127 and fit, 127 become 128
  // and are refused.
  long_plain[0] = std::string(126, 'B');
  std::vector<std::string> too_long_plain = dirs15("");
  too_long_plain[0] = std::string(127, 'B');
  struct Case {
    const char* what;
    std::string text;
    config_status want;
  } cases[] = {
      {"17 records", records("GERMAN", d17), config_status::ok},
      {"15 records", records("GERMAN", d14), config_status::read_error},
      {"empty", "", config_status::read_error},
      {"ENGLISH", records("ENGLISH", dirs15("")), config_status::language},
      {"FRENCH", records("FRENCH", dirs15("")), config_status::language},
      {"german", records("german", dirs15("")), config_status::language},
      {"language of 50", records(std::string(50, 'G'), dirs15("")), config_status::read_error},
      {"library path of 127", records("GERMAN", fits), config_status::ok},
      {"library path of 128", records("GERMAN", over), config_status::read_error},
      {"directory of 127", records("GERMAN", long_plain), config_status::ok},
      {"directory of 128", records("GERMAN", too_long_plain), config_status::read_error},
      {"key of 100", std::string(100, 'K') + " = GERMAN", config_status::read_error},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.what;
  // A blank in a value shifts every later record by one word.
  ASSERT_EQ(parse(records("GERMAN", blank)), config_status::ok);
  // The words after C:\MY are DIR, PICPATH and =, so the next record takes DIR as its key and the
  // equals sign as its value. Each later record slips the same way, down to CDROMPATH. The status
  // is still ok because the keys are not compared with the expected names.
  EXPECT_STREQ(MAINPATH, "C:\\MY\\res\\zemomain");
  EXPECT_STREQ(PICPATH, "=\\res\\zemopics");
  EXPECT_STREQ(CDROMPATH, "=\\");
}

void write_text(const fs::path& p, const std::string& t) {
  zemo_test::write_bytes(p, Bytes(t.begin(), t.end()));
}

class ConfigFile : public zemo_test::MachineTest {
 protected:
  ConfigFile() : MachineTest("gcfg") {}
};

TEST_F(ConfigFile, ReadConfigurationAndItsEnds) {
  EXPECT_FALSE(ReadConfiguration());   // no file
  write_text(root / "zemo.cfg", records("GERMAN", dirs15("")));
  EXPECT_TRUE(ReadConfiguration());
  write_text(root / "zemo.cfg", records("ENGLISH", dirs15("")));
  // A missing file only returns false, but a language that is not supported prints a message and
  // ends the program, so the call has to run inside expect_exit.
  expect_exit([] { ReadConfiguration(); });
  // The two escapes are single-byte umlauts of the DOS code page. Typed as UTF-8 letters they
  // would be two bytes each and the search would fail.
  EXPECT_NE(console.find("Diese Sprache wird auf diesem Datentr\x84ger nicht unterst\x81tzt!!!"), std::string::npos);
  // Without this the next search would also run over the output of the first exit.
  console.clear();
  // The file breaks off after its second record. This time the reader is reached through the first
  // module's init, which must end the program as well.
  write_text(root / "zemo.cfg", records("GERMAN", {"C:\\"}));
  expect_exit([] { zeglobal_InitGlobalData(); });
  EXPECT_NE(console.find("Fehler beim Lesen der Konfigurationsdatei. Bitte Install aufrufen!!!\r\n"),
            std::string::npos);
}

// ---------------------------------------------------------------- the module list

TEST(ModuleList, LabelsInOrder) {
  // The order is the order of startup, so a module moved in the table has to move here too. If
  // kModuleCount grows without a new label here, the missing entry is null and the comparison
  // fails.
  const char* want[kModuleCount] = {
      "GLOBALINIT: %lu", "LABOURINIT: %lu", "MENUINIT: %lu",    "KRIMIINIT: %lu",  "MAPINIT: %lu",
      "HQINIT: %lu",     "OPTIONINIT: %lu", "DATEINIT: %lu",    "FAHRINIT: %lu",   "CITYINIT: %lu",
      "BUERO: %lu",      "REPOINIT: %lu",   "IMMOINIT: %lu",    "PAPERINIT: %lu",  "NEWSINIT: %lu",
      "BESTECHINIT: %lu", "AUSBILINIT: %lu", "SCHUTZINIT: %lu", "LAGERINIT: %lu",  "BOSSINIT: %lu",
      "WAFFENINIT: %lu", "EREIGINIT: %lu",  "SOUND: %lu",       "SPENDE: %lu"};
  std::set<void (*)()> inits;
  for (int i = 0; i < kModuleCount; ++i) {
    EXPECT_STREQ(kModules[i].label, want[i]) << i;
    EXPECT_NE(kModules[i].init, nullptr);
    EXPECT_NE(kModules[i].exit, nullptr);
    inits.insert(kModules[i].init);
  }
  // Labels alone would not show a row whose functions were exchanged, so a few rows are also tied
  // to their functions.
  EXPECT_EQ(kModules[0].init, &zeglobal_InitGlobalData);
  EXPECT_EQ(kModules[0].exit, &zeglobal_ExitGlobalData);
  EXPECT_EQ(kModules[22].init, &zesound_InitGlobalData);
}

// Each init is followed by its label in the log before the next init runs; the exits run in the
// table's order, not reversed.
std::vector<std::string> module_trace;
// The table holds plain function pointers, which cannot carry a reference to the running test. The
// traced functions therefore reach its log through the static log_text, which has to be public for
// them.
class ModuleRun : public zemo_test::MachineTest {
 public:
  ModuleRun() : MachineTest("modules") {}
  static std::string log_text();
};
// Must point to the running test before GlobalInit is called, since log_text dereferences it
// without a check.
ModuleRun* current_run = nullptr;
std::string ModuleRun::log_text() { return current_run->log(); }

// Each letter makes a separate function with its own address, so a table of parameterless
// functions can still tell its rows apart.
template <char N>
void traced_init() {
  const std::string log = ModuleRun::log_text();
  size_t labels = 0;
  // Counts the labels already in the log when this init starts. For B the answer must be 1: A's
  // label is there and B's own is not yet written.
  for (size_t at = log.find("LABEL"); at != std::string::npos; at = log.find("LABEL", at + 1)) ++labels;
  module_trace.push_back(std::string("init ") + N + " after " + std::to_string(labels) + " labels");
}
template <char N>
void traced_exit() {
  module_trace.push_back(std::string("exit ") + N);
}

TEST_F(ModuleRun, InitsAndExitsRunInTheTablesOrder) {
  current_run = this;
  // The trace is a global and would keep its entries if the test were run again in the same
  // process.
  module_trace.clear();
  const module_entry table[3] = {{traced_init<'A'>, traced_exit<'A'>, "LABEL-A: %lu"},
                                 {traced_init<'B'>, traced_exit<'B'>, "LABEL-B: %lu"},
                                 {traced_init<'C'>, traced_exit<'C'>, "LABEL-C: %lu"}};
  GlobalInit(table, 3);
  GlobalExit(table, 3);
  EXPECT_EQ(module_trace, (std::vector<std::string>{"init A after 0 labels", "init B after 1 labels",
                                                    "init C after 2 labels", "exit A", "exit B", "exit C"}));
  const std::string log = this->log();
  const size_t a = log.find(") LABEL-A: "), b = log.find(") LABEL-B: "), c = log.find(") LABEL-C: "),
               end = log.find(") ENDGLOBALINIT: ");
  ASSERT_NE(end, std::string::npos) << log;
  // A label that was not found has position npos, the largest value, so it cannot be below end and
  // the chain fails for a missing label as well as for a wrong order.
  EXPECT_TRUE(a < b && b < c && c < end) << log;
  current_run = nullptr;
}

// ---------------------------------------------------------------- the cursor over a marker

TEST(MouseOverlaps, CornersStrictlyInside) {
  // Marker rectangle (21, 165) 20 x 30; the cursor 8 x 8.
  struct Case {
    // The marker covers x 21 to 41 and y 165 to 195. Touching an edge is no hit: a cursor at x 13
    // ends at 13 + 8 = 21, exactly on the left edge. A cursor smaller than the marker in both
    // directions cannot overlap it without a corner inside, so testing the corners is enough here.
    int16_t x, y;
    bool hit;
  } cases[] = {
      {25, 170, true},   // the top-left corner inside
      {15, 160, true},   // the bottom-right corner (23, 168) inside
      {13, 170, false},  // the right corners on the left edge
      {41, 170, false},  // the left corners on the right edge
      {25, 195, false},  // the top corners on the bottom edge
      {25, 157, false},  // the bottom corners on the top edge
      {100, 100, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RectCornerInside(c.x, c.y, 8, 8, 21, 165, 20, 30), c.hit) << c.x << "," << c.y;
}

// ---------------------------------------------------------------- slot files

class SlotTest : public game_test::GameTest {
 protected:
  SlotTest() : GameTest("gslot") {}
  void SetUp() override {
    GameTest::SetUp();
    std::snprintf(HARDDISKPATH, sizeof HARDDISKPATH, "C:\\SAVE\\");
    fs::create_directories(root / "SAVE");
    game_test::set_text(GeneralTexts, 520, [] {
      auto g = game_test::general_lines();
      g[4] = "- frei -";
      g[439] = "Spieler";
      return g;
    }());
    Options->music = 0;
  }
  fs::path slot_file(int s) {
    char n[20];
    // The number is padded with blanks, not zeros, so slot 7 is the file "SAVEGAME.  7" with two
    // blanks in its name.
    std::snprintf(n, sizeof n, "SAVEGAME.%3d", s);
    return root / "SAVE" / n;
  }
  // The name travels through the global SaveHeader, which therefore keeps it after the call. The
  // file's bytes are returned so that tests can compare, cut or alter them.
  Bytes save_slot(uint16_t slot, const char* name) {
    std::snprintf(SaveHeader.name, sizeof SaveHeader.name, "%s", name);
    // An ASSERT cannot be used here because it returns without a value, which a function returning
    // Bytes does not allow.
    EXPECT_TRUE(SaveGame(slot));
    return zemo_test::read_bytes(slot_file(slot));
  }
  std::vector<std::string> slot_list() {
    char** entries = nullptr;
    generate_menu_array(&entries, nullptr, nullptr, kSaveSlots, 100);
    BuildSlotList(entries);
    // The entries are copied into strings before the array is freed. BuildSlotList also fills
    // SlotValid and SlotNames, which stay readable afterwards.
    std::vector<std::string> v(entries, entries + kSaveSlots);
    free_menu_array(entries);
    return v;
  }
};

TEST_F(SlotTest, FileNameAndHeader) {
  EXPECT_STREQ(SaveFileName(7), "C:\\SAVE\\SAVEGAME.  7");
  EXPECT_STREQ(SaveFileName(19), "C:\\SAVE\\SAVEGAME. 19");
  new_game(1);
  const Bytes b = save_slot(7, "Mein Spiel");
  // Checked first so that the fixed offsets read below lie inside the file. The name starts at
  // byte 2 and ends with a zero.
  ASSERT_GT(b.size(), 24u);
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2])), "Mein Spiel");
  EXPECT_FALSE(fs::exists(root / "SAVE" / "SAVEGAME.TMP"));
  DeleteSaveGame(7);
  EXPECT_FALSE(fs::exists(slot_file(7)));
  DeleteSaveGame(7);   // a missing file is no error
}

TEST_F(SlotTest, LoadRoundTripAndTheSeedsLast) {
  new_game(2);
  SpecialStart = 1;
  const Bytes first = save_slot(3, "N");
  // Taken before RemoveGame, while the saved game's status is still there to read.
  const int32_t s1 = int32_t(GameStatus->seed1), s2 = int32_t(GameStatus->seed2);
  RemoveGame();
  // Values unlike the saved seeds, so that the checks below can only pass if the load set the
  // state, whatever was drawn on the way.
  random_state = {77, 88};
  ASSERT_TRUE(LoadGame(3));
  EXPECT_EQ(GameInMemory, 1);
  EXPECT_EQ(SpecialStart, 0);
  EXPECT_EQ(random_state.s1, s1);
  EXPECT_EQ(random_state.s2, s2);
  EXPECT_STREQ(SaveHeader.name, "N");
  // Saving the loaded game must give the same bytes. The name has to be the same because it is
  // part of the file; the slot may differ because its number is not.
  EXPECT_EQ(save_slot(4, "N"), first);
}

TEST_F(SlotTest, FailedWriteKeepsThePreviousFile) {
  new_game(1);
  const Bytes before = save_slot(5, "Alt");
  std::snprintf(SaveHeader.name, sizeof SaveHeader.name, "Neu");
  // The writer puts out one byte and then reports failure, so the save breaks off with part of its
  // output written. The old file must remain byte for byte, with the name Alt and not Neu.
  EXPECT_FALSE(SaveGameWith(5, [](std::FILE* f) { return std::fputc('x', f) != EOF && false; }));
  EXPECT_EQ(zemo_test::read_bytes(slot_file(5)), before);
  EXPECT_FALSE(fs::exists(root / "SAVE" / "SAVEGAME.TMP"));
  // A directory that does not exist: nothing written, nothing removed.
  std::snprintf(HARDDISKPATH, sizeof HARDDISKPATH, "C:\\NOPE\\");
  EXPECT_FALSE(SaveGame(5));
}

TEST_F(SlotTest, CutFilesAreRefusedAndLeaveNoGame) {
  new_game(1);
  const Bytes whole = save_slot(2, "Cut");
  RemoveGame();
  std::set<size_t> cuts = {0, 1, 23, 24};
  // The hook is called for the blocks of a good load. Cutting at a block's offset drops the block
  // whole, cutting at half its length splits it.
  set_block_hook([&](long offset, size_t length, const std::string&, const std::string&) {
    cuts.insert(size_t(offset));
    cuts.insert(size_t(offset) + length / 2);
  });
  ASSERT_TRUE(LoadGame(2));
  // Taken off before the loop, as the hook holds a reference to cuts and would add to the set
  // while the loop walks through it.
  set_block_hook(nullptr);
  RemoveGame();
  for (size_t at : cuts) {
    // A cut at or past the end would leave the file whole, and that load would rightly succeed.
    if (at >= whole.size()) continue;
    SCOPED_TRACE(at);
    zemo_test::write_bytes(slot_file(2), Bytes(whole.begin(), whole.begin() + long(at)));
    EXPECT_FALSE(LoadGame(2));
    EXPECT_EQ(GameInMemory, 0);
  }
  EXPECT_FALSE(LoadGame(9));   // no file
}

TEST_F(SlotTest, SlotList) {
  new_game(2);
  save_slot(0, "Erstes");
  save_slot(1, "123456789012345678901");
  Bytes v7 = save_slot(2, "Alt");
  // Saves carry 8 in their first byte; any slot with 7 there must be listed as free.
  v7[0] = 7;
  zemo_test::write_bytes(slot_file(2), v7);
  Bytes no_clock = save_slot(3, "Kaputt");
  // 30 bytes keep the name but not all of the data that supplies the players and the date, so the
  // slot counts as free.
  no_clock.resize(30);
  zemo_test::write_bytes(slot_file(3), no_clock);
  const std::vector<std::string> e = slot_list();
  // The marks ^0, ^1 and ^2 each open a part of the entry. "^02 Spieler" is therefore the mark ^0
  // followed by "2 Spieler", not a number 02.
  EXPECT_EQ(e[0], " 0:^02 Spieler^1" + std::string(OutFormatDatum1(GameStatus->date)) + "^2Erstes");
  EXPECT_NE(e[1].find("^2123456789012345678901"), std::string::npos);
  EXPECT_EQ(e[2], " 2:^0- frei -");
  EXPECT_EQ(e[3], " 3:^0- frei -");
  EXPECT_EQ(e[19], "19:^0- frei -");
  EXPECT_EQ(std::vector<int>(SlotValid, SlotValid + 5), (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_STREQ(SlotNames[2], "- frei -");
  EXPECT_STREQ(SlotNames[1], "123456789012345678901");
  RemoveGame();
  // The list is not the only barrier: loading the slot directly is refused too.
  EXPECT_FALSE(LoadGame(2));
}

// ---------------------------------------------------------------- the loading bar

TEST_F(SlotTest, LoadingBarClamps) {
  ShowLoadingBar("x");
  EXPECT_EQ(LoadingBarProgress(), 0);
  AdvanceLoadingBar(-5);
  EXPECT_EQ(LoadingBarProgress(), 0);
  AdvanceLoadingBar(60);
  AdvanceLoadingBar(60);
  EXPECT_EQ(LoadingBarProgress(), 100);
  // The limit is applied at each step, not when the value is read: 60 + 60 stops at 100 and 30
  // less gives 70. A raw sum would be at 85 here.
  AdvanceLoadingBar(-30);
  EXPECT_EQ(LoadingBarProgress(), 70);
  HideLoadingBar();
}

}  // namespace

namespace {

TEST(OptionsVolume, StepsAndTexts) {
  struct Case {
    uint16_t volume;
    int direction;
    uint16_t after;
    const char* text;
  } cases[] = {
      {14, 1, 14, "15"}, {14, -1, 13, "14"}, {0, -1, 0, "1"}, {0, 1, 1, "2"}, {9, 0, 9, "10"},
  };
  // The stored volume runs from 0 to 14 and is shown one higher, as 1 to 15. A step beyond either
  // end changes nothing. The new value comes back both as the result and through the reference, so
  // both are checked.
  for (const Case& c : cases) {
    uint16_t v = c.volume;
    EXPECT_EQ(VolumeStep(v, c.direction), int16_t(c.after)) << c.volume << " " << c.direction;
    EXPECT_EQ(v, c.after);
    EXPECT_STREQ(VolumeText(v), c.text);
  }
}

}  // namespace
