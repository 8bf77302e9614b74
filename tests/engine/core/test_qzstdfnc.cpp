// Library start-up, VEXILLIB.CFG, the log header, the exit handler, memory figures and the console and
// keyboard helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/core/qzcmprss.h"
#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "platform/input_script.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::Exited;

// Starts each test with an empty keyboard on the simulated machine. The program's end reaches a
// test as an exception, so it can go on to inspect the console, the log and error_state.
class LibTest : public zemo_test::MachineTest {
 protected:
  LibTest() : MachineTest("eerr-lib") {}

  void SetUp() override {
    MachineTest::SetUp();
    pc::keyboard::clear();
    pc::input::note_activity();   // the keyboard polls below are no idle wait of a finished script
  }
  // The DOS date and time from here on (virtual time 0 may lie far back when tests share a process).
  static void set_clock(const pc::dos::Date& d, const pc::dos::Time& t) {
    // The origin is set to midnight of the wanted date first, and the time of day is then set on
    // top of it.
    pc::dos::set_clock_origin(d, {0, 0, 0, 0});
    pc::dos::set_time(t);
  }
  void TearDown() override {
    pc::keyboard::clear();
    MachineTest::TearDown();
  }
  // The exit status when f ends the program, -1 when it returns.
  static int exit_status(const std::function<void()>& f) {
    // Exited carries the status out of the call. Other exceptions pass through and fail the test.
    try {
      f();
    } catch (const Exited& e) {
      return e.status;
    }
    return -1;
  }
  void write(const fs::path& p, const std::string& bytes) {
    // Missing directories are created on the way, so some tests write a dummy file just to get its
    // directory.
    fs::create_directories(p.parent_path());
    // Binary mode keeps "\r\n" and a lone "\n" as given, which the configuration cases depend on.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& p) { return zemo_test::read_text(p); }
  static std::vector<uint32_t> mem_info() {
    uint32_t info[12] = {};
    EXPECT_TRUE(pc::dpmi::free_mem_info(info));
    return {info, info + 12};
  }
};

// ---------------------------------------------------------------- VEXILLIB.CFG

struct CfgCase {
  const char* file;       // the file's bytes
  const char* fatal;      // the message of the fatal error, or nullptr
  int16_t debug_mode;     // when not fatal
  int16_t crtcdiv;
  uint16_t vgaram;
  const char* entry;      // a logged "ENTRY: %s" text, or nullptr
};

// The file's text with its line ends visible, as the case's name in test listings.
void PrintTo(const CfgCase& c, std::ostream* os) {
  for (const char* p = c.file; *p; ++p) {
    if (*p == '\r')
      *os << "\\r";
    else if (*p == '\n')
      *os << "\\n";
    else
      *os << *p;
  }
}

// Values a row does not set keep their defaults: debug mode 1, CRTCDIV 8, VGARAM 0. In fatal rows
// the three numbers are not checked. A '[' starts a comment, but a blank before it stays in a
// DEBUG value, so "ON [comment" fails where "ON[comment" passes. 40000 in 16 signed bits is -25536
// and therefore below 0, whereas VGARAM is unsigned and turns -1 into 65535. Lines of one unknown
// word are ignored; two or more words are fatal.
const CfgCase kCfgCases[] = {
    {"DEBUG = ON\r\n", nullptr, 1, 8, 0, "ENTRY: DEBUG = ON"},
    {"DEBUG = OFF\r\n", nullptr, 0, 8, 0, "ENTRY: DEBUG = OFF"},
    {"debug = open\r\n", nullptr, 2, 8, 0, "ENTRY: DEBUG = OPEN"},
    // The key must be followed by a blank: one word only, ignored.
    {"DEBUG = OFF\r\nDEBUG=ON\r\n", nullptr, 0, 8, 0, nullptr},
    {"DEBUG = OFF\r\nDEBUG = ON[comment\r\n", nullptr, 1, 8, 0, nullptr},
    {"DEBUG = ON [comment\r\n", "DEBUG parameter ON  could not be interpreted", 0, 0, 0, "ENTRY: DEBUG = ON "},
    {"DEBUG = ON \r\n", "DEBUG parameter ON  could not be interpreted", 0, 0, 0, nullptr},
    // Line feeds alone: the value keeps it.
    {"DEBUG = ON\n", "DEBUG parameter ON\n could not be interpreted", 0, 0, 0, nullptr},
    {"DEBUG =ON\r\n", "DEBUG = is not followed by a mode(OFF, ON, OPEN)", 0, 0, 0, "ENTRY: DEBUG =ON"},
    {"DEBUG\r\n", "DEBUG has no '='", 0, 0, 0, "ENTRY: DEBUG"},
    {"DEBUG = MAYBE\r\n", "DEBUG parameter MAYBE could not be interpreted", 0, 0, 0, nullptr},
    {"SET DEBUG = OFF\r\n", nullptr, 0, 8, 0, nullptr},   // the key may stand anywhere
    {"CRTCDIV = 0\r\n", nullptr, 1, 0, 0, "ENTRY: CRTCDIV = 0"},
    {"CRTCDIV = 16 [bytes\r\n", nullptr, 1, 16, 0, nullptr},
    {"CRTCDIV = -2\r\n", "CRTCDIV < 0", 0, 0, 0, nullptr},
    {"CRTCDIV = 40000\r\n", "CRTCDIV < 0", 0, 0, 0, nullptr},   // 16 bits signed
    {"CRTCDIV =\r\n", "CRTCDIV missing value", 0, 0, 0, nullptr},
    {"CRTCDIV 4\r\n", "CRTCDIV has no '='", 0, 0, 0, nullptr},
    {"VGARAM = 0\r\n", "VGARAM <= 0", 0, 0, 0, "ENTRY: VGARAM = 0"},
    {"VGARAM = -1\r\n", nullptr, 1, 8, 65535, nullptr},
    {"VGARAM = 1024KB\r\n", nullptr, 1, 8, 1024, nullptr},
    {"VGARAM = \r\n", "VGARAM missing value", 0, 0, 0, nullptr},
    {"FOO = 1\r\n", "FOO = 1 could not be interpreted!", 0, 0, 0, nullptr},
    {"foo bar\r\n", "FOO BAR could not be interpreted!", 0, 0, 0, nullptr},
    {"DEBUGGER = 1\r\n", "DEBUGGER = 1 could not be interpreted!", 0, 0, 0, nullptr},
    {"FOO\r\n\r\n[a comment line\r\n   \r\n  BAR\r\nBAZ \r\n", nullptr, 1, 8, 0, nullptr},
    {"DEBUG = OFF\r\nCRTCDIV = 4\r\nVGARAM = 512\r\n", nullptr, 0, 4, 512, "ENTRY: DEBUG = OFF"},
};

class CfgTest : public LibTest, public ::testing::WithParamInterface<CfgCase> {};

// Runs a start-up on one configuration text. The log is checked in fatal cases too, because a line
// is logged before its value is rejected.
TEST_P(CfgTest, Outcome) {
  const CfgCase& c = GetParam();
  write(root / "VEXILLIB.CFG", c.file);
  const int status = exit_status([] { vexil_lib_init(1, nullptr, nullptr); });
  const std::string log = read(root / "out");
  if (c.fatal) {
    EXPECT_EQ(status, 1);
    // The expected text stops before the line number, so edits to qzstdfnc.cpp do not break the
    // comparison.
    const std::string head = std::string("\r\nERROR: ") + c.fatal + "\r\n(File: qzstdfnc.cpp Line: ";
    EXPECT_EQ(std::string(error_state.deferred).substr(0, head.size()), head) << error_state.deferred;
    EXPECT_NE(console.find(head), std::string::npos);   // shown by the exit handler
  } else {
    EXPECT_EQ(status, -1) << error_state.deferred;
    EXPECT_EQ(vexil_lib.debug_mode, c.debug_mode);
    EXPECT_EQ(vexil_lib.crtcdiv, c.crtcdiv);
    EXPECT_EQ(vexil_lib.vgaram, c.vgaram);
    // The log stream stays open after start-up in the OPEN mode alone; in the other modes it is
    // null again.
    EXPECT_EQ(vexil_lib.log_stream != nullptr, c.debug_mode == DEBUG_OPEN);
  }
  EXPECT_NE(log.find(") ACCESSING VEXILLIB.CFG\r\n"), std::string::npos);
  if (c.entry) {
    // The ") " ends the prefix of a log line. Matching from there to the line end also catches a
    // missing or extra trailing blank, as in "DEBUG = ON ".
    EXPECT_NE(log.find(std::string(") ") + c.entry + "\r\n"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CfgTest, ::testing::ValuesIn(kCfgCases));

// The exit handler has to write its memory lines before it closes the kept stream: the stream is
// null afterwards, yet the lines are in the log, after the test's own.
TEST_F(LibTest, DebugOpenKeepsTheLogOpenAndTheEndLinesStillReachIt) {
  write(root / "VEXILLIB.CFG", "DEBUG = OPEN\r\n");
  vexil_lib_init(1, nullptr, nullptr);
  ASSERT_NE(vexil_lib.log_stream, nullptr);
  debug_log("kept open");
  EXPECT_EQ(exit_status([] { pc::exit(0); }), 0);
  EXPECT_EQ(vexil_lib.log_stream, nullptr);
  const std::string log = read(root / "out");
  const size_t kept = log.find(") kept open\r\n");
  const size_t end = log.find(") HEAP End memory: ");
  EXPECT_NE(kept, std::string::npos) << log;
  EXPECT_NE(end, std::string::npos) << log;
  EXPECT_LT(kept, end);
}

// ---------------------------------------------------------------- start-up

TEST_F(LibTest, LogHeader) {
  // Set before the start, since the header takes date and time then. Single digits check the
  // padding: 5 March and 14:07:09 become 05.03.1996 and 14:07:09.
  set_clock({1996, 3, 5, 2}, {14, 7, 9, 0});
  vexil_lib_init(1, nullptr, nullptr);
  const std::string dashes(79, '-');
  // The memory figures are asked for again after the start, so the test depends on them not
  // changing in between.
  const std::string expected = dashes + "\r\n" + std::string(26, ' ') + "OUTFILE for VEXILLIB QZWAT\r\n" +
                               std::string(19, ' ') + "DATE: 05.03.1996" + std::string(11, ' ') +
                               "TIME: 14:07:09\r\n" + std::string(26, ' ') +
                               "HEAP Start memory: " + std::to_string(heap_memory()) + "\r\n" +
                               std::string(26, ' ') + "XMS  Start memory: " + std::to_string(xms_memory()) +
                               "\r\n" + dashes + "\r\n";
  EXPECT_EQ(read(root / "out"), expected);
  EXPECT_EQ(console, "\r\n");
  EXPECT_STREQ(vexil_lib.start_dir, "C:\\");
  EXPECT_STREQ(vexil_lib.start_dir_copy, "C:\\");
  EXPECT_STREQ(vexil_lib.log_name, "C:\\out");
  EXPECT_EQ(vexil_lib.exit_level, 1);
}

TEST_F(LibTest, SwapPathHoldsLogAndConfiguration) {
  write(root / "VEXILLIB.CFG", "CRTCDIV = 5\r\n");
  // Two different values show which file was read: 3 comes from the swap path, 5 would come from
  // the current directory.
  write(root / "SWAP" / "VEXILLIB.CFG", "CRTCDIV = 3\r\n");
  vexil_lib_init(1, nullptr, "C:\\SWAP");   // an existing directory is no error
  EXPECT_EQ(console, "Using swappath C:\\SWAP\r\n\r\n");
  EXPECT_EQ(vexil_lib.crtcdiv, 3);
  EXPECT_STREQ(vexil_lib.config_dir, "C:\\SWAP");
  EXPECT_STREQ(vexil_lib.log_name, "C:\\SWAP\\out");
  EXPECT_TRUE(fs::exists(root / "SWAP" / "out"));
  EXPECT_FALSE(fs::exists(root / "out"));

  // A second start in the same process does nothing until the library is reset, and the exit
  // handlers of the first must go as well.
  pc::reset_exit_handlers();
  vexil_lib_reset();
  vexil_lib_init(1, nullptr, "C:\\NEW");   // created
  EXPECT_TRUE(fs::is_directory(root / "NEW"));
  EXPECT_TRUE(fs::exists(root / "NEW" / "out"));
  // The new directory has no configuration, so the default 8 is back and the 3 from the first
  // start has not survived the reset.
  EXPECT_EQ(vexil_lib.crtcdiv, 8);
}

TEST_F(LibTest, WithoutSwapPathTheCurrentDirectoryServes) {
  write(root / "VEXILLIB.CFG", "CRTCDIV = 5\r\n");
  write(root / "GAME" / "VEXILLIB.CFG", "CRTCDIV = 6\r\n");
  // The change of directory comes before the start, because the start directory is taken from the
  // current one at that moment.
  ASSERT_TRUE(pc::dos::chdir("C:\\GAME"));
  vexil_lib_init(1, nullptr, nullptr);
  EXPECT_EQ(vexil_lib.crtcdiv, 6);
  EXPECT_STREQ(vexil_lib.start_dir, "C:\\GAME");
  EXPECT_TRUE(fs::exists(root / "GAME" / "out"));
}

TEST_F(LibTest, SecondInitChangesNothing) {
  vexil_lib_init(1, nullptr, nullptr);
  const std::string log = read(root / "out");
  ASSERT_TRUE(pc::dos::chdir("C:\\"));
  // A second start that took effect would show in several places: exit level 0, debug mode off, a
  // SWAP directory and a changed log.
  write(root / "VEXILLIB.CFG", "DEBUG = OFF\r\n");
  vexil_lib_init(0, nullptr, "C:\\SWAP");
  EXPECT_EQ(vexil_lib.exit_level, 1);
  EXPECT_EQ(vexil_lib.debug_mode, DEBUG_ON);
  EXPECT_STREQ(vexil_lib.log_name, "C:\\out");
  EXPECT_FALSE(fs::exists(root / "SWAP"));
  EXPECT_EQ(read(root / "out"), log);
}

TEST_F(LibTest, MainLibraryNameIsJoinedToTheStartDirectory) {
  // The file is a dummy that brings the GAME directory into being.
  write(root / "GAME" / "x", "");
  ASSERT_TRUE(pc::dos::chdir("C:\\GAME"));
  // A missing library is fatal and names the path it looked for.
  EXPECT_EQ(exit_status([] { vexil_lib_init(1, "zemomain", nullptr); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("C:\\GAME\\ZEMOMAIN.QZR"), std::string::npos)
      << error_state.deferred;
}

TEST_F(LibTest, MainLibraryNameWithBackslashIsTakenAsItStands) {
  write(root / "GAME" / "x", "");
  ASSERT_TRUE(pc::dos::chdir("C:\\GAME"));
  // The backslash in the name keeps the start directory from being put in front, so GAME must not
  // appear in the message.
  EXPECT_EQ(exit_status([] { vexil_lib_init(1, "D:\\RES\\zemomain", nullptr); }), 1);
  const std::string d = error_state.deferred;
  EXPECT_NE(d.find("D:\\RES\\ZEMOMAIN.QZR"), std::string::npos) << d;
  EXPECT_EQ(d.find("GAME"), std::string::npos) << d;
}

TEST_F(LibTest, LogThatCannotBeCreatedIsFatalAtTheSevereLevel) {
  // A directory of the same name makes the creation of the log fail.
  fs::create_directories(root / "out");   // a directory where the log file should go
  EXPECT_EQ(exit_status([] { vexil_lib_init(1, nullptr, nullptr); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nC:\\out\r\n");
  // Below it the start goes on without a log.
  pc::reset_exit_handlers();
  vexil_lib_reset();
  // Drops the output of the first start, so the comparison below sees the second one alone.
  console.clear();
  EXPECT_EQ(exit_status([] { vexil_lib_init(0, nullptr, nullptr); }), -1);
  EXPECT_EQ(console, "\r\n");
}

// ---------------------------------------------------------------- the exit handler

TEST_F(LibTest, ExitHandlerShowsThePendingErrorOnceAndCleansUp) {
  // The hook captures nothing and therefore reaches these values as statics. They are set again
  // below because statics survive a repeated run, and console belongs to a new fixture each time.
  static int hook_calls = 0;
  static size_t console_at_hook = 0;
  static std::string* console_ptr = nullptr;
  hook_calls = 0;
  console_ptr = &console;
  write(root / "GAME" / "x", "");
  vexil_lib_init(1, nullptr, nullptr);
  vexil_lib.exit_hook = [] {
    ++hook_calls;
    console_at_hook = console_ptr->size();
  };
  // Leaving the start directory makes it visible that the handler changes back to C:\.
  ASSERT_TRUE(pc::dos::chdir("C:\\GAME"));
  // Emptied so that a length of 0 in the hook means the error has not been printed yet, and the
  // exact comparison below rules out a second copy.
  console.clear();
  set_error_location(9, "zemain");
  EXPECT_EQ(exit_status([] { fatal_error("Invalid Sparte Specified NewsPaperNode::AddArticle"); }), 1);
  const std::string expected = "\r\nERROR: Invalid Sparte Specified NewsPaperNode::AddArticle\r\n(File: zemain Line: 9)\r\n";
  EXPECT_EQ(console, expected);     // once, by the handler
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(console_at_hook, 0u);   // the hook runs first
  EXPECT_EQ(vexil_lib.exiting, 1);
  EXPECT_EQ(pc::dos::getcwd(), "C:\\");
  // The compression buffer has been given back by the time the program ends.
  EXPECT_EQ(CMP_buffer_capacity(), 0u);
  const std::string log = read(root / "out");
  const std::string heap = ") HEAP End memory: " + std::to_string(heap_memory()) + "\r\n";
  const std::string xms = ") XMS  End memory: " + std::to_string(xms_memory()) + "\r\n";
  ASSERT_NE(log.find(heap), std::string::npos) << log;
  // The search starts at the heap line, so the XMS line must come after it.
  EXPECT_NE(log.find(xms, log.find(heap)), std::string::npos) << log;
}

TEST_F(LibTest, NormalEndPrintsNothingMore) {
  vexil_lib_init(1, nullptr, nullptr);
  console.clear();
  EXPECT_EQ(exit_status([] { pc::exit(0); }), 0);
  EXPECT_EQ(console, "");
}

// ---------------------------------------------------------------- memory figures

TEST_F(LibTest, MemoryFiguresComeFromTheDpmiAnswer) {
  const std::vector<uint32_t> info = mem_info();
  EXPECT_EQ(largest_free_block(), int32_t(info[0]));
  EXPECT_EQ(heap_memory(), int32_t(info[0]) - 4);
  EXPECT_EQ(heap_free_bytes(), info[0]);
  EXPECT_EQ(xms_memory(), int32_t(info[4] * 4096));
  EXPECT_EQ(heap_free_bytes(), heap_free_bytes());   // stable

  // With the argument 0 the report returns the free pages and prints nothing. The next check has
  // to come before xms_memory_report(), which prints the table.
  EXPECT_EQ(memory_report(0), info[4]);
  EXPECT_EQ(console, "");
  EXPECT_EQ(xms_memory_report(), xms_memory());
  const char* labels[9] = {"Largest available block (in bytes): ",
                           "Maximum unlocked page allocation: ",
                           "Pages that can be allocated and locked: ",
                           "Total linear address space including allocated pages: ",
                           "Number of free pages available: ",
                           "Number of physical pages not in use: ",
                           "Total physical pages managed by host: ",
                           "Free linear address space (pages): ",
                           "Size of paging/file partition (pages): "};
  std::string expected = "____________MEM___________\r\n";
  // The labels follow the order of the DPMI words, so label i belongs to word i. The answer has 12
  // words, of which the first 9 are printed.
  for (int i = 0; i < 9; ++i) expected += labels[i] + std::to_string(info[size_t(i)]) + "\r\n";
  EXPECT_EQ(console, expected);
}

TEST_F(LibTest, GarbageCollection) {
  EXPECT_EQ(garbage_collection(0), 1);
  EXPECT_EQ(garbage_collection(64), 1);
  // The error class is set to memory even when the call succeeds.
  EXPECT_EQ(error_state.error_class, ERR_MEMORY);
  // More than the host can give: fatal at the severe level, 0 below it.
  EXPECT_EQ(exit_status([] { garbage_collection(-1); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 1:MEMORY COULD NOT BE ALLOCATED.)\r\ngarbage_collection\r\n");
  vexil_lib.exit_level = 0;
  EXPECT_EQ(garbage_collection(-1), 0);
}

// ---------------------------------------------------------------- console, delay, keyboard

TEST_F(LibTest, ConsolePrintfIsBounded) {
  console_printf("%s %d%%", "a", 5);
  EXPECT_EQ(console, "a 5%");
  console.clear();
  // 3000 characters are cut to 1023, which leaves room for the terminator in 1024 bytes.
  const std::string big(3000, 'z');
  console_printf("%s", big.c_str());
  EXPECT_EQ(console, big.substr(0, 1023));
}

TEST_F(LibTest, DelayRunsTheVirtualClock) {
  const uint64_t t0 = pc::now();
  delay_ms(250);
  const uint64_t waited = pc::now() - t0;
  // The wait may not fall short of 250 ms and may run over by less than one.
  EXPECT_GE(waited, pc::ms_to_clocks(250));
  EXPECT_LT(waited, pc::ms_to_clocks(251));
  const uint64_t t1 = pc::now();
  delay_ms(0);
  EXPECT_LT(pc::now() - t1, pc::ms_to_clocks(1));
}

TEST_F(LibTest, PollKeyAndFlush) {
  EXPECT_EQ(poll_key(), 0);
  // push() takes the scan code and then the character. poll_key() returns the character, or the
  // scan code when the character is 0, and hands the keys out in the order pushed.
  pc::keyboard::push(0x1E, 'a');
  pc::keyboard::push(0x48, 0);      // cursor up: extended, its scan code
  pc::keyboard::push(0x1C, '\r');
  EXPECT_EQ(poll_key(), 'a');
  EXPECT_EQ(poll_key(), 0x48);
  EXPECT_EQ(poll_key(), '\r');
  EXPECT_EQ(poll_key(), 0);

  pc::keyboard::push(0x1E, 'a');
  // Polling this key would end the program, as shown below; flushing discards it without acting on
  // it.
  pc::keyboard::push(45, 0);        // Alt-X, dropped by the flush
  flush_keyboard();
  EXPECT_EQ(poll_key(), 0);

  // The start installs the exit handler, which puts the abort text on the console.
  vexil_lib_init(1, nullptr, nullptr);
  console.clear();
  pc::keyboard::push(45, 0);
  // A user abort ends with status 0, not as an error, although its text takes the same deferred
  // way.
  EXPECT_EQ(exit_status([] { poll_key(); }), 0);
  EXPECT_STREQ(error_state.deferred, "\r\nUser abort\r\n");
  EXPECT_EQ(console, "\r\nUser abort\r\n");
}

TEST_F(LibTest, CopyWord) {
  struct Case {
    const char* src;
    int16_t n;
    const char* word;
  };
  // The number limits the length, with 0 for no limit: "HELLO" with 3 gives "HEL". A word ends at
  // a blank, tab, line end or the byte 0xC4, and a leading blank gives an empty word. "A\xC4" "B"
  // is split because B would otherwise be read as another hex digit.
  const Case cases[] = {
      {"HELLO WORLD", 0, "HELLO"}, {"HELLO", 3, "HEL"},  {"HELLO", 5, "HELLO"}, {"AB\tC", 0, "AB"},
      {"ABC\r\n", 0, "ABC"},       {"A\xC4" "B", 0, "A"}, {" LEAD", 0, ""},      {"", 0, ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    // The filler makes a missing terminator visible, as '#' would follow the word in the
    // comparison.
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(copy_word(dst, c.src, c.n), dst);
    EXPECT_STREQ(dst, c.word) << c.src;
  }
}

TEST_F(LibTest, ChangeDirectory) {
  fs::create_directories(root / "SUB" / "DEEP");
  EXPECT_EQ(change_directory("C:\\SUB"), 1);
  EXPECT_EQ(pc::dos::getcwd(), "C:\\SUB");
  EXPECT_EQ(change_directory("deep"), 1);   // relative: no drive is selected by its first letter
  EXPECT_EQ(pc::dos::getcwd(), "C:\\SUB\\DEEP");
  // A failed change returns 0 and leaves the current directory as it was.
  EXPECT_EQ(change_directory("C:\\NOPE"), 0);
  EXPECT_EQ(pc::dos::getcwd(), "C:\\SUB\\DEEP");
  EXPECT_EQ(change_directory("c:\\"), 1);
  EXPECT_EQ(pc::dos::getcwd(), "C:\\");
}

}  // namespace
