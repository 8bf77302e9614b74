// DOS on the host: the path resolver over a directory with mixed-case names, files, find with
// wildcards, handles, the environment, the clock and the interrupt 21h and 1Ah services.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the content is in the file when
// this returns and a lookup can follow at once. An existing file is truncated, which keeps its
// permissions.
void write_file(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails without a separate check.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives each test its own small tree on the host, used as drive C:. The names mix upper and lower
// case on purpose: a DOS path in another case can then be found only through the resolver, not by
// the host's file system.
class Dos : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zemo-dos-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "Res" / "subDir");
    fs::create_directories(root_ / "SAVE");
    write_file(root_ / "Res" / "Pic.QZP", "picture");
    write_file(root_ / "Res" / "subDir" / "deep.txt", "deep");
    write_file(root_ / "ZEMO.CFG", "cfg");
    write_file(root_ / "readme", "r");
    write_file(root_ / "a.b", "ab");
    write_file(root_ / "LongFileName.txt", "long");
    write_file(root_ / "SAVE" / "SAVEGAME.001", "one");
    write_file(root_ / "SAVE" / "savegame.002", "two");
    write_file(root_ / "SAVE" / "SAVEGAME.TMP", "tmp");
    pc::dos::set_root(root_.string());
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Compares host paths as strings. Components that exist take the host's spelling, "..", doubled
// and forward slashes are resolved on the way, and an empty result stands for a path that has no
// place under the root.
TEST_F(Dos, TheResolverMatchesEachComponentWithoutRegardToCase) {
  const std::string r = root_.string();
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\RES\\PIC.QZP", r + "/Res/Pic.QZP"},
      {"c:/res/SUBDIR/Deep.TXT", r + "/Res/subDir/deep.txt"},
      {"\\Res\\\\pic.qzp", r + "/Res/Pic.QZP"},
      {"RES\\SUBDIR\\..\\PIC.QZP", r + "/Res/Pic.QZP"},
      {"C:\\..\\ZEMO.CFG", r + "/ZEMO.CFG"},          // no way above the root
      {"C:\\RES\\NEW\\File.Dat", r + "/Res/NEW/File.Dat"},   // missing parts stay as written
      {"C:\\NEW.DAT", r + "/NEW.DAT"},
      {"C:\\", r},
      {"A:\\ZEMO.CFG", ""},                            // no other drive
  };
  for (const Case& c : cases) EXPECT_EQ(pc::dos::host_path(c.dos), c.host) << c.dos;
}

// The current directory is reported in upper case although the host calls it Res/subDir. A path
// with a drive but no backslash, such as C:DEEP.TXT, is relative too. The three refused changes
// must leave the directory as it was, which the getcwd after them checks.
TEST_F(Dos, TheCurrentDirectoryIsDosFormAndRelativePathsFollowIt) {
  EXPECT_EQ(pc::dos::getcwd(), "C:\\");
  ASSERT_TRUE(pc::dos::chdir("res\\subdir"));
  EXPECT_EQ(pc::dos::getcwd(), "C:\\RES\\SUBDIR");
  EXPECT_EQ(pc::dos::host_path("DEEP.TXT"), root_.string() + "/Res/subDir/deep.txt");
  EXPECT_EQ(pc::dos::host_path("..\\PIC.QZP"), root_.string() + "/Res/Pic.QZP");
  EXPECT_EQ(pc::dos::host_path("C:DEEP.TXT"), root_.string() + "/Res/subDir/deep.txt");
  EXPECT_FALSE(pc::dos::chdir("\\NOWHERE"));
  EXPECT_FALSE(pc::dos::chdir("\\ZEMO.CFG"));   // a file, not a directory
  EXPECT_FALSE(pc::dos::chdir("A:\\"));
  EXPECT_EQ(pc::dos::getcwd(), "C:\\RES\\SUBDIR");
  ASSERT_TRUE(pc::dos::chdir("C:\\"));
  EXPECT_EQ(pc::dos::getcwd(), "C:\\");
  EXPECT_EQ(pc::dos::select_drive(3), 5);
}

