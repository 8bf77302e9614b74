// The input script: the parser, UTF-8 to code page 437, key names, and playing on the clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/irq.h"
#include "platform/pc.h"

namespace {

using pc::input::Button;
using pc::input::Event;
using Kind = pc::input::Event::Kind;

// The check here doesn't stop the test: after a parse failure the caller gets whatever events were
// left, so callers check the size before they index.
std::vector<Event> parse_ok(const std::string& script) {
  std::vector<Event> ev;
  std::string error;
  EXPECT_TRUE(pc::input::parse(script, ev, error)) << script << ": " << error;
  return ev;
}

// Each line is parsed as a script of its own. Fields that don't apply to a row's kind hold
// fillers, such as Button::Left for a key, and are not compared.
TEST(InputScriptParse, GoodLines) {
  struct Case {
    const char* line;
    Kind kind;
    uint64_t ms;
    Button button;
    int x, y;
    // A modifier can change the scan code as well as the character: 1 is 0x0231 but alt-1 is
    // 0x7800, and f1 is 0x3B00 but shift-f1 is 0x5400. Ctrl with a letter gives the letter's place
    // in the alphabet, so ctrl-z is 0x1A in the low byte.
    uint16_t key;   // scan << 8 | char
  } cases[] = {
      {"at 0 mouse 160 100", Kind::Mouse, 0, Button::Left, 160, 100, 0},
      {"  at 15   mouse 0 65535  # far down", Kind::Mouse, 15, Button::Left, 0, 65535, 0},
      {"at 20 press left", Kind::Press, 20, Button::Left, 0, 0, 0},
      {"at 20 release right", Kind::Release, 20, Button::Right, 0, 0, 0},
      {"at 21 press middle", Kind::Press, 21, Button::Middle, 0, 0, 0},
      {"at 22 press ctrl", Kind::Press, 22, Button::Ctrl, 0, 0, 0},
      {"at 23 release alt", Kind::Release, 23, Button::Alt, 0, 0, 0},
      {"at 30 key alt-x", Kind::Key, 30, Button::Left, 0, 0, 0x2D00},
      {"at 30 key alt-p", Kind::Key, 30, Button::Left, 0, 0, 0x1900},
      {"at 30 key alt-d", Kind::Key, 30, Button::Left, 0, 0, 0x2000},
      {"at 31 key ctrl-c", Kind::Key, 31, Button::Left, 0, 0, 0x2E03},
      {"at 31 key ctrl-a", Kind::Key, 31, Button::Left, 0, 0, 0x1E01},
      {"at 31 key ctrl-z", Kind::Key, 31, Button::Left, 0, 0, 0x2C1A},
      {"at 32 key a", Kind::Key, 32, Button::Left, 0, 0, 0x1E61},
      {"at 32 key shift-q", Kind::Key, 32, Button::Left, 0, 0, 0x1051},
      {"at 32 key M", Kind::Key, 32, Button::Left, 0, 0, 0x324D},
      {"at 33 key 1", Kind::Key, 33, Button::Left, 0, 0, 0x0231},
      {"at 33 key 0", Kind::Key, 33, Button::Left, 0, 0, 0x0B30},
      {"at 33 key alt-1", Kind::Key, 33, Button::Left, 0, 0, 0x7800},
      {"at 34 key escape", Kind::Key, 34, Button::Left, 0, 0, 0x011B},
      {"at 34 key enter", Kind::Key, 34, Button::Left, 0, 0, 0x1C0D},
      {"at 34 key space", Kind::Key, 34, Button::Left, 0, 0, 0x3920},
      {"at 34 key tab", Kind::Key, 34, Button::Left, 0, 0, 0x0F09},
      {"at 34 key shift-tab", Kind::Key, 34, Button::Left, 0, 0, 0x0F00},
      {"at 34 key backspace", Kind::Key, 34, Button::Left, 0, 0, 0x0E08},
      {"at 35 key f1", Kind::Key, 35, Button::Left, 0, 0, 0x3B00},
      {"at 35 key F10", Kind::Key, 35, Button::Left, 0, 0, 0x4400},
      {"at 35 key shift-f1", Kind::Key, 35, Button::Left, 0, 0, 0x5400},
      {"at 35 key ctrl-f2", Kind::Key, 35, Button::Left, 0, 0, 0x5F00},
      {"at 35 key alt-f10", Kind::Key, 35, Button::Left, 0, 0, 0x7100},
      {"at 36 key up", Kind::Key, 36, Button::Left, 0, 0, 0x4800},
      {"at 36 key down", Kind::Key, 36, Button::Left, 0, 0, 0x5000},
      {"at 36 key left", Kind::Key, 36, Button::Left, 0, 0, 0x4B00},
      {"at 36 key right", Kind::Key, 36, Button::Left, 0, 0, 0x4D00},
      {"at 36 key ctrl-right", Kind::Key, 36, Button::Left, 0, 0, 0x7400},
      {"at 36 key home", Kind::Key, 36, Button::Left, 0, 0, 0x4700},
      {"at 36 key end", Kind::Key, 36, Button::Left, 0, 0, 0x4F00},
      {"at 36 key pgup", Kind::Key, 36, Button::Left, 0, 0, 0x4900},
      {"at 36 key pgdn", Kind::Key, 36, Button::Left, 0, 0, 0x5100},
      {"at 36 key insert", Kind::Key, 36, Button::Left, 0, 0, 0x5200},
      {"at 36 key delete", Kind::Key, 36, Button::Left, 0, 0, 0x5300},
      {"at 99999 quit", Kind::Quit, 99999, Button::Left, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<Event> ev = parse_ok(c.line);
    // This has to stop the test on a mismatch, since ev[0] doesn't exist in an empty vector.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, c.kind);
    EXPECT_EQ(ev[0].ms, c.ms);
    EXPECT_EQ(ev[0].line, 1);
    if (c.kind == Kind::Mouse) {
      EXPECT_EQ(ev[0].x, c.x);
      EXPECT_EQ(ev[0].y, c.y);
    }
    if (c.kind == Kind::Press || c.kind == Kind::Release) {
      EXPECT_EQ(ev[0].button, c.button);
    }
    if (c.kind == Kind::Key) {
      EXPECT_EQ(ev[0].scan << 8 | ev[0].ascii, c.key);
    }
  }
  // Comments, blank lines, lines of spaces and a bare carriage return give no event and no error.
  EXPECT_TRUE(parse_ok("# only a comment\n\n   \n\r\n").empty());
}

TEST(InputScriptParse, BadLinesNameTheLine) {
  struct Case {
    const char* script;
    // The whole message is compared, so a change of wording in the parser needs the same change
    // here.
    const char* error;
  } cases[] = {
      {"at 0 mouse 1 2\nmouse 1 2", "line 2: expected \"at T\""},
      {"at x quit", "line 1: bad time \"x\""},
      {"at -5 quit", "line 1: bad time \"-5\""},
      {"at quit", "line 1: bad time \"quit\""},
      {"at 99999999999999999 quit", "line 1: bad time \"99999999999999999\""},
      {"at 5", "line 1: missing event"},
      {"at 5 jump", "line 1: unknown event \"jump\""},
      {"at 5 mouse 1", "line 1: bad position"},
      {"at 5 mouse 1 -2", "line 1: bad position"},
      {"at 5 mouse 1 70000", "line 1: bad position"},
      {"at 5 mouse 1 2 3", "line 1: unexpected \"3\""},
      {"at 5 press", "line 1: unknown button \"\""},
      {"at 5 press thumb", "line 1: unknown button \"thumb\""},
      {"at 5 click middle 1 2", "line 1: unknown button \"middle\""},
      {"at 5 click ctrl 1 2", "line 1: unknown button \"ctrl\""},
      {"at 5 click left 1", "line 1: bad position"},
      {"\n\nat 5 key f11", "line 3: unknown key \"f11\""},
      {"at 5 key f0", "line 1: unknown key \"f0\""},
      {"at 5 key alt-ctrl-x", "line 1: unknown key \"alt-ctrl-x\""},
      {"at 5 key alt-", "line 1: unknown key \"alt-\""},
      {"at 5 key shift-1", "line 1: unknown key \"shift-1\""},
      {"at 5 key alt-escape", "line 1: unknown key \"alt-escape\""},
      {"at 5 key", "line 1: unknown key \"\""},
      {"at 5 key escape escape", "line 1: unexpected \"escape\""},
      {"at 5 text Buero", "line 1: text needs a quoted string"},
      {"at 5 text \"open", "line 1: unterminated string"},
      {"at 5 text \"\xE2\x82\xAC\"", "line 1: text has a character that code page 437 lacks"},
      {"at 5 text \"ab\" x", "line 1: unexpected \"x\""},
      {"at 5 quit now", "line 1: unexpected \"now\""},
  };
  for (const Case& c : cases) {
    std::vector<Event> ev;
    std::string error;
    EXPECT_FALSE(pc::input::parse(c.script, ev, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    EXPECT_TRUE(ev.empty());
  }
}

// A click expands to a move, a press and a release 100 ms later, and a text to one key per
// character. The 13 events are one for enter, three for the click and nine for the text. The #
// inside the quotes is typed, while the one after them starts a comment.
TEST(InputScriptParse, ClicksTextAndOrderInTime) {
  std::vector<Event> ev = parse_ok(
      "at 500 click right 10 20\n"
      "at 550 text \"B\xC3\xBCro \\\"1#\\\\\"   # a comment after the text\n"
      "at 100 key enter\n");
  ASSERT_EQ(ev.size(), 13u);
  EXPECT_EQ(ev[0].kind, Kind::Key);   // sorted by time
  EXPECT_EQ(ev[0].ms, 100u);
  EXPECT_EQ(ev[0].line, 3);
  // The move and the press share the time 500, so their order must survive the sort for the press
  // to land at 10, 20.
  EXPECT_EQ(ev[1].kind, Kind::Mouse);
  EXPECT_EQ(ev[1].x, 10);
  EXPECT_EQ(ev[1].y, 20);
  EXPECT_EQ(ev[2].kind, Kind::Press);
  EXPECT_EQ(ev[2].button, Button::Right);
  EXPECT_EQ(ev[2].ms, 500u);
  // The text's characters, each a key at 550, come before the release at 600.
  std::string typed;
  for (size_t i = 3; i < 12; ++i) {
    EXPECT_EQ(ev[i].kind, Kind::Key);
    EXPECT_EQ(ev[i].ms, 550u);
    // The character is already in code page 437: the two bytes C3 BC of the ü arrive as the single
    // byte 0x81.
    typed += char(ev[i].ascii);
  }
  EXPECT_EQ(typed, "B\x81ro \"1#\\");
  EXPECT_EQ(ev[3].scan, 0x30);    // B
  EXPECT_EQ(ev[4].scan, 0x1A);    // ü where the German keyboard has it
  // The click at 500 releases at 500 + 100 = 600, so events from another script line fall between
  // its press and its release.
  EXPECT_EQ(ev[12].kind, Kind::Release);
  EXPECT_EQ(ev[12].ms, 600u);
}

TEST(InputScriptParse, Utf8ToCodePage437) {
  std::string out;
  ASSERT_TRUE(pc::input::utf8_to_cp437("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", out));   // äöüÄÖÜß
  EXPECT_EQ(out, "\x84\x94\x81\x8E\x99\x9A\xE1");
  ASSERT_TRUE(pc::input::utf8_to_cp437("A~ \xC3\xA9\xC2\xBD\xC2\xB0", out));   // é ½ °
  EXPECT_EQ(out, "A~ \x82\xAB\xF8");
  // In turn: the euro sign, which is valid but not in the code page; a lead byte with nothing
  // after it; a lead byte followed by a plain character; a byte that UTF-8 never uses; two control
  // characters; and a four-byte character.
  const char* bad[] = {"\xE2\x82\xAC", "\xC3", "\xC3(", "\xFF", "\x01", "\x7F", "\xF0\x9F\x98\x80"};
  for (const char* b : bad) EXPECT_FALSE(pc::input::utf8_to_cp437(b, out)) << b;
}

TEST(InputScriptParse, CodePage437ToUtf8AndBack) {
  // Two-byte and three-byte characters (─ is U+2500), and every high byte back to itself.
  EXPECT_EQ(pc::input::cp437_to_utf8("M\x81ller \xC4\xE1"), "M\xC3\xBCller \xE2\x94\x80\xC3\x9F");
  std::string high, back;
  for (int b = 0x80; b < 0x100; ++b) high += char(b);
  // The round trip can only succeed if each of the 128 high bytes has a UTF-8 form of its own; two
  // bytes sharing one would come back as the same byte.
  ASSERT_TRUE(pc::input::utf8_to_cp437(pc::input::cp437_to_utf8(high), back));
  EXPECT_EQ(back, high);
}

// ---------------------------------------------------------------- playing
struct ExitCalled : std::runtime_error {
  int status;
  // Thrown from the exit hook, this unwinds out of the platform code to the test, which can then
  // look at the status and the state left behind instead of ending with the process.
  explicit ExitCalled(int s) : std::runtime_error("exit"), status(s) {}
};

// The platform's clock, keyboard and script are global, so each test sets them up afresh and puts
// back what it switched on. Script times count from base_, which makes the tests independent of
// where the clock stands after boot.
class InputScriptPlay : public testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    pc::set_deterministic(true);
    // A key left in the buffer would be read in place of the script's first, and a leftover shift
    // flag would upset the Ctrl checks.
    pc::keyboard::clear();
    pc::keyboard::set_shift_flags(0);
    // The 10 ms margin keeps even an event at 0 ahead of the clock. With the clock at 55 ms, base_
    // is 65 and an event at 100 plays at 165.
    base_ = pc::clocks_to_ms(pc::now()) + 10;
  }
  void TearDown() override {
    pc::input::set_passive(false);
    // A test can end with events still to come, as the quit test does with its key at 70, so an
    // empty script takes their place.
    pc::input::play({});
    // The hooks set by the tests throw ExitCalled, which a later test would not catch.
    pc::set_exit_hook(nullptr);
  }
  void play(const std::string& script_with_relative_times) {
    // Times in the script count from base_.
    std::vector<Event> ev = parse_ok(script_with_relative_times);
    for (Event& e : ev) e.ms += base_;
    pc::input::play(ev);
  }
  void to(uint64_t ms) { pc::run_until(pc::ms_to_clocks(base_ + ms)); }
  // BIOS keyboard function 1 looks at the next key without removing it and sets the zero flag when
  // there is none. Zero therefore stands for an empty buffer.
  static uint16_t peek_key() {
    pc::Regs r;
    r.set_ah(0x01);
    pc::int86(0x16, r);
    return r.zflag ? 0 : r.ax();
  }
  // Function 0 removes the key and waits if there is none, so call this only when a key is known
  // to be there.
  static uint16_t take_key() {
    pc::Regs r;
    r.set_ah(0x00);
    pc::int86(0x16, r);
    return r.ax();
  }
  uint64_t base_ = 0;
};

TEST_F(InputScriptPlay, KeysArriveWhenTheClockReachesTheirTime) {
  play("at 100 key a\nat 250 text \"\xC3\x9F!\"\n");
  to(99);
  EXPECT_EQ(peek_key(), 0);
  EXPECT_FALSE(pc::input::finished());
  to(100);
  EXPECT_EQ(peek_key(), 0x1E61);
  to(249);
  // The peek at 100 left the key in the buffer; this takes it, so the next peek finds nothing.
  EXPECT_EQ(take_key(), 0x1E61);
  EXPECT_EQ(peek_key(), 0);
  to(250);
  EXPECT_TRUE(pc::input::finished());
  EXPECT_EQ(take_key(), 0x0CE1);   // ß
  // The exclamation mark comes with scan code 0, unlike the ß before it, which has 0x0C.
  EXPECT_EQ(take_key(), 0x0021);
}

TEST_F(InputScriptPlay, MouseEventsQueueInOrderWithTheirPositions) {
  play("at 10 mouse 5 6\nat 20 click left 30 40\nat 20 press ctrl\nat 200 release ctrl\n");
  pc::input::MouseEvent m;
  to(9);
  EXPECT_FALSE(pc::input::mouse_event_waiting());
  // By 25 the lone move, the click's move and its press are all due, and they must come out in
  // that order.
  to(25);
  ASSERT_TRUE(pc::input::take_mouse_event(m));
  EXPECT_EQ(m.kind, Kind::Mouse);
  EXPECT_EQ(m.x, 5);
  ASSERT_TRUE(pc::input::take_mouse_event(m));
  EXPECT_EQ(m.kind, Kind::Mouse);
  EXPECT_EQ(m.x, 30);
  EXPECT_EQ(m.y, 40);
  ASSERT_TRUE(pc::input::take_mouse_event(m));
  EXPECT_EQ(m.kind, Kind::Press);
  EXPECT_EQ(m.button, Button::Left);
  EXPECT_EQ(m.x, 30);
  EXPECT_FALSE(pc::input::take_mouse_event(m));   // the release waits for 120
  EXPECT_EQ(pc::peek8(0x417) & 0x04, 0x04);      // Ctrl held: a shift flag, not a mouse event
  to(120);
  ASSERT_TRUE(pc::input::take_mouse_event(m));
  EXPECT_EQ(m.kind, Kind::Release);
  EXPECT_EQ(m.y, 40);
  to(200);
  // The release clears the same bit of the BIOS shift flags at 0x417 that the press set.
  EXPECT_EQ(pc::peek8(0x417) & 0x04, 0);
}

// A tool's passive player: nothing while the script plays; once it has played out, a right click
// at the last position after each 200 ms without input, released 100 ms later.
TEST_F(InputScriptPlay, APassivePlayerAnswersOnceTheScriptHasPlayedOut) {
  play("at 10 click left 30 40\n");
  pc::input::set_passive(true);
  pc::input::MouseEvent m;
  // Each call takes at most one event, so a false result means that the queue is empty at that
  // time.
  const auto next = [&](uint64_t ms) {
    to(ms);
    pc::input::idle_check();
    return pc::input::take_mouse_event(m);
  };
  EXPECT_FALSE(next(5));
  // The click's release is due at 10 + 100 = 110. Repeating the call at that time doesn't move the
  // clock; it drains the move, the press and the release.
  while (next(110)) {
  }
  EXPECT_TRUE(pc::input::finished());
  EXPECT_FALSE(next(309));   // 199 ms since the release
  // The quiet time counts from the release: 110 + 200 = 310. The player's own release at 410
  // starts it again, which puts the next press at 610.
  ASSERT_TRUE(next(310));
  EXPECT_EQ(m.kind, Kind::Press);
  EXPECT_EQ(m.button, Button::Right);
  EXPECT_EQ(m.x, 30);
  EXPECT_EQ(m.y, 40);
  EXPECT_FALSE(next(409));
  ASSERT_TRUE(next(410));
  EXPECT_EQ(m.kind, Kind::Release);
  EXPECT_FALSE(next(609));
  ASSERT_TRUE(next(610));
  EXPECT_EQ(m.kind, Kind::Press);
  // This falls between the press at 610 and its release, due at 710, so neither that release nor a
  // new click may turn up by 2000.
  pc::input::set_passive(false);
  to(2000);
  pc::input::idle_check();
  EXPECT_FALSE(pc::input::mouse_event_waiting());   // switched off: no more clicks
}

TEST_F(InputScriptPlay, QuitEndsTheRunThroughTheExitHandlers) {
  // Static, because the exit handler is a lambda without captures and couldn't reach a local
  // variable. It is cleared on the next line since a static keeps its value if the test runs again
  // in the same process.
  static bool handler_ran;
  handler_ran = false;
  pc::reset_exit_handlers();
  pc::atexit([] { handler_ran = true; });
  pc::set_exit_hook([](int status) { throw ExitCalled(status); });
  play("at 50 key escape\nat 60 quit\nat 70 key enter\n");
  int status = -1;
  try {
    to(1000);
  } catch (const ExitCalled& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(handler_ran);
  EXPECT_EQ(pc::now(), pc::ms_to_clocks(base_ + 60));   // the clock stopped at the quit
  // The escape at 50 came before the quit and stays readable; the enter at 70 never arrives.
  EXPECT_EQ(take_key(), 0x011B);
  EXPECT_EQ(peek_key(), 0);
}

// A quit that falls due while a timer handler waits on the clock ends the run at the program's next
// input poll: exiting inside the handler would wait on interrupts that cannot come.
TEST_F(InputScriptPlay, AQuitInsideAHandlerWaitsForTheNextInputPoll) {
  static bool handler_ran;
  static uint64_t until;
  handler_ran = false;
  pc::reset_exit_handlers();
  pc::atexit([] { handler_ran = true; });
  pc::set_exit_hook([](int status) { throw ExitCalled(status); });
  const pc::irq::Handler saved = pc::irq::get_vector(0x08);
  until = pc::ms_to_clocks(base_ + 200);
  // The first timer tick comes before 100 and enters this handler, which runs the clock on to 200.
  // The quit at 150 thus falls due inside it, although the test only asked for 100.
  pc::irq::set_vector(0x08, [] {
    // The end of interrupt goes out before the wait; until then the interrupt controller holds
    // back further timer ticks.
    pc::outp(0x20, 0x20);
    pc::irq::set_vector(0x08, nullptr);   // once
    pc::run_until(until);                 // a handler spinning on the clock, as a retrace wait does
  });
  play("at 150 quit\n");   // after the first tick, before the handler returns
  bool exited_in_handler = false;
  try {
    to(100);
  } catch (const ExitCalled&) {
    exited_in_handler = true;
  }
  EXPECT_FALSE(exited_in_handler);
  // The quit is only pending at this point: the handler has returned, but no exit handler has run.
  EXPECT_FALSE(handler_ran);
  int status = -1;
  try {
    pc::input::idle_check();
  } catch (const ExitCalled& e) {
    status = e.status;
  }
  // Placed after the catch, so the vector is restored whether or not the poll threw.
  pc::irq::set_vector(0x08, saved);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(handler_ran);
}

// Booting with a script can end the process, so each case runs in a child. The threadsafe style
// starts the program anew for it, and the environment set there never reaches the other tests.
TEST(InputScriptBoot, ZemoInputIsReadAtBootAndABadLineIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string good = testing::TempDir() + "zemo-input-good.txt";
  const std::string bad = testing::TempDir() + "zemo-input-bad.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // child reads it.
  std::ofstream(good) << "# test\nat 40 key f1\n";
  std::ofstream(bad) << "at 40 key f1\nat 50 kex f1\n";
  // The read has to wait for the key at 40, which shows that the script plays while the program
  // waits. Status 2 tells a wrong key or a late clock from a failed boot, which exits with 1.
  EXPECT_EXIT(
      {
        ::setenv("ZEMO_INPUT", good.c_str(), 1);
        pc::boot();
        pc::Regs r;
        r.set_ah(0x00);
        pc::int86(0x16, r);
        std::exit(r.ax() == 0x3B00 && pc::clocks_to_ms(pc::now()) <= 41 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  // The valid first line doesn't save the script. The pattern is matched against standard error,
  // and its .* covers the temporary directory.
  EXPECT_EXIT(
      {
        ::setenv("ZEMO_INPUT", bad.c_str(), 1);
        pc::boot();
      },
      testing::ExitedWithCode(1), "platform: input script .*zemo-input-bad.txt: line 2: unknown event \"kex\"");
  EXPECT_EXIT(
      {
        ::setenv("ZEMO_INPUT", "/nonexistent/script", 1);
        pc::boot();
      },
      testing::ExitedWithCode(1), "platform: cannot read the input script /nonexistent/script");
  std::remove(good.c_str());
  std::remove(bad.c_str());
}

}  // namespace
