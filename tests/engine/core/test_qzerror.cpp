// Errors, exit levels and the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/qzerror.h"
#include "engine/core/qzres.h"
#include "engine/core/qzstdfnc.h"
#include "platform/pc.h"
#include "tests/support/zemo_test.h"

namespace fs = std::filesystem;

namespace {

using zemo_test::exit_status;

// Fixture for the error layer. Most checks compare exact text in three places: the deferred
// message in error_state, the captured console and the log file OUT. A call that ends the program
// is wrapped in exit_status, which hands back the exit code so that the test can go on.
class ErrorTest : public zemo_test::MachineTest {
 protected:
  ErrorTest() : MachineTest("eerr-err") {}

  // The log line that the error layer writes from its own location.
  static std::string own_line(const std::string& text) {
    // The prefix is built from error_state as it is now, so call this after the failing call, not
    // before. The width 13 pads short names on the left but cuts nothing.
    char head[64];
    std::snprintf(head, sizeof head, "(H: OK F:%13s L: %05d) ", error_state.file, int(error_state.line));
    return head + text + "\r\n";
  }
};

TEST_F(ErrorTest, LogLineFormat) {
  set_error_location(241, "..\\aniscr\\rtime");   // longer than 13: written whole
  debug_log("lock int mem");
  set_error_location(7, "abc");
  debug_log("%s", "100% sure");                    // a percent sign in the text stays as it is
  // A null text and debug_log_empty give the same result: the usual prefix followed by an empty
  // text.
  debug_log(nullptr);
  debug_log_empty();
  // The line number is padded to five digits but not cut, so 123456 appears with all six.
  set_error_location(123456, "zemain");
  debug_log("%d items", 3);
  EXPECT_EQ(log(),
            "(H: OK F:..\\aniscr\\rtime L: 00241) lock int mem\r\n"
            "(H: OK F:          abc L: 00007) 100% sure\r\n"
            "(H: OK F:          abc L: 00007) \r\n"
            "(H: OK F:          abc L: 00007) \r\n"
            "(H: OK F:       zemain L: 123456) 3 items\r\n");
}

TEST_F(ErrorTest, LogBeforeAnyLocationAndWithDebugOff) {
  // With no location set yet, the prefix shows the file as --- and the line as 0.
  debug_log("first");
  vexil_lib.debug_mode = DEBUG_OFF;
  debug_log("dropped");
  debug_log_empty();
  EXPECT_EQ(log(), "(H: OK F:          --- L: 00000) first\r\n");
  // A fatal error switches DEBUG on, so its line is written.
  EXPECT_EQ(exit_status([] { fatal_error("stop"); }), 1);
  EXPECT_EQ(vexil_lib.debug_mode, DEBUG_ON);
  // The text of a fatal error begins with its own line break, so the log prefix stands alone on
  // one line and ERROR: stop follows on the next.
  EXPECT_NE(log().find(") \r\nERROR: stop\r\n"), std::string::npos) << log();
  EXPECT_EQ(log().find("dropped"), std::string::npos);
}

TEST_F(ErrorTest, CodedErrorBeforeInitPrintsAtOnceAndExitsWithOne) {
  EXPECT_EQ(exit_status([] { coded_error(ERR_OPEN, "%s", "OUT"); }), 1);
  // The class number is padded to two columns, which gives the blank before the 0.
  const std::string expected = "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nOUT\r\n";
  EXPECT_EQ(std::string(error_state.deferred), expected);
  EXPECT_EQ(console, expected);   // once: no exit handler registered yet
  EXPECT_EQ(error_state.error_class, ERR_OPEN);
  EXPECT_STREQ(error_state.file, "qzerror.cpp");
  // coded_error has recorded a location of its own by now, and own_line picks it up. The log gets
  // just the caller's text, while console and deferred text carry the heading as well.
  EXPECT_EQ(log(), own_line("OUT"));
}

TEST_F(ErrorTest, CodedErrorClassTexts) {
  const char* texts[10] = {"FILE COULD NOT BE OPENED.", "MEMORY COULD NOT BE ALLOCATED.", "DISK READ/WRITE ERROR.",
                           "WRONG FILE FORMAT.",        "WRONG VERSION.",                 "PACK ERROR.",
                           "STANDARD ERROR.",           "VGA ERROR",                      "RESOURCE FILE ERROR",
                           "DBASE FILE ERROR"};
  for (int16_t cls = 0; cls < 10; ++cls) {
    // A null format is accepted and gives an empty message, hence the two line breaks at the end
    // of the expected text.
    EXPECT_EQ(exit_status([cls] { coded_error(cls, nullptr); }), 1);
    char expected[128];
    std::snprintf(expected, sizeof expected, "\r\nERROR (%2d:%s)\r\n\r\n", cls, texts[cls]);
    EXPECT_STREQ(error_state.deferred, expected);
  }
}

TEST_F(ErrorTest, FatalErrorShowsTheRecordedLocationAndPositionOnlyForClassFour) {
  struct Case {
    int16_t cls;
    const char* expected;
  };
  const Case cases[] = {
      {ERR_READWRITE, "\r\nERROR: Insufficient memory zemain@NewGame\r\n(File: zemain Line: 77)\r\n"},
      {ERR_FORMAT, "\r\nERROR: Insufficient memory zemain@NewGame\r\n(File: zemain Line: 77)\r\n"},
      {ERR_VERSION, "\r\nERROR: Insufficient memory zemain@NewGame\r\n(File: zemain Line: 77)\r\n(Pos: 1234)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    // Console and log both grow from case to case, so they are emptied here to let each case
    // compare its whole output.
    console.clear();
    std::filesystem::remove(root / "OUT");
    set_error_class(c.cls);
    // The position is set for all three cases, so its absence from the first two texts shows that
    // the class decides, not the value.
    error_state.read_position = 1234;
    set_error_location(77, "zemain");
    EXPECT_EQ(exit_status([] { fatal_error("Insufficient memory %s", "zemain@NewGame"); }), 1);
    EXPECT_STREQ(error_state.deferred, c.expected);
    EXPECT_EQ(console, c.expected);
    EXPECT_EQ(log(), own_line(c.expected));   // the deferred text as it stands
  }
}

TEST_F(ErrorTest, MessagesAreBoundedAndNeverFormats) {
  const std::string big(2000, 'x');
  EXPECT_EQ(exit_status([&] { fatal_error("%s", big.c_str()); }), 1);
  // The 2000 characters don't fit. The text is cut so that the terminator takes the last byte of
  // the buffer.
  EXPECT_EQ(std::strlen(error_state.deferred), sizeof error_state.deferred - 1);
  // The cut is made at the end: the heading in front of the long text stays complete.
  EXPECT_EQ(std::string(error_state.deferred).substr(0, 10), "\r\nERROR: x");
  EXPECT_EQ(exit_status([&] { coded_error(ERR_PACK, "%s", big.c_str()); }), 1);
  EXPECT_EQ(std::strlen(error_state.deferred), sizeof error_state.deferred - 1);
  // Names with percent signs reach the message unformatted.
  EXPECT_EQ(exit_status([] { fail_named("%s%n%d"); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("\r\n%s%n%d\r\n"), std::string::npos);
  EXPECT_EQ(exit_status([] { open_file("C:\\A%sB.TXT", "rb"); }), 1);
  EXPECT_NE(std::string(error_state.deferred).find("\r\nC:\\A%sB.TXT\r\n"), std::string::npos);
  // The log keeps 511 characters of a text.
  std::filesystem::remove(root / "OUT");
  vexil_lib.debug_mode = DEBUG_ON;
  set_error_location(1, "f");
  debug_log("%s", big.c_str());
  // The limit of 511 applies to the text alone. Here the line is 33 characters of prefix, 511 of
  // text and 2 of line end, 546 in all.
  EXPECT_EQ(log(), "(H: OK F:            f L: 00001) " + big.substr(0, 511) + "\r\n");
}

TEST_F(ErrorTest, BelowTheSevereLevelFailuresReturnZero) {
  // At this level the failure functions come back to the caller with 0 or a null pointer, so
  // callers have to test the result. The same calls end the program in the two tests that follow.
  vexil_lib.exit_level = 0;
  set_error_class(ERR_READWRITE);
  EXPECT_EQ(fail_on_error(), 0);
  EXPECT_EQ(fail_named("image"), 0);
  EXPECT_EQ(open_file("C:\\MISSING.TXT", "rb"), nullptr);
  EXPECT_EQ(open_file_ext("MISSING", "QZP", "rb"), nullptr);
  // The failed opens have replaced the class set at the top of this test.
  EXPECT_EQ(error_state.error_class, ERR_OPEN);
  EXPECT_FALSE(fs::exists(root / "OUT"));   // nothing logged
  EXPECT_EQ(console, "");
}

TEST_F(ErrorTest, FailOnErrorAtTheSevereLevel) {
  static qzres unopened;
  struct Case {
    int16_t cls;
    uint8_t kind;
    const qzres* library;
    std::string message;
  };
  // The expected library name is asked from the library object, so the test doesn't depend on what
  // an unopened one is called.
  const std::string lib = qzres_file_name(unopened);
  // Class 2 leaves the resource context out even though one is set. For class 4 the kind picks the
  // layout: plain gives the bare name, the ID kind puts the number in front, and name and offset
  // show file and library. Without a library the text after Res: is empty.
  const Case cases[] = {
      {ERR_READWRITE, RESCTX_ID, nullptr, "( 2:DISK READ/WRITE ERROR.)\r\n"},
      {ERR_VERSION, RESCTX_PLAIN, nullptr, "( 4:WRONG VERSION.)\r\nMAP11.DMP"},
      {ERR_VERSION, RESCTX_ID, &unopened, "( 4:WRONG VERSION.)\r\nID: 17\r\nFile: MAP11.DMP\r\nRes: " + lib},
      {ERR_VERSION, RESCTX_NAME, nullptr, "( 4:WRONG VERSION.)\r\nFile: MAP11.DMP\r\nRes: "},
      {ERR_VERSION, RESCTX_OFFSET, &unopened, "( 4:WRONG VERSION.)\r\nFile: MAP11.DMP\r\nRes: " + lib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::filesystem::remove(root / "OUT");
    set_error_class(c.cls);
    set_resource_context(c.kind, "MAP11.DMP", 17, c.library);
    set_error_location(12, "zeload");
    EXPECT_EQ(exit_status([] { fail_on_error(); }), 1);
    EXPECT_EQ(std::string(error_state.deferred), "\r\nERROR " + c.message + "\r\n");
    // Only the first log line is compared. Adding 2 to the position found keeps its line end in
    // the comparison.
    EXPECT_EQ(log().substr(0, log().find("\r\n") + 2),
              "(H: OK F:       zeload L: 00012) Exiting because of SEVERE_EXIT_LEVEL (File zeload Line 12)\r\n");
  }
}

TEST_F(ErrorTest, FailNamedAndOpenFileAtTheSevereLevel) {
  // fail_named reports whatever class was set last, here class 1. The open further down reports
  // class 0, so it sets the class itself.
  set_error_class(ERR_MEMORY);
  EXPECT_EQ(exit_status([] { fail_named("garbage_collection"); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 1:MEMORY COULD NOT BE ALLOCATED.)\r\ngarbage_collection\r\n");
  EXPECT_EQ(exit_status([] { open_file_ext("C:\\RES\\TITLE", "QZP", "rb"); }), 1);
  EXPECT_STREQ(error_state.deferred, "\r\nERROR ( 0:FILE COULD NOT BE OPENED.)\r\nC:\\RES\\TITLE.QZP\r\n");
  // A file that is there opens, through the DOS path resolver.
  std::ofstream(root / "here.txt") << "x";
  // The file on disk is here.txt in small letters, so this also shows that the lookup ignores
  // case.
  std::FILE* f = open_file_ext("c:\\HERE", "TXT", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(ErrorTest, ExitWithMessage) {
  // The first argument becomes the exit status, and the text appears without an ERROR heading.
  EXPECT_EQ(exit_status([] { exit_with_message(0, "User abort"); }), 0);
  EXPECT_STREQ(error_state.deferred, "\r\nUser abort\r\n");
  EXPECT_EQ(console, "\r\nUser abort\r\n");
  // At most 200 characters, terminator included.
  const std::string big(300, 'y');
  EXPECT_EQ(exit_status([&] { exit_with_message(3, "%s", big.c_str()); }), 3);
  // Of the 300 characters 199 remain, which with the terminator makes 200. The line breaks around
  // the text don't count towards that limit.
  EXPECT_EQ(std::string(error_state.deferred), "\r\n" + big.substr(0, 199) + "\r\n");
  // An empty text clears a pending one.
  EXPECT_EQ(exit_status([] { exit_with_message(2, "%s", ""); }), 2);
  EXPECT_STREQ(error_state.deferred, "");
}

TEST_F(ErrorTest, FatalErrorWhileExitHandlersRunPrintsAndReturns) {
  // The handler captures nothing, so it reports through a static. The assignment below resets it
  // in case the test runs more than once in a process.
  static bool returned = false;
  returned = false;
  pc::atexit([] {
    // During an exit this call has to return, or the line after it would not run and the flag
    // would stay false.
    coded_error(ERR_VGA, "%s", "late");
    returned = true;
  });
  EXPECT_EQ(exit_status([] { pc::exit(0); }), 0);   // the exit in progress keeps its status
  EXPECT_TRUE(returned);
  EXPECT_EQ(console, "\r\nERROR ( 7:VGA ERROR)\r\nlate\r\n");
  // The library's own flag has the same effect.
  console.clear();
  // Here no exit is running. The flag alone makes fatal_error print and return, which is why the
  // call below needs no exit_status around it.
  vexil_lib.exiting = 1;
  fatal_error("later");
  EXPECT_NE(console.find("ERROR: later"), std::string::npos);
}

using ErrorDeathTest = ErrorTest;

// These cases end a real child process. The hook is removed inside each statement, so that happens
// in the child and the parent keeps its own. The threadsafe style starts the test program afresh
// for each child. The empty pattern accepts whatever the child prints.
TEST_F(ErrorDeathTest, ProcessExitStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pc::set_exit_hook(nullptr);
        fatal_error("%s", "boom");
      },
      testing::ExitedWithCode(1), "");
  // This case and the next initialise the library first, so the status must also survive an exit
  // after vexil_lib_init.
  EXPECT_EXIT(
      {
        pc::set_exit_hook(nullptr);
        vexil_lib_init(1, nullptr, nullptr);
        coded_error(ERR_FORMAT, "%s", "bad");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        pc::set_exit_hook(nullptr);
        vexil_lib_init(1, nullptr, nullptr);
        exit_with_message(0, "User abort");
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