TEST_F(Dos, FilesOpenCreateAndMeasure) {
  std::FILE* f = pc::dos::fopen("C:\\RES\\PIC.QZP", "rb");
  ASSERT_NE(f, nullptr);
  // Eight zeroed bytes for seven characters: the last one stays zero and ends the string for the
  // comparison below.
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, 7, f), 7u);
  std::fclose(f);
  EXPECT_STREQ(buf, "picture");
  // A host fopen may well open a directory for reading, so the service has to refuse it by itself.
  EXPECT_EQ(pc::dos::fopen("C:\\RES", "rb"), nullptr);
  EXPECT_EQ(pc::dos::fopen("C:\\MISSING.DAT", "rb"), nullptr);
  f = pc::dos::fopen("C:\\save\\New.Sav", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("12345", f);
  std::fclose(f);
  // The new name keeps the case it was written in, while the existing directory "save" is matched
  // to SAVE. The lookups after this find the file in upper case.
  EXPECT_TRUE(fs::exists(root_ / "SAVE" / "New.Sav"));
  EXPECT_EQ(pc::dos::file_length("C:\\SAVE\\NEW.SAV"), 5);
  EXPECT_EQ(pc::dos::file_length("C:\\SAVE"), -1);
  EXPECT_EQ(pc::dos::file_length("C:\\SAVE\\NONE"), -1);
  EXPECT_TRUE(pc::dos::exists("c:\\zemo.cfg"));
  EXPECT_FALSE(pc::dos::exists("C:\\RES"));
  EXPECT_TRUE(pc::dos::mkdir("C:\\SWAP"));
  EXPECT_TRUE(fs::is_directory(root_ / "SWAP"));
  // An existing directory counts as success, but a file of that name or a missing parent does not.
  EXPECT_TRUE(pc::dos::mkdir("C:\\swap"));   // already there
  EXPECT_FALSE(pc::dos::mkdir("C:\\ZEMO.CFG"));
  EXPECT_FALSE(pc::dos::mkdir("C:\\NO\\SUCH"));
}

// Both calls return 0 on success and something else on failure. A failed rename must leave its
// source in place, as the check on ZEMO.CFG shows.
TEST_F(Dos, RenameReplacesAnExistingTargetAndRemoveTakesFilesOnly) {
  // The target exists under another case: it is replaced, not doubled.
  ASSERT_EQ(pc::dos::rename("C:\\SAVE\\SAVEGAME.TMP", "C:\\SAVE\\SAVEGAME.002"), 0);
  // The target keeps its own host spelling, savegame.002, and takes over the content of the
  // source. The check two lines on makes sure that no second file in upper case came into being
  // beside it.
  EXPECT_EQ(read_file(root_ / "SAVE" / "savegame.002"), "tmp");
  EXPECT_FALSE(fs::exists(root_ / "SAVE" / "SAVEGAME.TMP"));
  EXPECT_FALSE(fs::exists(root_ / "SAVE" / "SAVEGAME.002"));
  ASSERT_EQ(pc::dos::rename("C:\\SAVE\\SAVEGAME.001", "C:\\SAVE\\SAVEGAME.BAK"), 0);
  EXPECT_EQ(read_file(root_ / "SAVE" / "SAVEGAME.BAK"), "one");
  EXPECT_NE(pc::dos::rename("C:\\SAVE\\MISSING", "C:\\SAVE\\X"), 0);
  EXPECT_NE(pc::dos::rename("C:\\ZEMO.CFG", "C:\\RES"), 0);   // onto a directory
  EXPECT_TRUE(fs::exists(root_ / "ZEMO.CFG"));
  EXPECT_EQ(pc::dos::remove("c:\\save\\savegame.bak"), 0);
  EXPECT_FALSE(fs::exists(root_ / "SAVE" / "SAVEGAME.BAK"));
  EXPECT_NE(pc::dos::remove("C:\\SAVE\\SAVEGAME.BAK"), 0);
  EXPECT_NE(pc::dos::remove("C:\\RES"), 0);
}

// A directory last modified an hour ago keeps its listing between lookups; every change of its
// names is seen at the next lookup: one made beside the program (also with the directory's time put
// back, as a copy keeping times does), and the program's own create, rename and delete.
timespec settled_time[2];

// The cases run in order and build on each other: late.txt is added by the first and removed by
// the third, and Own.Dat is created, renamed to Moved.Dat and then deleted. Moving one of them
// breaks those after it. Where the looked-up name is gone, the expected path is the name as
// written.
TEST_F(Dos, KeptListingsSeeEveryChangeOfTheDirectory) {
  const fs::path dir = root_ / "Res" / "subDir";
  ::clock_gettime(CLOCK_REALTIME, &settled_time[0]);
  // The same time serves as access time [0] and modification time [1]. It lives outside the test
  // because the changes are plain function pointers, whose lambdas cannot capture.
  settled_time[0].tv_sec -= 3600;
  settled_time[1] = settled_time[0];
  auto settle = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), settled_time, 0), 0); };
  auto lookup = [](const char* name) { return pc::dos::host_path(std::string("C:\\RES\\SUBDIR\\") + name); };
  struct Case {
    const char* what;
    void (*change)(const fs::path& dir);
    const char* name;     // looked up in upper case
    std::string host;     // what it resolves to afterwards, below the directory
  } cases[] = {
      {"added beside", [](const fs::path& d) { write_file(d / "late.txt", "late"); }, "LATE.TXT", "late.txt"},
      {"added, time put back",
       [](const fs::path& d) {
         // Once the time is put back the directory has the same modification time as before the
         // file was added, so comparing that time alone would miss the new name.
         write_file(d / "later.txt", "later");
         ::utimensat(AT_FDCWD, d.c_str(), settled_time, 0);
       },
       "LATER.TXT", "later.txt"},
      {"removed beside", [](const fs::path& d) { fs::remove(d / "late.txt"); }, "LATE.TXT", "LATE.TXT"},
      {"own create", [](const fs::path&) { std::fclose(pc::dos::fopen("C:\\RES\\SUBDIR\\Own.Dat", "wb")); },
       "OWN.DAT", "Own.Dat"},
      {"own rename", [](const fs::path&) { pc::dos::rename("C:\\RES\\SUBDIR\\OWN.DAT", "C:\\RES\\SUBDIR\\Moved.Dat"); },
       "OWN.DAT", "OWN.DAT"},
      {"own delete", [](const fs::path&) { pc::dos::remove("C:\\RES\\SUBDIR\\MOVED.DAT"); }, "MOVED.DAT", "MOVED.DAT"},
  };
  for (const Case& c : cases) {
    // Order matters: the directory is aged first, then looked up so that its listing is kept, and
    // only then changed. Otherwise the lookup after the change would not be answered against a
    // kept listing.
    settle();
    EXPECT_EQ(lookup("DEEP.TXT"), (dir / "deep.txt").string()) << c.what;
    // The result is dropped; the call is there so that the answer from before the change has been
    // given once and could wrongly be repeated.
    lookup(c.name);
    c.change(dir);
    EXPECT_EQ(lookup(c.name), (dir / c.host).string()) << c.what;
    EXPECT_EQ(lookup("DEEP.TXT"), (dir / "deep.txt").string()) << c.what;
  }
}

TEST_F(Dos, FindMatchesEightThreeNamesWithWildcards) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    V names;
  } cases[] = {
      {"C:\\*.*", V{"ZEMO.CFG", "a.b", "readme"}},   // files only; the long name is not 8.3
      {"C:\\*", V{"readme"}},                         // no extension
      {"C:\\*.CFG", V{"ZEMO.CFG"}},
      {"C:\\z?mo.*", V{"ZEMO.CFG"}},
      {"C:\\ZEMO????.CF?", V{"ZEMO.CFG"}},            // a ? also matches the padding
      {"C:\\?.?", V{"a.b"}},
      {"C:\\??.?", V{"a.b"}},
      {"C:\\SAVE\\SAVEGAME.00?", V{"SAVEGAME.001", "savegame.002"}},
      {"\\save\\s*.0*", V{"SAVEGAME.001", "savegame.002"}},
      {"C:\\SAVE\\SAVEGAME.001", V{"SAVEGAME.001"}},  // a plain name finds the file
      {"C:\\SAVE\\savegame.001", V{"SAVEGAME.001"}},
      {"C:\\SAVE\\SAVEGAME.003", V{}},
      {"C:\\RES", V{}},                               // a directory is not found
      {"C:\\NOWHERE\\*.*", V{}},
      {"A:\\*.*", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::dos::find(c.pattern), c.names) << c.pattern;
  ASSERT_TRUE(pc::dos::chdir("\\RES"));
  EXPECT_EQ(pc::dos::find("*.QZP"), V{"Pic.QZP"});
}

// Follows one read-only handle through its position: the end is 7, a seek to 2 leaves five bytes,
// and from the end at 7 a step of -3 gives 4. A step of -10 from there would lie before the start
// and fails.
TEST_F(Dos, HandlesReadSeekWriteAndAreLimited) {
  EXPECT_EQ(pc::dos::set_max_handles(40), 40);
  int h = pc::dos::open("C:\\RES\\PIC.QZP", false);
  ASSERT_GE(h, 5);   // after the five standard handles
  char buf[16] = {};
  EXPECT_EQ(pc::dos::seek(h, 0, SEEK_END), 7);
  EXPECT_EQ(pc::dos::seek(h, 2, SEEK_SET), 2);
  // Sixteen bytes are asked for and five are left, so the count is short without being an error;
  // the next read returns 0 for the end of the file.
  EXPECT_EQ(pc::dos::read(h, buf, 16), 5);
  EXPECT_STREQ(buf, "cture");
  EXPECT_EQ(pc::dos::read(h, buf, 16), 0);
  EXPECT_EQ(pc::dos::seek(h, -3, SEEK_CUR), 4);
  EXPECT_EQ(pc::dos::seek(h, -10, SEEK_CUR), -1);
  EXPECT_EQ(pc::dos::write(h, "x", 1), -1);   // opened for reading
  EXPECT_EQ(pc::dos::close(h), 0);
  EXPECT_EQ(pc::dos::close(h), -1);
  EXPECT_EQ(pc::dos::read(h, buf, 1), -1);
  EXPECT_EQ(pc::dos::open("C:\\MISSING", false), -1);
  EXPECT_EQ(pc::dos::open("C:\\RES", false), -1);

  // Opening for writing does not truncate: the length is still 3, and the two bytes written at the
  // end make cfg++.
  h = pc::dos::open("C:\\ZEMO.CFG", true);
  ASSERT_GE(h, 0);
  EXPECT_EQ(pc::dos::seek(h, 0, SEEK_END), 3);
  EXPECT_EQ(pc::dos::write(h, "++", 2), 2);
  pc::dos::close(h);
  EXPECT_EQ(read_file(root_ / "ZEMO.CFG"), "cfg++");

  // 20 handles: five standard ones and fifteen files.
  EXPECT_EQ(pc::dos::set_max_handles(20), 20);
  std::vector<int> open;
  // Sixteen tries for fifteen free places: index 14 is the last to succeed and index 15 gets -1.
  for (int i = 0; i < 16; ++i) open.push_back(pc::dos::open("C:\\A.B", false));
  EXPECT_GE(open[14], 0);
  EXPECT_EQ(open[15], -1);
  for (int x : open)
    if (x >= 0) pc::dos::close(x);
  // Closing has to give the places back, or this open would still meet the limit.
  EXPECT_GE(pc::dos::open("C:\\A.B", false), 0);
}

TEST_F(Dos, TheEnvironmentIgnoresCaseAndOverridesTheHosts) {
  ::setenv("ZEMO_TEST_VAR", "host", 1);
  // The host's variable is found under a name in another case; once the program sets its own
  // value, that one wins. A variable set nowhere reads as an empty string.
  EXPECT_EQ(pc::dos::getenv("zemo_test_var"), "host");
  pc::dos::setenv("Zemo_Test_Var", "dos");
  EXPECT_EQ(pc::dos::getenv("ZEMO_TEST_VAR"), "dos");
  EXPECT_EQ(pc::dos::getenv("ZEMO_SURELY_UNSET_VAR"), "");
}

TEST_F(Dos, RunShellRunsTheUsersShellWithThePrompt) {
  const fs::path script = root_ / "shell.sh", out = root_ / "out.txt";
  // The script records the prompt it was given and ends with status 3, so both can be checked.
  // printf with %s copies the text as it is, without a newline.
  write_file(script, "#!/bin/sh\nprintf '%s' \"$PROMPT\" > '" + out.string() + "'\nexit 3\n");
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("SHELL", script.c_str(), 1);
  // The shell ran; its status is that of the user's last command.
  EXPECT_EQ(pc::dos::run_shell("YDCAMWBZX: $p$g"), 3);
  EXPECT_EQ(read_file(out), "YDCAMWBZX: $p$g");
  // Rewriting the file keeps its execute permission. This shell kills itself, and a shell ended by
  // a signal has no exit status to pass on, so the result is -1, as for one that cannot be
  // started.
  write_file(script, "#!/bin/sh\nkill -9 $$\n");
  EXPECT_EQ(pc::dos::run_shell("x"), -1);
  ::setenv("SHELL", (root_ / "missing").c_str(), 1);
  EXPECT_EQ(pc::dos::run_shell("x"), -1);
}

// ---------------------------------------------------------------- the clock
class DosClock : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
  }
  // The clock shows date d at time t now: the origin (virtual time 0) lies the whole days of now()
  // before d, at midnight, and set_time moves the time of day.
  static void show(const pc::dos::Date& d, const pc::dos::Time& t) {
    using namespace std::chrono;
    // Whole days of virtual time already gone by. With now() at 2.3 days the origin is set 2 days
    // before d, so the clock's date comes out as d; the remaining 0.3 days are dealt with by
    // set_time.
    const auto days_back = days(pc::now() / (uint64_t(pc::kPitHz) * 86400));
    const year_month_day o{sys_days{year{d.year} / d.month / d.day} - days_back};
    pc::dos::set_clock_origin({uint16_t(int(o.year())), uint8_t(unsigned(o.month())), uint8_t(unsigned(o.day())), 0},
                              {0, 0, 0, 0});
    ASSERT_TRUE(pc::dos::set_time(t));
  }
};

// The expected time is the origin, 14:07:09 on Tuesday 5 March 1996, plus the virtual seconds
// since the boot: after 3 seconds the clock must show 14:07:12.
TEST_F(DosClock, DeterministicRunsStartAtTheFixedOrigin) {
  // In this style the child process starts the test program afresh, so a clock origin set by
  // another test in this process cannot reach it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const pc::dos::Date d = pc::dos::get_date();
        const pc::dos::Time t = pc::dos::get_time();
        const uint64_t secs = pc::now() / pc::kPitHz;
        const bool ok = d.year == 1996 && d.month == 3 && d.day == 5 && d.weekday == 2 && t.hour == 14 &&
                        t.minute == 7 + secs / 60 && t.second == 9 + secs % 60;
        std::exit(ok ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

// A realtime boot: does the DOS clock show the host's local time?
bool realtime_boot_shows_host_time() {
  ::setenv("ZEMO_HEADLESS", "0", 1);
  // The environment variable has to be set before this call to affect the boot.
  pc::boot();   // its steps read the clock while it stands still
  const pc::dos::Date d = pc::dos::get_date();
  const pc::dos::Time t = pc::dos::get_time();
  pc::set_deterministic(true);
  std::time_t now = std::time(nullptr);
  std::tm lt{};
  ::localtime_r(&now, &lt);
  // Both times are compared in minutes of the day, with one minute of leeway because the host's
  // time is read a little later than the DOS one. tm_year counts from 1900 and tm_mon from 0.
  const int host_minutes = lt.tm_hour * 60 + lt.tm_min;
  const int minutes = t.hour * 60 + t.minute;
  return d.year == lt.tm_year + 1900 && d.month == lt.tm_mon + 1 && d.day == lt.tm_mday &&
         std::abs(host_minutes - minutes) <= 1;
}

// A plain TEST, since the DosClock fixture would already have booted and switched to deterministic
// mode. The realtime boot and the changed environment stay in the child process, which reports by
// its exit status.
TEST(DosClockBoot, RealtimeRunsStartAtTheHostsLocalTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(realtime_boot_shows_host_time() ? 0 : 2), testing::ExitedWithCode(0), "");
}

TEST_F(DosClock, DateAndTimeFollowTheVirtualClockAcrossMidnight) {
  show({1999, 12, 31, 0}, {23, 59, 58, 50});
  const uint64_t base = pc::now();
  // Times are given from a fixed base rather than from the previous call, so they do not add up;
  // the calls must go forward, as the clock only runs ahead.
  auto at = [&](uint64_t ms) {
    pc::run_until(base + pc::ms_to_clocks(ms));
    const pc::dos::Date d = pc::dos::get_date();
    const pc::dos::Time t = pc::dos::get_time();
    return std::vector<int>{d.year, d.month, d.day, d.weekday, t.hour, t.minute, t.second, t.hundredths};
  };
  using V = std::vector<int>;
  EXPECT_EQ(at(0), (V{1999, 12, 31, 5, 23, 59, 58, 50}));   // a Friday
  // 58.50 s and 1.495 s make 59.995 s, shown as 99 hundredths: the value is cut off, not rounded.
  // Five milliseconds later the time, date and weekday turn over together.
  EXPECT_EQ(at(1495), (V{1999, 12, 31, 5, 23, 59, 59, 99}));
  EXPECT_EQ(at(1500), (V{2000, 1, 1, 6, 0, 0, 0, 0}));
  EXPECT_EQ(at(1500 + 123015), (V{2000, 1, 1, 6, 0, 2, 3, 1}));
}

TEST_F(DosClock, TheCalendarKnowsLeapYears) {
  using V = std::vector<int>;
  // Sets the last hundredth of the given day and advances 10 ms, just enough to cross midnight.
  // The weekday passed in is 0 throughout, so the one returned has to be computed from the date.
  auto next_day = [](pc::dos::Date d) {
    show(d, {23, 59, 59, 99});
    pc::advance(pc::ms_to_clocks(10));
    const pc::dos::Date n = pc::dos::get_date();
    return V{n.year, n.month, n.day, n.weekday};
  };
  // 2000 is divisible by 400 and therefore a leap year, while 1999 goes straight from 28 February
  // to 1 March.
  EXPECT_EQ(next_day({2000, 2, 28, 0}), (V{2000, 2, 29, 2}));
  EXPECT_EQ(next_day({2000, 2, 29, 0}), (V{2000, 3, 1, 3}));
  EXPECT_EQ(next_day({1999, 2, 28, 0}), (V{1999, 3, 1, 1}));
  EXPECT_EQ(next_day({1996, 3, 5, 0}), (V{1996, 3, 6, 3}));
  EXPECT_EQ(next_day({2099, 12, 30, 0}), (V{2099, 12, 31, 4}));
}

TEST_F(DosClock, SetTimeValidatesAndKeepsTheDate) {
  show({1996, 3, 5, 0}, {8, 30, 0, 0});
  const pc::dos::Time t = pc::dos::get_time();
  EXPECT_EQ(t.hour, 8);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(pc::dos::get_date().day, 5);
  // Each entry has one field a single step above its highest legal value and the rest at zero, so
  // each limit is tested by itself.
  const pc::dos::Time bad[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}};
  for (const auto& b : bad) EXPECT_FALSE(pc::dos::set_time(b));
  EXPECT_EQ(pc::dos::get_time().hour, 8);
}

// Packs two decimal digits into one byte, tens in the upper half: 45 becomes 45h. Meant for 0 to
// 99.
uint8_t bcd(int v) { return uint8_t(v / 10 << 4 | v % 10); }

// One moment is read through several services with different encodings: interrupt 21h returns
// binary numbers, the real-time clock of interrupt 1Ah packed decimal digits. The year is 2001 in
// the first and 2001h in the second.
TEST_F(DosClock, Int21AndTheRealTimeClockReadTheSameTime) {
  show({2001, 9, 8, 0}, {21, 45, 33, 0});
  pc::Regs r;
  r.set_ah(0x2A);
  pc::int86(0x21, r);
  EXPECT_EQ(r.cx(), 2001);
  // The month is in the upper byte and the day in the lower: 8 September.
  EXPECT_EQ(r.dx(), 0x0908);
  EXPECT_EQ(r.al(), 6);   // a Saturday
  r = {};
  r.set_ah(0x2C);
  pc::int86(0x21, r);
  EXPECT_EQ(r.cx(), 21 << 8 | 45);
  EXPECT_EQ(r.dx() >> 8, 33);

  pc::RealModeRegs rm;
  rm.eax = 0x0200;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x1A, rm));
  EXPECT_FALSE(rm.carry());
  EXPECT_EQ(rm.ecx & 0xFFFF, uint32_t(bcd(21) << 8 | bcd(45)));
  EXPECT_EQ(rm.edx >> 8 & 0xFF, bcd(33));
  rm = {};
  rm.eax = 0x0400;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x1A, rm));
  EXPECT_FALSE(rm.carry());
  EXPECT_EQ(rm.ecx & 0xFFFF, 0x2001u);
  EXPECT_EQ(rm.edx & 0xFFFF, 0x0908u);

  // Ticks since midnight: 18.2 a second.
  r = {};
  r.set_ah(0x00);
  pc::int86(0x1A, r);
  // The count is split, with its high word in CX. 21:45:33 is 78333 seconds, which makes 1426170
  // ticks; the ull factor below keeps the product from overflowing 32 bits. Two ticks of leeway
  // allow for rounding.
  const uint32_t ticks = uint32_t(r.cx()) << 16 | r.dx();
  const uint32_t expect = uint32_t((21 * 3600 + 45 * 60 + 33) * 1193182ull / 65536);
  EXPECT_NEAR(double(ticks), double(expect), 2.0);

  // 2Dh sets the time; AL FFh for a bad one.
  r = {};
  r.set_ah(0x2D);
  // Hour in the upper byte, minute in the lower: 07:05. The later value of 25 hours is out of
  // range.
  r.ecx = 7 << 8 | 5;
  r.edx = 0;
  pc::int86(0x21, r);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(pc::dos::get_time().hour, 7);
  r.set_ah(0x2D);
  r.ecx = 25 << 8;
  pc::int86(0x21, r);
  EXPECT_EQ(r.al(), 0xFF);
}

// The flag's address comes back flat in EBX for a protected-mode call and as ES:BX for a real-mode
// one. Segment times 16 plus offset must give the same linear address, so that both sides watch
// the same byte.
TEST_F(DosClock, IndosFlagIsOneLowByteInBothModesAndDosCallsLeaveItClear) {
  pc::Regs r;
  r.set_ah(0x34);
  pc::int86(0x21, r);
  const uint32_t linear = pc::dos::indos_flag_address();
  EXPECT_EQ(r.ebx, linear);
  pc::RealModeRegs rm;
  rm.eax = 0x3400;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x21, rm));
  EXPECT_EQ(uint32_t(rm.es) * 16 + (rm.ebx & 0xFFFF), linear);
  EXPECT_LT(linear, 0x1000u);
  EXPECT_EQ(pc::peek8(linear), 0);
  // Real-mode calls of other functions still reach the services.
  rm = {};
  rm.eax = 0x2A00;
  ASSERT_TRUE(pc::dpmi::simulate_real_int(0x21, rm));
  EXPECT_GE(rm.ecx & 0xFFFF, 1980u);
  // DOS calls leave it as they found it.
  const std::string tmp = "/tmp/zemo-indos-" + std::to_string(::getpid());
  std::filesystem::create_directory(tmp);
  pc::dos::set_root(tmp);
  pc::dos::mkdir("C:\\X");
  std::FILE* f = pc::dos::fopen("C:\\X\\F", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const int h = pc::dos::open("C:\\X\\F", false);
  char b;
  pc::dos::read(h, &b, 1);
  pc::dos::close(h);
  pc::dos::find("C:\\X\\*.*");
  pc::dos::rename("C:\\X\\F", "C:\\X\\G");
  pc::dos::remove("C:\\X\\G");
  pc::dos::chdir("C:\\X");
  pc::dos::chdir("C:\\");
  // Read once after the whole series, this shows that the calls leave the flag balanced, not what
  // it holds during a call.
  EXPECT_EQ(pc::peek8(linear), 0);
  std::filesystem::remove_all(tmp);
}

// Drive 0 is the default drive, 1 is A:, 2 is B: and 3 is C:. On success AX is 0 for a removable
// medium and 1 for a fixed one; on failure the carry flag is set and AX holds error 0Fh, invalid
// drive.
TEST_F(DosClock, IoctlTellsFloppiesFromTheFixedDiskAndAllAreLocal) {
  struct Case {
    uint8_t drive;
    bool ok;
    uint16_t removable_ax;
  } cases[] = {{0, true, 1}, {1, true, 0}, {2, true, 0}, {3, true, 1}, {4, false, 0x0F}, {26, false, 0x0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.drive));
    pc::Regs r;
    r.eax = 0x4408;
    r.ebx = c.drive;
    pc::int86(0x21, r);
    EXPECT_EQ(r.cflag, !c.ok);
    EXPECT_EQ(r.ax(), c.removable_ax);
    r = {};
    r.eax = 0x4409;
    r.ebx = c.drive;
    // All bits are set beforehand, so a service that left DX alone would fail the test below,
    // where bit 12 marks a remote drive.
    r.edx = 0xFFFF;
    pc::int86(0x21, r);
    EXPECT_EQ(r.cflag, !c.ok);
    if (c.ok) {
      EXPECT_EQ(r.dx() & 0x1000, 0);
    }
  }
}

}  // namespace
